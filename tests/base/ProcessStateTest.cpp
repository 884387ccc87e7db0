#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/ProcessState.h"
#include "base/Subscription.h"
#include "engine/Engine.h"
#include "tests/support/VirtualClock.h"

namespace corvid::test {
namespace {

using Corvid::CallbackList;
using Corvid::ProcessState;
using Corvid::Subscription;

std::string g_text = "initial";
std::atomic<int> g_count{7};
int g_resets = 0;
[[maybe_unused]] const bool g_restored = ProcessState::RestoreOnEngineShutdown(g_text, g_count);
[[maybe_unused]] const bool g_throws = ProcessState::OnEngineShutdown([] { throw std::runtime_error("reset"); });
[[maybe_unused]] const bool g_counted = ProcessState::OnEngineShutdown([] { ++g_resets; });

// Values an engine changed come back at its shutdown, plain and atomic alike, though another reset throws;
// while a second engine lives nothing is reset.
TEST(ProcessState, AnEnginesShutdownPutsBackWhatItChanged) {
  const int before = g_resets;
  {
    kiln::Engine first(VirtualClock());
    g_text = "changed";
    g_count = 1;
    { kiln::Engine inner(VirtualClock()); }
    EXPECT_EQ(g_text, "changed") << "the first engine still runs";
    EXPECT_EQ(g_resets, before);
  }
  EXPECT_EQ(g_text, "initial");
  EXPECT_EQ(g_count, 7);
  EXPECT_EQ(g_resets, before + 1);

  g_text = "between engines";
  kiln::Engine next(VirtualClock());
  EXPECT_EQ(g_text, "between engines") << "what is set before an engine starts stays for it";
}

// A token takes its callback out when it goes, also in the middle of a call; moving it keeps the
// subscription; a token may outlive its list.
TEST(CallbackList, TokensDecideWhoIsCalled) {
  std::vector<std::string> calls;
  auto list = std::make_unique<CallbackList<const std::string&>>();
  Subscription second;
  Subscription first = list->Subscribe([&](const std::string& s) {
    calls.push_back("first " + s);
    second.Reset();
  });
  second = list->Subscribe([&](const std::string& s) { calls.push_back("second " + s); });
  Subscription third = list->Subscribe([&](const std::string& s) { calls.push_back("third " + s); });
  list->Invoke("a");
  EXPECT_EQ(calls, (std::vector<std::string>{"first a", "third a"})) << "the one left mid-call is skipped";

  Subscription moved = std::move(third);
  EXPECT_FALSE(third);
  first.Reset();
  calls.clear();
  list->Invoke("b");
  EXPECT_EQ(calls, (std::vector<std::string>{"third b"}));
  EXPECT_EQ(list->size(), 1u);

  list.reset();
  moved.Reset();  // the list is gone: nothing to remove
  EXPECT_FALSE(moved);
}

}  // namespace
}  // namespace corvid::test
