/*
 * Checks how the math value types cross between C++ and Lua. A script passes a plain table of
 * numbers, the bound lambda receives a C++ value, and its result goes back as a new table. If the
 * script has a global class table with the type's name, the pushed result takes that table as its
 * metatable. The fixture binds the functions under Geo once, and the tests then reach them only
 * through script code.
 */
#include <gmock/gmock.h>

#include "engine/Math.h"
#include "tests/luabind/Fixture.h"

namespace luabind_test {
namespace {

using kiln::Color, kiln::Quaternion, kiln::Vector2, kiln::Vector3;
using testing::HasSubstr;

struct Geometry {};

class MathStackTest : public LuaTest {
 protected:
  // Flat swaps its fields and Dim leaves alpha alone, so a conversion that mixed up or dropped a
  // field would show in the result.
  void SetUp() override {
    LuaBind::Class<Geometry>(L, "Geo")
        .Static("Up", [](const Vector3& v) { return Vector3{v.x, v.y + 1, v.z}; })
        .Static("Flat", [](const Vector2& v) { return Vector2{v.y, v.x}; })
        .Static("Turn", [](const Quaternion& q) { return q * Quaternion::Euler({0, 90, 0}); })
        .Static("Dim", [](const Color& c) { return Color{c.r / 2, c.g / 2, c.b / 2, c.a}; })
        // Chosen by type: a table of numbers is a vector, a number is not.
        .Static("Kind", [](const Vector3&) { return "vector"; }, [](double) { return "number"; });
  }
};

TEST_F(MathStackTest, ValuesTravelAsTablesOfNumbers) {
  Run("v = Geo.Up({x = 1, y = 2, z = 3})");
  EXPECT_EQ(Eval("v.x .. ',' .. v.y .. ',' .. v.z").string(), "1,3,3");
  EXPECT_EQ(Eval("getmetatable(v) == nil").truthy(), true) << "no script class of that name";
  EXPECT_EQ(Eval("Geo.Flat({x = 1, y = 2}).x").number(), 2);
  Run("q = Geo.Turn({x = 0, y = 0, z = 0, w = 1})");
  // Turning the identity by 90 degrees about y gives y = sin 45° and w = cos 45°, both sqrt(0.5).
  EXPECT_NEAR(Eval("q.y").number(), std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(Eval("q.w").number(), std::sqrt(0.5), 1e-6);
  EXPECT_EQ(Eval("Geo.Dim({r = 1, g = 0.5, b = 0, a = 0.25}).g").number(), 0.25);
  EXPECT_EQ(Eval("Geo.Dim({r = 1, g = 1, b = 1}).a").number(), 1) << "alpha left out is opaque";
  EXPECT_EQ(Eval("Geo.Kind({x = 1, y = 2, z = 3})").string(), "vector");
  EXPECT_EQ(Eval("Geo.Kind(4)").string(), "number");
}

TEST_F(MathStackTest, PushedValuesGetTheScriptsOwnClass) {
  Run(R"(
    Vector3 = {}
    Vector3.__index = Vector3
    function Vector3.New(x, y, z) return setmetatable({x = x, y = y, z = z}, Vector3) end
    function Vector3:Sum() return self.x + self.y + self.z end
    Vector3.__add = function(a, b) return Vector3.New(a.x + b.x, a.y + b.y, a.z + b.z) end
  )");
  // Up raises y from 2 to 3, so the sum is 1 + 3 + 3 = 7. The method call resolves only if the
  // returned table has the script's Vector3 as its metatable.
  EXPECT_EQ(Eval("Geo.Up(Vector3.New(1, 2, 3)):Sum()").number(), 7);
  EXPECT_EQ(Eval("(Geo.Up(Vector3.New(0, 0, 0)) + Vector3.New(1, 1, 1)).y").number(), 2);
  EXPECT_EQ(Eval("getmetatable(Geo.Flat({x = 1, y = 2})) == nil").truthy(), true) << "only the class of its own name";
  // A strict-globals guard does not see the host look for the class.
  Run("setmetatable(_G, {__index = function(_, k) error('undeclared ' .. k) end})");
  // No global Color exists, so a lookup that went through __index would raise an error here
  // instead of leaving the table plain.
  EXPECT_EQ(Eval("getmetatable(Geo.Dim({r = 1, g = 1, b = 1})) == nil").truthy(), true);
}

TEST_F(MathStackTest, OtherValuesAreTheOrdinaryBadArgument) {
  // A missing z, w or b is refused, and so is the string '3', although Lua arithmetic would coerce
  // it. Alpha may be left out, but if present it must be a number.
  const std::pair<const char*, const char*> cases[] = {
      {"Geo.Up('up')", "bad argument #1 to 'Up' (Vector3 expected, got string)"},
      {"Geo.Up({x = 1, y = 2})", "bad argument #1 to 'Up' (Vector3 expected, got table)"},
      {"Geo.Up({x = 1, y = 2, z = '3'})", "bad argument #1 to 'Up' (Vector3 expected, got table)"},
      {"Geo.Up()", "bad argument #1 to 'Up' (Vector3 expected, got no value)"},
      {"Geo.Turn({x = 0, y = 0, z = 0})", "bad argument #1 to 'Turn' (Quaternion expected, got table)"},
      {"Geo.Dim({r = 1, g = 1})", "bad argument #1 to 'Dim' (Color expected, got table)"},
      {"Geo.Dim({r = 1, g = 1, b = 1, a = 'opaque'})", "bad argument #1 to 'Dim' (Color expected, got table)"},
      {"Geo.Flat(nil)", "bad argument #1 to 'Flat' (Vector2 expected, got nil)"},
  };
  for (const auto& [code, message] : cases) EXPECT_THAT(ErrorOf(code), HasSubstr(message)) << code;
}

}  // namespace
}  // namespace luabind_test
