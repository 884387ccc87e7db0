#pragma once

namespace kiln {

class EncodedAsset;
class Node;

// A copy of a node template with its children and components: name, tag, layer, active flags, local
// placement, and each component's registered fields and enabled flag. Placed under the parent (local
// coordinates kept) or at the root of the active scene; awake once the whole copy exists. Components of
// unregistered types are left out (with a warning). Null when there is no template.
Node* Instantiate(const Node* original, Node* parent = nullptr);

// A node built from a node template's file (as a bundle gives it), placed like a copy and awake like a loaded
// scene's nodes. Throws std::runtime_error naming the template's source when it is malformed or the asset is
// not a node template; nothing is built then.
Node* Instantiate(const EncodedAsset& nodeTemplate, Node* parent = nullptr);

}  // namespace kiln
