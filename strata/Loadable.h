#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Strata {

enum class LoadableStatus {
  Wait = 0,
  Loading = 1,
  DependentLoading = 2,
  SuccessToLoad = 3,
  FailedToLoad = 4,
  Unloaded = 5,
  CheckVersion = 6,
  Downloading = 7,
};

// A reference count: a loadable nobody holds is unloaded by the scheduler.
struct Reference {
  int32_t count = 0;
  bool unused() const { return count <= 0; }
  void Retain() { ++count; }
  void Release() { --count; }
};

// Base of everything the package loads and counts references on (manifests, assets, bundles, scenes).
// Loaded on the first Load(), advanced and completed by the scheduler, unloaded once released by all.
class Loadable : public std::enable_shared_from_this<Loadable> {
 public:
  virtual ~Loadable() = default;

  LoadableStatus status = LoadableStatus::Wait;
  Reference refer;
  std::string pathOrURL;
  bool mustCompleteOnNextFrame = false;
  std::string error;
  float progress = 0;
  int64_t elapsed = 0;  // milliseconds from the start of the load to its completion
  int frames = 0;       // frames from the start of the load to its completion

  // Loadables to be advanced and completed; loadables whose count fell to zero, awaiting unloading.
  static std::vector<std::shared_ptr<Loadable>>& Loading();
  static std::vector<std::shared_ptr<Loadable>>& Unused();

  bool isDone() const {
    return status == LoadableStatus::SuccessToLoad || status == LoadableStatus::FailedToLoad ||
           status == LoadableStatus::Unloaded;
  }

  // Takes a reference; the first call begins loading. Every call queues a completion for the next update,
  // so a caller of a finished load hears of it too.
  void Load();
  // Gives back a reference; at zero the loadable waits in Unused for the scheduler.
  void Release();
  // Unloads now unless already unloaded.
  void Unload();
  // SuccessToLoad when the error is empty, else FailedToLoad; progress 1.
  void Finish(const std::string& errorCode = {});
  void Complete();
  void Update() { OnUpdate(); }
  // Completes synchronously; the base cannot (throws std::logic_error).
  virtual void LoadImmediate();

  // The scheduler's frame step for loadables.
  static void UpdateLoadingAndUnused();
  // Forgets every cache of loaded things and unloads every asset bundle with the objects loaded from it.
  static void ClearAllCaches();

  // The type name used in log lines.
  virtual std::string TypeName() const { return "Loadable"; }

 protected:
  virtual void OnUpdate() {}
  virtual void OnLoad() {}
  virtual void OnUnload() {}
  virtual void OnComplete() {}
  virtual void OnUnused() {}

 private:
  std::chrono::steady_clock::time_point m_started;
  int64_t m_startFrame = 0;
};

}  // namespace Strata
