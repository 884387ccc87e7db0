/*
 * Runs the hall connection: a message goes out over the open link or, without one, is stored and
 * sent once a new connect completes. Network threads only queue frames and raise isDisConnect;
 * Update turns both into script calls on the frame thread. A loss is reported as "disconnect" only
 * while IsInGame is set, and ConnectAndSend clears that flag so that a link still being set up is
 * not taken for a lost one.
 */
#include "net/NetGServer.h"

#include "base/AppConst.h"
#include "engine/Engine.h"
#include "net/ScriptFrameHandler.h"

using Corvid::Util;

NetGServer::NetGServer() : SupervisedNetConnection(std::make_shared<NetSession>("GServer")) {}

void NetGServer::SendMessage(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer) {
  if (m_session->Connected())
    SendCMD(mainId, assistantID, buffer);
  else
    ConnectAndSend(mainId, assistantID, buffer);
}

void NetGServer::ConnectAndSend(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer) {
  // Drops a socket that is still connecting. A connected one is left to Connect, which replaces it
  // only after checking the address, so an empty host or a bad port does not cost the working
  // link.
  if (!m_session->Connected()) CloseServerSocket();
  IsManualClose = false;
  IsInGame = false;
  m_session->mCurHeartTime = 0;
  m_session->Connect(Corvid::AppConst::GSocketAddress, Corvid::AppConst::GSocketPort, mainId, assistantID, buffer);
}

void NetGServer::SendCMDOnly(int mainId, int assistantID) {
  Debug::LogWarning(" SendCMD mainId " + std::to_string(mainId) + " assistantID " + std::to_string(assistantID));
  SendData(mainId, assistantID);
}

void NetGServer::SetIsInGameScene(bool value) {
  IsInGame = value;
  if (value) CancelNetReConnect();
}

void NetGServer::Update() {
  m_session->HandleFrames([this](uint16_t main, uint16_t sub, bool noBody, std::span<const uint8_t> body) {
    HandleServerData(main, sub, noBody, body);
  });
  // The exchange takes the flag exactly once. The script may call ConnectAndSend here, which
  // clears IsInGame and so skips the loss check below.
  if (m_session->isDisConnect.exchange(false)) CallScripts("ConnectReset");
  if (IsInGame && !m_session->Connected() && !IsManualClose) {
    IsManualClose = true;
    Debug::LogError("G检测断网");
    CloseServerSocket();
    CallScripts("disconnect");
  }
}

void NetGServer::HandleServerData(uint16_t main, uint16_t sub, bool noBody, std::span<const uint8_t> body) {
  // Per frame: nothing is ordered by it, so no fence as a sequentially consistent store would take.
  m_session->mCurHeartTime.store(0, std::memory_order_relaxed);
  if (main == 0 && sub == 1) {
    Debug::Log("GServer 心跳包=>" + Debug::TextOf(kiln::Engine::Current()->time().realtimeSinceStartup()));
  } else {
    m_toScripts(main, sub, noBody, body);
  }
}

void NetGServer::OnApplicationPause(bool paused) { Util::CallLuaMethod(Module, "OnApplicationPause", paused); }
