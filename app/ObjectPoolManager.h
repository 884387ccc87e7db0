#pragma once
#include <map>
#include <memory>
#include <string>

#include "app/GameObjectPool.h"
#include "base/Base.h"

namespace Corvid {

// Named pools of node copies; waiting copies live under "ObjectPool" on the manager's node by default.
class ObjectPoolManager : public Manager {
 public:
  static ObjectPoolManager* Instance();

  kiln::Node* PoolRootObject();
  // The name, or the name followed by the whole seconds since start when a pool has it already.
  std::string GetPoolNameKeyNoRepeate(const std::string& name) const;
  std::shared_ptr<GameObjectPool> CreatePool(const std::string& name, int initSize, kiln::Node* poolObjectPrefab,
                                             kiln::Node* parent = nullptr);
  std::shared_ptr<GameObjectPool> GetPool(const std::string& name) const;
  kiln::Node* Get(const std::string& name);
  void Release(const std::string& name, kiln::Node* node);
  void Remove(const std::string& name);

 private:
  kiln::Handle<kiln::Node> m_PoolRootObject;
  std::map<std::string, std::shared_ptr<GameObjectPool>> m_GameObjectPools;
};

}  // namespace Corvid
