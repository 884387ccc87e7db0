#pragma once
#include <string>
#include <vector>

#include "script/lua/Value.h"

namespace LuaBind {

// The outcome of a protected call: the results, or the error text with its traceback.
class [[nodiscard]] CallResult {
 public:
  CallResult() = default;
  explicit CallResult(std::vector<Value> values) : m_values(std::move(values)) {}
  static CallResult Failure(std::string error) {
    CallResult r;
    r.m_failed = true;
    r.m_error = std::move(error);
    return r;
  }

  bool ok() const { return !m_failed; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return m_error; }
  const std::vector<Value>& values() const { return m_values; }
  size_t size() const { return m_values.size(); }
  // The i-th result; nil past the end.
  const Value& operator[](size_t i) const {
    static const Value nil;
    return i < m_values.size() ? m_values[i] : nil;
  }

 private:
  bool m_failed = false;
  std::string m_error;
  std::vector<Value> m_values;
};

}  // namespace LuaBind
