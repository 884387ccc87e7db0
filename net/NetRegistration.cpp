#include "net/NetRegistration.h"

#include "engine/ComponentRegistry.h"
#include "net/NetBindings.h"
#include "net/NetFServer.h"
#include "net/NetGServer.h"
#include "net/NetZServer.h"
#include "script/ScriptClasses.h"

namespace Corvid {

void RegisterNet() {
  auto& registry = kiln::ComponentRegistry::Instance();
  registry.Register<NetGServer>("NetGServer")
      .Field("ValidateKey", &NetGServer::ValidateKey)
      .Field("ReceiveQueueLimit", &NetGServer::ReceiveQueueLimit)
      .Method("NetReConnect", &NetGServer::NetReConnect);
  registry.Register<NetZServer>("NetZServer")
      .Field("ValidateKey", &NetZServer::ValidateKey)
      .Field("ReceiveQueueLimit", &NetZServer::ReceiveQueueLimit);
  registry.Register<NetFServer>("NetFServer")
      .Field("ValidateKey", &NetFServer::ValidateKey)
      .Field("ReceiveQueueLimit", &NetFServer::ReceiveQueueLimit)
      .Method("NetReConnect", &NetFServer::NetReConnect);
  ScriptClasses::Add(BindNetClasses);
}

}  // namespace Corvid
