/*
 * Describes the connections to Lua. BindConnection binds the singleton base and the members all
 * three share, then returns the class so that BindSendData, BindSupervision and the single calls
 * below can add what only some of them offer. Byte arguments arrive as Lua strings and are passed
 * on as views, while the event properties reach through to the session, which guards them with its
 * lock.
 */
#include <span>
#include <string>
#include <string_view>

#include "net/ByteBuffer.h"
#include "net/NetFServer.h"
#include "net/NetGServer.h"
#include "net/NetZServer.h"
#include "net/NetServerBindings.h"
#include "script/lua/LuaBind.h"

namespace Corvid {

namespace {

// Copies nothing: the span is valid only as long as the string behind it, so it may be used during
// the call but not kept.
std::span<const uint8_t> Bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// What the three connections share for scripts: the sends, the close, the script calls and the events
// (raised on network threads; script functions run on the frame thread).
template <class T>
LuaBind::Class<T> BindConnection(lua_State* L, const char* name, const char* singleton) {
  // The base is bound before the class that names it as its base below.
  LuaBind::BindSingleton<Singleton<T>, kiln::Behaviour>(L, singleton);
  LuaBind::Class<T> c(L, name);
  c.template Base<Singleton<T>>()
      .Method("ConnectAndSend", &T::ConnectAndSend)
      .Method("Async_Send", [](T& self, std::string_view bytes) { self.Async_Send(Bytes(bytes)); })
      .Method("Async_FirstSend", [](T& self, std::string_view bytes) { self.Async_FirstSend(Bytes(bytes)); })
      .Method("SendTCP_Validate", &T::SendTCP_Validate)
      .Method("CloseServerSocket", &T::CloseServerSocket)
      .Method("CallMethod", &T::CallMethod)
      .ReadOnly("Connected", &T::Connected)
      .Property("ConnectCompleted", [](T& self) { return self.session().ConnectCompleted(); },
                [](T& self, SocketEvent e) { self.session().SetConnectCompleted(std::move(e)); })
      .Property("SendMessageCompleted", [](T& self) { return self.session().SendMessageCompleted(); },
                [](T& self, SocketEvent e) { self.session().SetSendMessageCompleted(std::move(e)); })
      .Property("ReceiveMessageCompleted", [](T& self) { return self.session().ReceiveMessageCompleted(); },
                [](T& self, SocketEvent e) { self.session().SetReceiveMessageCompleted(std::move(e)); });
  return c;
}

// SendData(bytes, main, sub) and the header-only SendData(main, sub, check).
template <class T>
void BindSendData(LuaBind::Class<T>& c) {
  // Both forms take three arguments, so only their types tell them apart: ("ab", 3, 7) sends two
  // bytes under main 3, sub 7, while (3, 7, 0) sends just a header for the same command.
  c.Method("SendData", [](T& self, std::string_view bytes, int mainId, int assistantID) { self.SendData(Bytes(bytes), mainId, assistantID); },
           [](T& self, int mainId, int assistantID, int uCheck) { self.SendData(mainId, assistantID, uCheck); });
}

// The reconnect hook and the heartbeat settings of the hall and friend connections.
template <class T>
void BindSupervision(LuaBind::Class<T>& c) {
  c.Method("ResetHeartTime", &T::ResetHeartTime)
      .Method("InvokeReConnect", &T::InvokeReConnect)
      .Property("mConnectTime", &T::mConnectTime)
      .Property("mIsOpenHeartCheck", &T::mIsOpenHeartCheck)
      .Property("mHeartCheckTime", &T::mHeartCheckTime);
}

}  // namespace

void BindNetServerClasses(lua_State* L) {
  // Scripts get a copy of the bytes as a string with an explicit length, so zero bytes inside it
  // survive.
  LuaBind::Class<SocketEventArgs>(L, "SocketEventArgs").ReadOnly("Data", [](SocketEventArgs& e) {
    return std::string(e.Data.begin(), e.Data.end());
  });

  auto g = BindConnection<NetGServer>(L, "NetGServer", "Singleton<NetGServer>");
  BindSupervision(g);
  // This SendMessage connects first if there is no link, and the message buffer gets closed; the
  // friend connection's method of the same name does neither. BindSendData does not fit this
  // class, which has no SendData taking three numbers, so the byte form is bound by hand and
  // SendCMDOnly covers the header-only case.
  g.Method("SendMessage", &NetGServer::SendMessage)
      .Method("SendCMD", &NetGServer::SendCMD)
      .Method("SendCMDOnly", &NetGServer::SendCMDOnly)
      .Method("SendData", [](NetGServer& self, std::string_view bytes, int mainId, int assistantID) { self.SendData(Bytes(bytes), mainId, assistantID); })
      .Method("CheckNetworkState", &NetGServer::CheckNetworkState)
      // Scripts hold no socket: the question is asked of the connection's own.
      .Method("IsSocketConnected", [](NetGServer& self) { return self.IsSocketConnected(); },
              [](NetGServer& self, const LuaBind::Value&) { return self.IsSocketConnected(); })
      .Property("WillEnterRoomID", &NetGServer::WillEnterRoomID)
      .Property("IsInGameScene", &NetGServer::IsInGameScene, &NetGServer::SetIsInGameScene);

  auto z = BindConnection<NetZServer>(L, "NetZServer", "Singleton<NetZServer>");
  BindSendData(z);
  z.Method("SendCMD", &NetZServer::SendCMD);

  auto f = BindConnection<NetFServer>(L, "NetFServer", "Singleton<NetFServer>");
  BindSendData(f);
  BindSupervision(f);
  // Assigning false to IsActiveSocket also cancels a pending reconnect, as the property runs the
  // setter rather than writing the field.
  f.Method("SendMessage", &NetFServer::SendMessage)
      .Method("LoginComplete", &NetFServer::LoginComplete)
      .Property("IsActiveSocket", &NetFServer::IsActiveSocket, &NetFServer::SetIsActiveSocket);
}

}  // namespace Corvid
