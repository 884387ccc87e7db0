#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppFacade.h"
#include "app/ManagerName.h"
#include "net/DataAnalyzer.h"
#include "net/FrameReader.h"
#include "net/ScriptFrameHandler.h"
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
