#pragma once
#include "tests/support/TestFiles.h"
#include "tests/support/WaitFor.h"
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvid::test {

// An HTTP server on a free loopback port for the life of a test. Serves fixed bodies by path, "/slow" as a
// length-announced body that trickles until the client leaves or the server stops, and "/endless" as a
// chunked body of unannounced length sent as fast as it goes; it ends after kEndlessCap bytes so that a
// client without a limit still finishes. A POST to a served path gets the same answer; every request to a
// served path is kept for the test to read.
class LocalHttpServer {
 public:
  // One request as the server saw it.
  struct Seen {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers;
    std::string body;
    bool Has(const std::string& name) const { return headers.find(name) != headers.end(); }
    std::string Header(const std::string& name) const {
      auto it = headers.find(name);
      return it == headers.end() ? std::string() : it->second;
    }
  };

  LocalHttpServer() {
    m_server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
    m_server.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("cannot bind a loopback port");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() is ignored until the accept loop runs: a server destroyed sooner would never stop.
    while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalHttpServer() {
    m_stopping = true;
    m_server.stop();
    m_thread.join();
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  void Serve(const std::string& path, std::string body, int status = 200) {
    std::lock_guard lock(m_mutex);
    m_bodies[path] = {std::move(body), status};
  }
  std::vector<Seen> requests() {
    std::lock_guard lock(m_mutex);
    return m_seen;
  }
  int port() const { return m_port; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  // True once a client left "/slow" before its end.
  bool slowClientLeft() const { return m_slowClientLeft; }
  static constexpr size_t kEndlessCap = size_t{64} << 20;
  // Bytes of "/endless" handed to the socket so far; true once a client left it before the cap.
  size_t endlessBytesSent() const { return m_endlessSent; }
  bool endlessClientLeft() const { return m_endlessClientLeft; }

 private:
  void Handle(const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/slow") {
      res.set_content_provider(size_t{1} << 30, "application/octet-stream",
                               [this](size_t, size_t, httplib::DataSink& sink) {
                                 static const std::string chunk(4096, 'x');
                                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                 if (m_stopping || !sink.write(chunk.data(), chunk.size())) {
                                   m_slowClientLeft = !m_stopping;
                                   return false;
                                 }
                                 return true;
                               });
      return;
    }
    if (req.path == "/endless") {
      res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
        static const std::string chunk(64 * 1024, 'e');
        if (m_endlessSent >= kEndlessCap) {
          sink.done();
          return true;
        }
        if (m_stopping || !sink.write(chunk.data(), chunk.size())) {
          m_endlessClientLeft = !m_stopping;
          return false;
        }
        m_endlessSent += chunk.size();
        return true;
      });
      return;
    }
    std::lock_guard lock(m_mutex);
    auto it = m_bodies.find(req.path);
    if (it == m_bodies.end()) {
      res.status = 404;
      res.set_content("no such file", "text/plain");
      return;
    }
    m_seen.push_back({req.method, req.path, {req.headers.begin(), req.headers.end()}, req.body});
    res.status = it->second.status;
    res.set_content(it->second.body, "application/octet-stream");
  }
  struct Reply {
    std::string body;
    int status = 200;
  };

  httplib::Server m_server;
  std::thread m_thread;
  int m_port = 0;
  std::mutex m_mutex;
  std::map<std::string, Reply> m_bodies;
  std::vector<Seen> m_seen;
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_slowClientLeft{false};
  std::atomic<size_t> m_endlessSent{0};
  std::atomic<bool> m_endlessClientLeft{false};
};

// Bytes that no text conversion or truncation would leave intact.
inline std::string RandomBytes(size_t size, uint32_t seed = 7) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng() & 0xff);
  return bytes;
}

// A loopback port that nothing listens on: bound without listening, then released.
inline int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("cannot find a free port");
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace corvid::test
