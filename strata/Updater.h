#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "strata/AsyncUpdate.h"

namespace Strata {

// Advances everything the package does asynchronously, once per frame on the frame thread, within a
// time budget that queued callbacks, loads and operations share. One exists per process; it survives
// scene loads.
class Updater : public kiln::Behaviour {
 public:
  float _maxUpdateTimeSlice = 0.01f;  // seconds; copied to maxUpdateTimeSlice when the component starts
  // The engine's web request defaults, set when the component wakes (it exists before any scene loads):
  // seconds without a received byte before a request fails, and the most bytes of a document read into
  // memory.
  double webRequestTimeout = 60;
  int64_t webDocumentLimit = 16 * 1024 * 1024;

  // The budget; 0 until an updater started.
  static float maxUpdateTimeSlice;
  // Real time (seconds) at which this frame's update began.
  static double realtimeSinceUpdateStartup;
  static std::vector<std::shared_ptr<AsyncUpdate>>& Progressing();

  // True once this frame's update has spent the budget.
  static bool busy();
  // Creates the node "Updater" with this component, kept across scene loads, unless one exists.
  static void InitializeOnLoad();
  static void Run(const std::shared_ptr<AsyncUpdate>& update) { update->Run(); }
  static void Stop(const std::shared_ptr<AsyncUpdate>& update) { update->Stop(); }
  // Runs the action once on the frame thread during the next update.
  static void RunAsync(std::function<void()> action);

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static double Now();
};

}  // namespace Strata
