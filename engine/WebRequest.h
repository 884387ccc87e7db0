#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/WebRequestOptions.h"

namespace kiln {

// One HTTP(S)/FTP transfer through libcurl on a thread of its own; the platform's certificate validation is
// on. A packaged file's plain path is read on that thread without libcurl. The caller polls (or co_awaits) isDone on the frame thread; text, responseCode and error are complete
// once it is true.
class WebRequest {
 public:
  // Called on the transfer thread after each received chunk; the last call has progress 1 and
  // received == total, and comes after the file is complete. total is -1 while the size is unknown.
  using ProgressCallback = std::function<void(double progress, int64_t received, int64_t total)>;

  // Fetches the address into text(). A status of 400 or more is an error; the body is kept. An absolute
  // file path reads that file, as the platform's packaged paths do. Without options: the current engine's
  // document limits.
  [[nodiscard]] static std::shared_ptr<WebRequest> Get(std::string url);
  [[nodiscard]] static std::shared_ptr<WebRequest> Get(std::string url, const WebRequestOptions& options);
  // Request headers, sent in this order.
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // As Get, with the headers; the current engine's document limits.
  [[nodiscard]] static std::shared_ptr<WebRequest> Get(std::string url, Headers headers);
  // Sends the bytes of body as they are, with the headers, and buffers the answer in text() as Get does.
  [[nodiscard]] static std::shared_ptr<WebRequest> Post(std::string url, std::string body, Headers headers);
  // Writes the body straight into the file, creating its folders. A failure (status of 400 or more,
  // connection error, abort, a limit) removes what was written. Without options: the current engine's
  // time-out and no size limit.
  [[nodiscard]] static std::shared_ptr<WebRequest> Download(std::string url, std::filesystem::path filePath,
                                                            ProgressCallback onProgress = {});
  [[nodiscard]] static std::shared_ptr<WebRequest> Download(std::string url, std::filesystem::path filePath,
                                                            const WebRequestOptions& options,
                                                            ProgressCallback onProgress = {});
  // One part of a multipart form; a part with a file name is sent as a file of that content type.
  struct FormPart {
    std::string name;
    std::string data;
    std::string fileName;
    std::string contentType;
  };
  // POSTs the parts as "multipart/form-data" and reads the answer into text(), as Get does.
  [[nodiscard]] static std::shared_ptr<WebRequest> PostForm(std::string url, std::vector<FormPart> parts);
  [[nodiscard]] static std::shared_ptr<WebRequest> PostForm(std::string url, std::vector<FormPart> parts,
                                                            const WebRequestOptions& options);
  // The current engine's defaults, or the built-in ones without an engine.
  static WebRequestDefaults Defaults();

  // Aborts a transfer in flight without waiting for it.
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  bool isDone() const;
  // Empty for success.
  std::string error() const;
  long responseCode() const;
  // The body of a GET; read it once isDone.
  const std::string& text() const;
  int64_t downloadedBytes() const;
  float progress() const;
  const std::string& url() const;
  // Ends the transfer as failed ("aborted"); no progress callback starts after this returns.
  void Abort();

  // Shared with the transfer thread, which may outlive the request.
  struct State;

 private:
  explicit WebRequest(std::shared_ptr<State> state);
  static std::shared_ptr<WebRequest> Start(std::shared_ptr<State> state);

  std::shared_ptr<State> m_state;
  std::thread m_thread;
};

}  // namespace kiln
