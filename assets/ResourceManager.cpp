/*
 * Opens bundles from disk under a lower-cased name, runs a callback one frame late through a
 * coroutine, and unloads what bundleList holds on destruction.
 */
#include "assets/ResourceManager.h"

#include "base/Debug.h"
#include "base/Text.h"
#include "engine/AssetBundle.h"
#include "util/Util.h"

namespace Corvid {

void ResourceManager::initialize(std::function<void()> f) { StartTask(CallNextFrame(std::move(f))); }

// Taking f by value lets the coroutine frame own it across the suspension.
kiln::Task ResourceManager::CallNextFrame(std::function<void()> f) {
  co_await kiln::NextFrame();
  if (f) f();
}

kiln::AssetBundle* ResourceManager::LoadBundle(const std::string& name) {
  return kiln::AssetBundle::LoadFromFile(Util::DataPath() + AsciiLower(name) + ".kiln3d");
}

void ResourceManager::OnDestroy() {
  for (auto& [name, bundle] : bundleList)
    if (bundle) bundle->Unload(true);
  bundleList.clear();
  Debug::Log("~ResourceManager was destroy!");
}

}  // namespace Corvid
