#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "tools/gameserver/GameServer.h"
#include "tools/gameserver/ServerFrames.h"

namespace Corvid::Tools {

class GameSession;

// What the server and all of its sessions share. It owns no socket, so sessions may keep it alive
// without keeping the server's io_context alive.
struct ServerState {
  explicit ServerState(GameRules rules);

  const GameRules rules;
  const std::vector<uint8_t> expectedKey;  // the validation key field a client must send; empty: any
  ServerEncoder encoder;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<ReceivedFrame> received;
  size_t accepted = 0, open = 0;
  std::map<int, std::weak_ptr<GameSession>> sessions;

  std::mutex logMutex;
  std::function<void(const std::string&)> log;

  void Log(const std::string& line);
  std::vector<std::shared_ptr<GameSession>> Sessions();
};

// One client connection. Everything it does runs on its strand; the public calls post there and may be
// made from any thread.
class GameSession : public std::enable_shared_from_this<GameSession> {
 public:
  using Bytes = std::vector<uint8_t>;

  GameSession(asio::ip::tcp::socket socket, int id, std::shared_ptr<ServerState> state);

  void Start();
  // An encoded frame; it gets this connection's next sequence number on the way out.
  void SendFrame(std::shared_ptr<const Bytes> encoded);
  void SendRaw(std::shared_ptr<const Bytes> bytes);
  // Closes once everything queued before has been written.
  void CloseAfterFlush();
  // Closes at once, dropping whatever is queued.
  void Close(const std::string& reason);

 private:
  // A run of output in the order it was asked for. Frames are materialised only as the socket takes them,
  // so a burst of any length holds a bounded amount of memory.
  struct OutItem {
    std::vector<Bytes> frames;  // encoded; numbered on the way out unless `raw`
    bool raw = false;
    uint64_t passes = 1;  // times through `frames`
    size_t next = 0;
    bool trickle = false;
    bool close = false;  // a close marker
    Bytes current;       // trickle: the frame being sent byte by byte
    size_t offset = 0;
  };
  enum class FillResult { Write, Idle, Close };

  void QueueClose();
  void Linger();
  void CloseNow(const std::string& reason);
  void Read();
  void OnRead(const std::error_code& ec, size_t n);
  void Process();
  void Handle(std::vector<uint8_t>&& frame, bool firstPacketForm, size_t wireSize);
  void Apply(const GameRule& rule, uint16_t main, uint16_t sub, std::span<const uint8_t> body);
  void Enqueue(OutItem item);
  void Pump();
  FillResult Fill();
  void Materialise(OutItem& item, Bytes& into);
  void Log(const std::string& line) { m_state->Log("connection " + std::to_string(m_id) + ": " + line); }

  asio::ip::tcp::socket m_socket;
  asio::steady_timer m_pause;  // between trickled bytes; then the linger time of a closing connection
  const int m_id;
  const std::shared_ptr<ServerState> m_state;

  std::array<uint8_t, 65536> m_chunk{};
  Bytes m_inbox;
  size_t m_inHead = 0;

  std::deque<OutItem> m_queue;
  Bytes m_writing;
  bool m_busy = false;     // a write, or the pause after a trickled byte, is in progress
  bool m_trickled = false;  // the write in progress is one trickled byte
  bool m_closing = false;   // no more frames are read or acted on
  bool m_closed = false;
  bool m_lingering = false;  // our side is shut; waiting for the client's
  bool m_reading = false;    // a read is outstanding
  bool m_silent = false;
  uint32_t m_sequence = 0;  // of the next frame this connection sends
};

}  // namespace Corvid::Tools
