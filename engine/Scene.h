#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kiln {

class Node;

// A loaded scene: its name and its root nodes (owned).
class Scene {
 public:
  explicit Scene(std::string name, int buildIndex = -1) : m_name(std::move(name)), m_buildIndex(buildIndex) {}
  ~Scene();

  const std::string& name() const { return m_name; }
  int buildIndex() const { return m_buildIndex; }
  int handle() const { return m_handle; }
  const std::vector<std::unique_ptr<Node>>& roots() const { return m_roots; }
  bool isLoaded() const { return m_loaded; }

  void AddRoot(std::unique_ptr<Node> node);
  std::unique_ptr<Node> RemoveRoot(Node* node);
  // Depth-first walk of every node, parents before children; stops when the visitor returns false.
  bool Walk(const std::function<bool(Node&)>& visit) const;

 private:
  friend class Engine;
  friend class SceneManager;
  std::string m_name;
  int m_buildIndex;
  int m_handle = 0;
  bool m_loaded = true;
  bool m_unloading = false;  // a destruction step may ask to unload the scene again
  std::vector<std::unique_ptr<Node>> m_roots;
};

}  // namespace kiln
