#pragma once
#include <string>
#include <variant>

#include "script/lua/Ref.h"

namespace LuaBind {

// One script value copied out of the stack: nil, boolean, number and string by value, anything
// else (tables, functions, userdata) by reference.
class Value {
 public:
  using Data = std::variant<std::monostate, bool, double, std::string, Ref>;
  Value() = default;
  explicit Value(bool b) : m_data(b) {}
  explicit Value(double n) : m_data(n) {}
  explicit Value(std::string s) : m_data(std::move(s)) {}
  explicit Value(const char* s) : m_data(std::string(s)) {}
  explicit Value(Ref r) : m_data(std::move(r)) {}

  static Value FromStack(lua_State* L, int idx);
  void Push(lua_State* L) const;

  bool isNil() const { return std::holds_alternative<std::monostate>(m_data); }
  bool isBoolean() const { return std::holds_alternative<bool>(m_data); }
  bool isNumber() const { return std::holds_alternative<double>(m_data); }
  bool isString() const { return std::holds_alternative<std::string>(m_data); }
  bool isRef() const { return std::holds_alternative<Ref>(m_data); }

  // Lua truthiness: only nil and false are false.
  bool truthy() const { return !isNil() && !(isBoolean() && !std::get<bool>(m_data)); }
  double number(double fallback = 0) const { return isNumber() ? std::get<double>(m_data) : fallback; }
  const std::string& string() const;  // empty unless a string
  const Ref& ref() const;             // an invalid Ref unless a reference
  const Data& data() const { return m_data; }

 private:
  Data m_data;
};

}  // namespace LuaBind
