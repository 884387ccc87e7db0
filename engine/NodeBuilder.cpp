/*
 * Turns node descriptions into live nodes in three steps. Prepare makes the components and sets
 * their fields, and is where bad data throws; Build then links nodes and hands those components
 * over; Awake activates the finished tree. BuildNode runs all three, with the engine's build depth
 * raised around Build so that no component starts in a half-built tree.
 */
#include "engine/NodeBuilder.h"

#include <stdexcept>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Transform.h"

namespace kiln {

namespace {

// Text for error messages: strings are quoted so that an empty one or stray spaces show, and the
// other kinds go through the string conversion.
std::string Describe(const FieldValue& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  if (const auto* s = std::get_if<std::string>(&value)) return "\"" + *s + "\"";
  std::string text;
  ConvertField(value, text);
  return text;
}

// Goes down the tree depth first, extending the path for the messages, so a child "Arm" of "Body"
// is reported as 'Body/Arm'.
NodeBuilder::Prepared PrepareNode(const NodeDescription& description, const std::string& parentPath,
                                  std::string_view sourceName) {
  NodeBuilder::Prepared prepared;
  // Only a pointer is kept, so the description must outlive the prepared tree until Build has read
  // it.
  prepared.description = &description;
  const std::string path = parentPath.empty() ? description.name : parentPath + "/" + description.name;
  for (const auto& component : description.components) {
    const std::string where = std::string(sourceName) + ": node '" + path + "': component '" + component.type + "'";
    const ComponentType* type = ComponentRegistry::Instance().Find(component.type);
    if (!type || !type->create) throw std::runtime_error(where + " is not a registered component type");
    std::unique_ptr<Component> made = type->create();
    // Fields are set while the component has no node yet, so setters must not rely on one.
    for (const auto& [field, value] : component.fields) {
      auto setter = type->fields.find(field);
      if (setter == type->fields.end()) throw std::runtime_error(where + ": field '" + field + "' does not exist");
      if (!setter->second(*made, value))
        throw std::runtime_error(where + ": field '" + field + "': value " + Describe(value) + " does not fit");
    }
    prepared.components.push_back(std::move(made));
  }
  for (const auto& child : description.children) prepared.children.push_back(PrepareNode(child, path, sourceName));
  return prepared;
}

}  // namespace

NodeBuilder::Prepared NodeBuilder::Prepare(const NodeDescription& description, std::string_view sourceName) {
  return PrepareNode(description, {}, sourceName);
}

// With a parent, the node joins the parent's scene and the scene argument goes unused.
Node* NodeBuilder::Build(Prepared&& prepared, Scene& scene, Node* parent) {
  const NodeDescription& description = *prepared.description;
  std::unique_ptr<Node> owned(new Node(description.name));
  Node* node = owned.get();
  node->m_tag = description.tag;
  node->m_layer = description.layer;
  node->m_activeSelf = description.active;
  if (parent) {
    node->m_parent = parent;
    node->m_scene = parent->m_scene;
    parent->m_children.push_back(std::move(owned));
  } else {
    scene.AddRoot(std::move(owned));
  }
  // Added before the described components, so that they find a transform on their node.
  node->m_transform = node->AddComponent<Transform>();
  node->m_transform->SetLocalPosition(description.position);
  node->m_transform->SetLocalEulerAngles(description.rotation);
  node->m_transform->SetLocalScale(description.scale);
  for (auto& component : prepared.components) node->AddComponent(std::move(component));
  for (auto& child : prepared.children) Build(std::move(child), scene, node);
  return node;
}

void NodeBuilder::Awake(Node& root) { root.ActivateComponents(); }

Node* BuildNode(const NodeDescription& description, Scene& scene, Node* parent) {
  Engine* engine = Engine::Current();
  if (!engine) throw std::runtime_error("node '" + description.name + "': no engine to build it in");
  // Prepared before BeginBuild, because a throw in between would skip EndBuild and leave the build
  // depth raised.
  NodeBuilder::Prepared prepared = NodeBuilder::Prepare(description, "node template");
  engine->BeginBuild();
  Node* node = NodeBuilder::Build(std::move(prepared), scene, parent);
  engine->EndBuild();
  // Nested inside a larger build, the outermost one awakens the whole tree.
  if (engine->buildDepth() == 0) NodeBuilder::Awake(*node);
  return node;
}

}  // namespace kiln
