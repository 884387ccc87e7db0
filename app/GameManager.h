#pragma once
#include <functional>
#include <string>

#include "base/Base.h"
#include "engine/Node.h"

namespace Corvid {

// Keeps the host node alive, starts the scripts 0.1 s after it is created and passes the back key, pause
// and resume on to them.
class GameManager : public Manager {
 public:
  static bool initialize;
  int FileDownloadCount = 0;
  int FileDownloadAllCount = 0;
  std::string MobileLoginData;
  // The node "UI_Scene" that carries the widget toolkit's root, when the scene has one.
  kiln::Handle<kiln::Node> uiScene;

  // Told why the scripts could not start (the entry script, or a logic module, missing or failing), after
  // the error was logged; the command line ends the run with it.
  static std::function<void(const std::string&)> onStartFailed;

  static GameManager* Instance();

  void Awake() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnDestroy() override;
  void OnResourceInited();
  // The fields that scene files, --set and scripts all read and write, by name.
  template <class Field>
  static void ForEachField(Field&& field) {
    field("FileDownloadCount", &GameManager::FileDownloadCount);
    field("FileDownloadAllCount", &GameManager::FileDownloadAllCount);
    field("MobileLoginData", &GameManager::MobileLoginData);
  }

 private:
  void StartFailed(const std::string& reason);
};

}  // namespace Corvid
