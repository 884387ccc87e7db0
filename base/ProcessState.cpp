#include "base/ProcessState.h"

#include <mutex>
#include <vector>

#include "engine/Engine.h"

namespace Corvid {

namespace {

struct Resets {
  std::mutex mutex;
  std::vector<ProcessState::Reset> list;
};

// Built on first use: registrations run during static initialisation, in any order of files.
Resets& Registry() {
  static Resets resets;
  return resets;
}

// The engine calls back into this registry; the link is made once, with the first registration.
void LinkToEngine() {
  static const bool linked = [] {
    kiln::Engine::SetShutdownHook([] { ProcessState::ResetAll(); });
    return true;
  }();
  (void)linked;
}

}  // namespace

bool ProcessState::OnEngineShutdown(Reset reset) {
  LinkToEngine();
  Resets& resets = Registry();
  std::lock_guard lock(resets.mutex);
  resets.list.push_back(std::move(reset));
  return true;
}

void ProcessState::ResetAll() {
  std::vector<Reset> list;
  {
    Resets& resets = Registry();
    std::lock_guard lock(resets.mutex);
    list = resets.list;
  }
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
      // A reset that fails leaves its own state; the others still run.
    }
  }
}

}  // namespace Corvid
