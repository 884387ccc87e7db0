#include <string>
#include <string_view>

#include "script/lua/LuaBind.h"
#include "services/LocalizationManager.h"

namespace Corvid {

namespace {

using Manager = LocalizationManager;

// Strings, numbers, booleans and nil (which shows as nothing); raised before any C++ object exists.
void CheckContent(lua_State* L, int first) {
  for (int i = first; i <= lua_gettop(L); ++i) {
    const int type = lua_type(L, i);
    if (type != LUA_TSTRING && type != LUA_TNUMBER && type != LUA_TBOOLEAN && type != LUA_TNIL)
      luaL_argerror(L, i, lua_pushfstring(L, "string, number or boolean expected, got %s", LuaBind::TypeNameOf(L, i)));
  }
}

FormatArgs ContentOf(lua_State* L, int first) {
  FormatArgs content;
  content.reserve(static_cast<size_t>(std::max(0, lua_gettop(L) - first + 1)));
  for (int i = first; i <= lua_gettop(L); ++i) {
    switch (lua_type(L, i)) {
      case LUA_TSTRING: {
        size_t size = 0;
        const char* text = lua_tolstring(L, i, &size);
        content.emplace_back(std::string_view(text, size));
        break;
      }
      case LUA_TNUMBER: content.emplace_back(static_cast<double>(lua_tonumber(L, i))); break;
      case LUA_TBOOLEAN: content.emplace_back(lua_toboolean(L, i) != 0); break;
      default: content.emplace_back(); break;
    }
  }
  return content;
}

// manager:Call(...) or manager:Call(text, ...): the arguments after self (and the text) are the content.
template <bool kHasText, class Build>
int Building(lua_State* L, Build build) {
  Manager* self = LuaBind::Stack<Manager*>::check(L, 1);
  if (!self) luaL_argerror(L, 1, "LocalizationManager expected, got nil");
  size_t size = 0;
  const char* text = kHasText ? luaL_checklstring(L, 2, &size) : nullptr;
  const int first = kHasText ? 3 : 2;
  CheckContent(L, first);
  bool failed = false;
  {  // every C++ object is gone before the error is raised
    try {
      const FormatArgs content = ContentOf(L, first);
      const std::string out = build(*self, std::string_view(text ? text : "", size), content);
      lua_pushlstring(L, out.data(), out.size());
    } catch (const std::exception& e) {
      lua_pushstring(L, e.what());
      failed = true;
    }
  }
  return failed ? lua_error(L) : 1;
}

template <std::string (Manager::*Call)(std::string_view, const FormatArgs&)>
int WithText(lua_State* L) {
  return Building<true>(L, [](Manager& m, std::string_view text, const FormatArgs& c) { return (m.*Call)(text, c); });
}

int AppendFromScript(lua_State* L) {
  return Building<false>(L, [](Manager& m, std::string_view, const FormatArgs& c) { return m.Append(c); });
}

int RequireFromScript(lua_State* L) {
  return Building<false>(L, [](Manager& m, std::string_view, const FormatArgs& c) { return m.Require(c); });
}

}  // namespace

void BindLocalizationClasses(lua_State* L) {
  using Base = Singleton1<Manager>;
  // Scripts co-own the shared instance, so SetNull cannot pull it from under a script that holds it.
  LuaBind::Class<Base>(L, "Singleton1<LocalizationManager>")
      .StaticReadOnly("Instance", [] { return Base::Instance().shared_from_this(); })
      .Static("SetNull", &Base::SetNull);

  LuaBind::Class<Manager>(L, "LocalizationManager")
      .Base<Base>()
      .Constructor<>()
      .Method("LoadOpeningString", [](Manager& m, std::string_view url) { return m.LoadOpeningString(url); })
      .Method("LoadClientStringTable", [](Manager& m, std::string_view url) { return m.LoadClientStringTable(url); })
      .Method("LoadServerStringTable", [](Manager& m, std::string_view url) { return m.LoadServerStringTable(url); })
      .Method("GetOpeningStr", &Manager::GetOpeningStr)
      .Method("GetString", &Manager::GetString)
      .Method("GetServerString", &Manager::GetServerString)
      .RawMethod("FormatOpeningStr", WithText<&Manager::FormatOpeningStr>)
      .RawMethod("ClientStrAppendFormat", WithText<&Manager::ClientStrAppendFormat>)
      .RawMethod("ClientStrAppend", WithText<&Manager::ClientStrAppend>)
      .RawMethod("ClientExcAppendFormat", WithText<&Manager::ClientExcAppendFormat>)
      .RawMethod("ClientExcAppend", WithText<&Manager::ClientExcAppend>)
      .RawMethod("Append", AppendFromScript)
      .RawMethod("Require", RequireFromScript);
}

}  // namespace Corvid
