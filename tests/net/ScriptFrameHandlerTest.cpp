#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppFacade.h"
#include "base/ManagerName.h"
#include "net/DataAnalyzer.h"
#include "net/FrameReader.h"
#include "net/ScriptFrameHandler.h"
#include "script/LuaState.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

// A decoded frame reaches HandleData of the connection's module as (main, sub, no-body flag, buffer).
TEST(ScriptFrameHandler, DecodedFramesReachHandleData) {
  ScriptHost host;
  ASSERT_TRUE(host.Start());
  // An earlier test's script manager is gone with its engine, but its name stays taken until removed.
  Corvid::AppFacade::Instance().RemoveManager(Corvid::ManagerName::Lua);
  Corvid::AppFacade::Instance().AddManager(Corvid::ManagerName::Lua, host.manager);
  ASSERT_EQ(host.Run(R"(got = {}
    NetZServer = {}
    function NetZServer.HandleData(main, sub, noBody, buf)
      got[#got + 1] = main .. '/' .. sub .. '/' .. tostring(noBody) .. '/' .. (noBody and '-' or buf:ReadUInt16())
    end)"),
            "ok:nil");
  const auto handler = Corvid::ScriptFrameHandler("NetZServer");
  const uint8_t body[] = {0x34, 0x12};
  EXPECT_TRUE(FrameReader::DispatchFrame(DataAnalyzer::PlainFrame(65535, 7, body), handler));
  EXPECT_TRUE(FrameReader::DispatchFrame(DataAnalyzer::PlainFrame(3, 4), handler));
  EXPECT_EQ(host.Run("return table.concat(got, ' ')"), "ok:65535/7/false/4660 3/4/true/-");
}

// The handler keeps what it looked up for the next frames: the manager registered under the name, and
// the bodies' class in the manager's script state. A manager replaced under the name, one removed, and
// a state made anew are each seen at the next frame, and the bodies work in whichever state gets them.
TEST(ScriptFrameHandler, FramesFollowTheManagerRegisteredNow) {
  ScriptHost host;
  ASSERT_TRUE(host.Start());
  auto* other = kiln::Node::Create("OtherGameManager")->AddComponent<Corvid::LuaManager>();
  ASSERT_TRUE(other->InitStart());
  const char* recorder = R"(got = {}
    NetZServer = {}
    function NetZServer.HandleData(main, sub, noBody, buf) got[#got + 1] = sub .. ':' .. buf:ReadUInt16() end)";
  ASSERT_EQ(host.Run(recorder), "ok:nil");
  ASSERT_EQ(Eval(other->state()->L(), recorder), "ok:nil");
  auto& facade = Corvid::AppFacade::Instance();
  facade.RemoveManager(Corvid::ManagerName::Lua);
  facade.AddManager(Corvid::ManagerName::Lua, host.manager);

  const auto handler = Corvid::ScriptFrameHandler("NetZServer");
  const uint8_t body[] = {0x34, 0x12};
  const auto send = [&](uint16_t sub) {
    ASSERT_TRUE(FrameReader::DispatchFrame(DataAnalyzer::PlainFrame(2, sub, body), handler));
  };
  send(1);
  // A removed manager is destroyed at the end of the frame, and no frame runs here: only the name moves.
  facade.RemoveManager(Corvid::ManagerName::Lua);
  facade.AddManager(Corvid::ManagerName::Lua, other);
  send(2);
  facade.RemoveManager(Corvid::ManagerName::Lua);
  send(3);
  facade.AddManager(Corvid::ManagerName::Lua, other);
  send(4);
  const std::string gotOther = Eval(other->state()->L(), "return table.concat(got, ' ')");
  // A new state for the same manager: its own bodies' class.
  other->Close();
  send(5);
  other->Awake();
  ASSERT_TRUE(other->InitStart());
  ASSERT_EQ(Eval(other->state()->L(), recorder), "ok:nil");
  send(6);

  EXPECT_EQ(host.Run("return table.concat(got, ' ')"), "ok:1:4660");
  EXPECT_EQ(gotOther, "ok:2:4660 4:4660");
  EXPECT_EQ(Eval(other->state()->L(), "return table.concat(got, ' ')"), "ok:6:4660");
  facade.RemoveManager(Corvid::ManagerName::Lua);
}

// A script that drops each buffer: the bodies go with them as frames keep coming, not only when the
// collector happens to run on its own, which the small handles alone hardly ever make it do.
TEST(ScriptFrameHandler, DroppedBodiesAreCollectedWhileFramesArrive) {
  ScriptHost host;
  ASSERT_TRUE(host.Start());
  Corvid::AppFacade::Instance().RemoveManager(Corvid::ManagerName::Lua);
  Corvid::AppFacade::Instance().AddManager(Corvid::ManagerName::Lua, host.manager);
  ASSERT_EQ(host.Run(R"(live, most = setmetatable({}, {__mode = 'k'}), 0
    NetZServer = {}
    function NetZServer.HandleData(main, sub, noBody, buf)
      live[buf] = true
      local n = 0
      for _ in pairs(live) do n = n + 1 end
      if n > most then most = n end
    end)"),
            "ok:nil");
  const auto handler = Corvid::ScriptFrameHandler("NetZServer");
  const std::vector<uint8_t> frame = DataAnalyzer::PlainFrame(2, 2, std::vector<uint8_t>(60000, 1));
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(FrameReader::DispatchFrame(frame, handler));
  // 60 kB each: at most a few MiB of bodies wait for the collector at any time.
  EXPECT_LE(std::stoi(host.Run("return most").substr(3)), 100);
}

}  // namespace
}  // namespace corvid::test
