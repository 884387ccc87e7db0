#include "util/UtilBindings.h"

#include <cmath>

#include "base/Utf16.h"
#include "script/lua/LuaBind.h"
#include "util/Util.h"

namespace Corvid {

namespace {
// Util.CallMethod(module, func, ...) returns the function's results; nothing without a script manager.
int CallMethodFromScript(lua_State* L) {
  const char* module = luaL_checkstring(L, 1);
  const char* func = luaL_checkstring(L, 2);
  bool failed = false;
  int count = 0;
  {  // every C++ object is gone before the error is raised
    std::vector<LuaBind::Value> args;
    for (int i = 3; i <= lua_gettop(L); ++i) args.push_back(LuaBind::Value::FromStack(L, i));
    try {
      if (auto results = Util::CallMethod(module, func, args)) {
        for (const auto& value : *results) value.Push(L);
        count = static_cast<int>(results->size());
      }
    } catch (const std::exception& e) {
      lua_pushstring(L, e.what());
      failed = true;
    }
  }
  return failed ? lua_error(L) : count;
}

// An integral number of a 32-bit integer's range, checked the binding layer's way.
int CheckInt(lua_State* L, int idx) { return LuaBind::Stack<int>::check(L, idx); }

// Util.Random(min, max): both integral gives the integer form (max excluded), else the float form.
int RandomFromScript(lua_State* L) {
  const lua_Number a = luaL_checknumber(L, 1);
  const lua_Number b = luaL_checknumber(L, 2);
  const bool integral = a == std::floor(a) && b == std::floor(b);
  const int min = integral ? CheckInt(L, 1) : 0;
  const int max = integral ? CheckInt(L, 2) : 0;
  const bool ok = LuaBind::Guard(L, [&] {
    if (integral)
      lua_pushnumber(L, Util::Random(min, max));
    else
      lua_pushnumber(L, Util::Random(static_cast<float>(a), static_cast<float>(b)));
  });
  return ok ? 1 : lua_error(L);
}

// util:GetCnEnSubString(str, length) on an instance, or Util.GetCnEnSubString(str, length).
int GetCnEnSubStringFromScript(lua_State* L) {
  const int first = LuaBind::Stack<Util>::is(L, 1) ? 2 : 1;
  size_t size = 0;
  const char* str = luaL_checklstring(L, first, &size);
  const int length = CheckInt(L, first + 1);
  const bool ok = LuaBind::Guard(L, [&] {
    const std::string out = Util::GetCnEnSubString(std::string_view(str, size), length);
    lua_pushlstring(L, out.data(), out.size());
  });
  return ok ? 1 : lua_error(L);
}

void PushDateTime(lua_State* L, const Util::DateTime& t) {
  lua_createtable(L, 0, 6);
  const std::pair<const char*, int> fields[] = {{"year", t.year}, {"month", t.month}, {"day", t.day},
                                                {"hour", t.hour}, {"min", t.min},     {"sec", t.sec}};
  for (const auto& [name, value] : fields) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
  }
}

// Util.GetTime() gives milliseconds; Util.GetTime(secondsText) a table {year, month, day, hour, min, sec}.
int GetTimeFromScript(lua_State* L) {
  const bool stamp = lua_gettop(L) > 0;
  size_t size = 0;
  const char* text = stamp ? luaL_checklstring(L, 1, &size) : nullptr;
  const bool ok = LuaBind::Guard(L, [&] {
    if (stamp)
      PushDateTime(L, Util::GetTime(std::string_view(text, size)));
    else
      lua_pushnumber(L, static_cast<lua_Number>(Util::GetTime()));
  });
  return ok ? 1 : lua_error(L);
}

// A whole-number field of a date-time table; hour, min and sec default to 0, a fraction of sec is dropped.
int DateField(lua_State* L, const char* name, bool required) {
  lua_getfield(L, 1, name);
  if (lua_isnil(L, -1) && !required) {
    lua_pop(L, 1);
    return 0;
  }
  if (lua_type(L, -1) != LUA_TNUMBER) luaL_error(L, "bad argument #1 to 'ConvertDateTimeInt' (field '%s': number expected)", name);
  lua_Number n = lua_tonumber(L, -1);
  lua_pop(L, 1);
  if (std::string_view(name) == "sec") n = std::floor(n);
  if (n != std::floor(n) || !LuaBind::Stack<int>::Fits(n))
    luaL_error(L, "bad argument #1 to 'ConvertDateTimeInt' (field '%s': whole number expected)", name);
  return static_cast<int>(n);
}

int ConvertDateTimeIntFromScript(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const Util::DateTime t{DateField(L, "year", true), DateField(L, "month", true), DateField(L, "day", true),
                         DateField(L, "hour", false), DateField(L, "min", false), DateField(L, "sec", false)};
  const bool ok = LuaBind::Guard(L, [&] { lua_pushnumber(L, static_cast<lua_Number>(Util::ConvertDateTimeInt(t))); });
  return ok ? 1 : lua_error(L);
}

int GetHashtableFromScript(lua_State* L) {
  lua_newtable(L);
  return 1;
}

using OptionalBytes = std::optional<std::string_view>;
}  // namespace

void BindUtilClasses(lua_State* L) {
  LuaBind::Class<Util>(L, "Corvid.Util")
      .Constructor<>()
      .StaticReadOnly("DataPath", &Util::DataPath)
      .RawStatic("CallMethod", CallMethodFromScript)
      .Static("CallLuaMethod", [](const std::string& module, const std::string& func) { Util::CallLuaMethod(module, func); })
      .Static("ClearMemory", &Util::ClearMemory)
      .Static("Log", &Util::Log)
      .Static("LogWarning", &Util::LogWarning)
      .Static("LogError", &Util::LogError)
      // Script values and numbers.
      .Static("Int", [](const LuaBind::Value& o) { return Util::Int(o); })
      .Static("Long", [](const LuaBind::Value& o) { return Util::Long(o); })
      .Static("Float", [](double o) { return Util::Float(o); })
      .RawStatic("Random", RandomFromScript)
      .RawStatic("getHashtable", GetHashtableFromScript)
      .Static("GetPositionNValue", &Util::GetPositionNValue)
      .Static("GetActivityBuyCount", &Util::GetActivityBuyCount)
      .Static("MoneyFormat", &Util::MoneyFormat)
      .Static("isNumberic",
              [](const std::string& message) {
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
                const std::u16string units = Utf16::ToUtf16(c);
                return units.size() == 1 && Util::IsChineseChar(units[0]);
              })
      .Static("IsChineseString", &Util::IsChineseString)
      .RawMethod("GetCnEnSubString", GetCnEnSubStringFromScript)
      .RawStatic("GetCnEnSubString", GetCnEnSubStringFromScript)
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
      .RawStatic("GetTime", GetTimeFromScript)
      .Static("GetCurrentTime", &Util::GetCurrentTime)
      .Static("GetTimeString", &Util::GetTimeString)
      .RawStatic("ConvertDateTimeInt", ConvertDateTimeIntFromScript);
}

}  // namespace Corvid
