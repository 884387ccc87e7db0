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

// The connection to the friend and chat server: validates before its first message on every connect and,
// once the scripts' login succeeded, reports a loss or a silent server (no frame for mHeartCheckTime) once.
class NetFServer : public Corvid::Singleton<NetFServer> {
 public:
  NetFServer();
  ~NetFServer() override;

  std::string ValidateKey;  // set on the component (scene file or --set)
  bool IsManualClose = false;
  float mConnectTime = 6;
  bool mIsOpenHeartCheck = true;
  float mHeartCheckTime = 23;

  void ConnectAndSend(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer);
  // Sends the buffer's bytes as they are: no connect, and the buffer stays open.
  void SendMessage(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer);
  void SendData(std::span<const uint8_t> mainMsg, int mainId, int assistantID) { m_session->SendData(mainMsg, mainId, assistantID); }
  // A header-only frame; the check value is not sent.
  void SendData(int mainId, int assistantID, int /*uCheck*/) { m_session->SendData(mainId, assistantID); }
  void Async_Send(std::span<const uint8_t> sendBuffer) { m_session->Async_Send(sendBuffer); }
  void Async_FirstSend(std::span<const uint8_t> sendBuffer) { m_session->Async_FirstSend(sendBuffer); }
  void SendTCP_Validate() { m_session->SendTCP_Validate(); }
  void CloseServerSocket() { m_session->CloseServerSocket(); }
  void LoginComplete();
  bool Connected() const { return m_session->Connected(); }
  bool IsActiveSocket() const { return mIsActiveSocket; }
  void SetIsActiveSocket(bool value);
  double mCurHeartTime() const { return m_session->mCurHeartTime; }
  void ResetHeartTime() { m_session->mCurHeartTime = 0; }
  void InvokeReConnect();
  void CancelNetReConnect() { CancelInvoke("NetReConnect"); }
  void NetReConnect();
  std::optional<std::vector<LuaBind::Value>> CallMethod(const std::string& func, const std::vector<LuaBind::Value>& args);

  NetSession& session() { return *m_session; }

  void Awake() override;
  void Update() override;
  void OnApplicationQuit() override;

 private:
  bool mIsActiveSocket = false;
  std::shared_ptr<NetSession> m_session;
};
