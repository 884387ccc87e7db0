/*
 * Runs the package's asynchronous work from one engine component. Each Update notes its start
 * time, steps the queued AsyncUpdate entries, then hands over to loads, operations and downloads
 * in that order. The budget is static, so busy() can be asked from anywhere on the frame thread.
 * Destroying the component also clears the downloads and the loading caches.
 */
#include "strata/Updater.h"

#include <algorithm>
#include <exception>

#include "base/Debug.h"
#include "base/ProcessState.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "strata/Download.h"
#include "strata/Loadable.h"
#include "strata/Operation.h"

namespace Strata {

float Updater::maxUpdateTimeSlice = 0;
double Updater::realtimeSinceUpdateStartup = 0;

namespace {
// The one updater of the running engine; the budget and the queue start afresh with the next one.
kiln::Handle<Updater> s_instance;
[[maybe_unused]] const bool g_restored = Corvid::ProcessState::RestoreOnEngineShutdown(
    s_instance, Updater::maxUpdateTimeSlice, Updater::realtimeSinceUpdateStartup);
[[maybe_unused]] const bool g_reset = Corvid::ProcessState::OnEngineShutdown([] { Updater::Progressing().clear(); });
}  // namespace

// A function-local static is built on first use, so it is ready even for code that runs during
// static initialisation.
std::vector<std::shared_ptr<AsyncUpdate>>& Updater::Progressing() {
  static std::vector<std::shared_ptr<AsyncUpdate>> progressing;
  return progressing;
}

// The budget is real time spent by this frame's update, whatever clock the frames run on.
double Updater::Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// With a budget of 0.01 and a start at 5.0, this turns true at about 5.01. With a budget of 0 it
// is true at once, yet Update still finishes one entry per frame.
bool Updater::busy() { return Now() - realtimeSinceUpdateStartup >= maxUpdateTimeSlice; }

void Updater::InitializeOnLoad() {
  kiln::Engine* engine = kiln::Engine::Current();
  if (!engine || s_instance) return;
  if ((s_instance = engine->FindComponent<Updater>())) return;
  s_instance = kiln::Node::CreateIn("Updater", engine->persistentScene())->AddComponent<Updater>();
}

void Updater::RunAsync(std::function<void()> action) {
  auto update = AsyncUpdate::CreateInstance();
  update->isDone = [] { return true; };
  update->completed = std::move(action);
  update->Run();
}

void Updater::Awake() {
  kiln::WebRequestDefaults& defaults = kiln::Engine::Current()->webRequestDefaults();
  // Seconds to whole milliseconds: 1.5 becomes 1500, and a negative value becomes 0.
  defaults.noProgressTimeout = std::chrono::milliseconds(static_cast<int64_t>(std::max(0.0, webRequestTimeout) * 1000));
  defaults.maxDocumentBytes = webDocumentLimit;
}

void Updater::Start() { maxUpdateTimeSlice = _maxUpdateTimeSlice; }

void Updater::Update() {
  realtimeSinceUpdateStartup = Now();
  auto& progressing = Progressing();
  // An index, because a callback may add entries and reallocate the vector; the copied pointer
  // keeps the entry alive after it is erased.
  for (size_t i = 0; i < progressing.size();) {
    std::shared_ptr<AsyncUpdate> update = progressing[i];
    bool keep = false;
    // An entry that throws leaves keep false, so it is logged and dropped, not retried every
    // frame.
    try {
      keep = update->Update();
    } catch (const std::exception& e) {
      Debug::LogException(e);
    }
    if (keep) {
      ++i;
      continue;
    }
    update->running = false;
    // The callback may have changed the list: find it again.
    std::erase(progressing, update);
    // Checked only after an entry has finished; on this return loads, operations and downloads
    // wait for a later frame.
    if (busy()) return;
  }
  Loadable::UpdateLoadingAndUnused();
  Operation::UpdateAll();
  Download::UpdateAll();
}

void Updater::OnDestroy() {
  // Another Updater being destroyed must not clear the handle of the current one.
  if (s_instance.get() == this) s_instance.reset();
  Download::ClearAllDownloads();
  Loadable::ClearAllCaches();
}

}  // namespace Strata
