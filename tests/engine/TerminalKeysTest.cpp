#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include "engine/Input.h"
#include "engine/TerminalKeys.h"
#include "tests/support/WaitFor.h"

namespace {

TEST(TerminalKeysTest, BytesBecomeKeyNames) {
  struct Case {
    const char* bytes;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"\x1b", {"Escape"}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {"UpArrow", "DownArrow", "RightArrow", "LeftArrow"}},
      {"\x1bOA", {"UpArrow"}},
      {"\x1b[3~x", {"X"}},  // delete is not a key of ours; what follows still is
      {"aZ9 \r\t\x7f", {"A", "Z", "Alpha9", "Space", "Return", "Tab", "Backspace"}},
      {"\x1b\x1b", {"Escape", "Escape"}},
      {"\x01\x02", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(kiln::TerminalKeys::Parse(c.bytes), c.keys) << c.bytes;
}

// A quiet terminal is not an ended one; once the other side hangs up, no key can come.
TEST(TerminalKeysTest, TellsAQuietTerminalFromOneWhoseInputEnded) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal";
  kiln::Input input;
  {
    kiln::TerminalKeys keys(slave);
    keys.Poll(input);
    EXPECT_FALSE(keys.ended());
    ASSERT_EQ(write(master, "q", 1), 1);
    EXPECT_TRUE(corvid::test::WaitFor([&] {
      keys.Poll(input);
      return input.GetKey("Q");
    }));
    EXPECT_FALSE(keys.ended());
    close(master);
    keys.Poll(input);
    EXPECT_TRUE(keys.ended());
    EXPECT_FALSE(input.GetKey("Q")) << "the last key goes up";
  }
  close(slave);
}

// Ctrl-D ends the input as it does in line mode; the keys typed before it still count.
TEST(TerminalKeysTest, TheEndOfFileKeyEndsTheInput) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal";
  kiln::Input input;
  {
    kiln::TerminalKeys keys(slave);
    ASSERT_EQ(write(master, "q\x04w", 3), 3);
    EXPECT_TRUE(corvid::test::WaitFor([&] {
      keys.Poll(input);
      return keys.ended();
    }));
    EXPECT_TRUE(input.GetKey("Q"));
    EXPECT_FALSE(input.GetKey("W")) << "nothing after the end counts";
  }
  close(master);
  close(slave);
}

}  // namespace
