/*
 * Gives the zone connection its own session behaviour and its frame filter. ConnectAndSend passes
 * the address and the first message to the session; once the connect stands, OnConnected sends
 * that message and begins receiving, and Update later takes the decoded frames on the frame thread
 * and passes the wanted ones to m_toScripts.
 */
#include "net/NetZServer.h"

#include "base/AppConst.h"
#include "base/Debug.h"
#include "engine/net/TcpSocket.h"
#include "net/ScriptFrameHandler.h"

namespace {

class NetZServerSession : public NetSession {
 public:
  NetZServerSession() : NetSession("ZServer") {}

 protected:
  // Connect listeners are told before the pending message goes out, and receiving starts last.
  void OnConnected(const Socket& socket) override {
    RaiseConnectCompleted();
    SendPending(TakePending(), true);
    StartReceive(socket);
  }
  void OnConnectException(const std::string& message) override {
    Debug::LogError("NetZServer Connect Exception ; " + message);
    LogFullText(message);
  }
  void OnConnectCallbackFailure(const std::string& message) override { LogFullText(message); }
  void OnReceiveNotConnected() override { Debug::Log("连接断开"); }
  void OnReceiveFailure(const Socket&, const std::string& text) override {
    Debug::LogError("NetZServer   ReceiveCallback:" + text);
  }
  bool ReceivesContinuously() const override { return false; }
  void OnSendError(const Socket&) override { CloseServerSocket(); }
  void BeforeClose(kiln::net::TcpSocket& socket) override { socket.Shutdown(); }
};

}  // namespace

NetZServer::NetZServer() : NetConnection(std::make_shared<NetZServerSession>()) {}

void NetZServer::ConnectAndSend(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer) {
  m_session->Connect(Corvid::AppConst::ZSocketAddress, Corvid::AppConst::ZSocketPort, mainId, assistantID, buffer);
}

void NetZServer::Update() {
  m_session->HandleFrames([this](uint16_t main, uint16_t sub, bool noBody, std::span<const uint8_t> body) {
    // Both tests must hold: (3, 2) passes, while (0, 2) and (3, 1) are dropped.
    if (main != 0 && sub != 1) m_toScripts(main, sub, noBody, body);
  });
}
