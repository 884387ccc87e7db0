#pragma once
#include <memory>
#include <string>

namespace kiln {
class EncodedAsset;
class Node;
}  // namespace kiln

namespace Strata {
class Asset;
}

namespace Corvid {

// A copy of a node template named `name`, under the parent (or at the root of the active scene) at its
// origin with unit scale. Null, with the reason logged as "<caller> <name>: ...", when the template cannot
// be built.
kiln::Node* CopyTemplate(const kiln::EncodedAsset& nodeTemplate, const std::string& name, kiln::Node* parent,
                         const char* caller);

// Gives back the reference a load took when nothing will hold it. A load that failed gave its own back when it
// completed, so it is left alone.
void GiveBackUnheld(const std::shared_ptr<Strata::Asset>& asset);

}  // namespace Corvid
