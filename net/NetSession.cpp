/*
 * Carries one server connection at a time between network threads and the frame thread. Received
 * chunks are cut into frames under m_receiveLock and queued in mEvents, from which HandleFrames
 * takes them in batches; reading pauses while too many bytes wait. Sends are encoded, held back
 * until a fresh connection has sent its first frames, and then given to the socket. Callbacks
 * carry the socket they belong to and compare it with _socket, so results of a replaced or closed
 * one are ignored. m_generation does the same for batches already taken from the queue.
 */
#include "net/NetSession.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <utility>

#include <asio/error.hpp>

#include "base/Debug.h"
#include "engine/Engine.h"
#include "engine/PostQueue.h"
#include "engine/net/TcpSocket.h"
#include "net/ByteBuffer.h"
#include "net/DataAnalyzer.h"
#include "net/FrameReader.h"

using kiln::net::TcpSocket;

namespace {

// The socket was closed or disconnected here while the operation ran.
bool EndedHere(std::error_code error) {
  // The first is what an operation pending at the close reports, the second what one begun on a
  // closed socket reports.
  return error == asio::error::operation_aborted || error == asio::error::bad_descriptor;
}

}  // namespace

NetSession::NetSession(std::string server) : m_server(std::move(server)) {
  // Without a running engine there is no queue to post to, and SendPending then leaves message
  // buffers open.
  if (kiln::Engine* engine = kiln::Engine::Current()) m_frameThread = engine->postQueue();
}

NetSession::~NetSession() = default;

void NetSession::Connect(const std::string& host, int port, int mainId, int assistantID,
                         const std::shared_ptr<Corvid::ByteBuffer>& buffer) {
  {
    std::lock_guard lock(m_lock);
    // Stored before the address is checked, and with its bytes copied: the completion sends them
    // later from a network thread, when the script may have changed or closed the buffer.
    m_pending = {mainId, assistantID, {}, buffer};
    if (buffer) {
      const std::string bytes = buffer->ToBytes();
      m_pending.body.assign(bytes.begin(), bytes.end());
    }
  }
  if (host.empty() || port <= 0) {
    Debug::LogError("ip和端口配置!");
    return;
  }
  try {
    // The cast to uint16_t below would wrap silently: 65537 would connect to port 1.
    if (port > 65535) throw std::out_of_range("port " + std::to_string(port) + " is out of range");
    const std::string address = kiln::net::GetHostAddresses(host).front();
    // A colon occurs in the text form of IPv6 addresses but not of IPv4 ones, and the socket must
    // be created for the matching family.
    const bool v6 = address.find(':') != std::string::npos;
    if (v6) Debug::Log(std::string("ipv6 ") + "True");
    Socket socket = TcpSocket::Create(v6 ? kiln::net::AddressFamily::InterNetworkV6 : kiln::net::AddressFamily::InterNetwork);
    socket->SetKeepAlive(true);
    Debug::Log("Connnect" + m_server + "! Address=>" + host + " Port=>" + std::to_string(port));
    Socket previous;
    {
      std::lock_guard lock(m_lock);
      previous = std::exchange(_socket, socket);
      // The replaced socket is closed below: like any closed socket's, its undelivered frames are dropped.
      if (previous) DropEventsLocked();
    }
    {
      // Marked before BeginConnect, so that once the socket is connected, sends from other threads
      // wait in SendEncoded until the completion has sent its own.
      std::lock_guard connecting(m_connectMutex);
      m_connecting = socket.get();
    }
    // Nobody can use a replaced socket any more; left open, it would only hold the server's session.
    if (previous) previous->Close();
    // A new connection's first frame starts at its first byte.
    {
      // The socket was swapped before this point, so an old chunk that gets the lock later fails
      // its IsCurrent check and cannot write into the emptied buffer.
      std::lock_guard receiving(m_receiveLock);
      buffers.Clear();
      m_streamBroken = false;
    }
    // The captured pointers keep session and socket alive until the completion has run, even if
    // the component is gone by then.
    socket->BeginConnect(address, static_cast<uint16_t>(port),
                         [self = shared_from_this(), socket](std::error_code error) { self->OnConnectCallBack(socket, error); });
  } catch (const std::exception& e) {
    OnConnectException(e.what());
  }
}

// Runs when the connect has succeeded or failed. Both a connect error and an exception from
// OnConnected end in OnConnectCallbackFailure.
void NetSession::OnConnectCallBack(const Socket& socket, std::error_code error) {
  BeginFirstSends(socket);
  // Lets waiting senders go on every way out, including the early return and exceptions; otherwise
  // they could wait forever.
  struct Done {
    NetSession& session;
    const Socket& socket;
    ~Done() { session.EndFirstSends(socket); }
  } done{*this, socket};
  // Closed or replaced while connecting: the stored message may already belong to a newer connect,
  // so nothing is sent here.
  if (!IsCurrent(socket)) {
    socket->Close();
    return;
  }
  Debug::Log("OnConnectCallBack Connect=>" + Debug::TextOf(socket->Connected()));
  try {
    if (error) throw std::system_error(error);
    bool subscribed;
    {
      std::lock_guard lock(m_lock);
      subscribed = static_cast<bool>(m_connectCompleted);
    }
    Debug::Log("==================OnConnectCallBack===" + Debug::TextOf(subscribed));
    OnConnected(socket);
  } catch (const std::exception& e) {
    OnConnectCallbackFailure(e.what());
  }
}

void NetSession::BeginFirstSends(const Socket& socket) {
  std::lock_guard lock(m_connectMutex);
  // Remembers the completing thread so that its own sends pass the wait in SendEncoded; otherwise
  // it would wait for itself. A newer connect's mark is left alone.
  if (m_connecting == socket.get()) m_completionThread = std::this_thread::get_id();
}

void NetSession::EndFirstSends(const Socket& socket) {
  {
    std::lock_guard lock(m_connectMutex);
    if (m_connecting != socket.get()) return;
    m_connecting = nullptr;
    m_completionThread = {};
  }
  m_firstSendsDone.notify_all();
}

void NetSession::OnConnected(const Socket& socket) {
  // The stored message goes out before the event is raised, so anything a subscriber sends follows
  // it.
  SendPending(TakePending(), true);
  RaiseConnectCompleted();
  StartReceive(socket);
  mCurHeartTime = 0;
}

void NetSession::OnConnectException(const std::string& message) {
  Debug::LogError("Net" + m_server + " Connect Exception ; " + message);
}

void NetSession::OnConnectCallbackFailure(const std::string& message) {
  Debug::LogError("Net" + m_server + " OnConnectCallBack ; " + message);
}

void NetSession::OnReceiveNotConnected() {
  Debug::Log("连接断开");
  CloseServerSocket();
}

void NetSession::OnReceiveFailure(const Socket& socket, const std::string& text) {
  // Tells the frame thread about the failure; NetGServer::Update takes the flag and calls the
  // scripts there.
  isDisConnect = true;
  CloseServerSocket();
  Debug::LogError("Net" + m_server + "  ReceiveCallback:" + text);
  StartReceive(socket);
}

void NetSession::OnSendError(const Socket& socket) {
  Debug::LogWarning("OnSendMessageComplete socketError!");
  // The socket is disconnected but stays the current one; removing it is left to a later close or
  // connect.
  socket->Disconnect();
}

NetSession::Pending NetSession::TakePending() {
  std::lock_guard lock(m_lock);
  // A copy: the message stays stored until the next Connect overwrites it.
  return m_pending;
}

void NetSession::SendPending(const Pending& message, bool closeBuffer) {
  SendData(message.body, message.mainId, message.assistantID);
  if (closeBuffer && message.buffer && m_frameThread) {
    // The bytes were copied in Connect, so the buffer is no longer needed for the send. It is
    // closed on the frame thread, not on this network thread.
    m_frameThread->Post([buffer = message.buffer] { buffer->Close(); });
  }
}

void NetSession::RaiseConnectCompleted() {
  // Works on a copy taken under the lock and calls it with the lock released, so the handler may
  // use the session freely.
  if (SocketEvent e = ConnectCompleted()) e(SocketEventArgs{});
}

// Begins the next receive, or parks the socket while the scripts lag behind. With a limit of 100
// bytes, 100 waiting bytes still read on and 101 pause; Delivered resumes once the count is back
// at 100 or less.
void NetSession::StartReceive(const Socket& socket) {
  // After a broken cut nobody knows where the next frame starts, so reading stays off until
  // Connect clears the flag.
  if (!socket || !socket->Connected() || m_streamBroken) return;
  {
    std::lock_guard lock(m_lock);
    if (_socket != socket) return;
    if (m_queuedBytes > m_queueLimit) {
      m_pausedSocket = socket;
      // Repeats the state of m_pausedSocket so that HandleFrames can test it for each frame
      // without taking the lock.
      m_paused = true;
      return;
    }
  }
  BeginReceive(socket);
}

void NetSession::BeginReceive(const Socket& socket) {
  socket->BeginReceive(MAX_SIZE, [self = shared_from_this(), socket](std::error_code error, std::span<const uint8_t> data) {
    self->ReceiveCallback(socket, error, data);
  });
}

void NetSession::ReceiveCallback(const Socket& socket, std::error_code error, std::span<const uint8_t> data) {
  if (!IsCurrent(socket)) return;
  // A close from this side is no failure, so it skips OnReceiveFailure and leaves isDisConnect
  // unset.
  if (EndedHere(error)) {
    OnReceiveNotConnected();
    return;
  }
  try {
    if (error) throw std::system_error(error);
    // An empty chunk without an error ends the reading: no further receive is begun.
    if (data.empty()) {
      Debug::Log("length error  接收到的数据小于0 _socket.Connected=>" + Debug::TextOf(socket->Connected()) +
                 "  buffers.Length=>" + std::to_string(buffers.Length()));
      return;
    }
    if (!Receive(socket, data)) throw std::runtime_error("the received stream cannot be cut into frames");
    if (ReceivesContinuously()) StartReceive(socket);
  } catch (const std::exception& e) {
    // Asked again because the socket may have been replaced meanwhile. The failure hook can close
    // whatever is current, which would then be the new connection.
    if (IsCurrent(socket)) OnReceiveFailure(socket, e.what());
  }
}

bool NetSession::Receive(const Socket& socket, std::span<const uint8_t> data) {
  // Held while the chunk is cut, so a new connection's emptied queue never receives an old socket's bytes.
  std::lock_guard receiving(m_receiveLock);
  // True, because a stale chunk says nothing about the stream; false would be reported as a broken
  // one.
  if (!IsCurrent(socket)) return true;
  buffers.Write(data);
  const bool cut = FrameReader::DataAnalysis(buffers, m_cut);
  if (!cut) m_streamBroken = true;
  // One lock for the whole chunk. Closed meanwhile: what it had not handled is dropped, and so is this.
  std::lock_guard lock(m_lock);
  // Also reached after a failed cut, so whatever m_cut holds by then is still queued.
  if (_socket == socket) {
    m_queuedBytes += m_cut.bytes();
    mEvents.Append(m_cut);
    m_peakQueuedBytes = std::max(m_peakQueuedBytes, m_queuedBytes);
  }
  // The batch is reused for the next chunk and must not bring these frames along again.
  m_cut.Clear();
  return cut;
}

// Sends the buffer's bytes and then closes it, so the caller cannot use it for a second message. A
// null buffer throws before anything is sent.
void NetSession::SendCMD(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer) {
  if (!buffer) throw std::invalid_argument("SendCMD: the message buffer is missing");
  const std::string bytes = buffer->ToBytes();
  SendData(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), mainId, assistantID);
  buffer->Close();
}

void NetSession::SendData(std::span<const uint8_t> mainMsg, int mainId, int assistantID) {
  // Both ids are cut to 16 bits: 65541 goes out as 5. The length logged below is that of the whole
  // frame, not of mainMsg alone.
  const std::vector<uint8_t> frame =
      DataAnalyzer::PlainFrame(static_cast<uint16_t>(mainId), static_cast<uint16_t>(assistantID), mainMsg);
  Debug::Log("send ====> mainId:" + std::to_string(mainId) + " assistantID:" + std::to_string(assistantID) +
             " mainMsg.Length:" + std::to_string(frame.size()));
  Async_Send(frame);
}

void NetSession::SendData(int mainId, int assistantID) { SendData({}, mainId, assistantID); }

void NetSession::Async_Send(std::span<const uint8_t> sendBuffer) {
  std::vector<uint8_t> encoded;
  // A buffer that cannot be encoded is dropped without a log entry.
  if (!DataAnalyzer::mappedBuffer(sendBuffer, encoded, false)) return;
  SendEncoded(std::move(encoded));
}

void NetSession::Async_FirstSend(std::span<const uint8_t> sendBuffer) {
  std::vector<uint8_t> encoded = DataAnalyzer::FirstPacket(sendBuffer);
  // The first packet must come back exactly two bytes longer, 10 bytes as 12; any other size is
  // logged and not sent.
  if (encoded.size() != sendBuffer.size() + 2) {
    Debug::LogError("发送数据异常!");
    return;
  }
  SendEncoded(std::move(encoded));
}

// Common end of both send paths. The socket is copied under m_lock and used after its release,
// since the wait below may block and the completion of a connect needs that lock.
void NetSession::SendEncoded(std::vector<uint8_t> frame) {
  Socket socket;
  {
    std::lock_guard lock(m_lock);
    socket = _socket;
  }
  // Without a connection the frame is dropped; its sequence number is used up.
  if (!socket || !socket->Connected()) return;
  {
    // A connection that stood a moment ago sends its first frames before anything else: the completion
    // is running, so the wait is short.
    std::unique_lock lock(m_connectMutex);
    // Three cases pass: no completion is outstanding for this socket, the caller is the completion
    // itself, or the link is down and waiting would be pointless.
    m_firstSendsDone.wait(lock, [&] {
      return m_connecting != socket.get() || m_completionThread == std::this_thread::get_id() || !socket->Connected();
    });
  }
  // The socket keeps its queued sends: a strong reference back would keep it alive forever if the process
  // ended before they completed.
  auto done = [self = shared_from_this(), weak = std::weak_ptr(socket)](std::error_code error, std::span<const uint8_t> sent) {
    if (Socket socket = weak.lock()) self->OnSendMessageComplete(socket, error, sent);
  };
  bool subscribed;
  {
    std::lock_guard lock(m_lock);
    subscribed = static_cast<bool>(m_sendMessageCompleted);
  }
  // The event is raised on a network thread; without it, a send that goes out at once is complete here.
  if (subscribed)
    socket->BeginSend(std::move(frame), std::move(done));
  else if (socket->SendNow(std::move(frame), std::move(done)))
    mCurHeartTime = 0;
}

void NetSession::OnSendMessageComplete(const Socket& socket, std::error_code error, std::span<const uint8_t> sent) {
  if (EndedHere(error)) return;
  if (error) {
    // A late error of a replaced socket is ignored, because the hook may close the current
    // connection.
    if (IsCurrent(socket)) OnSendError(socket);
    return;
  }
  if (SocketEvent e = SendMessageCompleted()) e(SocketEventArgs{std::vector<uint8_t>(sent.begin(), sent.end())});
  // A completed send counts as a sign of life just as a received frame does.
  mCurHeartTime = 0;
}

void NetSession::SendTCP_Validate() {
  Debug::Log(m_server + "发送正版验证");
  std::string key;
  {
    std::lock_guard lock(m_lock);
    // Copied under the lock, since SetValidateKey may replace the key from another thread.
    key = ValidateKey;
  }
  const std::vector<uint8_t> frame = DataAnalyzer::ValidateFrame(key);
  Debug::Log("send ====> mainId:" + std::to_string(0) + " assistantID:" + std::to_string(2) +
             " buffer.Length:" + std::to_string(frame.size()));
  Async_FirstSend(frame);
}

void NetSession::CloseServerSocket() {
  Debug::Log("Close" + m_server + "Socket......");
  Close(false);
}

void NetSession::Release() { Close(true); }

// Under the lock, exactly one caller gets the socket; a second finds null and returns, so closing
// twice does no harm. Queued frames are dropped in either case. When quiet, BeforeClose is
// skipped.
void NetSession::Close(bool quietly) {
  Socket socket;
  {
    std::lock_guard lock(m_lock);
    socket = std::exchange(_socket, nullptr);
    DropEventsLocked();
  }
  if (!socket) return;
  if (socket->Connected() && !quietly) {
    try {
      BeforeClose(*socket);
    } catch (const std::exception& e) {
      // A failing BeforeClose is only logged, so the socket is still closed below.
      Debug::Log("Net" + m_server + ":" + e.what());
    }
  }
  // A socket still connecting is closed too, so its late completion finds nothing to do.
  socket->Close();
}

bool NetSession::IsCurrent(const Socket& socket) const {
  std::lock_guard lock(m_lock);
  return socket && _socket == socket;
}

bool NetSession::Connected() const {
  std::lock_guard lock(m_lock);
  return _socket && _socket->Connected();
}

bool NetSession::IsSocketConnected() const {
  Socket socket;
  {
    std::lock_guard lock(m_lock);
    socket = _socket;
  }
  if (!socket) return false;
  // Readable with no bytes available means that the peer has closed. The poll may take time, which
  // is why it runs on a copy and outside the lock.
  if (socket->PollRead(1000) && socket->Available() == 0) return false;
  return socket->Connected();
}

// The caller must hold m_lock. Raising the generation invalidates a batch that HandleFrames has
// already taken out and that clearing mEvents cannot reach.
void NetSession::DropEventsLocked() {
  mEvents.Clear();
  ++m_generation;
  m_queuedBytes = 0;
  m_pausedSocket = nullptr;
  m_paused = false;
}

// Counts handled bytes off the queue and resumes a paused receive; false means that the batch was
// dropped by a close. With a limit of 100 and 160 bytes waiting, 60 handled bytes bring the count
// to 100 and reading goes on.
bool NetSession::Delivered(size_t bytes, uint64_t generation) {
  Socket resume;
  {
    std::lock_guard lock(m_lock);
    // The close has already set the count to zero; subtracting from it would wrap the unsigned
    // value to a huge one and stop all reading.
    if (m_generation != generation) return false;
    m_queuedBytes -= bytes;
    if (m_pausedSocket && m_queuedBytes <= m_queueLimit) {
      resume = std::exchange(m_pausedSocket, nullptr);
      m_paused = false;
    }
  }
  // (Closed meanwhile, the socket ends this receive with an error that nobody listens to.)
  if (resume) BeginReceive(resume);
  return true;
}

void NetSession::HandleFrames(const FrameHandler& handle) {
  // A handler that runs this again (through a frame of its own) finds no spare and makes a batch.
  FrameBatch batch = std::move(m_spare);
  uint64_t generation;
  {
    std::lock_guard lock(m_lock);
    if (mEvents.empty()) {
      m_spare = std::move(batch);
      return;
    }
    // The swap leaves an empty batch behind, so network threads can go on queuing while the
    // handlers run without the lock. The generation is read under the same lock so that it fits
    // this batch.
    std::swap(batch, mEvents);
    generation = m_generation;
  }
  // Hands the batch back and counts off the queue the bytes handed over but not counted yet: counted at
  // the end, or at once while a receive waits for them, so that reading resumes while the scripts work.
  struct Done {
    NetSession& session;
    FrameBatch& batch;
    uint64_t generation;
    size_t handed = 0;
    ~Done() {
      (void)session.Delivered(handed, generation);
      batch.Clear();
      session.m_spare = std::move(batch);
    }
  } done{*this, batch, generation};
  for (size_t i = 0; i < batch.size(); ++i) {
    const std::span<const uint8_t> frame = batch[i];
    // A close (by a handler, or on a network thread) dropped what was queued: the rest of the batch too.
    if (m_generation != generation) return;
    // Counted before the dispatch, so a frame whose handler throws is still taken off the queue.
    done.handed += frame.size();
    // The exchange sets the count back to zero, so Done does not subtract the same bytes again.
    if (m_paused && !Delivered(std::exchange(done.handed, 0), generation)) return;
    try {
      if (!FrameReader::DispatchFrame(frame, handle))
        throw std::length_error("a frame of " + std::to_string(frame.size()) + " bytes carries no command");
    } catch (const std::exception& e) {
      // One bad frame or failing handler is logged and the rest of the batch still runs.
      Debug::LogError(m_server + " 消息解析错误 " + e.what());
    }
  }
}

void NetSession::LogFullText(const std::string& text) const { Debug::Log("Net" + m_server + ":" + text); }

void NetSession::SetValidateKey(std::string key) {
  std::lock_guard lock(m_lock);
  ValidateKey = std::move(key);
}

void NetSession::SetReceiveQueueLimit(int64_t bytes) {
  std::lock_guard lock(m_lock);
  // Negative limits become 0, which pauses reading while any byte waits. A receive that is already
  // paused notices a higher limit only at the next Delivered.
  m_queueLimit = static_cast<size_t>(std::max<int64_t>(bytes, 0));
}

size_t NetSession::receiveQueueLimit() const {
  std::lock_guard lock(m_lock);
  return m_queueLimit;
}

size_t NetSession::QueuedBytes() const {
  std::lock_guard lock(m_lock);
  // Includes bytes of a batch being handled until Delivered has counted them off.
  return m_queuedBytes;
}

size_t NetSession::PeakQueuedBytes() const {
  std::lock_guard lock(m_lock);
  // Highest count reached so far; closing or reconnecting does not reset it.
  return m_peakQueuedBytes;
}

bool NetSession::ReceivePaused() const {
  std::lock_guard lock(m_lock);
  return m_pausedSocket != nullptr;
}

SocketEvent NetSession::ConnectCompleted() const {
  std::lock_guard lock(m_lock);
  // Returned as a copy, so the caller can invoke it after the lock is released, even if it is
  // replaced meanwhile.
  return m_connectCompleted;
}
SocketEvent NetSession::SendMessageCompleted() const {
  std::lock_guard lock(m_lock);
  return m_sendMessageCompleted;
}
SocketEvent NetSession::ReceiveMessageCompleted() const {
  std::lock_guard lock(m_lock);
  return m_receiveMessageCompleted;
}
void NetSession::SetConnectCompleted(SocketEvent e) {
  std::lock_guard lock(m_lock);
  m_connectCompleted = std::move(e);
}
void NetSession::SetSendMessageCompleted(SocketEvent e) {
  std::lock_guard lock(m_lock);
  // Read when a send starts, to choose its path, and again when it completes, so a change also
  // affects sends under way.
  m_sendMessageCompleted = std::move(e);
}
void NetSession::SetReceiveMessageCompleted(SocketEvent e) {
  std::lock_guard lock(m_lock);
  m_receiveMessageCompleted = std::move(e);
}
