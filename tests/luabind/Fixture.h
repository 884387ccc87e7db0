#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/Object.h"
#include "script/lua/LuaBind.h"

namespace luabind_test {

// An engine object: scripts hold it weakly; tests destroy it by deleting it.
class Widget : public kiln::Object {
 public:
  explicit Widget(std::string name = "w") : kiln::Object(std::move(name)) {}
  int Add(int a, int b) const { return a + b; }
  Widget* Self() { return this; }
  void Jam() { throw LuaBind::Error("widget jammed"); }
  void Overflow() { throw std::out_of_range("slot 7 out of range"); }

  std::string Pick(int) { return "int"; }
  std::string PickText(const std::string&) { return "string"; }
  std::string PickPair(int, int) { return "pair"; }

  int id = 42;
  std::string title = "untitled";
  std::function<void(int)> onClick;
  std::function<int(int)> transform;
};

class Button : public Widget {
 public:
  using Widget::Widget;
  std::string label = "ok";
};

// Two bases with data, so the second one sits at a non-zero offset inside the derived object.
struct Named {
  virtual ~Named() = default;
  std::string tag = "named";
};
struct Counter {
  virtual ~Counter() = default;
  int Count() const { return count; }
  int count = 0;
};
struct Gauge : Named, Counter {
  Gauge() { count = 7; }
};

// A value type constructed by scripts; counts live instances to observe collection.
struct Buffer {
  static inline int live = 0;
  Buffer() : Buffer(0) {}
  explicit Buffer(int capacity) : capacity(capacity) { ++live; }
  Buffer(const Buffer& other) : capacity(other.capacity) { ++live; }
  ~Buffer() { --live; }
  int capacity;
};

class LuaTest : public ::testing::Test {
 protected:
  // Runs a chunk that must succeed.
  void Run(const std::string& code) {
    LuaBind::CallResult r = LuaBind::DoString(L, code, "=test");
    ASSERT_TRUE(r.ok()) << r.error();
  }
  // Runs a chunk that must fail and returns its error text.
  std::string ErrorOf(const std::string& code) {
    LuaBind::CallResult r = LuaBind::DoString(L, code, "=test");
    EXPECT_FALSE(r.ok()) << "no error from: " << code;
    return r.error();
  }
  // Evaluates an expression.
  LuaBind::Value Eval(const std::string& expr) {
    LuaBind::CallResult r = LuaBind::DoString(L, "return " + expr, "=test");
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? Copy(r[0]) : LuaBind::Value();
  }
  static LuaBind::Value Copy(const LuaBind::Value& v) {
    if (v.isBoolean()) return LuaBind::Value(v.truthy());
    if (v.isNumber()) return LuaBind::Value(v.number());
    if (v.isString()) return LuaBind::Value(v.string());
    if (v.isRef()) return LuaBind::Value(v.ref().Copy());
    return LuaBind::Value();
  }
  void SetGlobal(const char* name) { lua_setfield(L, LUA_GLOBALSINDEX, name); }
  // Globals `gone` (a Widget destroyed after it reached the script) and `borrowed` (the host's buffer, lent).
  void PublishGoneAndBorrowed(Buffer& borrowed) {
    auto gone = std::make_unique<Widget>();
    LuaBind::PushValue(L, *gone);
    SetGlobal("gone");
    gone.reset();
    LuaBind::PushValue(L, borrowed);
    SetGlobal("borrowed");
  }

  LuaBind::State L;
};

}  // namespace luabind_test
