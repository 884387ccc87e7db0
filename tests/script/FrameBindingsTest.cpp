/*
 * Runs Lua snippets in a started script host to check the pools, timers and worker jobs they reach
 * through the engine's components. The fixture adds the three managers before the scripts start,
 * so each test finds them in place. Run turns a snippet's outcome into text, "ok:" with the
 * returned value or "error:" with the message, and the tests compare that text. Worker
 * notifications arrive while frames run, so the download test keeps stepping the host until it
 * hears the one it waits for.
 */
#include <gtest/gtest.h>

#include "app/ObjectPoolManager.h"
#include "app/ShellRegistration.h"
#include "app/ThreadManager.h"
#include "app/TimerManager.h"
#include "tests/script/ShellFixture.h"
#include "tests/support/LocalHttpServer.h"

namespace corvid::test {
namespace {

class FrameBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    Corvid::RegisterShell();  // GetComponent finds components by their registered names
    host.host->AddComponent<Corvid::ObjectPoolManager>();
    host.host->AddComponent<Corvid::TimerManager>();
    host.host->AddComponent<Corvid::ThreadManager>();
    ASSERT_TRUE(host.Start());
  }
  ScriptHost host;
};

TEST_F(FrameBindings, ScriptsUsePoolsAndTimers) {
  // The pool is created with 2 and asked for three objects, so c shows that Get still hands out an
  // active one past that number. Releasing a switches it off, hence the leading false, and makes
  // it the next object the pool offers, hence the last true.
  EXPECT_EQ(host.Run(R"(
    local pools = Corvid.ObjectPoolManager.Instance
    local template = kiln.Node.New("Chip")
    local name = pools:GetPoolNameKeyNoRepeate("chips")
    pools:CreatePool(name, 2, template)
    local a, b, c = pools:Get(name), pools:Get(name), pools:Get(name)
    pools:Release(name, a)
    local pool = pools:GetPool(name)
    local own = Corvid.GameObjectPool.New("own", template, 1, template)
    return tostring(a.activeSelf) .. tostring(c.activeInHierarchy) .. tostring(own:NextAvailableObject() ~= nil)
      .. tostring(pool:NextAvailableObject() == a))"),
            "ok:falsetruetruetrue");
  EXPECT_EQ(host.Run("local t = kiln.Node.Find('GameManager'):GetComponent('Corvid.TimerManager') "
                     "t:StartTimer(2) t.Interval = t.Interval + 1 return t.Interval"),
            "ok:3");
}

// A script queues a download for the worker; its callback hears the notifications on the frame thread.
TEST_F(FrameBindings, ScriptsQueueWorkerJobs) {
  LocalHttpServer server;
  const std::string bytes = RandomBytes(200000);
  server.Serve("/hall.bin", bytes);
  TempDir dir;
  const auto file = (dir / "hall.bin").string();
  // heard and worker are globals because later Run calls read them again; a local would end with
  // its chunk.
  ASSERT_EQ(host.Run("heard = {} worker = kiln.Node.Find('GameManager'):GetComponent('Corvid.ThreadManager')"
                     "worker:AddEvent({Key = 'UpdateDownload', evParams = {'" + server.Url("/hall.bin") + "', '" + file +
                     "'}}, function(name, text) heard[#heard + 1] = name .. '=' .. tostring(text) end)"),
            "ok:nil");
  // The callback is heard while frames run, so each poll steps one before looking. It looks at the
  // newest entry, as progress messages come before the final one.
  ASSERT_TRUE(WaitFor([&] {
    host.Frames(1);
    return host.Run("return heard[#heard]") == "ok:UpdateDownload=" + file;
  }));
  EXPECT_EQ(ReadBytes(file), bytes);
  EXPECT_EQ(host.Run("return heard[1]:match('^UpdateProgress=%d+%.%d%d kb/s$') ~= nil"), "ok:true");
  // An extract job without parameters is also answered under the name UpdateDownload, with no
  // text, which tostring turns into "nil".
  ASSERT_EQ(host.Run("heard = {} worker:AddEvent({Key = 'UpdateExtract', evParams = {}}, "
                     "function(name, text) heard[#heard + 1] = name .. '=' .. tostring(text) end)"),
            "ok:nil");
  ASSERT_TRUE(WaitFor([&] {
    host.Frames(1);
    return host.Run("return heard[1]") == "ok:UpdateDownload=nil";
  }));
}

// Wrong or missing arguments give the caller a Lua error; the process and the state go on.
TEST_F(FrameBindings, BadArgumentsRaiseScriptErrors) {
  // The calls with a dot in place of the colon pass no object as self. The last one first creates
  // a proper pool, so the missing self is what fails there.
  const char* calls[] = {
      "Corvid.ObjectPoolManager.Instance:Get()",
      "Corvid.ObjectPoolManager.Instance:CreatePool()",
      "Corvid.ObjectPoolManager.Instance:CreatePool('p', 'many', nil)",
      "Corvid.ObjectPoolManager.Instance:Release('p', 5)",
      "Corvid.ObjectPoolManager.Get('p')",
      "Corvid.GameObjectPool.New()",
      "kiln.Node.Find('GameManager'):GetComponent('Corvid.ThreadManager'):AddEvent()",
      "kiln.Node.Find('GameManager'):GetComponent('Corvid.ThreadManager'):AddEvent('UpdateDownload', 5)",
      "Corvid.GameObjectPool.New('p', 1, 2, 3)",
      "local pools = Corvid.ObjectPoolManager.Instance pools:CreatePool('p', 1, nil) pools:GetPool('p').NextAvailableObject()",
  };
  for (const char* call : calls) {
    const std::string result = host.Run(call);
    EXPECT_EQ(result.rfind("error:", 0), 0u) << call << " gave " << result;
  }
  // The same state took all the failing calls above, so a plain sum shows that it still works.
  EXPECT_EQ(host.Run("return 1 + 1"), "ok:2");
}

}  // namespace
}  // namespace corvid::test
