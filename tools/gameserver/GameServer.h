#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Corvid::Tools {

// What the server does when a client frame with a given command arrives.
struct GameRule {
  enum class Action { Reply, Close, Silent, Garbage, Cut };
  struct Frame {
    uint16_t main = 0, sub = 0;
    std::vector<uint8_t> body;
    bool echo = false;  // the body is the request's body
  };
  uint16_t main = 0, sub = 0;
  Action action = Action::Reply;
  std::vector<Frame> reply;  // Reply: sent in order
  int repeat = 1;            // Reply: the whole reply list this many times
  bool trickle = false;      // Reply: one byte per write
  size_t garbageBytes = 64;  // Garbage: random bytes sent
};

struct GameRules {
  double heartbeatSeconds = 0;  // 0: no heartbeat
  std::string validateKey;      // empty: any key is accepted
  std::vector<GameRule> rules;
};

// Reads a rule file's text; nothing, with `error` set, when it is malformed.
std::optional<GameRules> ParseGameRules(std::string_view json, std::string& error);
// The same for a rule file; `error` also names an unreadable file.
std::optional<GameRules> LoadGameRules(const std::string& path, std::string& error);

// A frame as the server received it from a client.
struct ReceivedFrame {
  int connection = 0;  // 1 for the first accepted connection, then 2, ...
  uint16_t main = 0, sub = 0;
  std::vector<uint8_t> body;
  bool firstPacketForm = false;
  size_t wireSize = 0;  // bytes on the wire
};

// The development game server: speaks the shell's framed protocol on TCP, on its own threads.
class GameServer {
 public:
  explicit GameServer(GameRules rules = {});
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Listens on host:port (0 picks a free port); false with `error` set when it cannot.
  [[nodiscard]] bool Start(const std::string& host, uint16_t port, std::string& error);
  uint16_t port() const;
  void Stop();

  std::vector<ReceivedFrame> Received() const;
  // Waits until at least `count` frames have been received in all; false at the time-out.
  bool WaitForFrames(size_t count, std::chrono::milliseconds timeout) const;
  size_t OpenConnections() const;
  size_t AcceptedConnections() const;
  bool WaitForConnections(size_t accepted, std::chrono::milliseconds timeout) const;

  // To every open connection: one encoded frame; bytes as they are; closing.
  void SendFrame(uint16_t main, uint16_t sub, std::span<const uint8_t> body = {});
  void SendRaw(std::span<const uint8_t> bytes);
  void CloseConnections();
  void SetHeartbeat(double seconds);
  // Where the event lines go (connections, frames, rule actions); standard error by default, nowhere when
  // empty. Called on the server's threads.
  void SetLog(std::function<void(const std::string&)> sink);

 private:
  struct Impl;
  std::shared_ptr<Impl> m_impl;
};

}  // namespace Corvid::Tools
