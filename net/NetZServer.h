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

// The connection to the zone server: one chunk is read per connection, frames with main command 0 or
// sub command 1 are dropped, and nothing is supervised.
class NetZServer : public Corvid::Singleton<NetZServer> {
 public:
  NetZServer();
  ~NetZServer() override;

  std::string ValidateKey;  // set on the component (scene file or --set)

  void ConnectAndSend(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer);
  void SendCMD(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer) {
    m_session->SendCMD(mainId, assistantID, buffer);
  }
  void SendData(std::span<const uint8_t> mainMsg, int mainId, int assistantID) { m_session->SendData(mainMsg, mainId, assistantID); }
  // A header-only frame; the check value is not sent.
  void SendData(int mainId, int assistantID, int /*uCheck*/) { m_session->SendData(mainId, assistantID); }
  void Async_Send(std::span<const uint8_t> sendBuffer) { m_session->Async_Send(sendBuffer); }
  void Async_FirstSend(std::span<const uint8_t> sendBuffer) { m_session->Async_FirstSend(sendBuffer); }
  void SendTCP_Validate() { m_session->SendTCP_Validate(); }
  void CloseServerSocket() { m_session->CloseServerSocket(); }
  bool Connected() const { return m_session->Connected(); }
  std::optional<std::vector<LuaBind::Value>> CallMethod(const std::string& func, const std::vector<LuaBind::Value>& args);

  NetSession& session() { return *m_session; }

  void Awake() override;
  void Update() override;
  void OnApplicationQuit() override;

 private:
  std::shared_ptr<NetSession> m_session;
};
