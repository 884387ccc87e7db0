#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"

namespace kiln {

class Scene;
class Transform;

// A scene node: name, tag, layer, active flag, transform, components and children.
class Node : public Object {
 public:
  // Creates a node under the parent, or as a root of the active scene.
  static Node* Create(std::string name, Node* parent = nullptr);
  // A root node of the given scene (the scene that survives scene changes, for one).
  static Node* CreateIn(std::string name, Scene& scene);
  ~Node() override;

  Transform* transform() const { return m_transform; }
  const std::string& tag() const { return m_tag; }
  void SetTag(std::string tag) { m_tag = std::move(tag); }
  int layer() const { return m_layer; }
  void SetLayer(int layer) { m_layer = layer; }

  bool activeSelf() const { return m_activeSelf; }
  bool activeInHierarchy() const;
  void SetActive(bool active);

  Scene* scene() const { return m_scene; }
  Node* parent() const { return m_parent; }
  const std::vector<std::unique_ptr<Node>>& children() const { return m_children; }
  // Moves the node under the parent (or to the roots of its scene when null).
  void SetParent(Node* parent);
  // A descendant by a path of child names separated by '/'.
  Node* FindChild(std::string_view path) const;
  // The path of names from the scene root, joined by '/'.
  std::string Path() const;

  Component* AddComponent(std::unique_ptr<Component> component);
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : m_components)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyPending()) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& child : m_children)
      if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

  // Calls the registered method of that name on every component that has one; false when none has.
  bool SendMessage(std::string_view method, std::string_view text = {});

 private:
  friend class Engine;
  friend class Scene;
  friend class NodeBuilder;  // builds scene-file trees in a given scene, awake only once complete
  explicit Node(std::string name);
  void SetScene(Scene* scene);
  void PropagateActive(bool wasActive);
  void ActivateComponents();
  std::unique_ptr<Node> DetachFromParent();

  Transform* m_transform = nullptr;
  std::string m_tag = "Untagged";
  int m_layer = 0;
  bool m_activeSelf = true;
  Scene* m_scene = nullptr;
  Node* m_parent = nullptr;
  std::vector<std::unique_ptr<Node>> m_children;
  std::vector<std::unique_ptr<Component>> m_components;
};

}  // namespace kiln
