#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Strata {

// Takes the object out of its cache, but only while the cache still holds this very object: a load after
// ClearAllCaches may have made a new one under the same key.
template <class Map, class T>
void LeaveCache(Map& cache, const std::string& key, const T* self) {
  if (auto it = cache.find(key); it != cache.end() && it->second.get() == self) cache.erase(it);
}

// Runs the completion callbacks once: they are dropped before the first runs, so one that loads again
// adds to a fresh list.
template <class T>
void RunCallbacksOnce(std::vector<std::function<void(const std::shared_ptr<T>&)>>& callbacks,
                      const std::shared_ptr<T>& self) {
  auto pending = std::exchange(callbacks, {});
  for (auto& callback : pending) callback(self);
}

}  // namespace Strata
