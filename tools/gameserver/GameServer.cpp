/*
 * Runs a TCP server on a small pool of threads and keeps what it receives for callers to inspect.
 * Start binds the acceptor and posts the accept loop and the heartbeat to the control strand; each
 * accepted socket gets a GameSession on a strand of its own. Sessions record frames and counts in
 * the shared ServerState under its mutex and notify its condition variable, on which the Wait
 * methods sleep. Sending takes a snapshot of the live sessions and posts to each. Stop closes
 * everything from the control strand, then joins the threads.
 */
#include "tools/gameserver/GameServer.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <thread>

#include "tools/gameserver/GameSession.h"

namespace Corvid::Tools {

namespace {
constexpr int kThreads = 2;
}

// Held by shared_ptr because queued handlers keep a copy of it and may run after the call that
// posted them has returned.
struct GameServer::Impl : std::enable_shared_from_this<Impl> {
  explicit Impl(GameRules rules)
      : state(std::make_shared<ServerState>(std::move(rules))), heartbeatSeconds(state->rules.heartbeatSeconds) {}

  // Both run on the control strand, which owns the acceptor and the heartbeat timer.
  void Accept();
  void ArmHeartbeat();

  std::shared_ptr<ServerState> state;
  asio::io_context context;
  asio::strand<asio::io_context::executor_type> control{asio::make_strand(context)};
  asio::ip::tcp::acceptor acceptor{control};
  asio::steady_timer heartbeat{control};
  double heartbeatSeconds;
  uint64_t heartbeatRound = 0;  // a timer completion of an older round is stale
  int nextId = 1;

  std::mutex lifecycle;  // Start, Stop and the calls that depend on the threads running
  bool running = false;
  uint16_t port = 0;
  std::vector<std::thread> threads;
};

void GameServer::Impl::Accept() {
  // The new socket gets its own strand, so one session's handlers never overlap while two sessions
  // can run at once.
  acceptor.async_accept(asio::make_strand(context), [self = shared_from_this()](const std::error_code& ec,
                                                                                 asio::ip::tcp::socket socket) {
    // Closing the acceptor completes the pending accept with an error; returning here ends the
    // loop instead of arming it again.
    if (!self->acceptor.is_open()) return;
    if (ec) {
      self->state->Log("accept failed: " + ec.message());
    } else {
      const int id = self->nextId++;
      std::error_code peerError;
      const auto peer = socket.remote_endpoint(peerError);
      auto session = std::make_shared<GameSession>(std::move(socket), id, self->state);
      self->state->Log("connection " + std::to_string(id) + ": accepted from " +
                       (peerError ? std::string("?") : peer.address().to_string() + ":" + std::to_string(peer.port())));
      {
        // Registered before Start, so the session is in the map by the time it can close and erase
        // itself.
        std::lock_guard lock(self->state->mutex);
        ++self->state->accepted;
        ++self->state->open;
        self->state->sessions[id] = session;
      }
      self->state->changed.notify_all();
      session->Start();
    }
    self->Accept();
  });
}

void GameServer::Impl::ArmHeartbeat() {
  heartbeat.cancel();
  // cancel() cannot recall a completion that is already queued, so the new round number makes such
  // a Tick return without sending.
  const uint64_t round = ++heartbeatRound;
  // Written as a negation so that NaN also turns the heartbeat off, along with zero and negatives.
  if (!(heartbeatSeconds > 0)) return;
  const auto interval = std::chrono::duration_cast<asio::steady_timer::duration>(std::chrono::duration<double>(heartbeatSeconds));
  heartbeat.expires_after(interval);
  struct Tick {
    std::shared_ptr<Impl> self;
    uint64_t round;
    asio::steady_timer::duration interval;
    void operator()(const std::error_code& ec) const {
      if (ec || round != self->heartbeatRound || !self->acceptor.is_open()) return;
      auto frame = std::make_shared<const std::vector<uint8_t>>(ServerEncoder::Encode(0, 1));
      for (auto& session : self->state->Sessions()) session->SendFrame(frame);
      // From the last expiry, so the beat does not drift with the time the sending took.
      self->heartbeat.expires_at(self->heartbeat.expiry() + interval);
      self->heartbeat.async_wait(*this);
    }
  };
  heartbeat.async_wait(Tick{shared_from_this(), round, interval});
}

GameServer::GameServer(GameRules rules) : m_impl(std::make_shared<Impl>(std::move(rules))) {}

GameServer::~GameServer() { Stop(); }

bool GameServer::Start(const std::string& host, uint16_t port, std::string& error) {
  Impl& impl = *m_impl;
  std::lock_guard lock(impl.lifecycle);
  // The threads stay in the vector after Stop, so a second start is refused; a failed attempt
  // leaves both unset and may be repeated.
  if (impl.running || !impl.threads.empty()) {
    error = "the game server was started before";
    return false;
  }
  const std::string where = host + ":" + std::to_string(port);
  std::error_code ec;
  asio::ip::tcp::resolver resolver(impl.context);
  const auto endpoints = resolver.resolve(host, std::to_string(port), asio::ip::tcp::resolver::passive, ec);
  if (ec || endpoints.empty()) {
    error = "cannot resolve " + host + ": " + (ec ? ec.message() : "no address");
    return false;
  }
  const asio::ip::tcp::endpoint endpoint = *endpoints.begin();
  impl.acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl.acceptor.bind(endpoint, ec);
  if (!ec) impl.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::error_code ignored;
    impl.acceptor.close(ignored);
    error = "cannot listen on " + where + ": " + ec.message();
    return false;
  }
  // With port 0 the system chose the number, so it is read back from the socket.
  impl.port = impl.acceptor.local_endpoint(ec).port();
  impl.running = true;
  // Posted before the threads exist: run() returns at once when the context has no work.
  asio::post(impl.control, [self = m_impl] {
    self->Accept();
    self->ArmHeartbeat();
  });
  // The plain reference holds because Stop joins these threads before the owner lets go of Impl.
  for (int i = 0; i < kThreads; ++i) impl.threads.emplace_back([&impl] { impl.context.run(); });
  return true;
}

uint16_t GameServer::port() const {
  std::lock_guard lock(m_impl->lifecycle);
  return m_impl->port;
}

// Must not be called from a server thread, for instance inside the log sink, because it joins
// those threads. A second call finds running false and returns.
void GameServer::Stop() {
  Impl& impl = *m_impl;
  std::lock_guard lock(impl.lifecycle);
  if (!impl.running) return;
  impl.running = false;
  // On the control strand, so no connection accepted meanwhile escapes the closing.
  asio::post(impl.control, [self = m_impl] {
    std::error_code ec;
    self->acceptor.close(ec);
    self->heartbeat.cancel();
    ++self->heartbeatRound;
    // Close posts to each session's strand, and those posts keep run() going until the sockets are
    // shut.
    for (auto& session : self->state->Sessions()) session->Close("the server stops");
  });
  // Every socket and timer is closed, so the threads run out of work and return.
  for (auto& thread : impl.threads) thread.join();
}

std::vector<ReceivedFrame> GameServer::Received() const {
  std::lock_guard lock(m_impl->state->mutex);
  return m_impl->state->received;
}

bool GameServer::WaitForFrames(size_t count, std::chrono::milliseconds timeout) const {
  ServerState& state = *m_impl->state;
  std::unique_lock lock(state.mutex);
  return state.changed.wait_for(lock, timeout, [&] { return state.received.size() >= count; });
}

size_t GameServer::OpenConnections() const {
  std::lock_guard lock(m_impl->state->mutex);
  return m_impl->state->open;
}

size_t GameServer::AcceptedConnections() const {
  std::lock_guard lock(m_impl->state->mutex);
  return m_impl->state->accepted;
}

bool GameServer::WaitForConnections(size_t accepted, std::chrono::milliseconds timeout) const {
  ServerState& state = *m_impl->state;
  std::unique_lock lock(state.mutex);
  return state.changed.wait_for(lock, timeout, [&] { return state.accepted >= accepted; });
}

// The body is encoded into a shared buffer before returning, so the span need only last for the
// call.
void GameServer::SendFrame(uint16_t main, uint16_t sub, std::span<const uint8_t> body) {
  auto frame = std::make_shared<const std::vector<uint8_t>>(ServerEncoder::Encode(main, sub, body));
  if (frame->empty()) {
    m_impl->state->Log("SendFrame: a body of " + std::to_string(body.size()) + " bytes does not fit one frame");
    return;
  }
  for (auto& session : m_impl->state->Sessions()) session->SendFrame(frame);
}

void GameServer::SendRaw(std::span<const uint8_t> bytes) {
  auto copy = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
  for (auto& session : m_impl->state->Sessions()) session->SendRaw(copy);
}

void GameServer::CloseConnections() {
  for (auto& session : m_impl->state->Sessions()) session->CloseAfterFlush();
}

void GameServer::SetHeartbeat(double seconds) {
  Impl& impl = *m_impl;
  std::lock_guard lock(impl.lifecycle);
  // No server thread is running then, so the field can be set directly; Start arms the timer with
  // it.
  if (!impl.running) {
    impl.heartbeatSeconds = seconds;
    return;
  }
  asio::post(impl.control, [self = m_impl, seconds] {
    self->heartbeatSeconds = seconds;
    self->ArmHeartbeat();
  });
}

void GameServer::SetLog(std::function<void(const std::string&)> sink) {
  // Log calls the sink while holding this mutex, so the sink must not call SetLog itself.
  std::lock_guard lock(m_impl->state->logMutex);
  m_impl->state->log = std::move(sink);
}

}  // namespace Corvid::Tools
