#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace kiln::net {

enum class AddressFamily { InterNetwork, InterNetworkV6 };

// The platform's TCP stream socket. Operations may be called from any thread; completions run on the
// process's network threads and must not touch the script runtime. Errors come back as values.
//
// `Connected()` is true from a successful connect until the socket is closed or disconnected, or an
// operation on it fails, or the peer's end of the stream has been read.
class TcpSocket : public std::enable_shared_from_this<TcpSocket> {
 public:
  using ConnectDone = std::function<void(std::error_code)>;
  // The received bytes are valid during the call only; an empty span without error is the peer's end.
  using ReceiveDone = std::function<void(std::error_code, std::span<const uint8_t>)>;
  // The bytes of the send, valid during the call only.
  using SendDone = std::function<void(std::error_code, std::span<const uint8_t> bytes)>;

  // Throws std::system_error when the system refuses a socket.
  static std::shared_ptr<TcpSocket> Create(AddressFamily family);
  ~TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  AddressFamily family() const;
  // Throws std::system_error.
  void SetKeepAlive(bool on);

  // `address` is a numeric IPv4 or IPv6 text of the socket's family.
  void BeginConnect(const std::string& address, uint16_t port, ConnectDone done);
  // One receive of at most `maxBytes`.
  void BeginReceive(size_t maxBytes, ReceiveDone done);
  // Sends all of `bytes`. Sends go out whole and in the order they were begun.
  void BeginSend(std::vector<uint8_t> bytes, SendDone done);
  // The same, but when nothing is queued before it, the calling thread writes what the socket takes at
  // once: true when that was all of it, and then `done` never runs. Otherwise the rest goes as with
  // BeginSend and `done` runs on the network threads. Saves waking one when nobody waits for the send.
  bool SendNow(std::vector<uint8_t> bytes, SendDone done);

  bool Connected() const;
  // True when the socket turns readable within the time (data, or the peer's end).
  bool PollRead(int microseconds) const;
  // Bytes that can be read without blocking.
  size_t Available() const;
  // Ends both directions; the socket stays open. Throws std::system_error.
  void Shutdown();
  // Marks the socket as not connected and unusable; pending operations end with an error.
  void Disconnect();
  // Closes it; pending operations end with an error. Safe to call again.
  void Close();

 private:
  struct Impl;
  explicit TcpSocket(AddressFamily family);
  void WriteFront();
  std::unique_ptr<Impl> m;
};

// Name resolution: the host's addresses as numeric texts, in the resolver's order. Throws
// std::system_error naming the host when it cannot be resolved.
std::vector<std::string> GetHostAddresses(const std::string& host);

}  // namespace kiln::net
