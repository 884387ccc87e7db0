/*
 * Registers the connection components with their scene settings and queues their script bindings;
 * the shared template returns its builder so that each connection can add its own methods.
 */
#include "net/NetRegistration.h"

#include "engine/ComponentRegistry.h"
#include "net/NetBindings.h"
#include "net/NetFServer.h"
#include "net/NetGServer.h"
#include "net/NetZServer.h"
#include "script/ScriptClasses.h"

namespace Corvid {

namespace {

// The settings every connection reads from its component (scene file or --set).
template <class T>
kiln::ComponentRegistry::Builder<T> RegisterConnection(const char* name) {
  auto builder = kiln::ComponentRegistry::Instance().Register<T>(name);
  builder.Field("ValidateKey", &T::ValidateKey).Field("ReceiveQueueLimit", &T::ReceiveQueueLimit);
  return builder;
}

}  // namespace

void RegisterNet() {
  // InvokeReConnect starts this method by its name, so the string here must stay equal to the one
  // given to Invoke and CancelInvoke.
  RegisterConnection<NetGServer>("NetGServer").Method("NetReConnect", &NetGServer::NetReConnect);
  RegisterConnection<NetZServer>("NetZServer");
  RegisterConnection<NetFServer>("NetFServer").Method("NetReConnect", &NetFServer::NetReConnect);
  ScriptClasses::Add(BindNetClasses);
}

}  // namespace Corvid
