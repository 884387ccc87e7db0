#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "net/DataAnalyzer.h"

namespace corvid::test {

// A frame as the client decoded it.
struct ClientFrame {
  uint32_t sequence = 0;
  uint16_t main = 0, sub = 0;
  std::vector<uint8_t> body;
  bool verified = false;
};

// A plain blocking loopback client that frames with the shell's codec, so the server is checked against
// the codec and not against itself.
class GameClient {
 public:
  using Bytes = std::vector<uint8_t>;
  using Millis = std::chrono::milliseconds;

  explicit GameClient(uint16_t port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(m_fd);
      m_fd = -1;
    }
    const int one = 1;
    if (m_fd >= 0) ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~GameClient() {
    if (m_fd >= 0) ::close(m_fd);
  }
  GameClient(const GameClient&) = delete;
  GameClient& operator=(const GameClient&) = delete;

  bool connected() const { return m_fd >= 0; }

  bool Send(std::span<const uint8_t> bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  static Bytes Encode(uint16_t main, uint16_t sub, std::span<const uint8_t> body = {}, bool firstPacket = false) {
    const Bytes plain = DataAnalyzer::PlainFrame(main, sub, body);
    if (firstPacket) return DataAnalyzer::FirstPacket(plain);
    Bytes out;
    return DataAnalyzer::mappedBuffer(plain, out, false) ? out : Bytes{};
  }
  bool SendFrame(uint16_t main, uint16_t sub, std::span<const uint8_t> body = {}, bool firstPacket = false) {
    return Send(Encode(main, sub, body, firstPacket));
  }

  // Reads until at least `count` bytes are held; false at the end of the stream or the time-out.
  bool Fill(size_t count, Millis timeout = Millis(30000)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (m_buffer.size() - m_head < count) {
      if (m_eof || !ReadSome(end)) return false;
    }
    return true;
  }
  // The next whole frame; nothing at the end of the stream or the time-out.
  std::optional<ClientFrame> NextFrame(Millis timeout = Millis(30000)) {
    if (!Fill(DataAnalyzer::HeaderInfoSize, timeout)) return std::nullopt;
    const uint8_t* p = m_buffer.data() + m_head;
    const size_t size = size_t{p[5]} | size_t{p[6]} << 8 | size_t{p[7]} << 16 | size_t{p[8]} << 24;
    if (size < DataAnalyzer::HeadSize || !Fill(size, timeout)) return std::nullopt;
    Bytes frame(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_head),
                m_buffer.begin() + static_cast<std::ptrdiff_t>(m_head + size));
    m_head += size;
    ClientFrame out;
    out.verified = DataAnalyzer::UnmapInPlace(frame);
    out.sequence = uint32_t{frame[0]} | uint32_t{frame[1]} << 8 | uint32_t{frame[2]} << 16 | uint32_t{frame[3]} << 24;
    out.main = static_cast<uint16_t>(frame[9] | frame[10] << 8);
    out.sub = static_cast<uint16_t>(frame[11] | frame[12] << 8);
    out.body.assign(frame.begin() + DataAnalyzer::HeadSize, frame.end());
    return out;
  }
  // Reads everything until the server closes; false at the time-out.
  bool WaitForClose(Millis timeout = Millis(30000)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!m_eof)
      if (!ReadSome(end)) return m_eof;
    return true;
  }
  // True when nothing arrives within `quiet` (the stream may be open or closed).
  bool NothingArrives(Millis quiet) {
    const size_t before = m_buffer.size();
    const auto end = std::chrono::steady_clock::now() + quiet;
    while (std::chrono::steady_clock::now() < end && !m_eof) ReadSome(end);
    return m_buffer.size() == before;
  }
  // Drops what has been read and not yet taken.
  void Discard() { m_head = m_buffer.size(); }

  // The bytes read and not yet taken as frames.
  std::span<const uint8_t> pending() const { return std::span<const uint8_t>(m_buffer).subspan(m_head); }
  bool closed() const { return m_eof; }
  size_t reads() const { return m_reads; }

 private:
  bool ReadSome(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<Millis>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd pfd{m_fd, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) return false;
    uint8_t chunk[65536];
    const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      // A polite client: it closes its side too, so the server need not wait for it.
      ::shutdown(m_fd, SHUT_WR);
      m_eof = true;
      return false;
    }
    ++m_reads;
    m_buffer.insert(m_buffer.end(), chunk, chunk + n);
    return true;
  }

  int m_fd = -1;
  Bytes m_buffer;
  size_t m_head = 0;
  bool m_eof = false;
  size_t m_reads = 0;
};

}  // namespace corvid::test
