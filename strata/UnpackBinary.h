#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "strata/Operation.h"

namespace Strata {

struct UnpackRecord;

// Unpacks an archive of bundle files into the download directory on a thread of its own. Only records of
// bundles that a loaded manifest lists are written, never over a manifest or version file and never
// through a symbolic link; the others are skipped with a warning. The thread shares only atomics and the
// message (under a lock) with the frame thread; Update() copies them into the operation's fields there,
// so status, progress and error change on the frame thread only.
class UnpackBinary : public Operation {
 public:
  // Bytes written per one-second window, across every unpack.
  static std::atomic<int64_t> MaxBandwidth;

  explicit UnpackBinary(std::string name = {}) : name(std::move(name)) {}
  ~UnpackBinary() override;

  // The archive's path.
  std::string name;
  // Called on the frame thread with the file being unpacked and the progress, when either changed.
  std::function<void(const std::string& message, float progress)> updated;

  void Start() override;
  void Update() override;
  std::string TypeName() const override { return "UnpackBinary"; }

  // Milliseconds the bandwidth limit made the thread sleep.
  int64_t throttledMilliseconds() const { return m_throttledMs; }
  // The file the thread is at.
  std::string message() const;
  bool dirty() const { return m_dirty; }

 private:
  // Bundle name or asset path -> the size and CRC a loaded manifest expects.
  using Expected = std::map<std::string, std::pair<int64_t, uint32_t>, std::less<>>;

  void Run();
  std::string Unpack();
  void Throttle(size_t written);
  void SetMessage(const std::string& text);

  Expected m_expected;
  // File names a record must not take: the loaded manifests' own and their version files.
  std::set<std::string, std::less<>> m_reserved;
  std::string m_directory;

  std::atomic<float> m_progress{0};
  std::atomic<bool> m_dirty{false};
  std::atomic<bool> m_finished{false};
  std::atomic<bool> m_stop{false};
  std::atomic<int64_t> m_throttledMs{0};
  mutable std::mutex m_mutex;
  std::string m_message;  // under m_mutex
  std::string m_error;    // written by the thread before m_finished is set

  // The thread's throttle window; only the thread touches these.
  std::chrono::steady_clock::time_point m_windowStart;
  int64_t m_windowBytes = 0;

  std::thread m_thread;
};

}  // namespace Strata
