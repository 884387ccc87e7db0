#pragma once
#include <memory>

#include "strata/Scene.h"

namespace Strata {

class Dependencies;

// A scene that comes out of a bundle: its bundles are loaded first, then the engine loads it by name.
class BundledScene : public Scene {
 public:
  std::shared_ptr<Dependencies> _dependencies;

  std::string TypeName() const override { return "BundledScene"; }

 protected:
  void OnLoad() override;
  void OnUpdate() override;
  void OnUnload() override;

 private:
  // The set is done: the engine scene, or "assetBundle == null".
  void LoadFromBundle(bool now);
};

}  // namespace Strata
