#pragma once
#include <memory>

#include "net/NetConnection.h"

namespace Corvid {
class ByteBuffer;
}

// The connection to the zone server: one chunk is read per connection, frames with main command 0 or
// sub command 1 are dropped, and nothing is supervised.
class NetZServer : public NetConnection<NetZServer> {
 public:
  static constexpr const char* Module = "NetZServer";
  NetZServer();

  void ConnectAndSend(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer);
  void SendCMD(int mainId, int assistantID, const std::shared_ptr<Corvid::ByteBuffer>& buffer) {
    m_session->SendCMD(mainId, assistantID, buffer);
  }
  using NetConnection::SendData;
  // A header-only frame; the check value is not sent.
  void SendData(int mainId, int assistantID, int /*uCheck*/) { m_session->SendData(mainId, assistantID); }

  void Update() override;
};
