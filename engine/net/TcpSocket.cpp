/*
 * Runs one TCP stream over asio, starting operations on the calling thread and finishing them on
 * the network threads. Each Begin call captures a shared pointer to the socket, so the object
 * outlives its pending completions. The mutex guards the asio socket, the unusable flag and the
 * send queue, and is released before a callback runs, so callbacks may call back in. Sends pass
 * through a queue with only its front being written, and each completion starts the next.
 * Disconnect and Close set a flag that makes later operations complete with an error.
 */
#include "engine/net/TcpSocket.h"

#include <poll.h>

#include <algorithm>
#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <deque>
#include <mutex>

#include "engine/Engine.h"
#include "engine/net/NetworkThreads.h"

namespace kiln::net {

using asio::ip::tcp;

struct TcpSocket::Impl {
  explicit Impl(AddressFamily family) : family(family), socket(NetworkThreads::Context()) {}

  struct PendingSend {
    std::vector<uint8_t> bytes;
    SendDone done;
    size_t written = 0;  // what went out before it was queued
  };

  AddressFamily family;
  // Serialises every call on the asio socket: the frame thread and the network threads both use it.
  mutable std::mutex mutex;
  tcp::socket socket;
  // Atomic because Connected() reads it, and the receive completion clears it, without taking the
  // mutex.
  std::atomic<bool> connected{false};
  bool unusable = false;  // closed or disconnected
  // Shared by successive receives: begin the next one only after the previous has completed and
  // its span is no longer needed, since BeginReceive resizes this buffer.
  std::vector<uint8_t> receiveBuffer;
  // A deque because push_back leaves existing elements in place, so the bytes asio is writing from
  // the front stay valid while more sends are queued.
  std::deque<PendingSend> sends;  // the front one is being written
};

TcpSocket::TcpSocket(AddressFamily family) : m(std::make_unique<Impl>(family)) {
  // Opened here rather than on connect, so options such as keep-alive can be set beforehand. This
  // overload throws on failure.
  m->socket.open(family == AddressFamily::InterNetworkV6 ? tcp::v6() : tcp::v4());
}

TcpSocket::~TcpSocket() {
  // No lock is needed: pending completions hold a shared pointer, so none is left when this runs.
  std::error_code ignored;
  m->socket.close(ignored);
}

std::shared_ptr<TcpSocket> TcpSocket::Create(AddressFamily family) {
  // The constructor is private, which rules out make_shared.
  return std::shared_ptr<TcpSocket>(new TcpSocket(family));
}

AddressFamily TcpSocket::family() const { return m->family; }

void TcpSocket::SetKeepAlive(bool on) {
  std::lock_guard lock(m->mutex);
  m->socket.set_option(asio::socket_base::keep_alive(on));
}

void TcpSocket::BeginConnect(const std::string& address, uint16_t port, ConnectDone done) {
  auto self = shared_from_this();
  // Dropped once the completion has run, so what it hands to the frame thread comes before the next frame.
  auto hold = std::make_shared<ClockHold>(Engine::HoldCurrentClock("connect to " + address + ":" + std::to_string(port)));
  std::error_code ec;
  const asio::ip::address ip = asio::ip::make_address(address, ec);
  // For example, "::1" on an InterNetwork socket ends here with address_family_not_supported.
  if (!ec && ip.is_v6() != (m->family == AddressFamily::InterNetworkV6)) ec = asio::error::address_family_not_supported;
  std::lock_guard lock(m->mutex);
  if (!ec && m->unusable) ec = asio::error::bad_descriptor;
  if (ec) {
    // Posted, not called directly: the mutex is held here and is not recursive, so a callback that
    // used the socket would deadlock.
    asio::post(NetworkThreads::Context(), [self, done = std::move(done), ec, hold] {
      done(ec);
      hold->Release();
    });
    return;
  }
  m->socket.async_connect(tcp::endpoint(ip, port), [self, done = std::move(done), hold](std::error_code error) {
    {
      std::lock_guard lock(self->m->mutex);
      // Disconnect or Close may have run after the connect succeeded but before this handler took
      // the lock. The caller then hears operation_aborted and the socket does not turn connected
      // again.
      if (!error && self->m->unusable) error = asio::error::operation_aborted;
      self->m->connected = !error;
    }
    done(error);
    hold->Release();
  });
}

void TcpSocket::BeginReceive(size_t maxBytes, ReceiveDone done) {
  auto self = shared_from_this();
  std::lock_guard lock(m->mutex);
  if (m->unusable) {
    asio::post(NetworkThreads::Context(), [self, done = std::move(done)] { done(asio::error::bad_descriptor, {}); });
    return;
  }
  // Pass a size above 0: a zero-length read completes with an empty span, which reads as the
  // peer's end.
  m->receiveBuffer.resize(maxBytes);
  m->socket.async_read_some(asio::buffer(m->receiveBuffer),
                            [self, done = std::move(done)](std::error_code error, size_t n) {
                              if (error) self->m->connected = false;
                              // The peer's end arrives as an error, so it has already cleared
                              // `connected` before it is reported as an empty span without error.
                              if (error == asio::error::eof) {
                                done({}, {});
                              } else if (error) {
                                done(error, {});
                              } else {
                                done({}, std::span<const uint8_t>(self->m->receiveBuffer.data(), n));
                              }
                            });
}

void TcpSocket::BeginSend(std::vector<uint8_t> bytes, SendDone done) {
  auto self = shared_from_this();
  std::lock_guard lock(m->mutex);
  if (m->unusable) {
    asio::post(NetworkThreads::Context(), [self, done = std::move(done)] { done(asio::error::bad_descriptor, {}); });
    return;
  }
  m->sends.push_back({std::move(bytes), std::move(done)});
  // A size of 1 means no write was under way. Otherwise the running write's completion gets to
  // this one; two overlapping async_write calls could interleave their bytes.
  if (m->sends.size() == 1) WriteFront();
}

bool TcpSocket::SendNow(std::vector<uint8_t> bytes, SendDone done) {
  auto self = shared_from_this();
  std::lock_guard lock(m->mutex);
  if (m->unusable) {
    asio::post(NetworkThreads::Context(), [self, done = std::move(done)] { done(asio::error::bad_descriptor, {}); });
    return false;
  }
  size_t written = 0;
  // Writing directly past queued sends would put these bytes ahead of them in the stream.
  if (m->sends.empty()) {
    std::error_code ec;
    // Without this, write_some would block the calling thread when the socket's send buffer is
    // full.
    if (!m->socket.non_blocking()) m->socket.non_blocking(true, ec);
    if (!ec) written = m->socket.write_some(asio::buffer(bytes), ec);
    // A full send buffer is no failure: the whole send is queued.
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      written = 0;
    } else if (ec) {
      m->connected = false;
      asio::post(NetworkThreads::Context(), [self, done = std::move(done), bytes = std::move(bytes), ec] { done(ec, bytes); });
      return false;
    } else if (written == bytes.size()) {
      return true;
    }
  }
  // Of 1000 bytes with 600 taken at once, `written` is 600 and WriteFront sends the last 400.
  m->sends.push_back({std::move(bytes), std::move(done), written});
  if (m->sends.size() == 1) WriteFront();
  return false;
}

// With the mutex held and the queue not empty.
void TcpSocket::WriteFront() {
  auto self = shared_from_this();
  const Impl::PendingSend& front = m->sends.front();
  asio::async_write(m->socket, asio::buffer(front.bytes) + front.written, [self](std::error_code error, size_t) {
    std::deque<Impl::PendingSend> finished;
    {
      std::lock_guard lock(self->m->mutex);
      // Moved out under the lock so that the bytes outlive the pop and the callbacks can run after
      // the unlock.
      finished.push_back(std::move(self->m->sends.front()));
      self->m->sends.pop_front();
      if (error) {
        self->m->connected = false;
        // Whatever was queued behind a failed write cannot go out either.
        while (!self->m->sends.empty()) {
          finished.push_back(std::move(self->m->sends.front()));
          self->m->sends.pop_front();
        }
      } else if (!self->m->sends.empty()) {
        // The next write starts before this one's callback. With a single network thread its
        // completion waits for this handler to return, so callbacks keep the order of the sends.
        self->WriteFront();
      }
    }
    for (auto& send : finished) {
      // `bytes` is the whole send, including any part SendNow wrote itself. After a failure each
      // send taken from the queue gets the same error.
      if (send.done) send.done(error ? error : std::error_code(), send.bytes);
    }
  });
}

bool TcpSocket::Connected() const { return m->connected; }

bool TcpSocket::PollRead(int microseconds) const {
  std::lock_guard lock(m->mutex);
  if (!m->socket.is_open()) return false;
  pollfd fd{.fd = m->socket.native_handle(), .events = POLLIN};
  // 1'500'000 microseconds become 1 s and 500'000'000 ns; 0 polls without waiting.
  const timespec timeout{microseconds / 1'000'000, (microseconds % 1'000'000) * 1000L};
  // A hang-up or an error counts as readable, since a read would then return at once.
  return ::ppoll(&fd, 1, &timeout, nullptr) > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

size_t TcpSocket::Available() const {
  std::lock_guard lock(m->mutex);
  std::error_code ec;
  const size_t n = m->socket.available(ec);
  return ec ? 0 : n;
}

void TcpSocket::Shutdown() {
  std::lock_guard lock(m->mutex);
  std::error_code ec;
  m->socket.shutdown(tcp::socket::shutdown_both, ec);
  // Shutting down a socket that has no connection is accepted; other errors, such as a closed
  // socket, throw.
  if (ec && ec != asio::error::not_connected) throw std::system_error(ec, "shutdown");
}

void TcpSocket::Disconnect() {
  std::lock_guard lock(m->mutex);
  m->connected = false;
  m->unusable = true;
  std::error_code ignored;
  m->socket.shutdown(tcp::socket::shutdown_both, ignored);
  // Unlike Close, this keeps the descriptor open and only ends what is pending.
  m->socket.cancel(ignored);
}

void TcpSocket::Close() {
  std::lock_guard lock(m->mutex);
  m->connected = false;
  m->unusable = true;
  std::error_code ignored;
  m->socket.close(ignored);
}

std::vector<std::string> GetHostAddresses(const std::string& host) {
  tcp::resolver resolver(NetworkThreads::Context());
  std::error_code ec;
  // Blocks the calling thread until resolved. The "0" only fills the service argument; the port is
  // not used.
  const auto results = resolver.resolve(host, "0", tcp::resolver::numeric_service, ec);
  if (ec) throw std::system_error(ec, host);
  std::vector<std::string> addresses;
  for (const auto& entry : results) {
    std::string text = entry.endpoint().address().to_string();
    // Keeps the first occurrence of each address, so the resolver's order survives.
    if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.push_back(std::move(text));
  }
  if (addresses.empty()) throw std::system_error(asio::error::host_not_found, host);
  return addresses;
}

}  // namespace kiln::net
