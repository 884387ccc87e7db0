/*
 * Checks the clock and the conversions between time stamps and local date-times. Expected texts
 * are fixed strings, so the fixture pins the process time zone for each test and restores it
 * afterwards. The units differ between calls: GetTimeString reads milliseconds, while GetTime with
 * a text and ConvertDateTimeInt work in seconds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "base/ScriptError.h"
#include "util/Util.h"

namespace corvid::test {
namespace {

using Corvid::ScriptError;
using Corvid::Util;

// Local time in a fixed zone eight hours east of UTC, without daylight saving; the old zone comes back.
class UtilTime : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty optional records that TZ was not set at all, so TearDown can remove it instead of
    // setting it to an empty text.
    if (const char* tz = std::getenv("TZ")) m_old = tz;
    // POSIX counts the offset westward, so -8 means eight hours ahead of UTC. tzset makes the C
    // library take up the change.
    setenv("TZ", "CST-8", 1);
    tzset();
  }
  void TearDown() override {
    if (m_old)
      setenv("TZ", m_old->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> m_old;
};

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

TEST_F(UtilTime, ClockReadsMillisecondsSinceTheEpoch) {
  // The readings are bracketed by two clock samples, so the test needs no guess about how long the
  // calls take.
  const int64_t before = NowMs();
  const int64_t t = Util::GetTime();
  const int64_t rounded = Util::GetCurrentTime();
  const int64_t after = NowMs();
  EXPECT_GE(t, before);
  EXPECT_LE(t, after);
  EXPECT_GE(rounded, before);
  EXPECT_LE(rounded, after + 1);  // rounding may reach the next millisecond
}

TEST_F(UtilTime, StampsReadAsLocalTime) {
  // Milliseconds are floored to seconds: -1 belongs to second -1 and reads 07:59:59, where cutting
  // towards zero would give 08:00:00. Likewise the 999 in the second row is dropped, not rounded
  // up.
  const std::pair<const char*, const char*> strings[] = {
      {"0", "1970/01/01/08:00:00"},
      {"1700000000999", "2023/11/15/06:13:20"},
      {"-1", "1970/01/01/07:59:59"},  // milliseconds before the epoch belong to the earlier second
      {" 86400000 ", "1970/01/02/08:00:00"},
  };
  for (const auto& [stamp, text] : strings) EXPECT_EQ(Util::GetTimeString(stamp), text) << stamp;

  EXPECT_EQ(Util::GetTime("1700000000"), (Util::DateTime{2023, 11, 15, 6, 13, 20}));
  EXPECT_EQ(Util::GetTime("0"), (Util::DateTime{1970, 1, 1, 8, 0, 0}));
  for (const char* bad : {"", "abc", "1.5", "12 34", "99999999999999999999"}) {
    EXPECT_THROW(Util::GetTimeString(bad), ScriptError) << bad;
    EXPECT_THROW(Util::GetTime(std::string_view(bad)), ScriptError) << bad;
  }
}

TEST_F(UtilTime, LocalDateTimesConvertBackToSeconds) {
  // 06:13:20 local time is 22:13:20 UTC on the day before, which is second 1700000000.
  EXPECT_EQ(Util::ConvertDateTimeInt({2023, 11, 15, 6, 13, 20}), 1700000000);
  EXPECT_EQ(Util::ConvertDateTimeInt({1970, 1, 1, 8, 0, 0}), 0);
  EXPECT_EQ(Util::ConvertDateTimeInt(Util::GetTime("1234567890")), 1234567890);
  // mktime would turn these into March 1 and the next midnight; the conversion has to refuse them
  // instead.
  EXPECT_THROW(Util::ConvertDateTimeInt({2023, 2, 29, 0, 0, 0}), ScriptError);
  EXPECT_THROW(Util::ConvertDateTimeInt({2023, 1, 1, 24, 0, 0}), ScriptError);
}

}  // namespace
}  // namespace corvid::test
