#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/Singleton.h"
#include "net/NetSession.h"
#include "script/lua/Value.h"

namespace Corvid {
class ByteBuffer;
}

// The connection to the hall server, kept while the player is in the platform: connects on demand, hands
// every decoded frame but the heartbeat to the scripts' "HandleData", reports a loss inside a game once,
// and offers the scripts a delayed reconnect hook.
class NetGServer : public Corvid::Singleton<NetGServer> {
 public:
  NetGServer();
  ~NetGServer() override;

  std::string ValidateKey;  // set on the component (scene file or --set)
  bool IsManualClose = false;
  bool IsInGame = false;
  int WillEnterRoomID = 0;
  float mConnectTime = 6;
  bool mIsOpenHeartCheck = true;
  float mHeartCheckTime = 23;

  void SendMessage(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer);
  void ConnectAndSend(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer);
  void SendCMD(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer);
  void SendData(std::span<const uint8_t> mainMsg, int mainId, int assistantID) { m_session->SendData(mainMsg, mainId, assistantID); }
  void SendData(int mainId, int assistantID) { m_session->SendData(mainId, assistantID); }
  void SendCMDOnly(int mainId, int assistantID);
  void Async_Send(std::span<const uint8_t> sendBuffer) { m_session->Async_Send(sendBuffer); }
  void Async_FirstSend(std::span<const uint8_t> sendBuffer) { m_session->Async_FirstSend(sendBuffer); }
  void SendTCP_Validate() { m_session->SendTCP_Validate(); }
  void CloseServerSocket() { m_session->CloseServerSocket(); }

  bool Connected() const { return m_session->Connected(); }
  bool IsSocketConnected() const { return m_session->IsSocketConnected(); }
  bool IsInGameScene() const { return IsInGame; }
  void SetIsInGameScene(bool value);
  double mCurHeartTime() const { return m_session->mCurHeartTime; }
  void ResetHeartTime() { m_session->mCurHeartTime = 0; }
  void InvokeReConnect();
  void CancelNetReConnect();
  void NetReConnect();
  void CheckNetworkState(bool) {}
  std::optional<std::vector<LuaBind::Value>> CallMethod(const std::string& func, const std::vector<LuaBind::Value>& args);

  NetSession& session() { return *m_session; }

  void Awake() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;

 private:
  void HandleServerData(uint16_t main, uint16_t sub, bool noBody, std::span<const uint8_t> body);

  std::shared_ptr<NetSession> m_session;
};
