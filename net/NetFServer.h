#pragma once
#include <memory>

#include "net/NetConnection.h"

namespace Corvid {
class ByteBuffer;
}

// The connection to the friend and chat server: validates before its first message on every connect and,
// once the scripts' login succeeded, reports a loss or a silent server (no frame for mHeartCheckTime) once.
class NetFServer : public SupervisedNetConnection<NetFServer> {
 public:
  static constexpr const char* Module = "NetFServer";
  NetFServer();

  void ConnectAndSend(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer);
  // Sends the buffer's bytes as they are: no connect, and the buffer stays open.
  void SendMessage(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer);
  using NetConnection::SendData;
  // A header-only frame; the check value is not sent.
  void SendData(int mainId, int assistantID, int /*uCheck*/) { m_session->SendData(mainId, assistantID); }
  void LoginComplete();
  bool IsActiveSocket() const { return mIsActiveSocket; }
  void SetIsActiveSocket(bool value);

  void Update() override;

 private:
  bool mIsActiveSocket = false;
};
