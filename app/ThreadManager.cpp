#include "app/ThreadManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "app/AppFacade.h"
#include "base/Debug.h"
#include "base/IMessage.h"
#include "base/NotiConst.h"
#include "engine/Engine.h"
#include "engine/WebRequest.h"

namespace Corvid {

namespace {
std::string ParamText(const std::vector<std::any>& params, size_t index) {
  if (index >= params.size()) return {};
  if (const auto* path = std::any_cast<std::filesystem::path>(&params[index])) return path->string();
  return BodyText(params[index]);
}
}  // namespace

void ThreadManager::Stopwatch::Start() {
  if (m_running) return;
  m_started = std::chrono::steady_clock::now();
  m_running = true;
}

void ThreadManager::Stopwatch::Reset() {
  m_elapsed = {};
  m_running = false;
}

double ThreadManager::Stopwatch::ElapsedSeconds() const {
  auto total = m_elapsed;
  if (m_running) total += std::chrono::steady_clock::now() - m_started;
  return std::chrono::duration<double>(total).count();
}

ThreadManager::~ThreadManager() { Stop(); }

void ThreadManager::Awake() {
  m_SyncEvent = [this](NotiData data) { OnSyncEvent(std::move(data)); };
  {
    std::lock_guard lock(m_shared->mutex);
    m_shared->owner = this;
    m_shared->engine = kiln::Engine::Current();
    m_shared->frameThread = std::this_thread::get_id();
  }
  // A std::thread starts when it is made: the worker is only prepared here and made on the first frame or
  // with the first job.
  m_threadCreated = true;
}

void ThreadManager::Start() { StartWorker(); }

void ThreadManager::StartWorker() {
  if (m_threadCreated && !thread.joinable() && !m_stop.load()) thread = std::thread([this] { OnUpdate(); });
}

void ThreadManager::OnDestroy() { Stop(); }

void ThreadManager::Stop() {
  {
    // Waits for a progress callback in flight; none reaches this manager afterwards.
    std::lock_guard lock(m_shared->mutex);
    m_shared->alive = false;
  }
  // A thread cannot be aborted: the loop is woken to see the flag. Set under the lock, so that a worker
  // between its check and its wait cannot miss the wake-up.
  {
    std::lock_guard lock(m_lockObject);
    m_stop.store(true);
  }
  m_eventQueued.notify_all();
  if (thread.joinable()) thread.join();
  for (auto& request : m_downloads) request->Abort();
  m_downloads.clear();
}

void ThreadManager::AddEvent(ThreadEvent job, std::function<void(NotiData&)> callback) {
  {
    std::lock_guard lock(m_lockObject);
    func = std::move(callback);
    kiln::ClockHold hold = m_shared->engine ? m_shared->engine->HoldClock("background job " + job.Key) : kiln::ClockHold();
    events.push({std::move(job), std::move(hold)});
  }
  // Every worker: the queue is shared by all managers, and one that is stopping would not take the job.
  m_eventQueued.notify_all();
  // A job queued before the first frame would otherwise hold that frame waiting for a worker it starts.
  StartWorker();
}

void ThreadManager::OnUpdate() {
  for (;;) {
    QueuedEvent queued;
    {
      std::unique_lock lock(m_lockObject);
      m_eventQueued.wait(lock, [this] { return m_stop.load() || !events.empty(); });
      if (m_stop.load()) return;
      queued = std::move(events.front());
      events.pop();
    }
    // Run without the lock: a job may start a transfer (and load its library), and AddEvent on the frame
    // thread would wait for that. The queue and func are the only state the lock guards.
    const ThreadEvent& e = queued.job;
    try {
      if (e.Key == NotiConst::UPDATE_EXTRACT)
        OnExtractFile(e.evParams);
      else if (e.Key == NotiConst::UPDATE_DOWNLOAD)
        OnDownloadFile(e.evParams);
    } catch (const std::exception& ex) {
      Debug::LogException(ex);
    }
  }
}

void ThreadManager::OnExtractFile(const std::vector<std::any>& evParams) {
  Debug::LogWarning("Thread evParams: >>" + std::to_string(evParams.size()));
  m_SyncEvent(NotiData(NotiConst::UPDATE_DOWNLOAD, std::any{}));
}

void ThreadManager::OnDownloadFile(const std::vector<std::any>& evParams) {
  const std::string url = ParamText(evParams, 0);
  const std::string file = ParamText(evParams, 1);
  {
    std::lock_guard lock(m_shared->mutex);
    currDownFile = file;
    sw.Start();
  }
  std::erase_if(m_downloads, [](const auto& request) { return request->isDone(); });
  auto shared = m_shared;
  m_downloads.push_back(
      kiln::WebRequest::Download(url, file, [shared](double progress, int64_t received, int64_t total) {
        std::lock_guard lock(shared->mutex);
        if (shared->alive) shared->owner->ProgressChanged(progress, received, total);
      }));
}

void ThreadManager::ProgressChanged(double progress, int64_t received, int64_t total) {
  // A first chunk within the clock's resolution would otherwise read as an infinite speed.
  const double seconds = std::max(sw.ElapsedSeconds(), 1e-6);
  const double speed = static_cast<double>(received) / 1024.0 / seconds;
  const std::string value = Debug::Format("{0} kb/s", {fmt::format("{:.2f}", speed)});
  m_SyncEvent(NotiData(NotiConst::UPDATE_PROGRESS, value));
  if (progress >= 1.0 && received == total) {
    sw.Reset();
    m_SyncEvent(NotiData(NotiConst::UPDATE_DOWNLOAD, currDownFile));
  }
}

void ThreadManager::OnSyncEvent(NotiData data) {
  kiln::Engine* engine = m_shared->engine;
  if (engine && std::this_thread::get_id() != m_shared->frameThread) {
    // Called with the worker's or a transfer's locks held: only posting is safe here.
    engine->Post([shared = m_shared, data = std::move(data)]() mutable {
      ThreadManager* owner = nullptr;
      {
        std::lock_guard lock(shared->mutex);
        if (shared->alive) owner = shared->owner;
      }
      if (owner) owner->OnSyncEvent(std::move(data));
    });
    return;
  }
  std::function<void(NotiData&)> callback;
  {
    std::lock_guard lock(m_lockObject);
    callback = func;
  }
  if (callback) callback(data);
  AppFacade::Instance().SendMessageCommand(data.evName, data.evParam);
}

}  // namespace Corvid
