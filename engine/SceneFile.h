#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ComponentRegistry.h"
#include "engine/Math.h"

namespace kiln {

class Node;
class Scene;

// A scene or node-template file (.kiln, .prefab), parsed but not yet built.
struct NodeDescription {
  struct ComponentDescription {
    std::string type;
    std::vector<std::pair<std::string, FieldValue>> fields;
  };
  std::string name;
  std::string tag = "Untagged";
  int layer = 0;
  bool active = true;
  Vector3 position;
  Vector3 rotation;  // Euler degrees
  Vector3 scale{1, 1, 1};
  std::vector<ComponentDescription> components;
  std::vector<NodeDescription> children;
};

struct SceneDescription {
  std::string name;
  std::vector<NodeDescription> nodes;
};

// Throws std::runtime_error naming the source and what is wrong (malformed JSON, missing name, unknown
// component type, a field the type does not have or a value that does not fit).
SceneDescription ParseSceneFile(std::string_view text, std::string_view sourceName);
NodeDescription ParseNodeTemplate(std::string_view text, std::string_view sourceName);

// Builds the nodes under the parent (or as roots of the scene); components are added with their fields set.
// Awake runs once the whole tree exists.
Node* BuildNode(const NodeDescription& description, Scene& scene, Node* parent);

}  // namespace kiln
