#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "net/NetConnection.h"

namespace Corvid {
class ByteBuffer;
}

// The connection to the hall server, kept while the player is in the platform: connects on demand, hands
// every decoded frame but the heartbeat to the scripts' "HandleData", reports a loss inside a game once,
// and offers the scripts a delayed reconnect hook.
class NetGServer : public SupervisedNetConnection<NetGServer> {
 public:
  static constexpr const char* Module = "NetGServer";
  NetGServer();

  bool IsInGame = false;
  int WillEnterRoomID = 0;  // kept for the scripts

  void SendMessage(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer);
  void ConnectAndSend(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer);
  void SendCMD(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer) {
    m_session->SendCMD(mainId, assistantID, buffer);
  }
  using NetConnection::SendData;
  void SendData(int mainId, int assistantID) { m_session->SendData(mainId, assistantID); }
  void SendCMDOnly(int mainId, int assistantID);

  bool IsSocketConnected() const { return m_session->IsSocketConnected(); }
  bool IsInGameScene() const { return IsInGame; }
  void SetIsInGameScene(bool value);
  void CheckNetworkState(bool) {}

  void Update() override;
  void OnApplicationPause(bool paused) override;

 private:
  void HandleServerData(uint16_t main, uint16_t sub, bool noBody, std::span<const uint8_t> body);
};
