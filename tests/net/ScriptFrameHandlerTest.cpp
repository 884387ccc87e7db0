#include <gtest/gtest.h>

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

}  // namespace
}  // namespace corvid::test
