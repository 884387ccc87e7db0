#pragma once
#include <chrono>
#include <functional>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "tools/updateserver/TcpListener.h"

namespace Corvid::Tools {

struct UpdateServerOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 0;              // 0: a free port
  uint64_t throttle = 0;          // body bytes a second on each connection; 0: as fast as it goes
  bool ignoreRanges = false;      // answer range requests with the whole file and 200, as some servers do
  std::map<std::string, int> fail;  // request path ("/a/b.bin") to the status it answers instead of the file
  std::optional<uint64_t> dropAfter;              // cut every response after this many body bytes
  std::map<std::string, uint64_t> dropAfterPath;  // the same for one path; wins over dropAfter
  std::set<std::string> stall;  // request paths read and then never answered: the connection stays silent
  // Where uploaded logs (POST /WS/LogInterface.ashx) are kept; empty: "<root>.logs" beside the served folder.
  std::filesystem::path logDir;
};

// The file under the root that the request path (already percent-decoded) names; nothing for a path that
// climbs out of the root, directly or through a link. The root must be canonical.
std::optional<std::filesystem::path> Resolve(const std::filesystem::path& root, const std::string& requestPath);
// The canonical form of a folder to serve, as Resolve wants it; false with the reason in `error`.
[[nodiscard]] bool CanonicalRoot(const std::filesystem::path& root, std::filesystem::path& canonical,
                                 std::string& error);

// Serves the files under a folder over HTTP/1.0 and 1.1 with single byte ranges, one request a connection,
// and misbehaves on request (slow, failing, cut short, silent, range-blind) so clients can be tested against it.
class UpdateServer {
 public:
  UpdateServer() = default;
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  // Listens on options.host:options.port; false with the reason in `error`.
  [[nodiscard]] bool Start(const std::filesystem::path& root, const UpdateServerOptions& options, std::string& error);
  uint16_t port() const { return m_listener.port(); }
  // Closes the listener and every open connection, and waits for them; safe to call twice.
  void Stop();

  struct PathStats {
    uint64_t requests = 0;
    uint64_t bodyBytes = 0;  // body bytes written to the socket, cut-short and throttled responses included
  };
  // What was asked of one request path so far, "/a/b.bin".
  PathStats Stats(const std::string& path) const;
  // The folder uploaded logs go to.
  const std::filesystem::path& logDir() const { return m_logDir; }

 private:
  void Handle(int fd);
  void Serve(int fd);
  using Reply = std::function<void(int status, const std::string& extra, const std::string& body)>;
  // The log upload: the "logtext" part of the form, kept as a file; answers "true" once it is stored.
  void ReceiveLog(int fd, std::string body, const std::map<std::string, std::string>& headers, const Reply& reply);
  bool SendBody(int fd, const std::filesystem::path& file, uint64_t offset, uint64_t length, uint64_t limit,
                const std::string& path);
  void Count(const std::string& path, uint64_t requests, uint64_t bytes);
  // Sleeps until `until` or Stop, whichever comes first; false once stopping.
  bool Pause(std::chrono::steady_clock::time_point until);

  std::filesystem::path m_root;
  UpdateServerOptions m_options;
  std::filesystem::path m_logDir;

  mutable std::mutex m_mutex;
  std::condition_variable m_stopped;
  std::map<std::string, PathStats> m_stats;
  TcpListener m_listener;
};

}  // namespace Corvid::Tools
