#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "net/ByteArrays.h"
#include "net/FrameBatch.h"
#include "net/FrameReader.h"

namespace kiln {
class PostQueue;
namespace net {
class TcpSocket;
}
}  // namespace kiln
namespace Corvid {
class ByteBuffer;
}

// What a connection's events carry: the encoded bytes of a completed send; empty for a connect.
struct SocketEventArgs {
  std::vector<uint8_t> Data;
};
using SocketEvent = std::function<void(SocketEventArgs)>;

// The half of a server connection that its network completions share with the frame thread: the socket,
// the pending first message, the received bytes, the decoded frames waiting for the frame thread, and the
// events. Every completion holds the session by a shared pointer; the connection component forwards to it.
// Completions of a socket that is no longer the session's are dropped, so a new connection never sees
// the bytes or the failures of an old one. Reading pauses while the decoded frames not yet handed to the
// scripts hold more than the receive queue limit, and the frame thread resumes it as they drain: a server
// can never make the client hold more than that limit plus what one chunk completes.
class NetSession : public std::enable_shared_from_this<NetSession> {
 public:
  using Socket = std::shared_ptr<kiln::net::TcpSocket>;
  static constexpr size_t MAX_SIZE = 16384;
  static constexpr int64_t kDefaultReceiveQueueLimit = 4 << 20;

  // `server` names the connection in log texts: "GServer", "ZServer" or "FServer".
  explicit NetSession(std::string server);
  virtual ~NetSession();
  NetSession(const NetSession&) = delete;
  NetSession& operator=(const NetSession&) = delete;

  const std::string& server() const { return m_server; }

  // Remembers the first message and begins connecting to host:port (name resolution, socket, keep-alive,
  // connect). Frame thread.
  void Connect(const std::string& host, int port, int mainId, int assistantID,
               const std::shared_ptr<Corvid::ByteBuffer>& buffer);
  void SendCMD(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer);
  void SendData(std::span<const uint8_t> mainMsg, int mainId, int assistantID);
  void SendData(int mainId, int assistantID);
  void Async_Send(std::span<const uint8_t> sendBuffer);
  void Async_FirstSend(std::span<const uint8_t> sendBuffer);
  void SendTCP_Validate();
  void CloseServerSocket();
  // Closes the socket without a word: the component is going away.
  void Release();

  bool Connected() const;
  // False for no socket, or when the socket turns readable within 1 ms with nothing to read.
  bool IsSocketConnected() const;

  // Frame thread: hands the decoded frames to `handle`, oldest first; none that a close (inside a handler
  // too) dropped. A failure is logged with the connection's text and the next frame follows.
  void HandleFrames(const FrameHandler& handle);

  void SetValidateKey(std::string key);
  // Bytes of undelivered frames above which no new receive starts; 0 or less: one chunk at a time.
  void SetReceiveQueueLimit(int64_t bytes);
  size_t receiveQueueLimit() const;
  // Bytes of the decoded frames not yet handed to the scripts, the most they held since the session was
  // made, and whether reading waits for them to drain.
  size_t QueuedBytes() const;
  size_t PeakQueuedBytes() const;
  bool ReceivePaused() const;
  SocketEvent ConnectCompleted() const;
  SocketEvent SendMessageCompleted() const;
  SocketEvent ReceiveMessageCompleted() const;
  void SetConnectCompleted(SocketEvent e);
  void SetSendMessageCompleted(SocketEvent e);
  void SetReceiveMessageCompleted(SocketEvent e);

  // Time since the last sign of life, in seconds: written by completions and the frame thread.
  std::atomic<double> mCurHeartTime{0};
  // The receive path failed; the frame thread tells the scripts.
  std::atomic<bool> isDisConnect{false};

 protected:
  struct Pending {
    int mainId = 0, assistantID = 0;
    std::vector<uint8_t> body;                // the buffer's bytes when the message was handed over
    std::shared_ptr<Corvid::ByteBuffer> buffer;  // closed on the frame thread once it is sent
  };

  // The hall connection's behaviour; the zone and friend sessions override where theirs differs.
  // Once the connect stood (network thread); may throw.
  virtual void OnConnected(const Socket& socket);
  virtual void OnConnectException(const std::string& message);
  virtual void OnConnectCallbackFailure(const std::string& message);
  // A receive ended because the socket was disconnected here.
  virtual void OnReceiveNotConnected();
  virtual void OnReceiveFailure(const Socket& socket, const std::string& text);
  // Whether the next receive starts after each chunk (else one chunk per connection).
  virtual bool ReceivesContinuously() const { return true; }
  virtual void OnSendError(const Socket& socket);
  // Before a connected socket is closed.
  virtual void BeforeClose(kiln::net::TcpSocket&) {}
  // Logs a failure's full text, for the connections that do.
  void LogFullText(const std::string& text) const;

  Pending TakePending();
  // Sends the pending message's bytes (closing its buffer on the frame thread when asked).
  void SendPending(const Pending& message, bool closeBuffer);
  void RaiseConnectCompleted();
  // Begins the next receive, unless the undelivered frames are above the limit: then the frame thread
  // begins it once they drained.
  void StartReceive(const Socket& socket);
  bool IsCurrent(const Socket& socket) const;

 private:
  void OnConnectCallBack(const Socket& socket, std::error_code error);
  void BeginFirstSends(const Socket& socket);
  void EndFirstSends(const Socket& socket);
  void ReceiveCallback(const Socket& socket, std::error_code error, std::span<const uint8_t> data);
  void OnSendMessageComplete(const Socket& socket, std::error_code error, std::span<const uint8_t> sent);
  void SendEncoded(std::vector<uint8_t> frame);
  // Appends a chunk and cuts it into frames; false when the stream cannot be cut.
  bool Receive(const Socket& socket, std::span<const uint8_t> data);
  void Close(bool quietly);
  // Drops the undelivered frames with their count and a paused receive; m_lock held.
  void DropEventsLocked();
  // Counts bytes of frames as handed over and resumes reading when that drained the queue; false when a
  // close dropped their queue.
  bool Delivered(size_t bytes, uint64_t generation);
  void BeginReceive(const Socket& socket);

  const std::string m_server;
  std::shared_ptr<kiln::PostQueue> m_frameThread;
  // The socket whose connect completion has not yet sent its first frames, and the thread running that
  // completion: sends of other threads wait for it.
  std::mutex m_connectMutex;
  std::condition_variable m_firstSendsDone;
  const kiln::net::TcpSocket* m_connecting = nullptr;
  std::thread::id m_completionThread;
  // One lock for the socket, the event queue, the pending message, the key and the events.
  mutable std::mutex m_lock;
  Socket _socket;
  FrameBatch mEvents;  // oldest first; taken whole by the frame thread
  // Counts the replacements of the event queue, so frames already taken off it are dropped with it.
  std::atomic<uint64_t> m_generation{0};
  size_t m_queuedBytes = 0;  // bytes of the frames in mEvents and of the batch not yet handed over
  size_t m_peakQueuedBytes = 0;
  size_t m_queueLimit = kDefaultReceiveQueueLimit;
  Socket m_pausedSocket;  // the socket whose next receive waits for the queue to drain
  std::atomic<bool> m_paused{false};  // m_pausedSocket is set; written under m_lock, read without
  Pending m_pending;
  std::string ValidateKey;
  SocketEvent m_connectCompleted, m_sendMessageCompleted, m_receiveMessageCompleted;
  // Held while a chunk is appended and cut into frames, and while a new connection empties `buffers`.
  std::mutex m_receiveLock;
  ByteArrays buffers;
  FrameBatch m_cut;  // the frames of the chunk being cut, on their way to mEvents
  // The frame thread's batch between two frames: handed back empty, so its memory serves again.
  FrameBatch m_spare;
  // Its bytes could not be cut: reading more would only pile them up behind the broken size field.
  std::atomic<bool> m_streamBroken{false};
};
