#pragma once
#include <string>

#include "engine/Component.h"
#include "engine/Task.h"

namespace Strata::Example {

enum class LoadMode { LoadByName = 0, LoadByNameWithoutExtension = 1 };

// The first scene's start-up: short names, the package's initialisation, an optional server check, then
// the next scene.
class Startup : public kiln::Behaviour {
 public:
  std::string downloadURL = "http://127.0.0.1/Bundles/";  // the scene sets the real one
  bool autoUpdate = false;
  bool loggable = false;
  std::string loadKeys = "Scenes,Prefabs";  // comma-separated: the scene files' form of the key list
  int loadMode = static_cast<int>(LoadMode::LoadByNameWithoutExtension);
  std::string nextScene = "Splash.kiln";

  void Start() override;
  void Update() override;

 private:
  kiln::Task Run();
  void InstallShortNames() const;
};

}  // namespace Strata::Example
