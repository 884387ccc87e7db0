/*
 * Keeps the node tree and tells components when they become active or inactive. Ownership runs
 * downwards, from a scene or parent to its children, while m_parent and m_scene are plain back
 * pointers that have to change along with it. SetActive and SetParent compare the hierarchy state
 * before and after, and propagate only when it flipped. While the engine is inside a build, none
 * of these steps run; ActivateComponents makes up for them once the tree is complete. Component
 * code may change the tree, so the loops that call it work on handles or check their bounds again.
 */
#include "engine/Node.h"

#include <algorithm>

#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Transform.h"

namespace kiln {

Node::Node(std::string name) : Object(std::move(name)) {}

// Components go from the last added to the first, so the transform, which is added first, outlives
// the others.
Node::~Node() {
  // Children and components go before the node's own life token is cleared.
  m_children.clear();
  while (!m_components.empty()) m_components.pop_back();
}

Node* Node::Create(std::string name, Node* parent) {
  Engine* engine = Engine::Current();
  if (parent) {
    std::unique_ptr<Node> node(new Node(std::move(name)));
    Node* raw = node.get();
    raw->m_transform = raw->AddComponent<Transform>();
    raw->m_parent = parent;
    raw->m_scene = parent->m_scene;
    parent->m_children.push_back(std::move(node));
    return raw;
  }
  Scene* scene = engine->activeScene();
  return CreateIn(std::move(name), scene ? *scene : engine->CreateScene("Untitled"));
}

Node* Node::CreateIn(std::string name, Scene& scene) {
  std::unique_ptr<Node> node(new Node(std::move(name)));
  Node* raw = node.get();
  raw->m_transform = raw->AddComponent<Transform>();
  raw->m_scene = &scene;
  scene.AddRoot(std::move(node));
  return raw;
}

bool Node::activeInHierarchy() const {
  for (const Node* n = this; n; n = n->m_parent)
    if (!n->m_activeSelf) return false;
  return true;
}

// Below an inactive parent only the flag changes: the hierarchy state stays false, so no component
// is told.
void Node::SetActive(bool active) {
  if (m_activeSelf == active) return;
  const bool was = activeInHierarchy();
  m_activeSelf = active;
  if (was != activeInHierarchy()) PropagateActive(was);
}

// Takes the state before the change; the new one is its opposite, so call it only after a real
// flip.
void Node::PropagateActive(bool wasActive) {
  Engine* engine = Engine::Current();
  if (!engine || engine->buildDepth() > 0) return;
  const bool now = !wasActive;
  // A step that toggles the hierarchy back has brought everything to that state in its own call.
  auto superseded = [&] { return activeInHierarchy() != now; };
  for (size_t i = 0; i < m_components.size() && !superseded(); ++i) {
    Component* c = m_components[i].get();
    // A component waiting for destruction is still told that it went inactive, but is no longer
    // activated.
    if (!c->destroyPending() || !now) engine->Guarded([c, now] { c->ActiveChanged(now); });
  }
  // Handles: a step may move children away (their move updates them) or destroy them.
  std::vector<Handle<Node>> children(m_children.size());
  for (size_t i = 0; i < m_children.size(); ++i) children[i] = m_children[i].get();
  for (auto& handle : children) {
    if (superseded()) return;
    Node* child = handle.get();
    // A child with its own flag off was inactive before and stays so, which spares its whole
    // subtree.
    if (child && child->m_parent == this && child->m_activeSelf) child->PropagateActive(wasActive);
  }
}

void Node::ActivateComponents() {
  Engine* engine = Engine::Current();
  // The whole subtree first, by handle: an Awake may reparent, destroy or deactivate nodes.
  std::vector<Handle<Node>> nodes;
  auto collect = [&nodes](auto& self, Node* n) -> void {
    nodes.emplace_back(n);
    for (auto& child : n->m_children) self(self, child.get());
  };
  collect(collect, this);
  for (auto& handle : nodes) {
    Node* n = handle.get();
    // The activity is read again before each component, so an Awake that deactivates the node
    // keeps the later ones from being activated.
    for (size_t i = 0; n && i < n->m_components.size() && n->activeInHierarchy(); ++i) {
      Component* c = n->m_components[i].get();
      engine->Guarded([c] { c->Activate(); });
    }
  }
}

Component* Node::AddComponent(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  // The node is set and the component stored before activation, so its first steps can already
  // reach the node and its other components.
  raw->m_node = this;
  m_components.push_back(std::move(component));
  Engine* engine = Engine::Current();
  if (auto* behaviour = dynamic_cast<Behaviour*>(raw); behaviour && engine) engine->RegisterBehaviour(behaviour);
  // During a build the component is only stored and registered; the builder activates it later
  // with the whole tree.
  if ((!engine || engine->buildDepth() == 0) && activeInHierarchy()) {
    if (engine)
      engine->Guarded([raw] { raw->Activate(); });
    else
      raw->Activate();
  }
  return raw;
}

void Node::SetScene(Scene* scene) {
  m_scene = scene;
  for (auto& child : m_children) child->SetScene(scene);
}

// Hands ownership to the caller, who must place the node again or let it be destroyed. Under a
// parent, m_scene is left alone, which is how SetParent(nullptr) finds the scene to add the root
// to.
std::unique_ptr<Node> Node::DetachFromParent() {
  if (m_parent) {
    auto& siblings = m_parent->m_children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& c) { return c.get() == this; });
    // Moved out before the erase, which would otherwise destroy this node.
    std::unique_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    m_parent = nullptr;
    return self;
  }
  return m_scene ? m_scene->RemoveRoot(this) : nullptr;
}

void Node::SetParent(Node* parent) {
  if (parent == m_parent) return;
  for (Node* p = parent; p; p = p->m_parent)
    if (p == this) return;  // would make a cycle
  const bool was = activeInHierarchy();
  std::unique_ptr<Node> self = DetachFromParent();
  if (!self) return;  // destroyed: no longer in any tree
  if (parent) {
    m_parent = parent;
    // The whole subtree takes the new parent's scene, since every node stores its own pointer.
    SetScene(parent->m_scene);
    parent->m_children.push_back(std::move(self));
  } else {
    m_scene->AddRoot(std::move(self));
  }
  if (was != activeInHierarchy()) PropagateActive(was);
}

// Empty parts are skipped, so "a//b" equals "a/b" and an empty path gives the node itself. The
// first child of a name wins without going back: with two children "a" of which only the second
// has "b", "a/b" finds nothing.
Node* Node::FindChild(std::string_view path) const {
  const Node* current = this;
  while (!path.empty() && current) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty()) continue;
    const Node* next = nullptr;
    for (auto& child : current->m_children)
      if (child->name() == part) {
        next = child.get();
        break;
      }
    current = next;
  }
  return const_cast<Node*>(current);
}

std::string Node::Path() const {
  std::string path = name();
  for (const Node* p = m_parent; p; p = p->m_parent) path = p->name() + "/" + path;
  return path;
}

bool Node::SendMessage(std::string_view method, std::string_view text) {
  bool received = false;
  // Handles, since a receiver may destroy or add components.
  std::vector<Handle<Component>> targets;
  for (auto& c : m_components) targets.emplace_back(c.get());
  // Components destroyed by an earlier receiver are skipped, and those added meanwhile are not
  // called.
  for (auto& target : targets) {
    Component* c = target.get();
    if (!c) continue;
    if (const auto* call = ComponentRegistry::Instance().FindMethod(*c, method)) {
      received = true;
      if (Engine* engine = Engine::Current())
        engine->Guarded([&] { (*call)(*c, text); });
      else
        (*call)(*c, text);
    }
  }
  return received;
}

}  // namespace kiln
