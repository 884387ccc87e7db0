#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace kiln::test {

// A behaviour that records its life-cycle steps as "label:Step" in one shared log.
class Probe : public Behaviour {
 public:
  explicit Probe(std::string label = "probe", bool logFrames = false) : label(std::move(label)), logFrames(logFrames) {}

  std::string label = "probe";
  int count = 0;
  float speed = 0;
  bool flag = false;
  int64_t big = 0;
  bool logFrames = false;  // also record Update, FixedUpdate and LateUpdate
  int updates = 0, fixedUpdates = 0, lateUpdates = 0, ticks = 0;
  std::function<void(Probe&)> onAwake, onEnable, onStart, onUpdate, onLateUpdate, onDisable, onDestroy;

  // Runs in every probe's Awake, for probes a scene file creates.
  static inline std::function<void(Probe&)> awakeHook;
  static std::vector<std::string>& Log();
  // Registers the class as "TestProbe"; safe to call again.
  static void Register();

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void LateUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override { Record(paused ? "Pause:1" : "Pause:0"); }
  void OnApplicationQuit() override { Record("Quit"); }

  void OnClick() { Record("OnClick"); }
  void OnSdkMessage(const std::string& text) { Record("OnSdkMessage:" + text); }
  void Tick() {
    ++ticks;
    Record("Tick");
  }

 private:
  void Record(const std::string& step) { Log().push_back(label + ":" + step); }
};

}  // namespace kiln::test
