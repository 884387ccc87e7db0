#pragma once
#include <string>
#include <vector>

#include "engine/Node.h"

namespace Corvid {

// Copies of one node template: waiting ones inactive under the pool's parent, handed out on request. A pool
// never runs out: when none waits, a new copy is made.
class GameObjectPool {
 public:
  GameObjectPool(std::string name, kiln::Node* poolObjectPrefab, int initialCount, kiln::Node* poolRoot);

  // A waiting node or a new copy, activated; null only when the template cannot be copied.
  kiln::Node* NextAvailableObject();
  // Keeps the node when the name is this pool's; otherwise logs the error and keeps nothing.
  void ReturnObjectToPool(const std::string& name, kiln::Node* node);
  void AddObjectToPool(kiln::Node* node);
  kiln::Node* NewObjectInstance();
  // Destroys every waiting node; nodes handed out are not touched.
  void Remove();

  const std::string& name() const { return poolName; }
  size_t waiting() const { return availableObjStack.size(); }

 private:
  int poolSize;
  std::string poolName;
  kiln::Handle<kiln::Node> poolRoot;
  kiln::Handle<kiln::Node> poolObjectPrefab;
  std::vector<kiln::Handle<kiln::Node>> availableObjStack;
};

}  // namespace Corvid
