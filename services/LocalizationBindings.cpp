/*
 * Exposes the localization manager to scripts, turning loose script arguments into the list its
 * text-building calls take. The Stack specialization converts one argument, Varargs<FormatArg>
 * gathers the rest of a call, and WithText adapts the methods that have a text in front. The
 * specialization must stay ahead of the first code that would instantiate Stack<FormatArg>. Built
 * texts reach scripts as copies, never as references to the shared buffer.
 */
#include <string>
#include <string_view>

#include "script/lua/LuaBind.h"
#include "services/LocalizationManager.h"

// Content arguments: strings, numbers, booleans and nil (which shows as nothing).
template <>
struct LuaBind::Stack<Corvid::FormatArg> {
  // Switches on the actual type, so the string "5" stays text and the number 5 stays a number;
  // lua_isstring and lua_isnumber would each accept both.
  static Corvid::FormatArg check(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
      case LUA_TSTRING: {
        size_t size = 0;
        const char* text = lua_tolstring(L, idx, &size);
        return Corvid::FormatArg(std::string_view(text, size));
      }
      case LUA_TNUMBER: return Corvid::FormatArg(static_cast<double>(lua_tonumber(L, idx)));
      case LUA_TBOOLEAN: return Corvid::FormatArg(lua_toboolean(L, idx) != 0);
      // A nil still yields an argument, so those after it keep their positions.
      case LUA_TNIL: return Corvid::FormatArg();
      default:
        // luaL_argerror raises and does not come back; the return after it only completes the
        // function.
        luaL_argerror(L, idx, lua_pushfstring(L, "string, number or boolean expected, got %s", TypeNameOf(L, idx)));
        return Corvid::FormatArg();
    }
  }
  // Accepts the same four types as check, so a value that passes here converts without raising. An
  // absent argument is LUA_TNONE and fails both.
  static bool is(lua_State* L, int idx) {
    const int type = lua_type(L, idx);
    return type == LUA_TSTRING || type == LUA_TNUMBER || type == LUA_TBOOLEAN || type == LUA_TNIL;
  }
  static const char* Name(lua_State*) { return "string, number or boolean"; }
};

namespace Corvid {

namespace {

using Manager = LocalizationManager;
// manager:Call(...) or manager:Call(text, ...): the arguments after self (and the text) are the content.
using Content = LuaBind::Varargs<FormatArg>;

// The method is a template argument, so each instantiation is a plain function whose address can
// be bound, with no captured state.
template <std::string (Manager::*Call)(std::string_view, const FormatArgs&)>
std::string WithText(Manager& m, std::string_view text, const Content& content) {
  return (m.*Call)(text, content);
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
      .Method("FormatOpeningStr", &WithText<&Manager::FormatOpeningStr>)
      .Method("ClientStrAppendFormat", &WithText<&Manager::ClientStrAppendFormat>)
      .Method("ClientStrAppend", &WithText<&Manager::ClientStrAppend>)
      .Method("ClientExcAppendFormat", &WithText<&Manager::ClientExcAppendFormat>)
      .Method("ClientExcAppend", &WithText<&Manager::ClientExcAppend>)
      .Method("Append", [](Manager& m, const Content& content) { return m.Append(content); })
      // A copy of the shared buffer.
      .Method("Require", [](Manager& m, const Content& content) { return std::string(m.Require(content)); });
}

}  // namespace Corvid
