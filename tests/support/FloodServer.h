#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "net/DataAnalyzer.h"
#include "tests/support/TestSocket.h"

namespace corvid::test {

// A game server on a loopback port the system picks that writes encoded frames to its latest connection as
// fast as the client reads them. A send that makes no progress for 200 ms counts as a stall (the client
// pushes back) and is tried again; 30 s of stalls in a row end the flood, so a client that stops reading
// for good fails a test instead of hanging it. Nothing here starts a thread before Flood, so a process
// may fork after constructing it.
class FloodServer {
 public:
  FloodServer() : m_listener(ListenLoopback(m_port, 4)) {}
  ~FloodServer() {
    // Wakes a flood blocked in a send.
    for (int fd : m_connections) ::shutdown(fd, SHUT_RDWR);
    if (m_flood.joinable()) m_flood.join();
    for (int fd : m_connections) ::close(fd);
    ::close(m_listener);
  }
  FloodServer(const FloodServer&) = delete;
  FloodServer& operator=(const FloodServer&) = delete;

  int port() const { return m_port; }

  // Takes the next connection, waiting up to ten seconds; false when none came.
  bool Accept() {
    pollfd p{m_listener, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return false;
    const int fd = ::accept(m_listener, nullptr, nullptr);
    if (fd < 0) return false;
    timeval timeout{0, kStallMs * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // A small send buffer keeps what the kernel holds for the client small beside what the client holds.
    const int sendBuffer = 64 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    m_connections.push_back(fd);
    return true;
  }

  // One encoded frame whose body is `bodySize` bytes, the first four the little-endian `index`.
  static std::vector<uint8_t> Frame(uint16_t main, uint16_t sub, uint32_t index, size_t bodySize) {
    std::vector<uint8_t> body(bodySize, static_cast<uint8_t>(index));
    for (size_t i = 0; i < 4 && i < bodySize; ++i) body[i] = static_cast<uint8_t>(index >> (8 * i));
    std::vector<uint8_t> frame = DataAnalyzer::PlainFrame(main, sub, body);
    (void)DataAnalyzer::MapInPlace(frame, false);
    return frame;
  }

  // Writes bytes to the latest connection, blocking; false when the connection failed.
  bool Send(std::span<const uint8_t> bytes) { return SendAll(m_connections.back(), bytes, nullptr); }

  // From a thread, writes `count` frames (indices 0 to count - 1) to the latest connection.
  void Flood(uint16_t main, uint16_t sub, uint32_t count, size_t bodySize) {
    m_total = static_cast<size_t>(count) * Frame(main, sub, 0, bodySize).size();
    m_flood = std::thread([this, fd = m_connections.back(), main, sub, count, bodySize] {
      for (uint32_t i = 0; i < count; ++i) {
        if (!SendAll(fd, Frame(main, sub, i, bodySize), &m_sent)) break;
      }
      m_done = true;
    });
  }
  // Bytes of the flood the kernel took so far, and all of them.
  size_t sent() const { return m_sent; }
  // Sends of the flood that waited 200 ms for the client to read.
  int stalls() const { return m_stalls; }
  size_t total() const { return m_total; }
  // The flood ended: everything was sent, or a send failed (then `error` is set).
  bool done() const { return m_done; }
  int error() const { return m_error; }
  void Join() {
    if (m_flood.joinable()) m_flood.join();
  }

 private:
  static constexpr int kStallMs = 200;

  bool SendAll(int fd, std::span<const uint8_t> bytes, std::atomic<size_t>* counter) {
    int stalledInARow = 0;
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++stalledInARow * kStallMs < 30000) {
        if (counter) ++m_stalls;
        continue;
      }
      if (n <= 0) {
        m_error = n < 0 ? errno : EPIPE;
        return false;
      }
      stalledInARow = 0;
      if (counter) *counter += static_cast<size_t>(n);
      bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return true;
  }

  int m_port = 0;  // before m_listener: its initialiser fills it
  int m_listener;
  std::vector<int> m_connections;
  std::thread m_flood;
  std::atomic<size_t> m_sent{0};
  std::atomic<int> m_stalls{0};
  size_t m_total = 0;
  std::atomic<bool> m_done{false};
  std::atomic<int> m_error{0};
};

}  // namespace corvid::test
