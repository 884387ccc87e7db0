#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Debug.h"
#include "base/Singleton.h"
#include "net/NetSession.h"
#include "net/ScriptFrameHandler.h"
#include "script/lua/Value.h"
#include "util/Util.h"

// What the three server connection components share: the session that their network threads use, the
// sends that need no connection logic, the script calls of their module, and closing on quit. `T::Module`
// names the script module ("NetGServer", ...).
template <class T>
class NetConnection : public Corvid::Singleton<T> {
 public:
  // Nothing of the session may keep the connection open once its component is gone.
  ~NetConnection() override { m_session->Release(); }

  std::string ValidateKey;  // set on the component (scene file or --set), never in code
  // Bytes of received frames waiting for the scripts above which the connection stops reading.
  int64_t ReceiveQueueLimit = NetSession::kDefaultReceiveQueueLimit;

  void SendData(std::span<const uint8_t> mainMsg, int mainId, int assistantID) { m_session->SendData(mainMsg, mainId, assistantID); }
  void Async_Send(std::span<const uint8_t> sendBuffer) { m_session->Async_Send(sendBuffer); }
  void Async_FirstSend(std::span<const uint8_t> sendBuffer) { m_session->Async_FirstSend(sendBuffer); }
  void SendTCP_Validate() { m_session->SendTCP_Validate(); }
  void CloseServerSocket() { m_session->CloseServerSocket(); }
  bool Connected() const { return m_session->Connected(); }
  std::optional<std::vector<LuaBind::Value>> CallMethod(const std::string& func, const std::vector<LuaBind::Value>& args) {
    return Corvid::Util::CallMethod(T::Module, func, args);
  }

  NetSession& session() { return *m_session; }

  void Awake() override {
    m_session->SetValidateKey(ValidateKey);
    m_session->SetReceiveQueueLimit(ReceiveQueueLimit);
  }
  void OnApplicationQuit() override { CloseServerSocket(); }

 protected:
  explicit NetConnection(std::shared_ptr<NetSession> session) : m_session(std::move(session)) {}
  void CallScripts(const char* func) { Corvid::Util::CallLuaMethod(T::Module, func); }

  std::shared_ptr<NetSession> m_session;
  // Hands decoded frames to the module's HandleData; it caches the script manager and state it finds, so
  // it lives with the component rather than with the process.
  const FrameHandler m_toScripts = Corvid::ScriptFrameHandler(T::Module);
};

// The hall and friend connections also supervise the link and offer the scripts a delayed reconnect hook.
template <class T>
class SupervisedNetConnection : public NetConnection<T> {
 public:
  bool IsManualClose = false;  // a loss has been reported already
  float mConnectTime = 6;
  bool mIsOpenHeartCheck = true;
  float mHeartCheckTime = 23;

  double mCurHeartTime() const { return this->m_session->mCurHeartTime; }
  void ResetHeartTime() { this->m_session->mCurHeartTime = 0; }
  // "disconnect" of the module runs once, mConnectTime seconds after the last request.
  void InvokeReConnect() {
    CancelNetReConnect();
    this->Invoke("NetReConnect", mConnectTime);
  }
  void CancelNetReConnect() { this->CancelInvoke("NetReConnect"); }
  void NetReConnect() {
    Debug::Log("处理断线重连");
    this->CallScripts("disconnect");
  }

 protected:
  using NetConnection<T>::NetConnection;
};
