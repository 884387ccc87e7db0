#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/AppFacade.h"
#include "app/ShellRegistration.h"
#include "base/AppConst.h"
#include "base/ManagerName.h"
#include "net/DataAnalyzer.h"
#include "tests/script/ShellFixture.h"
#include "tests/support/WaitFor.h"
#include "tools/gameserver/GameServer.h"

namespace corvid::test {

// The scripts' side of the three connections: every call the shell makes into them is recorded as
// "<module>:<function>(<arguments>)", a frame as "<module>:<main>/<sub>/<no-body flag>/<body length>".
inline constexpr std::string_view kRecordingScripts = R"(
calls = {}
function record(s) calls[#calls + 1] = s end
for _, name in ipairs({'NetGServer', 'NetZServer', 'NetFServer'}) do
  local module = _G[name]
  module.HandleData = function(main, sub, noBody, buf)
    record(name .. ':' .. main .. '/' .. sub .. '/' .. tostring(noBody) .. '/' .. buf:getLength())
  end
  module.disconnect = function() record(name .. ':disconnect') end
  module.ConnectReset = function() record(name .. ':ConnectReset') end
  module.OnApplicationPause = function(paused) record(name .. ':OnApplicationPause(' .. tostring(paused) .. ')') end
end
function message(n)
  local buf = Corvid.ByteBuffer.New()
  buf:WriteInt32(n)
  return buf
end
)";

// A started script host, a development game server on a loopback port, and the three connections'
// addresses pointing at it. The virtual clock runs at 10 frames a second.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Corvid::RegisterShell();  // the reconnect hook is a delayed call by registered name
    ASSERT_TRUE(host.Start());
    // An earlier test's script manager is gone with its engine, but its name stays taken until removed.
    Corvid::AppFacade::Instance().RemoveManager(Corvid::ManagerName::Lua);
    Corvid::AppFacade::Instance().AddManager(Corvid::ManagerName::Lua, host.manager);
    Lua(kRecordingScripts);
  }
  void TearDown() override {
    if (server) server->Stop();
  }

  void StartServer(Corvid::Tools::GameRules rules = {}, const std::string& address = "127.0.0.1") {
    server = std::make_unique<Corvid::Tools::GameServer>(std::move(rules));
    server->SetLog({});  // what it received is read through Received()
    std::string error;
    ASSERT_TRUE(server->Start(address, 0, error)) << error;
    Corvid::AppConst::GSocketAddress = Corvid::AppConst::ZSocketAddress = Corvid::AppConst::FSocketAddress = address;
    Corvid::AppConst::GSocketPort = Corvid::AppConst::ZSocketPort = Corvid::AppConst::FSocketPort = server->port();
  }

  void Lua(std::string_view code) { ASSERT_EQ(host.Run(code), "ok:nil") << code << "\n" << log.Dump(); }
  std::string Calls() { return host.Run("return table.concat(calls, ' ')").substr(3); }
  int CallCount() { return std::stoi(host.Run("return #calls").substr(3)); }

  // Runs frames, a real millisecond apart so that network threads can deliver, until the condition holds;
  // false after 20 s of real time.
  bool FramesUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      host.Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Runs frames for a span of virtual time, waiting a little real time first so that network threads
  // have done what they were about to.
  void VirtualSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    host.Frames(static_cast<int>(seconds * 10 + 0.5));
  }

  // One encoded frame, as a server sends it.
  static std::vector<uint8_t> Encoded(uint16_t main, uint16_t sub, std::vector<uint8_t> body = {}) {
    std::vector<uint8_t> frame = DataAnalyzer::PlainFrame(main, sub, body);
    EXPECT_TRUE(DataAnalyzer::MapInPlace(frame, false));
    return frame;
  }

  LogCapture log;
  ScriptHost host{"function Main() end", 10};
  std::unique_ptr<Corvid::Tools::GameServer> server;
};

}  // namespace corvid::test
