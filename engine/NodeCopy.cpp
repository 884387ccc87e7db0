/*
 * Copies a live node tree by creating fresh nodes and components and carrying over their
 * registered fields. Instantiate raises the build depth around the recursive CopyTree, so
 * components are attached without being activated, and awakens the copy afterwards unless an outer
 * build will do so.
 */
#include "engine/NodeCopy.h"

#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "engine/Node.h"
#include "engine/NodeBuilder.h"
#include "engine/Transform.h"

namespace kiln {

namespace {

Node* CopyTree(const Node& original, Node* parent) {
  // Taken before the copy exists: the parent may be the original itself.
  std::vector<const Node*> children;
  for (const auto& child : original.children())
    if (!child->destroyPending()) children.push_back(child.get());
  Node* copy = Node::Create(original.name(), parent);
  copy->SetTag(original.tag());
  copy->SetLayer(original.layer());
  // Inside the build this only stores the flag; no component is told.
  copy->SetActive(original.activeSelf());
  Transform* from = original.transform();
  Transform* to = copy->transform();
  to->SetLocalPosition(from->localPosition());
  to->SetLocalRotation(from->localRotation());
  to->SetLocalScale(from->localScale());
  auto& registry = ComponentRegistry::Instance();
  for (const auto& component : original.components()) {
    // Node::Create has already given the copy its transform, whose placement was set above;
    // copying this one would add a second.
    if (component.get() == from || component->destroyPending()) continue;
    const ComponentType* type = registry.Find(*component);
    if (!type || !type->create) {
      LogOutput::Instance().Log(LogLevel::Warning,
                                "Instantiate: a component of '" + original.name() + "' is not registered and is left out",
                                {}, &original);
      continue;
    }
    std::unique_ptr<Component> made = type->create();
    // Fields and the enabled flag are set before the component is attached, so it is registered
    // and later activated with its final values.
    for (const auto& copyField : type->copiers) copyField(*component, *made);
    auto* behaviour = dynamic_cast<const Behaviour*>(component.get());
    if (behaviour && !behaviour->enabled()) static_cast<Behaviour*>(made.get())->SetEnabled(false);
    copy->AddComponent(std::move(made));
  }
  // Children come after the node's own components, each copied under the new node rather than the
  // original parent.
  for (const Node* child : children) CopyTree(*child, copy);
  return copy;
}

}  // namespace

Node* Instantiate(const Node* original, Node* parent) {
  if (!original) return nullptr;
  Engine& engine = *Engine::Current();
  // Awake runs once the whole copy exists, as for a loaded scene.
  engine.BeginBuild();
  Node* copy = CopyTree(*original, parent);
  engine.EndBuild();
  if (engine.buildDepth() == 0) NodeBuilder::Awake(*copy);
  return copy;
}

}  // namespace kiln
