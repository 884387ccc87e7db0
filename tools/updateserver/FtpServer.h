#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/updateserver/TcpListener.h"

namespace Corvid::Tools {

struct FtpServerOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 0;  // 0: a free port
  // Empty user: any login is let in. Otherwise both must match, or the login is refused with 530.
  std::string user, password;
  std::optional<uint64_t> dropAfter;  // cut every retrieval after this many bytes (counted from its REST offset)
};

// Serves the files under a folder over FTP in passive mode, binary only and read only: enough for a client
// that logs in, asks a file's size, restarts at an offset and retrieves it. One thread a session.
class FtpServer {
 public:
  FtpServer() = default;
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  // Listens on options.host:options.port; false with the reason in `error`.
  [[nodiscard]] bool Start(const std::filesystem::path& root, const FtpServerOptions& options, std::string& error);
  uint16_t port() const { return m_listener.port(); }
  // Closes the listener and every session, and waits for them; safe to call twice.
  void Stop();

  struct PathStats {
    uint64_t retrievals = 0;           // RETR commands that reached the file
    uint64_t bodyBytes = 0;            // bytes written to data connections, cut-short ones included
    std::vector<uint64_t> offsets;     // the REST offset of each retrieval
  };
  // What was retrieved of one file so far, by its path under the root: "/a/b.bin".
  PathStats Stats(const std::string& path) const;
  // Logins refused so far.
  uint64_t refusedLogins() const { return m_refusedLogins.load(); }

 private:
  struct Session {
    int control = -1;
    int data = -1;  // the open data connection or passive listener, so Stop can break a blocked call
  };
  class Conversation;
  void Handle(int control);
  void SetData(Session& session, int fd);
  void Count(const std::string& path, std::optional<uint64_t> offset, uint64_t bytes);

  std::filesystem::path m_root;
  FtpServerOptions m_options;
  std::atomic<uint64_t> m_refusedLogins{0};

  mutable std::mutex m_mutex;
  std::vector<Session*> m_sessions;  // live ones, each on its own thread's stack
  std::map<std::string, PathStats> m_stats;
  TcpListener m_listener;
};

}  // namespace Corvid::Tools
