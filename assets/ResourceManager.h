#pragma once
#include <functional>
#include <map>
#include <string>

#include "base/Base.h"
#include "engine/AssetBundle.h"
#include "engine/Object.h"
#include "engine/Task.h"

namespace Corvid {

// The framework manager "ResourceManager": opens bundles by name from the shell's folder in the persistent
// data directory and offers the scripts an initialisation hook to wait on.
class ResourceManager : public Manager {
 public:
  // Name -> bundle; unloaded with their assets when the manager is destroyed.
  std::map<std::string, kiln::Handle<kiln::AssetBundle>> bundleList;
  kiln::Handle<kiln::AssetBundle> systemBox;

  // Calls f (when set) one frame later.
  void initialize(std::function<void()> f);
  // Opens Util.DataPath + the lower-case name + ".kiln3d" now, every call anew; none when it cannot be
  // opened (the engine logs why, also when the file is open already).
  [[nodiscard]] kiln::AssetBundle* LoadBundle(const std::string& name);
  kiln::AssetBundle* GetSystemBoxBundle() const { return systemBox.get(); }

  void OnDestroy() override;

 private:
  static kiln::Task CallNextFrame(std::function<void()> f);
};

}  // namespace Corvid
