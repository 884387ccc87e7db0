/*
 * Keeps a scene's root nodes and walks their trees, passing a visitor's false up through the
 * recursion to end the walk.
 */
#include "engine/Scene.h"

#include <algorithm>

#include "engine/Node.h"

namespace kiln {

Scene::~Scene() {
  while (!m_roots.empty()) m_roots.pop_back();
}

void Scene::AddRoot(std::unique_ptr<Node> node) {
  node->SetScene(this);
  m_roots.push_back(std::move(node));
}

std::unique_ptr<Node> Scene::RemoveRoot(Node* node) {
  auto it = std::find_if(m_roots.begin(), m_roots.end(), [node](auto& r) { return r.get() == node; });
  if (it == m_roots.end()) return nullptr;
  // Ownership is taken out first; erasing the slot while it still held the node would destroy it.
  std::unique_ptr<Node> owned = std::move(*it);
  m_roots.erase(it);
  return owned;
}

namespace {
bool WalkNode(Node& node, const std::function<bool(Node&)>& visit) {
  if (!visit(node)) return false;
  // The index and the size are read afresh each round, so children appended by the visitor are
  // visited too, with no iterator to go stale.
  for (size_t i = 0; i < node.children().size(); ++i)
    if (!WalkNode(*node.children()[i], visit)) return false;
  return true;
}
}  // namespace

bool Scene::Walk(const std::function<bool(Node&)>& visit) const {
  for (size_t i = 0; i < m_roots.size(); ++i)
    if (!WalkNode(*m_roots[i], visit)) return false;
  return true;
}

}  // namespace kiln
