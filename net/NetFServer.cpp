/*
 * Runs the friend and chat connection on top of NetSession. On a network thread, each successful
 * connect sends the validation frame, then the stored message, and only then starts receiving. On
 * the frame thread, Update hands queued frames to the scripts and then watches for a lost or
 * silent link. That watch needs mIsActiveSocket, which LoginComplete sets, and IsManualClose keeps
 * one loss from being reported again before the next login.
 */
#include "net/NetFServer.h"

#include "base/AppConst.h"
#include "base/Debug.h"
#include "engine/Engine.h"
#include "engine/net/TcpSocket.h"
#include "net/ByteBuffer.h"
#include "net/ScriptFrameHandler.h"

namespace {

class NetFServerSession : public NetSession {
 public:
  NetFServerSession() : NetSession("FServer") {}

 protected:
  void OnConnected(const Socket& socket) override {
    SendTCP_Validate();
    // The false leaves the script's buffer open; the base session has it closed after this send.
    SendPending(TakePending(), false);
    RaiseConnectCompleted();
    StartReceive(socket);
    mCurHeartTime = 0;
  }
  void OnConnectException(const std::string& message) override {
    NetSession::OnConnectException(message);
    LogFullText(message);
  }
  void OnConnectCallbackFailure(const std::string& message) override {
    NetSession::OnConnectCallbackFailure(message);
    LogFullText(message);
  }
  void OnReceiveFailure(const Socket& socket, const std::string& text) override {
    Debug::LogError("NetFServer   ReceiveCallback:" + text);
    // Reads on over the same socket instead of closing it. StartReceive does nothing once the
    // socket is down or the stream is broken.
    StartReceive(socket);
  }
  void OnSendError(const Socket& socket) override {
    Debug::LogWarning("发送失败,网络异常!");
    socket->Disconnect();
    CloseServerSocket();
  }
};

}  // namespace

NetFServer::NetFServer() : SupervisedNetConnection(std::make_shared<NetFServerSession>()) {}

void NetFServer::ConnectAndSend(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer) {
  CloseServerSocket();
  // Silence on the previous connection must not count against the new one.
  m_session->mCurHeartTime = 0;
  m_session->Connect(Corvid::AppConst::FSocketAddress, Corvid::AppConst::FSocketPort, mainId, assistantID, buffer);
}

void NetFServer::SendMessage(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer) {
  const std::string bytes = buffer ? buffer->ToBytes() : std::string();
  SendData(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), mainId, assistantID);
}

void NetFServer::LoginComplete() {
  Debug::Log("聊天服连接成功");
  mIsActiveSocket = true;
  IsManualClose = false;
  CancelNetReConnect();
}

void NetFServer::SetIsActiveSocket(bool value) {
  mIsActiveSocket = value;
  if (!value) CancelNetReConnect();
}

void NetFServer::Update() {
  m_session->HandleFrames([this](uint16_t main, uint16_t sub, bool noBody, std::span<const uint8_t> body) {
    // Per frame: nothing is ordered by it, so no fence as a sequentially consistent store would take.
    m_session->mCurHeartTime.store(0, std::memory_order_relaxed);
    if (main != 0 && sub != 1) m_toScripts(main, sub, noBody, body);
  });
  if (!mIsActiveSocket) return;
  if (!Connected() && !IsManualClose) {
    // Set before the script call, so that a LoginComplete made from "disconnect" is not
    // overwritten. The close comes first too, or it would hit a socket the script has just opened.
    IsManualClose = true;
    CloseServerSocket();
    Debug::LogError("F检测断网");
    CallScripts("disconnect");
    return;
  }
  if (!mIsOpenHeartCheck || IsManualClose) return;
  // Tested before this frame's time is added: with a limit of 23, a sum that reaches 23.01 is
  // reported by the next Update. Completed sends reset the sum as well.
  if (m_session->mCurHeartTime > mHeartCheckTime) {
    IsManualClose = true;
    Debug::LogError("FServer 心跳超时检测断网");
    CloseServerSocket();
    CallScripts("disconnect");
    return;
  }
  // Frames reset it from other threads meanwhile; an add must not undo such a reset.
  const double dt = kiln::Engine::Current()->time().deltaTime();
  double current = m_session->mCurHeartTime.load();
  while (!m_session->mCurHeartTime.compare_exchange_weak(current, current + dt)) {
  }
}
