// Util: time. Local date-times follow the process's time zone (TZ).
#include <chrono>
#include <cstdio>
#include <ctime>

#include "base/ScriptError.h"
#include "util/Util.h"
#include "util/UtilDetail.h"

namespace Corvid {
namespace {

// Division rounds toward zero in C++, so a negative inexact quotient is lowered by one: -1500 /
// 1000 gives -2, not -1. Times before 1970 thus fall in the second that contains them.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

Util::DateTime LocalOf(const char* what, int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // Limiting years to 1 through 9999 keeps them within four digits for the formatted texts; the
  // error names the calling function.
  if (!localtime_r(&t, &tm) || tm.tm_year + 1900 < 1 || tm.tm_year + 1900 > 9999)
    throw ScriptError(std::string(what) + ": time stamp out of range");
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

Util::DateTime detail::LocalNow() { return LocalOf("LocalNow", std::time(nullptr)); }

int64_t Util::GetTime() {
  using namespace std::chrono;
  // Drops the part below a millisecond, where GetCurrentTime rounds it.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t Util::GetCurrentTime() {
  using namespace std::chrono;
  const int64_t ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  int64_t ms = FloorDiv(ns, 1000000);
  // The floor keeps the rest between 0 and 999999. 2500000 ns stays at 2 ms because 2 is even,
  // while 3500000 ns becomes 4.
  const int64_t rest = ns - ms * 1000000;
  if (rest > 500000 || (rest == 500000 && ms % 2 != 0)) ++ms;  // halves to even
  return ms;
}

std::string Util::GetTimeString(std::string_view timeStamp) {
  const auto ms = detail::ParseIntegerText<int64_t>("GetTimeString", timeStamp);
  // The stamp is in milliseconds here, so 1500 shows second 1; GetTime below reads its text as
  // seconds.
  const DateTime t = LocalOf("GetTimeString", FloorDiv(ms, 1000));
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d/%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.min, t.sec);
  return text;
}

Util::DateTime Util::GetTime(std::string_view timeStamp) {
  return LocalOf("GetTime", detail::ParseIntegerText<int64_t>("GetTime", timeStamp));
}

int64_t Util::ConvertDateTimeInt(const DateTime& time) {
  // Checked first because mktime would silently normalise a bad date, turning 31 April into 1 May.
  // A leap second, 60, is refused too.
  if (!detail::IsValidDate(time.year, time.month, time.day) || time.hour < 0 || time.hour > 23 || time.min < 0 ||
      time.min > 59 || time.sec < 0 || time.sec > 59)
    throw ScriptError("ConvertDateTimeInt: not a valid date-time");
  std::tm tm{};
  // tm counts years from 1900 and months from 0, the reverse of the shift in LocalOf.
  tm.tm_year = time.year - 1900;
  tm.tm_mon = time.month - 1;
  tm.tm_mday = time.day;
  tm.tm_hour = time.hour;
  tm.tm_min = time.min;
  tm.tm_sec = time.sec;
  tm.tm_isdst = -1;  // the zone's own rule for that date
  return static_cast<int64_t>(std::mktime(&tm));
}

}  // namespace Corvid
