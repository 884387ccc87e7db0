#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace Corvid::Tools {

// What the development servers share: a listening socket, and each accepted connection on a thread of its
// own until it ends or Stop is called.
class TcpListener {
 public:
  // Runs on the connection's own thread; the socket is closed once it returns.
  using Handler = std::function<void(int fd)>;

  TcpListener() = default;
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Listens on host:port (0: a free port); false with the reason in `error`.
  [[nodiscard]] bool Start(const std::string& host, uint16_t port, Handler handler, std::string& error);
  uint16_t port() const { return m_port; }
  bool stopping() const { return m_stopping.load(); }
  // Shuts every connection down, then calls `interrupt` to break whatever else a connection may be
  // blocked on, waits for them all and closes the listener; safe to call twice.
  void Stop(const std::function<void()>& interrupt = {});

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  void AcceptLoop();
  void Run(Connection& connection);

  Handler m_handler;
  int m_listenFd = -1;
  int m_wakeFds[2] = {-1, -1};
  uint16_t m_port = 0;
  std::thread m_acceptThread;
  std::atomic<bool> m_stopping{false};
  std::mutex m_mutex;
  std::list<Connection> m_connections;
};

// Writes all of it; false once the peer is gone. Never raises SIGPIPE.
bool SendAll(int fd, const char* data, size_t size);
// The port the socket is bound to.
uint16_t LocalPort(int fd);

}  // namespace Corvid::Tools
