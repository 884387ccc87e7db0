#include "strata/Download.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include "base/ProcessState.h"
#include "engine/Engine.h"
#include "engine/FileTransfer.h"
#include "engine/WebRequest.h"
#include "strata/Crc32.h"
#include "strata/DownloadFile.h"
#include "strata/Logger.h"

namespace Strata {

namespace fs = std::filesystem;

namespace {

// Guards Prepared, Progressing, the settings a worker starts a download with, and each download's worker
// handle: workers start queued downloads themselves.
std::mutex s_queueMutex;
// Signalled when a worker has finished starting a download it took from the queue.
std::condition_variable s_started;
// The throttle runs on the workers and shares the limit between what is in flight.
std::atomic<int> s_inFlight{0};
int64_t s_lastTotal = 0;
std::chrono::steady_clock::time_point s_lastSampleTime{};
// Callbacks given for a cached download that has already been completed: run on the next frame step.
std::vector<std::pair<std::shared_ptr<Download>, Download::Callback>>& LateCompletions() {
  static std::vector<std::pair<std::shared_ptr<Download>, Download::Callback>> late;
  return late;
}

bool IsFtp(const std::string& url) {
  return url.size() >= 3 && std::tolower(static_cast<unsigned char>(url[0])) == 'f' &&
         std::tolower(static_cast<unsigned char>(url[1])) == 't' &&
         std::tolower(static_cast<unsigned char>(url[2])) == 'p';
}

int64_t FileLength(const std::string& path) {
  std::error_code ec;
  const auto length = fs::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(length);
}

void RemoveFile(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

struct TransferSettings {
  std::string ftpUser, ftpPassword;
  std::chrono::milliseconds noProgressTimeout{60000};
};

namespace {

// The frame thread's settings as last published, for transfers that workers start. Under s_queueMutex.
TransferSettings& PublishedSettings() {
  static TransferSettings settings;
  return settings;
}

// Read on the frame thread, and left where workers find them.
TransferSettings PublishSettings() {
  TransferSettings settings{Download::FtpUserID, Download::FtpPassword, kiln::WebRequest::Defaults().noProgressTimeout};
  std::lock_guard lock(s_queueMutex);
  PublishedSettings() = settings;
  return settings;
}

}  // namespace

std::atomic<int> Download::MaxDownloads{10};
std::atomic<int64_t> Download::MaxBandwidth{0};
std::atomic<int> Download::MaxRetryTimes{3};
std::atomic<int> Download::ReadBufferSize{4096};
std::string Download::FtpUserID, Download::FtpPassword;
int64_t Download::TotalBandwidth = 0;

namespace {
// Transfers, queues, settings and the bandwidth sample belong to one engine: each starts without any.
[[maybe_unused]] const bool g_restored = Corvid::ProcessState::RestoreOnEngineShutdown(
    Download::MaxDownloads, Download::MaxBandwidth, Download::MaxRetryTimes, Download::ReadBufferSize,
    Download::FtpUserID, Download::FtpPassword, Download::TotalBandwidth);
[[maybe_unused]] const bool g_reset = Corvid::ProcessState::OnEngineShutdown([] {
  Download::ClearAllDownloads();
  std::lock_guard lock(s_queueMutex);
  PublishedSettings() = {};
  s_lastTotal = 0;
  s_lastSampleTime = {};
});
}  // namespace

std::vector<std::shared_ptr<Download>>& Download::Prepared() {
  static std::vector<std::shared_ptr<Download>> prepared;
  return prepared;
}
std::vector<std::shared_ptr<Download>>& Download::Progressing() {
  static std::vector<std::shared_ptr<Download>> progressing;
  return progressing;
}
std::vector<std::shared_ptr<Download>>& Download::Errors() {
  static std::vector<std::shared_ptr<Download>> errors;
  return errors;
}
std::map<std::string, std::shared_ptr<Download>, std::less<>>& Download::Cache() {
  static std::map<std::string, std::shared_ptr<Download>, std::less<>> cache;
  return cache;
}

int64_t Download::TotalDownloadedBytes() {
  int64_t total = 0;
  for (const auto& [url, download] : Cache()) total = AddSizes(total, download->downloadedBytes());
  return total;
}

int64_t Download::TotalSize() {
  int64_t total = 0;
  for (const auto& [url, download] : Cache()) total = AddSizes(total, download->size());
  return total;
}

bool Download::Working() {
  std::lock_guard lock(s_queueMutex);
  return !Progressing().empty();
}

std::shared_ptr<Download> Download::DownloadAsync(const DownloadInfo& info, Callback completed) {
  auto& cache = Cache();
  if (auto it = cache.find(info.url); it != cache.end()) {
    Logger::W("Download url {0} already exist.", info.url);
    std::shared_ptr<Download> download = it->second;
    if (completed) {
      // Its callbacks already ran: this one must not wait for a completion that will not come.
      if (download->m_completedOnce && download->isDone())
        LateCompletions().emplace_back(download, std::move(completed));
      else
        download->completed.push_back(std::move(completed));
    }
    return download;
  }
  auto download = std::make_shared<Download>(info);
  if (completed) download->completed.push_back(std::move(completed));
  // A worker may start it before the next frame step: with the settings of now.
  PublishSettings();
  {
    std::lock_guard lock(s_queueMutex);
    Prepared().push_back(download);
  }
  cache[info.url] = download;
  return download;
}

std::shared_ptr<Download> Download::DownloadAsync(const std::string& url, const std::string& savePath,
                                                  Callback completed, int64_t size, uint32_t crc) {
  return DownloadAsync(DownloadInfo{url, savePath, size, crc}, std::move(completed));
}

void Download::Retry(const std::shared_ptr<Download>& download) {
  if (download->isDone()) download->JoinWorker();
  download->m_status.store(DownloadStatus::Wait);
  download->m_retryTimes.store(0);
  download->m_completedOnce = false;
  PublishSettings();
  {
    std::lock_guard lock(s_queueMutex);
    Prepared().push_back(download);
  }
  Cache()[download->url()] = download;
}

int Download::InFlightLocked() {
  const auto& progressing = Progressing();
  return static_cast<int>(std::count_if(progressing.begin(), progressing.end(), [](const auto& download) {
    return !download->isDone() || download->m_workerRunning;
  }));
}

void Download::StartQueued(bool onWorker) {
  const TransferSettings settings = [onWorker] {
    if (!onWorker) return PublishSettings();
    std::lock_guard lock(s_queueMutex);
    return PublishedSettings();
  }();
  for (;;) {
    std::shared_ptr<Download> next;
    {
      std::lock_guard lock(s_queueMutex);
      auto& prepared = Prepared();
      auto& progressing = Progressing();
      // The frame step counts what it has not completed yet as in flight, as it always has; a worker counts
      // only what still transfers, or it could not start the next before the frame step.
      const int taken = onWorker ? InFlightLocked() : static_cast<int>(progressing.size());
      if (prepared.empty() || taken >= MaxDownloads.load()) return;
      // A download whose earlier worker is not joined yet waits for the frame thread, which joins first.
      if (onWorker && prepared.front()->m_worker.joinable()) return;
      next = prepared.front();
      prepared.erase(prepared.begin());
      progressing.push_back(next);
      next->m_starting = onWorker;
      s_inFlight.store(InFlightLocked());
    }
    if (onWorker) {
      next->StartWith(settings, false);
    } else {
      next->JoinWorker();
      next->StartWith(settings, true);
    }
  }
}

void Download::UpdateAll() {
  StartQueued(false);

  for (auto late = std::exchange(LateCompletions(), {}); auto& [download, callback] : late) callback(download);

  auto& progressing = Progressing();
  bool idle = false;
  {
    std::lock_guard lock(s_queueMutex);
    idle = progressing.empty();
  }
  if (idle) {
    auto& cache = Cache();
    if (cache.empty()) return;
    cache.clear();
    for (auto errors = std::exchange(Errors(), {}); const auto& download : errors) Retry(download);
    s_lastTotal = 0;
    s_lastSampleTime = std::chrono::steady_clock::now();
    return;
  }

  for (size_t i = 0;;) {
    std::shared_ptr<Download> download;
    {
      std::lock_guard lock(s_queueMutex);
      if (i >= progressing.size()) break;
      download = progressing[i];
    }
    if (download->updated) download->updated(download);
    const DownloadStatus status = download->status();
    {
      std::lock_guard lock(s_queueMutex);
      // A callback or a worker may have changed the list: find it again.
      if (i >= progressing.size() || progressing[i] != download) {
        auto it = std::find(progressing.begin(), progressing.end(), download);
        if (it == progressing.end()) continue;
        i = static_cast<size_t>(it - progressing.begin());
      }
      if (status == DownloadStatus::Wait || status == DownloadStatus::Progressing) {
        ++i;
        continue;
      }
      progressing.erase(progressing.begin() + static_cast<std::ptrdiff_t>(i));
    }
    download->JoinWorker();
    if (status == DownloadStatus::Success) {
      Logger::I("Success to download {0}", download->url());
    } else if (status == DownloadStatus::Failed) {
      if (download->retryEnabled) Errors().push_back(download);
      Logger::E("Unable to download {0} with error {1}", download->url(), download->error());
    }
    download->Complete();
  }

  // Slots this step freed, where no worker refilled them (on the virtual clock none does).
  StartQueued(false);

  const auto now = std::chrono::steady_clock::now();
  if (now - s_lastSampleTime >= std::chrono::seconds(1)) {
    const int64_t total = TotalDownloadedBytes();
    TotalBandwidth = total - s_lastTotal;
    s_lastTotal = total;
    s_lastSampleTime = now;
  }
}

void Download::ClearAllDownloads() {
  std::vector<std::shared_ptr<Download>> progressing, prepared;
  {
    std::lock_guard lock(s_queueMutex);
    progressing = std::exchange(Progressing(), {});
    prepared = std::exchange(Prepared(), {});
    s_inFlight.store(0);
  }
  for (const auto& download : progressing) {
    {
      std::lock_guard lock(download->m_errorMutex);
      download->m_status.store(DownloadStatus::Canceled);
      download->m_error = "User Cancel.";
    }
    download->Wake();
  }
  for (const auto& download : progressing) download->JoinWorker();
  Cache().clear();
  Errors().clear();
  LateCompletions().clear();
}

Download::Download(DownloadInfo info) : m_info(std::move(info)), m_size(m_info.size) {}

Download::~Download() {
  {
    std::lock_guard lock(m_errorMutex);
    if (m_status.load() == DownloadStatus::Progressing) m_status.store(DownloadStatus::Canceled);
  }
  Wake();
  JoinWorker();
}

DownloadInfo Download::info() const {
  DownloadInfo info = m_info;
  info.size = size();
  return info;
}

std::string Download::error() const {
  std::lock_guard lock(m_errorMutex);
  return m_error;
}

bool Download::isDone() const {
  const DownloadStatus s = status();
  return s == DownloadStatus::Success || s == DownloadStatus::Failed || s == DownloadStatus::Canceled;
}

float Download::progress() const {
  const int64_t total = size();
  return total > 0 ? static_cast<float>(static_cast<double>(downloadedBytes()) / static_cast<double>(total)) : 0.f;
}

void Download::Start() {
  if (status() != DownloadStatus::Wait) return;
  // A paused worker finishes its block before it leaves; it must not write beside the new one.
  JoinWorker();
  StartWith(PublishSettings(), true);
}

void Download::StartWith(const TransferSettings& settings, bool holdClock) {
  // Whatever happens here, a thread waiting to join this download's worker may go on afterwards.
  struct Started {
    Download& download;
    ~Started() {
      {
        std::lock_guard lock(s_queueMutex);
        download.m_starting = false;
      }
      s_started.notify_all();
    }
  } started{*this};
  if (status() != DownloadStatus::Wait || !Begin(DownloadStatus::Wait)) return;
  m_ftpUser = settings.ftpUser;
  m_ftpPassword = settings.ftpPassword;
  m_noProgressTimeout = settings.noProgressTimeout;
  // The worker's end, retries included, is what a virtual frame waits for. Without a hold (the real clock)
  // nothing waits for frames, and the worker starts what is queued next when it ends.
  kiln::ClockHold hold = holdClock ? kiln::Engine::HoldCurrentClock("download " + url()) : kiln::ClockHold();
  const bool startNext = !hold;
  std::lock_guard lock(s_queueMutex);
  m_workerRunning = true;
  m_worker = std::thread([this, startNext, hold = std::move(hold)]() mutable {
    Run();
    hold.Release();
    {
      std::lock_guard lock(s_queueMutex);
      m_workerRunning = false;
      s_inFlight.store(InFlightLocked());
    }
    if (startNext) StartQueued(true);
  });
}

void Download::Pause() {
  SetStatusFrom(DownloadStatus::Progressing, DownloadStatus::Wait);
  Wake();
}

void Download::Cancel() {
  if (isDone()) return;
  {
    std::lock_guard lock(m_errorMutex);
    m_status.store(DownloadStatus::Canceled);
    m_error = "User Cancel.";
  }
  Wake();
}

void Download::Retry() {
  m_status.store(DownloadStatus::Wait);
  Wake();
}

bool Download::SetStatusFrom(DownloadStatus from, DownloadStatus to) {
  std::lock_guard lock(m_errorMutex);
  return m_status.compare_exchange_strong(from, to);
}

void Download::Wake() {
  std::lock_guard lock(m_wakeMutex);
  m_wake.notify_all();
}

void Download::JoinWorker() {
  std::thread worker;
  {
    std::unique_lock lock(s_queueMutex);
    s_started.wait(lock, [this] { return !m_starting; });
    worker = std::move(m_worker);
  }
  if (!worker.joinable()) return;
  // The last holder of a download can be its own worker: that thread is ending anyway.
  if (worker.get_id() == std::this_thread::get_id())
    worker.detach();
  else
    worker.join();
}

void Download::Complete() {
  m_completedOnce = true;
  auto callbacks = std::exchange(completed, {});
  auto self = shared_from_this();
  for (auto& callback : callbacks)
    if (callback) callback(self);
}

bool Download::Begin(DownloadStatus from) {
  Logger::I("Start download {0}", url());
  if (!SetStatusFrom(from, DownloadStatus::Progressing)) return false;
  const std::string& path = savePath();
  const int64_t length = FileLength(path);
  const int64_t expected = size();
  // A file longer than expected cannot become right by appending: start it over.
  if (length <= 0 || (expected > 0 && length > expected)) {
    std::error_code ec;
    if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream create(path, std::ios::binary | std::ios::trunc);
    m_downloadedBytes.store(0);
    if (!create) {
      Fail("cannot write " + path);
      return false;
    }
    return true;
  }
  if (expected > 0 && length == expected) {
    m_downloadedBytes.store(length);
    if (crc() != 0) {
      // Its CRC reads the whole file: the worker checks it rather than the frame thread.
      m_checkPresent = true;
      return true;
    }
    SetStatusFrom(DownloadStatus::Progressing, DownloadStatus::Success);
    return false;
  }
  // The last byte present is fetched again.
  m_downloadedBytes.store(length - 1);
  return true;
}

void Download::Fail(const std::string& error) {
  std::lock_guard lock(m_errorMutex);
  if (m_status.load() != DownloadStatus::Progressing) return;
  m_error = error;
  m_status.store(DownloadStatus::Failed);
}

void Download::Run() {
  while (Transfer()) {
    const std::string error = this->error();
    Logger::W("Failed to download {0} with error {1}, auto retry {2}", url(), error, retryTimes());
    {
      std::unique_lock lock(m_wakeMutex);
      m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return status() != DownloadStatus::Progressing; });
    }
    if (status() != DownloadStatus::Progressing) return;
    ++m_retryTimes;
    // Straight back to Progressing: a visible Wait would let the frame thread take it for a paused download.
    if (!Begin(DownloadStatus::Progressing)) return;
  }
}

bool Download::CheckPresent() {
  const std::string& path = savePath();
  const uint32_t actual = Crc32OfFile(path);
  if (actual == crc()) {
    SetStatusFrom(DownloadStatus::Progressing, DownloadStatus::Success);
    return true;
  }
  // A stale or damaged file of the right length: appending cannot mend it, so it is fetched whole.
  Logger::W("Download {0} has crc {1} instead of {2}, fetch it again", path, actual, crc());
  std::ofstream empty(path, std::ios::binary | std::ios::trunc);
  m_downloadedBytes.store(0);
  return false;
}

bool Download::Transfer() {
  const std::string& path = savePath();
  if (std::exchange(m_checkPresent, false) && CheckPresent()) return false;
  std::string error;
  std::optional<uint32_t> writtenCrc;
  {
    DownloadFile out;
    const int64_t offset = downloadedBytes();
    if (!out.Open(path, offset)) {
      error = "cannot write " + path;
    } else {
      kiln::FileTransfer::Request request;
      request.url = url();
      request.offset = offset;
      request.blockSize = static_cast<size_t>(std::max(1, ReadBufferSize.load()));
      request.ftpUser = m_ftpUser;
      request.ftpPassword = m_ftpPassword;
      request.noProgressTimeout = m_noProgressTimeout;
      const bool ftp = IsFtp(url());
      bool sizeFromEnd = false;
      std::string writeError;

      auto onHead = [&](long code, int64_t contentLength) {
        // A server that ignores the range sends the whole file: writing it at the offset would corrupt it.
        if (offset > 0 && !ftp && code == 200) {
          if (!out.Restart()) {
            writeError = "cannot write " + path;
            return false;
          }
          m_downloadedBytes.store(0);
        }
        if (size() == 0) {
          int64_t total = 0;
          if (contentLength < 0) {
            sizeFromEnd = true;
          } else if (__builtin_add_overflow(downloadedBytes(), contentLength, &total)) {
            writeError = "the announced length " + std::to_string(contentLength) + " is out of range";
            return false;
          } else {
            m_size.store(total);
          }
        }
        m_windowStart = std::chrono::steady_clock::now();
        m_bandwidthCounter = 0;
        return true;
      };
      auto onBody = [&](const char* data, size_t n) {
        if (status() != DownloadStatus::Progressing) return false;
        const int64_t have = downloadedBytes();
        const int64_t total = size();
        if (!sizeFromEnd && have >= total) return false;
        const int64_t take =
            sizeFromEnd ? static_cast<int64_t>(n) : std::min<int64_t>(static_cast<int64_t>(n), total - have);
        if (!out.Write(data, static_cast<size_t>(take))) {
          writeError = "cannot write " + path;
          return false;
        }
        m_downloadedBytes.fetch_add(take);
        m_bandwidthCounter += take;
        Throttle();
        return sizeFromEnd || have + take < total;
      };
      auto keepGoing = [this] { return status() == DownloadStatus::Progressing; };

      const kiln::FileTransfer::Result result = kiln::FileTransfer::Run(request, onHead, onBody, keepGoing);
      if (out.isOpen() && !out.Close() && writeError.empty()) writeError = "cannot write " + path;
      writtenCrc = out.crc();
      error = !writeError.empty() ? writeError : result.error;
      if (sizeFromEnd && error.empty()) m_size.store(downloadedBytes());
    }
  }

  // A request that failed before any byte arrived must not leave an empty file that looks like a download.
  if ((!error.empty() || status() != DownloadStatus::Progressing) && FileLength(path) == 0) RemoveFile(path);
  if (status() != DownloadStatus::Progressing) return false;  // paused or cancelled meanwhile
  if (error.empty()) {
    const int64_t have = downloadedBytes();
    const int64_t total = size();
    if (have == total) {
      const uint32_t actual = crc() == 0 ? 0 : writtenCrc ? *writtenCrc : Crc32OfFile(path);
      if (crc() == 0 || actual == crc()) {
        SetStatusFrom(DownloadStatus::Progressing, DownloadStatus::Success);
        return false;
      }
      RemoveFile(path);
      error = Debug::Format("Download crc {0} mismatch to {1}", {Debug::TextOf(actual), Debug::TextOf(crc())});
    } else {
      RemoveFile(path);
      error = Debug::Format("Download lenght {0} mismatch to {1}", {Debug::TextOf(have), Debug::TextOf(total)});
    }
  }
  // A failed request keeps the file: the next attempt resumes it.
  {
    std::lock_guard lock(m_errorMutex);
    if (m_status.load() != DownloadStatus::Progressing) return false;
    m_error = error;
  }
  if (retryEnabled && retryTimes() < MaxRetryTimes.load()) return true;
  SetStatusFrom(DownloadStatus::Progressing, DownloadStatus::Failed);
  return false;
}

void Download::Throttle() {
  using namespace std::chrono;
  const int64_t limit = MaxBandwidth.load();
  auto elapsed = [this] { return duration_cast<milliseconds>(steady_clock::now() - m_windowStart).count(); };
  while (limit > 0 && status() == DownloadStatus::Progressing && elapsed() < 1000 &&
         m_bandwidthCounter >= limit / std::max(1, s_inFlight.load())) {
    std::this_thread::sleep_for(milliseconds(std::clamp<int64_t>(1000 - elapsed(), 1, 33)));
  }
  if (elapsed() >= 1000) {
    m_windowStart = steady_clock::now();
    m_bandwidthCounter = 0;
  }
}

}  // namespace Strata
