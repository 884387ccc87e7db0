/*
 * Serves one client connection: bytes are read, cut into frames, recorded and answered by the
 * rules. OnRead feeds m_inbox, Process cuts it, Handle stores each frame in ServerState and Apply
 * turns matching rules into OutItems. All output goes through m_queue, from which Pump has Fill
 * build one write at a time. Other threads reach the session only by posting to its strand.
 * Pending handlers keep the session alive, as the server's map holds weak pointers. A close is
 * either immediate, in CloseNow, or queued as a marker that leads to Linger.
 */
#include "tools/gameserver/GameSession.h"

#include <asio/post.hpp>
#include <asio/write.hpp>
#include <iostream>

#include "net/DataAnalyzer.h"
#include "util/Util.h"

namespace Corvid::Tools {

namespace {

// Output is gathered into writes of about this size: a long burst goes out in few large writes.
constexpr size_t kHighWater = 256 * 1024;
constexpr auto kTricklePause = std::chrono::milliseconds(1);
// How long a closing connection waits for the client to close its side.
constexpr auto kLinger = std::chrono::seconds(1);

std::vector<uint8_t> KeyField(const std::string& key) {
  // An empty key yields an empty field, which switches the key check in Handle off.
  if (key.empty()) return {};
  const std::string field = Corvid::Util::UTF8ToUTF16(key, 128);
  return {field.begin(), field.end()};
}

}  // namespace

// expectedKey reads the member rules, not the moved-from parameter, so rules must stay declared
// before it.
ServerState::ServerState(GameRules r) : rules(std::move(r)), expectedKey(KeyField(rules.validateKey)) {
  log = [](const std::string& line) { std::cerr << "gameserver: " << line << std::endl; };
}

void ServerState::Log(const std::string& line) {
  // Held during the call, so lines from different threads do not overlap and SetLog cannot replace
  // a running sink.
  std::lock_guard lock(logMutex);
  if (log) log(line);
}

std::vector<std::shared_ptr<GameSession>> ServerState::Sessions() {
  std::lock_guard lock(mutex);
  std::vector<std::shared_ptr<GameSession>> list;
  for (auto& [id, weak] : sessions)
    if (auto session = weak.lock()) list.push_back(std::move(session));
  return list;
}

GameSession::GameSession(asio::ip::tcp::socket socket, int id, std::shared_ptr<ServerState> state)
    : m_socket(std::move(socket)), m_pause(m_socket.get_executor()), m_id(id), m_state(std::move(state)) {}

void GameSession::Start() {
  asio::post(m_socket.get_executor(), [self = shared_from_this()] {
    if (self->m_closed) return;
    std::error_code ec;
    // Trickled bytes must leave one by one, and small replies at once.
    self->m_socket.set_option(asio::ip::tcp::no_delay(true), ec);
    self->Read();
  });
}

void GameSession::SendFrame(std::shared_ptr<const Bytes> encoded) {
  asio::post(m_socket.get_executor(), [self = shared_from_this(), encoded = std::move(encoded)] {
    OutItem item;
    item.frames.push_back(*encoded);
    self->Enqueue(std::move(item));
  });
}

void GameSession::SendRaw(std::shared_ptr<const Bytes> bytes) {
  asio::post(m_socket.get_executor(), [self = shared_from_this(), bytes = std::move(bytes)] {
    OutItem item;
    item.frames.push_back(*bytes);
    item.raw = true;
    self->Enqueue(std::move(item));
  });
}

void GameSession::CloseAfterFlush() {
  asio::post(m_socket.get_executor(), [self = shared_from_this()] { self->QueueClose(); });
}

void GameSession::Close(const std::string& reason) {
  asio::post(m_socket.get_executor(), [self = shared_from_this(), reason] { self->CloseNow(reason); });
}

// m_closing stops frame handling at once, while output queued before the marker is still written.
// The marker bypasses Enqueue, so a silent connection can be closed too.
void GameSession::QueueClose() {
  m_closing = true;
  OutItem marker;
  marker.close = true;
  m_queue.push_back(std::move(marker));
  Pump();
}

void GameSession::CloseNow(const std::string& reason) {
  // Several handlers may end up here; the guard keeps the open count from going down twice.
  if (m_closed) return;
  m_closed = m_closing = true;
  m_queue.clear();
  std::error_code ec;
  m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  m_socket.close(ec);
  m_pause.cancel();
  // Logged first: whoever sees the connection gone also finds the line.
  Log("closed (" + reason + ")");
  {
    std::lock_guard lock(m_state->mutex);
    --m_state->open;
    m_state->sessions.erase(m_id);
  }
  m_state->changed.notify_all();
}

// Closing with unread client bytes in the kernel would reset the connection, and a reset can destroy what
// the client has not read yet. So the server only ends its side, then drops what still arrives until the
// client closes too or the linger time is up.
void GameSession::Linger() {
  std::error_code ec;
  m_socket.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  if (ec) {
    CloseNow("by the server");
    return;
  }
  m_lingering = true;
  // m_pause is free, since Pump comes here only when m_busy is false and so no trickle pause is
  // pending.
  m_pause.expires_after(kLinger);
  m_pause.async_wait([self = shared_from_this()](const std::error_code& waited) {
    if (!waited) self->CloseNow("by the server");
  });
  // Reading stops once m_closing is set, so it may have to be restarted; while a read is
  // outstanding, a second one must not share m_chunk.
  if (!m_reading) Read();
}

void GameSession::Read() {
  m_reading = true;
  m_socket.async_read_some(asio::buffer(m_chunk), [self = shared_from_this()](const std::error_code& ec, size_t n) {
    self->OnRead(ec, n);
  });
}

void GameSession::OnRead(const std::error_code& ec, size_t n) {
  m_reading = false;
  if (m_closed) return;
  if (m_lingering) {
    if (ec) {
      CloseNow("by the server");
    } else {
      Read();
    }
    return;
  }
  if (ec) {
    CloseNow(ec == asio::error::eof ? "by the client" : "read failed: " + ec.message());
    return;
  }
  // The bytes of a read that was outstanding when the close was queued are dropped; Linger starts
  // reading again.
  if (m_closing) return;
  m_inbox.insert(m_inbox.end(), m_chunk.begin(), m_chunk.begin() + static_cast<std::ptrdiff_t>(n));
  Process();
  if (!m_closing) Read();
}

void GameSession::Process() {
  while (!m_closing) {
    CutStep step = CutClientFrame(std::span<const uint8_t>(m_inbox).subspan(m_inHead));
    if (step.kind == CutStep::Kind::NeedMore) break;
    if (step.kind == CutStep::Kind::BadSize) {
      // Without a usable size the start of the next frame is unknown, so the connection is given
      // up.
      CloseNow(step.problem);
      return;
    }
    m_inHead += step.consumed;
    if (step.kind == CutStep::Kind::BadCheck) {
      Log("frame of " + std::to_string(step.consumed) + " bytes skipped: " + step.problem);
      continue;
    }
    Handle(std::move(step.frame), step.firstPacketForm, step.consumed);
  }
  // Consumed bytes are dropped once they outweigh the rest, so cutting stays linear.
  if (m_inHead == m_inbox.size()) {
    m_inbox.clear();
    m_inHead = 0;
  } else if (m_inHead > m_inbox.size() / 2) {
    // With 100 bytes held, 60 consumed ones are erased and the other 40 moved; 40 consumed ones
    // would stay for now.
    m_inbox.erase(m_inbox.begin(), m_inbox.begin() + static_cast<std::ptrdiff_t>(m_inHead));
    m_inHead = 0;
  }
}

void GameSession::Handle(std::vector<uint8_t>&& frame, bool firstPacketForm, size_t wireSize) {
  ReceivedFrame received;
  received.connection = m_id;
  // Low byte first: bytes 01 02 give 0x0201, or 513. Both wire forms deliver at least a full
  // header, so the indexes are in range.
  received.main = static_cast<uint16_t>(frame[9] | frame[10] << 8);
  received.sub = static_cast<uint16_t>(frame[11] | frame[12] << 8);
  received.body.assign(frame.begin() + DataAnalyzer::HeadSize, frame.end());
  received.firstPacketForm = firstPacketForm;
  received.wireSize = wireSize;
  const uint16_t main = received.main, sub = received.sub;
  Log("recv main=" + std::to_string(main) + " sub=" + std::to_string(sub) + " len=" + std::to_string(received.body.size()) +
      (firstPacketForm ? " (first-packet form)" : ""));
  {
    std::lock_guard lock(m_state->mutex);
    m_state->received.push_back(std::move(received));
  }
  m_state->changed.notify_all();

  // Views frame, which lives until this method returns; echo replies copy from it during Apply.
  const std::span<const uint8_t> body(frame.data() + DataAnalyzer::HeadSize, frame.size() - DataAnalyzer::HeadSize);
  if (main == 0 && sub == 2 && !m_state->expectedKey.empty()) {
    if (!std::equal(body.begin(), body.end(), m_state->expectedKey.begin(), m_state->expectedKey.end())) {
      Log("validation key does not match; closing");
      QueueClose();
      return;
    }
    Log("validation key accepted");
  }
  // Every matching rule applies in listed order until one closes, so a Reply followed by a Close
  // for the same command sends and then closes.
  for (const GameRule& rule : m_state->rules.rules) {
    if (rule.main != main || rule.sub != sub) continue;
    Apply(rule, main, sub, body);
    if (m_closing) break;
  }
}

void GameSession::Apply(const GameRule& rule, uint16_t main, uint16_t sub, std::span<const uint8_t> body) {
  ServerEncoder& encoder = m_state->encoder;
  const auto encode = [&](const GameRule::Frame& f) {
    return ServerEncoder::Encode(f.main, f.sub, f.echo ? body : std::span<const uint8_t>(f.body));
  };
  switch (rule.action) {
    case GameRule::Action::Reply: {
      OutItem item;
      for (const auto& f : rule.reply) item.frames.push_back(encode(f));
      // Two frames with repeat 3 make six on the wire, each with its own number; 0 sends nothing.
      item.passes = static_cast<uint64_t>(rule.repeat);
      item.trickle = rule.trickle;
      Enqueue(std::move(item));
      break;
    }
    case GameRule::Action::Close:
      Log("closing, as the rules say");
      QueueClose();
      break;
    case GameRule::Action::Silent:
      Log("silent from now on, as the rules say");
      m_silent = true;
      // Queued output is dropped, but a write in progress finishes from m_writing, and frames are
      // still read and recorded.
      m_queue.clear();
      break;
    case GameRule::Action::Garbage: {
      OutItem item;
      item.frames.push_back(encoder.Garbage(rule.garbageBytes));
      item.raw = true;
      Enqueue(std::move(item));
      break;
    }
    case GameRule::Action::Cut: {
      Bytes whole = rule.reply.empty() ? ServerEncoder::Encode(main, sub, body) : encode(rule.reply.front());
      // Numbered here because raw output is not stamped later. A 20-byte frame is then cut to its
      // first 10 bytes.
      ServerEncoder::Stamp(whole, m_sequence++);
      whole.resize(whole.size() / 2);
      OutItem item;
      item.frames.push_back(std::move(whole));
      item.raw = true;
      Enqueue(std::move(item));
      Log("closing mid-frame, as the rules say");
      QueueClose();
      break;
    }
  }
}

void GameSession::Enqueue(OutItem item) {
  if (m_closed || m_silent) return;
  m_queue.push_back(std::move(item));
  Pump();
}

void GameSession::Materialise(OutItem& item, Bytes& into) {
  const Bytes& frame = item.frames[item.next];
  const size_t at = into.size();
  into.insert(into.end(), frame.begin(), frame.end());
  // Stamps the copy, so the stored frame can be sent again with another number.
  if (!item.raw) ServerEncoder::Stamp(std::span<uint8_t>(into).subspan(at), m_sequence++);
  if (++item.next == item.frames.size()) {
    item.next = 0;
    --item.passes;
  }
}

GameSession::FillResult GameSession::Fill() {
  // Allowed only while no write is in progress, as that write reads from this buffer.
  m_writing.clear();
  m_trickled = false;
  // The limit is tested before each frame is added, so a write can exceed it by up to one frame.
  while (!m_queue.empty() && m_writing.size() < kHighWater) {
    OutItem& item = m_queue.front();
    // Earlier bytes go out first; the marker stays queued and is met again by the next Fill.
    if (item.close) return m_writing.empty() ? FillResult::Close : FillResult::Write;
    if (item.frames.empty()) {
      m_queue.pop_front();
      continue;
    }
    if (item.trickle) {
      // A trickled byte needs a write to itself, so whatever was gathered goes out first.
      if (!m_writing.empty()) break;
      if (item.offset == item.current.size()) {
        if (item.passes == 0) {
          m_queue.pop_front();
          continue;
        }
        item.current.clear();
        item.offset = 0;
        Materialise(item, item.current);
        if (item.current.empty()) continue;
      }
      m_writing.push_back(item.current[item.offset++]);
      m_trickled = true;
      break;
    }
    while (item.passes > 0 && m_writing.size() < kHighWater) Materialise(item, m_writing);
    if (item.passes == 0) m_queue.pop_front();
  }
  return m_writing.empty() ? FillResult::Idle : FillResult::Write;
}

void GameSession::Pump() {
  // Two async_write calls on one socket must not overlap; m_busy ensures that and stays set
  // through the trickle pause.
  if (m_busy || m_closed || m_lingering) return;
  switch (Fill()) {
    case FillResult::Idle:
      return;
    case FillResult::Close:
      Linger();
      return;
    case FillResult::Write:
      break;
  }
  m_busy = true;
  asio::async_write(m_socket, asio::buffer(m_writing), [self = shared_from_this()](const std::error_code& ec, size_t) {
    if (self->m_closed) return;
    if (ec) {
      self->CloseNow("write failed: " + ec.message());
      return;
    }
    if (!self->m_trickled) {
      self->m_busy = false;
      self->Pump();
      return;
    }
    self->m_pause.expires_after(kTricklePause);
    self->m_pause.async_wait([self](const std::error_code& waited) {
      if (self->m_closed || waited) return;
      self->m_busy = false;
      self->Pump();
    });
  });
}

}  // namespace Corvid::Tools
