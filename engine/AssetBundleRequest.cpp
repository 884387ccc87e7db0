#include "engine/AssetBundleRequest.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/BundleArchive.h"
#include "engine/Engine.h"
#include "engine/PostQueue.h"

namespace kiln {

namespace detail {

namespace {

// One thread for every bundle read: reads of one file stay in order and a burst of requests cannot start a
// burst of threads. Started on first use; at exit, jobs not yet begun are dropped.
class BundleWorker {
 public:
  ~BundleWorker() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }
  void Run(std::function<void()> job) {
    {
      std::lock_guard lock(m_mutex);
      m_jobs.push_back(std::move(job));
      if (!m_thread.joinable()) m_thread = std::thread([this] { Loop(); });
    }
    m_wake.notify_one();
  }

 private:
  void Loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping) return;
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
      }
      job();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace

void RunOnBundleWorker(std::function<void()> job) {
  static BundleWorker worker;
  worker.Run(std::move(job));
}

}  // namespace detail

AssetBundleCreateRequest::AssetBundleCreateRequest(std::filesystem::path path, uint64_t offset,
                                                   AssetBundle::Identity identity,
                                                   std::shared_ptr<PostQueue> frameThread)
    : m_path(std::move(path)),
      m_offset(offset),
      m_identity(std::move(identity)),
      m_frameThread(std::move(frameThread)) {}

void AssetBundleCreateRequest::Start(std::shared_ptr<AssetBundleCreateRequest> self) {
  auto finish = [self] {
    self->m_worked.store(true, std::memory_order_release);
    self->m_worked.notify_all();
    if (self->m_frameThread) self->m_frameThread->Post([self] { self->Complete(); });
  };
  // Reading a file that is loaded already would only be thrown away.
  if (AssetBundle::FindLoaded(m_identity)) {
    m_openError = AssetBundle::kAlreadyLoaded;
    finish();
    return;
  }
  detail::RunOnBundleWorker([self, finish, hold = std::make_shared<ClockHold>(Engine::HoldCurrentClock(
                                                "opening bundle " + m_path.string()))] {
    auto opened = detail::BundleArchive::Open(self->m_path, self->m_offset);
    self->m_archive = std::move(opened.archive);
    self->m_openError = std::move(opened.error);
    finish();
    hold->Release();  // after the completion is queued for the next frame
  });
}

bool AssetBundleCreateRequest::isDone() const {
  if (!m_done) Complete();
  return m_done;
}

void AssetBundleCreateRequest::Wait() const {
  m_worked.wait(false, std::memory_order_acquire);
  Complete();
}

float AssetBundleCreateRequest::progress() const {
  if (m_done) return 1.0f;
  // The file has been read; what is left is joining the list on the frame thread.
  return m_worked.load(std::memory_order_acquire) ? 0.9f : 0.0f;
}

void AssetBundleCreateRequest::Complete() const {
  if (m_done || !m_worked.load(std::memory_order_acquire)) return;
  m_done = true;
  if (!m_archive) {
    m_error = AssetBundle::OpenFailure(m_path, m_offset, m_openError);
  } else {
    // Handed on, not kept: a request that outlives its bundle must not hold the file open.
    m_bundle = AssetBundle::Register(m_path, m_offset, m_identity, std::move(m_archive), m_error);
  }
  if (completed) completed(*this);
}

AssetBundleRequest::AssetBundleRequest(AssetBundle& bundle, std::shared_ptr<PostQueue> frameThread)
    : m_from(&bundle), m_bundleLabel("AssetBundle '" + bundle.name() + "': "), m_frameThread(std::move(frameThread)) {}

void AssetBundleRequest::Start(std::shared_ptr<AssetBundleRequest> self,
                               std::shared_ptr<detail::BundleArchive> archive) {
  auto finish = [self] {
    self->m_worked.store(true, std::memory_order_release);
    if (self->m_frameThread) self->m_frameThread->Post([self] { self->Complete(); });
  };
  if (m_known) {
    finish();
    return;
  }
  detail::RunOnBundleWorker([self, archive, finish,
                             hold = std::make_shared<ClockHold>(Engine::HoldCurrentClock(m_bundleLabel + "loading '" +
                                                                                         m_name + "'"))] {
    const auto& entries = archive->entries();
    auto entry = std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.index == self->m_entryIndex; });
    auto read = archive->Read(*entry);
    self->m_bytes = std::move(read.bytes);
    self->m_readError = std::move(read.error);
    finish();
    hold->Release();
  });
}

bool AssetBundleRequest::isDone() const {
  if (!m_done) Complete();
  return m_done;
}

void AssetBundleRequest::Complete() const {
  if (m_done || !m_worked.load(std::memory_order_acquire)) return;
  m_done = true;
  AssetBundle* bundle = m_from.get();
  if (!m_readError.empty()) {
    m_error = m_bundleLabel + m_readError;
  } else if (!bundle) {
    m_error = m_bundleLabel + "it was unloaded before '" + m_name + "' was loaded";
  } else if (m_known) {
    m_asset = m_knownAsset;
    if (!m_asset) m_error = m_bundleLabel + "'" + m_name + "' is no longer loaded";
  } else {
    // A synchronous load meanwhile may have made the object already; then these bytes are dropped.
    std::string why;
    m_asset = bundle->Adopt(m_entryIndex, m_type, std::move(m_bytes), why);
    if (!m_asset) m_error = m_bundleLabel + why;
  }
  if (completed) completed(*this);
}

}  // namespace kiln
