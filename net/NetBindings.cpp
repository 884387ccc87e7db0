/*
 * Makes ByteBuffer usable from Lua, registering its operations under their C++ names and many of
 * them under a short alias too. Calls go straight to the buffer's methods, except where an
 * overload has to be picked or an argument converted. It also provides CopyValue, which copies
 * members between two host objects or tables by matching their names. BindNetClasses is the entry
 * point and registers the server classes first.
 */
#include "net/NetBindings.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Debug.h"
#include "net/ByteBuffer.h"
#include "net/NetServerBindings.h"
#include "script/lua/LuaBind.h"

namespace Corvid {
namespace {
// Any value by its truth; a missing argument is an error, not false.
struct Truth {
  bool value;
};
}  // namespace
}  // namespace Corvid

// LuaBind lives in the global namespace, so Corvid is closed around this specialisation. It must
// stand before BindNetClasses, whose WriteBool binding uses it.
template <>
struct LuaBind::Stack<Corvid::Truth> {
  // Lua's own truth rules apply: 0 and the empty string are true, nil and false are not, so
  // WriteBool(0) writes the byte 1.
  static Corvid::Truth check(lua_State* L, int idx) {
    luaL_checkany(L, idx);
    return {lua_toboolean(L, idx) != 0};
  }
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) != LUA_TNONE; }
  static const char* Name(lua_State*) { return "value"; }
};

namespace Corvid {

namespace {

// The member names of a host class and its bases held in one of its tables (getters or setters).
void CollectNames(lua_State* L, const LuaBind::ClassInfo* cls, int LuaBind::ClassInfo::*table, std::vector<std::string>& out) {
  // The chosen member of ClassInfo is a registry reference. If it does not lead to a table, the
  // class adds no names and its bases are still searched.
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->*table);
  if (lua_istable(L, -1)) {
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      lua_pop(L, 1);
      // The value is popped while the key stays for the next lua_next. The type is tested before
      // lua_tostring, because that call turns a numeric key into a string in place and would
      // confuse the traversal.
      if (lua_type(L, -1) == LUA_TSTRING) out.emplace_back(lua_tostring(L, -1));
    }
  }
  lua_pop(L, 1);
  // Each level has restored the stack before it descends. A name present in both a class and its
  // base is listed twice.
  for (const auto& link : cls->bases) CollectNames(L, link.base, table, out);
}

// A host object's readable (fields) or assignable (properties) members; a script table's string keys.
std::vector<std::string> MemberNames(lua_State* L, int idx, bool assignable) {
  std::vector<std::string> out;
  if (LuaBind::Box* box = LuaBind::ToBox(L, idx); box && box->cls) {
    CollectNames(L, box->cls, assignable ? &LuaBind::ClassInfo::setters : &LuaBind::ClassInfo::getters, out);
  } else if (lua_istable(L, idx)) {
    lua_pushnil(L);
    // `idx` must be an absolute index: the key pushed above would shift a relative one. CopyValue
    // derives its indexes from lua_gettop for this reason.
    while (lua_next(L, idx) != 0) {
      lua_pop(L, 1);
      if (lua_type(L, -1) == LUA_TSTRING) out.emplace_back(lua_tostring(L, -1));
    }
  }
  return out;
}

// Copies target's assignable members from origin's same-named readable ones, through their getters and
// setters, on the caller's stack.
void CopyValue(LuaBind::Caller caller, const LuaBind::Value& originValue, const LuaBind::Value& targetValue) {
  if (originValue.isNil()) throw LuaBind::ArgError(1, "value expected");
  if (targetValue.isNil()) throw LuaBind::ArgError(2, "value expected");
  lua_State* L = caller.L;
  originValue.Push(L);
  targetValue.Push(L);
  const int origin = lua_gettop(L) - 1, target = origin + 1;
  // Both lists are complete before the first assignment, so no table is modified while lua_next
  // walks it. Names come from the target, so copying {a=1, b=2} onto {b=0, c=3} gives {b=2, c=3}
  // and adds no `a`.
  const std::vector<std::string> properties = MemberNames(L, target, true);
  const std::vector<std::string> fields = MemberNames(L, origin, false);
  for (const std::string& property : properties) {
    for (const std::string& field : fields) {
      Debug::Log("CopyValue properties name " + property + " fields name " + field);
      if (property != field) continue;
      // The non-raw access lets getters and metamethods run. lua_setfield pops the value that
      // lua_getfield pushed, so the stack stays level through the loops.
      lua_getfield(L, origin, field.c_str());
      lua_setfield(L, target, property.c_str());
    }
  }
  lua_pop(L, 2);
}

}  // namespace

void BindNetClasses(lua_State* L) {
  BindNetServerClasses(L);
  using B = ByteBuffer;
  // A plain member pointer to an overloaded name would be ambiguous, so these lambdas each fix one
  // overload.
  auto writeString = [](B& b, std::string_view v) { b.WriteString(v); };
  auto writeStringFixed = [](B& b, std::string_view v, int32_t length) { b.WriteString(v, length); };
  auto readStringPrefixed = [](B& b) { return b.ReadString(); };
  auto readStringFixed = [](B& b, int32_t length) { return b.ReadString(length); };
  auto readBytesPrefixed = [](B& b) { return b.ReadBytes(); };
  auto readBytesFixed = [](B& b, int32_t length) { return b.ReadBytes(length); };

  LuaBind::Class<B> c(L, "Corvid.ByteBuffer");
  c.Held();  // received bodies
  // Without an argument the script gets a buffer for writing; with data it gets one for reading,
  // and an empty optional again gives one for writing.
  c.Factory([] { return std::make_shared<B>(); },
            [](std::optional<std::string_view> data) { return std::make_shared<B>(data); });

  // Each operation with its script aliases.
  const auto both = [&c](const char* name, const char* alias, auto... f) {
    // All overloads of a name are passed in one call, and the alias receives the same set.
    c.Method(name, f...);
    if (alias) c.Method(alias, f...);
  };
  both("WriteByte", "pushbyte", &B::WriteByte);
  both("WriteBool", "pushbool", [](B& b, Truth v) { b.WriteBool(v.value); });
  both("WriteUInt16", "pushword", &B::WriteUInt16);
  both("WriteShort", "pushshort", &B::WriteShort);
  both("WriteInt16", nullptr, &B::WriteInt16);
  both("WriteUInt32", "pushdword", &B::WriteUInt32);
  both("WriteInt32", nullptr, &B::WriteInt32);
  both("WriteInt", "pushint", &B::WriteInt);
  both("WriteInt64", "pushscore", &B::WriteInt64);
  both("WriteLong", nullptr, &B::WriteLong);
  both("WriteSingle", nullptr, &B::WriteSingle);
  both("WriteFloat", "pushfloat", &B::WriteFloat);
  both("WriteDouble", "pushdouble", &B::WriteDouble);
  both("WriteString", "pushstring", writeString, writeStringFixed);
  both("WriteBytes", nullptr, &B::WriteBytes);
  both("WriteBuffer", nullptr, &B::WriteBuffer);

  both("ReadBool", "readbool", &B::ReadBool);
  both("ReadByte", "readbyte", &B::ReadByte);
  both("ReadUInt16", "readword", &B::ReadUInt16);
  both("ReadInt16", nullptr, &B::ReadInt16);
  // pushshort takes an unsigned value but readshort returns a signed one: 65535 comes back as -1.
  both("ReadShort", "readshort", &B::ReadShort);
  both("ReadUInt32", "readdword", &B::ReadUInt32);
  both("ReadInt32", "readint", &B::ReadInt32);
  both("ReadInt", nullptr, &B::ReadInt);
  // readscore yields decimal text, while ReadLong below yields the integer for the same eight
  // bytes.
  both("ReadInt64", "readscore", &B::ReadInt64);
  both("ReadLong", nullptr, &B::ReadLong);
  both("ReadSingle", nullptr, &B::ReadSingle);
  both("ReadFloat", "readfloat", &B::ReadFloat);
  both("ReadDouble", "readdouble", &B::ReadDouble);
  both("ReadString", "readstring", readStringPrefixed, readStringFixed);
  both("ReadBytes", nullptr, readBytesPrefixed, readBytesFixed);
  both("ReadBuffer", nullptr, &B::ReadBuffer);

  c.StaticMethod("CopyValue", &CopyValue);  // also buf:CopyValue(origin, target)
  c.Method("ToBytes", &B::ToBytes).Method("Flush", &B::Flush).Method("Close", &B::Close);
  both("getLength", "getlen", &B::getLength);
  // Scripts need this before ReadBuffer when part of the body has already been read, since
  // ReadBuffer takes exactly this many bytes.
  both("setLength", nullptr, &B::setLength);
  both("getCurReadLength", "getcurlen", &B::getCurReadLength);
  both("setCurReadLength", nullptr, &B::setCurReadLength);
}

}  // namespace Corvid
