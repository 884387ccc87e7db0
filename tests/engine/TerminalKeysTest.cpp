#include <gtest/gtest.h>

#include "engine/Input.h"
#include "engine/TerminalKeys.h"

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

}  // namespace
