/*
 * Registers Util with Lua as Corvid.Util. Most entries pass straight through to Util; the helpers
 * above the registration adapt calls whose script form differs, such as numbers that select an
 * overload, date tables and argument lists. Bad numbers and date fields are turned into argument
 * errors before they reach Util.
 */
#include "util/UtilBindings.h"

#include <cmath>

#include "base/ScriptError.h"
#include "base/Utf16.h"
#include "script/lua/LuaBind.h"
#include "util/Util.h"

namespace Corvid {

namespace {

// Util.Random(min, max): both integral gives the integer form (max excluded), else the float form.
double Random(double min, double max) {
  // Random(1, 3) takes the integer form and yields 1 or 2, while Random(1, 2.5) takes the float
  // form. NaN differs from its own floor, so it goes to the float form too.
  if (min != std::floor(min) || max != std::floor(max)) return Util::Random(static_cast<float>(min), static_cast<float>(max));
  // Both range checks must precede the casts below, because converting a double that int cannot
  // hold is undefined behaviour.
  if (!LuaBind::Stack<int>::Fits(min)) throw LuaBind::ArgError(1, "number out of range");
  if (!LuaBind::Stack<int>::Fits(max)) throw LuaBind::ArgError(2, "number out of range");
  return Util::Random(static_cast<int>(min), static_cast<int>(max));
}

// Uses the same field names that ConvertDateTimeInt() reads, so a table returned to a script can
// be passed back unchanged.
LuaBind::NewTable DateTable(const Util::DateTime& t) {
  LuaBind::NewTable table;
  table.Set("year", t.year).Set("month", t.month).Set("day", t.day).Set("hour", t.hour).Set("min", t.min).Set("sec", t.sec);
  return table;
}

// A whole-number field of a date-time table; hour, min and sec default to 0, a fraction of sec is dropped.
int DateField(const LuaBind::Table& table, const char* name, bool required) {
  const LuaBind::Value value = table.GetValue(name);
  // Only nil counts as absent. An optional field holding something other than a number still
  // raises the error below.
  if (value.isNil() && !required) return 0;
  if (!value.isNumber()) throw LuaBind::ArgError(1, std::string("field '") + name + "': number expected");
  lua_Number n = value.number();
  // A sec of 30.7 becomes 30 here, while a min of 30.5 keeps its fraction and is refused by the
  // next test.
  if (std::string_view(name) == "sec") n = std::floor(n);
  // NaN fails the comparison with its floor, and Fits() guards the cast to int that follows.
  if (n != std::floor(n) || !LuaBind::Stack<int>::Fits(n))
    throw LuaBind::ArgError(1, std::string("field '") + name + "': whole number expected");
  return static_cast<int>(n);
}

// The braces evaluate the fields from left to right, so with several bad fields the first in this
// order is the one reported. Calendar ranges are not checked here: a month of 13 is passed on to
// Util.
int64_t ConvertDateTimeInt(const LuaBind::Table& table) {
  const Util::DateTime t{DateField(table, "year", true), DateField(table, "month", true), DateField(table, "day", true),
                         DateField(table, "hour", false), DateField(table, "min", false), DateField(table, "sec", false)};
  return Util::ConvertDateTimeInt(t);
}

using Values = LuaBind::Varargs<LuaBind::Value>;

// A single table after the names is the argument list, as the host form's array is ({} calls with none);
// other values are the arguments themselves.
Values ArgumentList(Values args) {
  // With two or more values a table among them is an ordinary argument. To pass one table as the
  // only argument a script wraps it: {{1, 2}} yields a list with the single entry {1, 2}, since
  // just the outer table is unpacked.
  if (args.size() != 1 || !args[0].isRef()) return args;
  lua_State* L = args[0].ref().state();
  // The value is pushed so that Lua can tell its type. Each way out must pop it again to leave the
  // stack balanced.
  args[0].ref().Push(L);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return args;
  }
  Values list;
  // The length is reliable only for a table without holes; a nil in the middle may cut the list
  // short.
  const int n = static_cast<int>(lua_objlen(L, -1));
  for (int i = 1; i <= n; ++i) {
    // Reads the entry without metamethods. The pop at the end of each round puts the table back at
    // -1, which the next round's index relies on.
    lua_rawgeti(L, -1, i);
    list.push_back(LuaBind::Value::FromStack(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return list;
}

// Util.CallMethod(module, func, args) returns the function's results; nothing without a script manager.
Values CallMethod(const char* module, const char* func, Values args) {
  Values out;
  // A nullopt skips the loop and out stays empty, so the script gets no values rather than an
  // error.
  if (auto results = Util::CallMethod(module, func, ArgumentList(std::move(args))))
    for (LuaBind::Value& value : *results) out.push_back(std::move(value));
  return out;
}

using OptionalBytes = std::optional<std::string_view>;
}  // namespace

// Lambdas stand in where a Util name is overloaded, as with CmycurD or UTF8ToUTF16, because its
// plain address would not say which function is meant. GetMD5String and GetMD5 reach the same
// Util::md5 as md5 does.
void BindUtilClasses(lua_State* L) {
  LuaBind::Class<Util>(L, "Corvid.Util")
      .Constructor<>()
      .StaticReadOnly("DataPath", &Util::DataPath)
      .Static("CallMethod", &CallMethod)
      .Static("CallLuaMethod", [](const std::string& module, const std::string& func) { Util::CallLuaMethod(module, func); })
      .Static("ClearMemory", &Util::ClearMemory)
      .Static("Log", &Util::Log)
      .Static("LogWarning", &Util::LogWarning)
      .Static("LogError", &Util::LogError)
      // Script values and numbers.
      .Static("Int", [](const LuaBind::Value& o) { return Util::Int(o); })
      .Static("Long", [](const LuaBind::Value& o) { return Util::Long(o); })
      .Static("Float", [](double o) { return Util::Float(o); })
      .Static("Random", &Random)
      .Static("getHashtable", [] { return LuaBind::NewTable(); })
      .Static("GetPositionNValue", &Util::GetPositionNValue)
      .Static("GetActivityBuyCount", &Util::GetActivityBuyCount)
      .Static("MoneyFormat", &Util::MoneyFormat)
      .Static("isNumberic",
              [](const std::string& message) {
                // Lua has no reference parameters, so the out value travels back as a second
                // result; -1 is what the script sees if isNumberic leaves it untouched.
                int result = -1;
                const bool yes = Util::isNumberic(message, result);
                return std::tuple<bool, int>(yes, result);
              })
      .Static("CmycurD", [](double num) { return Util::CmycurD(num); },
              [](std::string_view numstr) { return Util::CmycurD(numstr); })
      // Texts.
      .Static("Uid", &Util::Uid)
      .Static("IsChineseChar", [](uint32_t code) { return code <= 0xFFFF && Util::IsChineseChar(static_cast<char16_t>(code)); },
              [](std::string_view c) {
                // Only text of exactly one UTF-16 unit can pass: an empty string has none, and a
                // character above U+FFFF has two. The numeric form agrees by testing 0xFFFF before
                // its cast, without which 0x14E00 would be cut to 0x4E00.
                const std::u16string units = Utf16::ToUtf16(c);
                return units.size() == 1 && Util::IsChineseChar(units[0]);
              })
      .Static("IsChineseString", &Util::IsChineseString)
      .StaticMethod("GetCnEnSubString", [](std::string_view str, int length) { return Util::GetCnEnSubString(str, length); })
      .Static("CheckIDCard", &Util::CheckIDCard)
      // Byte arrays are Lua strings; nil stands for missing data.
      .Static("UTF8ToUTF16", [](std::string_view s) { return Util::UTF8ToUTF16(s); },
              [](std::string_view s, int backLength) { return Util::UTF8ToUTF16(s, backLength); })
      .Static("UTF16ByteArrayToString", [](OptionalBytes d) { return Util::UTF16ByteArrayToString(d); })
      .Static("ByteArrayUnicodeString", [](OptionalBytes d) { return Util::ByteArrayUnicodeString(d); })
      .Static("ByteArrayToString", [](OptionalBytes d) { return Util::ByteArrayToString(d); })
      .Static("StringToUnicodeByteArray", [](std::string_view msg) { return Util::StringToUnicodeByteArray(msg); },
              [](OptionalBytes msg, int length) { return Util::StringToUnicodeByteArray(msg, length); })
      .Static("StringToByteArray", [](std::string_view msg) { return Util::StringToByteArray(msg); },
              [](OptionalBytes msg, int length) { return Util::StringToByteArray(msg, length); })
      .Static("TrimByteString", &Util::TrimByteString)
      .Static("GetFrontBytes", &Util::GetFrontBytes)
      .Static("GetRidOfFrontBytes", &Util::GetRidOfFrontBytes)
      // Time.
      // Milliseconds; with a text of seconds, a table {year, month, day, hour, min, sec}. Later arguments
      // are ignored, as they always were.
      .Static("GetTime", [] { return Util::GetTime(); },
              [](std::string_view seconds, const LuaBind::Varargs<LuaBind::Value>&) { return DateTable(Util::GetTime(seconds)); })
      .Static("GetCurrentTime", &Util::GetCurrentTime)
      .Static("GetTimeString", &Util::GetTimeString)
      .Static("ConvertDateTimeInt", &ConvertDateTimeInt)
      // Paths and small files.
      .StaticReadOnly("RawPath", &Util::RawPath)
      .StaticReadOnly("DataAssetPath", &Util::DataAssetPath)
      .StaticReadOnly("streamingAssetsPathWWW", &Util::streamingAssetsPathWWW)
      .Static("AppContentPath", &Util::AppContentPath)
      .Static("CheckEnvironment", &Util::CheckEnvironment)
      .Static("SaveJsonFile", &Util::SaveJsonFile)
      .Static("IsExistFile", &Util::IsExistFile)
      .Static("GetJsonFile", &Util::GetJsonFile)
      .Static("GetFileName", [](std::string_view path) { return Util::GetFileName(path); })
      .Static("fileLength", &Util::fileLength)
      .Static("SetStringArray", &Util::SetStringArray)
      .Static("GetStringArray", &Util::GetStringArray)
      // Digests.
      .Static("md5", [](std::string_view source) { return Util::md5(source); })
      .Static("GetMD5String", [](std::string_view str) { return Util::md5(str); })
      .Static("GetMD5", [](std::string_view s) { return Util::md5(s); })
      .Static("MD5EncryptPassword",
              [](std::optional<std::string_view> password) {
                // A nil password raises an error instead of being hashed as empty text; an empty
                // string is still accepted.
                if (!password) throw ScriptError("MD5EncryptPassword: the argument \"password\" is missing");
                return Util::MD5EncryptPassword(*password);
              })
      .Static("md5file", &Util::md5file);
}

}  // namespace Corvid
