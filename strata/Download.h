#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "strata/DownloadInfo.h"

namespace Strata {

// What a transfer takes from the frame thread's settings when it starts.
struct TransferSettings;

enum class DownloadStatus { Wait = 0, Progressing = 1, Success = 2, Failed = 3, Canceled = 4 };

// One file fetched by a worker thread of its own straight into its save path: resumed, throttled, checked
// by length and CRC-32 and retried. On the real clock a worker that ends starts the next queued download
// itself, so a freed slot does not wait for a frame; on the virtual clock (where a frame waits for the
// transfers) and for new downloads the frame step starts them. Completion, its log lines and the retry
// lists stay with the frame step, UpdateAll. status, downloadedBytes, size and error are shared with the
// worker; Prepared and Progressing change under a lock that workers take; everything else is the frame
// thread's. A frame task can `co_await *download` until it is done.
class Download : public std::enable_shared_from_this<Download> {
 public:
  using Callback = std::function<void(const std::shared_ptr<Download>&)>;

  // Settings; the worker reads them, so they are atomic.
  static std::atomic<int> MaxDownloads;
  static std::atomic<int64_t> MaxBandwidth;  // bytes per second over all transfers; 0: no limit
  static std::atomic<int> MaxRetryTimes;
  static std::atomic<int> ReadBufferSize;
  // For "ftp" addresses when the user is set; copied for each transfer, never logged.
  static std::string FtpUserID, FtpPassword;
  // Bytes fetched in the last sampled second.
  static int64_t TotalBandwidth;

  // Workers move downloads from Prepared to Progressing: outside the frame step the frame thread reads
  // these lists only while no download is in flight (or through Working). Progressing keeps what has
  // ended until the frame step completes it; on the real clock workers have started others meanwhile.
  static std::vector<std::shared_ptr<Download>>& Prepared();
  static std::vector<std::shared_ptr<Download>>& Progressing();
  static std::vector<std::shared_ptr<Download>>& Errors();
  static std::map<std::string, std::shared_ptr<Download>, std::less<>>& Cache();

  static bool Working();
  static int64_t TotalDownloadedBytes();
  static int64_t TotalSize();

  // The download for the address: the cached one (with a warning) or a new one queued in Prepared.
  static std::shared_ptr<Download> DownloadAsync(const DownloadInfo& info, Callback completed = {});
  static std::shared_ptr<Download> DownloadAsync(const std::string& url, const std::string& savePath,
                                                 Callback completed = {}, int64_t size = 0, uint32_t crc = 0);
  // Queues it again with a fresh retry count and makes it the address's cached download.
  static void Retry(const std::shared_ptr<Download>& download);
  // The frame step: starts queued downloads, completes finished ones, samples the bandwidth.
  static void UpdateAll();
  // Cancels everything in flight, waits for the workers and forgets every download.
  static void ClearAllDownloads();

  explicit Download(DownloadInfo info);
  // Stops and joins the worker.
  ~Download();
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;

  // The record with the current size (taken from the response when it was 0).
  DownloadInfo info() const;
  const std::string& url() const { return m_info.url; }
  const std::string& savePath() const { return m_info.savePath; }
  uint32_t crc() const { return m_info.crc; }
  int64_t size() const { return m_size.load(); }
  DownloadStatus status() const { return m_status.load(); }
  int64_t downloadedBytes() const { return m_downloadedBytes.load(); }
  int retryTimes() const { return m_retryTimes.load(); }
  std::string error() const;
  bool isDone() const;
  float progress() const;

  std::atomic<bool> retryEnabled{true};
  // Run once when it leaves the in-flight list, then dropped.
  std::vector<Callback> completed;
  // Every frame while it is in flight.
  Callback updated;

  // Begins the transfer; only from Wait.
  void Start();
  void UnPause() { Start(); }
  // Back to Wait: the transfer stops after its current block and resumes on UnPause.
  void Pause();
  void Cancel();
  void Retry();

 private:
  // Slots taken: what waits or transfers, and workers still ending. Under the queue lock.
  static int InFlightLocked();
  // Moves queued downloads into free slots and starts them; on a worker without taking clock holds.
  static void StartQueued(bool onWorker);
  // Starting from Wait with the settings given; the caller has joined any earlier worker.
  void StartWith(const TransferSettings& settings, bool holdClock);
  // The steps of starting that both a starting thread (from Wait) and a retrying worker (from Progressing)
  // take; true when a transfer must run.
  bool Begin(DownloadStatus from);
  void Run();
  // One attempt; true when it should be retried.
  bool Transfer();
  // A file already of full length: true when its CRC is right (the download succeeded), else it is
  // emptied to be fetched from the start.
  bool CheckPresent();
  void Fail(const std::string& error);
  void Throttle();
  bool SetStatusFrom(DownloadStatus from, DownloadStatus to);
  void Wake();
  void JoinWorker();
  void Complete();

  const DownloadInfo m_info;
  std::atomic<int64_t> m_size;
  std::atomic<DownloadStatus> m_status{DownloadStatus::Wait};
  std::atomic<int64_t> m_downloadedBytes{0};
  std::atomic<int> m_retryTimes{0};
  mutable std::mutex m_errorMutex;
  std::string m_error;

  // Wakes a worker waiting to retry when the download is paused, cancelled or destroyed.
  std::mutex m_wakeMutex;
  std::condition_variable m_wake;
  // These three under the queue lock. Starting: a worker has taken it from Prepared and not yet started it.
  std::thread m_worker;
  bool m_workerRunning = false;
  bool m_starting = false;
  std::string m_ftpUser, m_ftpPassword;
  // The engine's web request time-out as the frame thread last published it.
  std::chrono::milliseconds m_noProgressTimeout{60000};

  // The worker's own (set by Begin before the worker runs, or by the worker itself).
  bool m_checkPresent = false;
  int64_t m_bandwidthCounter = 0;
  std::chrono::steady_clock::time_point m_windowStart;

  bool m_completedOnce = false;
};

}  // namespace Strata
