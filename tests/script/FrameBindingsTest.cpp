#include <gtest/gtest.h>

#include "app/ObjectPoolManager.h"
#include "app/ShellComponents.h"
#include "app/TimerManager.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

class FrameBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    Corvid::RegisterShellComponents();  // GetComponent finds components by their registered names
    host.host->AddComponent<Corvid::ObjectPoolManager>();
    host.host->AddComponent<Corvid::TimerManager>();
    ASSERT_TRUE(host.Start());
  }
  ScriptHost host;
};

TEST_F(FrameBindings, ScriptsUsePoolsAndTimers) {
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

// Wrong or missing arguments give the caller a Lua error; the process and the state go on.
TEST_F(FrameBindings, BadArgumentsRaiseScriptErrors) {
  const char* calls[] = {
      "Corvid.ObjectPoolManager.Instance:Get()",
      "Corvid.ObjectPoolManager.Instance:CreatePool()",
      "Corvid.ObjectPoolManager.Instance:CreatePool('p', 'many', nil)",
      "Corvid.ObjectPoolManager.Instance:Release('p', 5)",
      "Corvid.ObjectPoolManager.Get('p')",
      "Corvid.GameObjectPool.New()",
      "Corvid.GameObjectPool.New('p', 1, 2, 3)",
      "local pools = Corvid.ObjectPoolManager.Instance pools:CreatePool('p', 1, nil) pools:GetPool('p').NextAvailableObject()",
  };
  for (const char* call : calls) {
    const std::string result = host.Run(call);
    EXPECT_EQ(result.rfind("error:", 0), 0u) << call << " gave " << result;
  }
  EXPECT_EQ(host.Run("return 1 + 1"), "ok:2");
}

}  // namespace
}  // namespace corvid::test
