/*
 * Keeps object pools by name and routes requests for nodes to them. CreatePool enters a pool in
 * the map, Get and Release look it up there and leave the work to it, and Remove empties and drops
 * it. Pools are shared pointers, so one held elsewhere outlives its entry.
 */
#include "app/ObjectPoolManager.h"

#include "base/Debug.h"
#include "engine/Engine.h"
#include "engine/Transform.h"

namespace Corvid {

namespace {
// The instance found in the running engine; the handle reads as empty once it is destroyed with it.
kiln::Handle<ObjectPoolManager> g_instance;
}  // namespace

ObjectPoolManager* ObjectPoolManager::Instance() {
  if (!g_instance) g_instance = kiln::Engine::Current()->FindComponent<ObjectPoolManager>();
  return g_instance.get();
}

// Created on first need, and again if the earlier root was destroyed.
kiln::Node* ObjectPoolManager::PoolRootObject() {
  if (!m_PoolRootObject) {
    kiln::Node* root = kiln::Node::Create("ObjectPool", node());
    root->transform()->SetLocalScale({1, 1, 1});
    root->transform()->SetLocalPosition({0, 0, 0});
    m_PoolRootObject = root;
  }
  return m_PoolRootObject.get();
}

std::string ObjectPoolManager::GetPoolNameKeyNoRepeate(const std::string& name) const {
  if (!m_GameObjectPools.count(name)) return name;
  // The cast drops the fraction: if "Enemy" is taken at 12.7 seconds, the result is "Enemy12".
  const auto seconds = static_cast<int64_t>(kiln::Engine::Current()->time().realtimeSinceStartup());
  return name + std::to_string(seconds);
}

std::shared_ptr<GameObjectPool> ObjectPoolManager::CreatePool(const std::string& name, int initSize,
                                                              kiln::Node* poolObjectPrefab, kiln::Node* parent) {
  auto pool = std::make_shared<GameObjectPool>(name, poolObjectPrefab, initSize, parent ? parent : PoolRootObject());
  // A pool already under this name is replaced, not emptied; GetPoolNameKeyNoRepeate offers
  // another name beforehand.
  m_GameObjectPools[name] = pool;
  return pool;
}

std::shared_ptr<GameObjectPool> ObjectPoolManager::GetPool(const std::string& name) const {
  // Uses find, since operator[] would add an empty entry for an unknown name.
  auto it = m_GameObjectPools.find(name);
  return it == m_GameObjectPools.end() ? nullptr : it->second;
}

kiln::Node* ObjectPoolManager::Get(const std::string& name) {
  auto pool = GetPool(name);
  if (!pool) {
    Debug::LogError("Invalid pool name specified: " + name);
    return nullptr;
  }
  kiln::Node* node = pool->NextAvailableObject();
  if (!node) Debug::LogWarning("No object available in pool. Consider setting fixedSize to false.: " + name);
  return node;
}

void ObjectPoolManager::Release(const std::string& name, kiln::Node* node) {
  if (!node) return;
  auto pool = GetPool(name);
  // The node is left as it is, neither switched off nor destroyed.
  if (!pool) {
    Debug::LogWarning("No pool available with name: " + name);
    return;
  }
  // CreatePool gives the pool the same name as its key, so the pool's own name check passes here.
  pool->ReturnObjectToPool(name, node);
}

void ObjectPoolManager::Remove(const std::string& name) {
  auto it = m_GameObjectPools.find(name);
  if (it == m_GameObjectPools.end()) return;
  // Needed before the erase: dropping the pool alone would leave its waiting nodes in the scene,
  // as the pool has no destructor that destroys them.
  it->second->Remove();
  m_GameObjectPools.erase(it);
}

}  // namespace Corvid
