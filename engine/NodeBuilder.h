#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/SceneFile.h"

namespace kiln {

class Component;
class Node;
class Scene;

// Builds node trees from descriptions in two steps: every component is made and its fields set before any
// node exists, so a field that does not fit throws and leaves the scenes as they were.
class NodeBuilder {
 public:
  struct Prepared {
    const NodeDescription* description = nullptr;
    std::vector<std::unique_ptr<Component>> components;
    std::vector<Prepared> children;
  };
  // Throws std::runtime_error naming the node path, the component and the field.
  static Prepared Prepare(const NodeDescription& description, std::string_view sourceName);
  // Call between Engine::BeginBuild and EndBuild; cannot fail.
  static Node* Build(Prepared&& prepared, Scene& scene, Node* parent);
  // Runs the creation and enable steps of a complete tree (a node inactive in the hierarchy waits).
  static void Awake(Node& root);
};

}  // namespace kiln
