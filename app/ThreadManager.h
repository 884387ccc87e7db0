#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "app/ThreadEvent.h"
#include "base/Base.h"
#include "base/NotiData.h"
#include "engine/ClockHolds.h"

namespace kiln {
class Engine;
class WebRequest;
}  // namespace kiln

namespace Corvid {

// The background worker: runs queued update jobs (extract, download) on a thread of its own and reports
// through notifications.
//
// Threads: the worker and the download's transfer thread never call func or the facade themselves.
// OnSyncEvent called off the frame thread posts itself to the frame thread (the engine current at Awake),
// because func and the views may reach the script runtime, which lives on the frame thread only.
class ThreadManager : public Manager {
 public:
  ~ThreadManager() override;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Queues the job; the callback replaces the previous one and receives every later notification.
  void AddEvent(ThreadEvent job, std::function<void(NotiData&)> callback);
  // Calls func, then sends the notification through the facade; on the frame thread only (see above).
  void OnSyncEvent(NotiData data);

  // A stopwatch that accumulates running time until it is reset.
  class Stopwatch {
   public:
    void Start();
    void Reset();
    double ElapsedSeconds() const;

   private:
    std::chrono::steady_clock::duration m_elapsed{};
    std::chrono::steady_clock::time_point m_started{};
    bool m_running = false;
  };

 private:
  // What callbacks on other threads share with the manager; they check alive before reaching it.
  struct Shared {
    std::mutex mutex;
    bool alive = true;
    ThreadManager* owner = nullptr;
    kiln::Engine* engine = nullptr;
    std::thread::id frameThread;
  };

  void OnUpdate();
  void OnExtractFile(const std::vector<std::any>& evParams);
  void OnDownloadFile(const std::vector<std::any>& evParams);
  // On the transfer thread, with the shared lock held.
  void ProgressChanged(double progress, int64_t received, int64_t total);
  void Stop();
  void StartWorker();

  // A queued job holds the virtual clock until the worker has run it.
  struct QueuedEvent {
    ThreadEvent job;
    kiln::ClockHold hold;
  };

  std::thread thread;
  bool m_threadCreated = false;
  std::atomic<bool> m_stop{false};
  std::function<void(NotiData&)> func;
  Stopwatch sw;
  std::string currDownFile;
  std::function<void(NotiData)> m_SyncEvent;
  std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
  // Downloads in flight, touched by the worker only until it is joined.
  std::vector<std::shared_ptr<kiln::WebRequest>> m_downloads;

  // The queue is this manager's: jobs and their clock holds never outlive its engine.
  std::mutex m_lockObject;
  // An idle worker sleeps on this until a job is queued or it is told to stop (both under m_lockObject).
  std::condition_variable m_eventQueued;
  std::queue<QueuedEvent> events;
};

}  // namespace Corvid
