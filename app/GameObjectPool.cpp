/*
 * Keeps a stack of inactive node copies and reuses them. The constructor fills it,
 * NextAvailableObject takes from it or makes a copy, and ReturnObjectToPool puts nodes back. Nodes
 * are held by handles, so the pool notices when one is destroyed elsewhere.
 */
#include "app/GameObjectPool.h"

#include "base/Debug.h"
#include "engine/NodeCopy.h"
#include "engine/Transform.h"

namespace Corvid {

namespace {
// Under the parent, keeping the node's local coordinates.
void PlaceUnder(kiln::Node* node, kiln::Node* parent) {
  node->transform()->SetParent(parent ? parent->transform() : nullptr, false);
}
}  // namespace

// A count of zero or less makes no copies in advance. A copy that cannot be made is skipped, so
// waiting() may be below the count.
GameObjectPool::GameObjectPool(std::string name, kiln::Node* poolObjectPrefab, int initialCount, kiln::Node* poolRoot)
    : poolSize(initialCount), poolName(std::move(name)), poolRoot(poolRoot), poolObjectPrefab(poolObjectPrefab) {
  for (int i = 0; i < poolSize; ++i)
    if (kiln::Node* node = NewObjectInstance()) AddObjectToPool(node);
}

kiln::Node* GameObjectPool::NewObjectInstance() { return kiln::Instantiate(poolObjectPrefab.get()); }

void GameObjectPool::AddObjectToPool(kiln::Node* node) {
  if (!node) return;
  // Switched off before it moves, so it does not arrive under the pool's parent active.
  node->SetActive(false);
  availableObjStack.emplace_back(node);
  PlaceUnder(node, poolRoot.get());
}

kiln::Node* GameObjectPool::NextAvailableObject() {
  kiln::Node* node = nullptr;
  // Taken from the back: with A, B and C waiting, C goes out first.
  while (!node && !availableObjStack.empty()) {  // a waiting node destroyed meanwhile is passed over
    node = availableObjStack.back().get();
    availableObjStack.pop_back();
  }
  if (!node) {
    node = NewObjectInstance();
    // Puts a new copy where waiting ones already are, so callers get both alike.
    if (node) PlaceUnder(node, poolRoot.get());
  }
  if (node) node->SetActive(true);
  return node;
}

void GameObjectPool::ReturnObjectToPool(const std::string& name, kiln::Node* node) {
  if (name == poolName)
    AddObjectToPool(node);
  else
    Debug::LogError(Debug::Format("Trying to add object to incorrect pool {0} ", {poolName}));
}

// The template is kept, so the pool still works afterwards and makes new copies on request.
void GameObjectPool::Remove() {
  for (auto& node : availableObjStack)
    if (node) kiln::Destroy(node.get());
  availableObjStack.clear();
}

}  // namespace Corvid
