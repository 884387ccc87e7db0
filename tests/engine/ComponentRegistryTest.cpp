/*
 * Checks how loosely typed values are converted into component members, and how the component
 * registry finds types, fields and methods by name. A table drives ConvertField through every
 * member type for each value, covering refusals as well as results. The registry test then
 * registers a small component and reaches its members only through the setters and methods the
 * registry returns, which apply the same kind of conversion. The registry is one shared instance,
 * so what a test registers stays there for later tests.
 */
#include "engine/ComponentRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kiln {
namespace {

// One conversion: the value as a scene file or --set gives it, and what each member type makes of it.
struct Case {
  // Holds a bool, a number or a text. The optionals below give the expected result for each member
  // type, and an empty one means the conversion must be refused.
  FieldValue value;
  std::optional<bool> asBool;
  std::optional<int> asInt;
  std::optional<int64_t> asInt64;
  std::optional<double> asDouble;
  std::optional<std::string> asString;
};

class FieldConversion : public testing::TestWithParam<Case> {};

template <class T>
void Expect(const FieldValue& value, const std::optional<T>& expected, const char* type) {
  // Starts from a zero value, so a conversion that reports success without writing is caught
  // wherever the expected value isn't zero.
  T out{};
  const bool ok = ConvertField(value, out);
  // A failure here leaves only this helper, so the other member types of the same row are still
  // checked. Past this line a value is present exactly when the conversion succeeded.
  ASSERT_EQ(ok, expected.has_value()) << type;
  if (expected) {
    EXPECT_EQ(out, *expected) << type;
  }
}

TEST_P(FieldConversion, ConvertsOrRefuses) {
  const Case& c = GetParam();
  Expect(c.value, c.asBool, "bool");
  Expect(c.value, c.asInt, "int");
  Expect(c.value, c.asInt64, "int64");
  Expect(c.value, c.asDouble, "double");
  Expect(c.value, c.asString, "string");
  float f = 0;
  // A float accepts what a double accepts as long as the size fits: 1e300 converts to double but
  // must be refused here. Only acceptance is compared, not the rounded value.
  EXPECT_EQ(ConvertField(c.value, f), c.asDouble.has_value() && std::abs(*c.asDouble) < 3.4e38);
}

using S = std::string;
constexpr auto none = std::nullopt;
// Any number but zero is true, while text counts as a bool only as true, false, 1 or 0, so 42 as
// text is refused. 3e9 exceeds the int maximum of 2147483647 but fits int64. 9007199254740993 is
// 2^53 + 1, which a double rounds to 9007199254740992; int64 must keep the last digit, so integer
// text can't be read by way of a double.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldConversion,
    testing::Values(
        //    value                     bool   int       int64                 double      string
        Case{true,                      true,  none,     none,                 none,       S("true")},
        Case{false,                     false, none,     none,                 none,       S("false")},
        Case{3.0,                       true,  3,        3,                    3.0,        S("3")},
        Case{0.0,                       false, 0,        0,                    0.0,        S("0")},
        Case{-2.5,                      true,  none,     none,                 -2.5,       S("-2.5")},
        Case{0.1,                       true,  none,     none,                 0.1,        S("0.1")},
        Case{3e9,                       true,  none,     3000000000LL,         3e9,        S("3000000000")},
        Case{1e300,                     true,  none,     none,                 1e300,      S("1e+300")},
        Case{S("42"),                   none,  42,       42,                   42.0,       S("42")},
        Case{S("-7"),                   none,  -7,       -7,                   -7.0,       S("-7")},
        Case{S("4.0"),                  none,  4,        4,                    4.0,        S("4.0")},
        Case{S("1.5"),                  none,  none,     none,                 1.5,        S("1.5")},
        Case{S("9007199254740993"),     none,  none,     9007199254740993LL,   9007199254740992.0, S("9007199254740993")},
        Case{S("2147483648"),           none,  none,     2147483648LL,         2147483648.0, S("2147483648")},
        Case{S("1"),                    true,  1,        1,                    1.0,        S("1")},
        Case{S("0"),                    false, 0,        0,                    0.0,        S("0")},
        Case{S("true"),                 true,  none,     none,                 none,       S("true")},
        Case{S("false"),                false, none,     none,                 none,       S("false")},
        Case{S("yes"),                  none,  none,     none,                 none,       S("yes")},
        Case{S("12abc"),                none,  none,     none,                 none,       S("12abc")},
        Case{S(" 12"),                  none,  none,     none,                 none,       S(" 12")},
        Case{S(""),                     none,  none,     none,                 none,       S("")},
        Case{S("nan"),                  none,  none,     none,                 none,       S("nan")},
        Case{S("inf"),                  none,  none,     none,                 none,       S("inf")},
        Case{S("1e999"),                none,  none,     none,                 none,       S("1e999")}));

// Has a member for several of the convertible types, and one method without a parameter beside one
// that takes text, so both method forms can be registered.
struct Widget : Component {
  int count = 0;
  std::string label;
  bool visible = false;
  float speed = 0;
  int pings = 0;
  std::string lastText;
  void Ping() { ++pings; }
  void Say(const std::string& text) { lastText = text; }
};
// Never registered, so looking up an object of this type has to give null.
struct Unregistered : Component {};

TEST(ComponentRegistry, FindsTypesFieldsAndMethods) {
  auto& registry = ComponentRegistry::Instance();
  registry.Register<Widget>("RegistryTestWidget")
      .Field("count", &Widget::count)
      .Field("label", &Widget::label)
      .Field("visible", &Widget::visible)
      .Field("speed", &Widget::speed)
      .Method("Ping", &Widget::Ping)
      .Method("Say", &Widget::Say);

  // This pointer is kept to the end of the test, where a second registration must leave it valid.
  const ComponentType* type = registry.Find("RegistryTestWidget");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(registry.Find("NoSuchType"), nullptr);

  auto made = type->create();
  // The cast to a reference throws if the registry created some other type, which ends the test
  // before the members are touched.
  auto& widget = dynamic_cast<Widget&>(*made);
  EXPECT_EQ(registry.Find(widget), type);
  EXPECT_EQ(registry.Find(Unregistered{}), nullptr);

  // A setter converts the value and reports whether it was accepted; the text 12 becomes the int
  // 12, and the number 2.5 below becomes text.
  EXPECT_TRUE(type->fields.at("count")(widget, FieldValue{S("12")}));
  EXPECT_TRUE(type->fields.at("label")(widget, FieldValue{2.5}));
  EXPECT_TRUE(type->fields.at("visible")(widget, FieldValue{S("1")}));
  EXPECT_TRUE(type->fields.at("speed")(widget, FieldValue{0.5}));
  EXPECT_FALSE(type->fields.at("count")(widget, FieldValue{S("twelve")}));
  EXPECT_EQ(widget.count, 12) << "a refused value leaves the member as it was";
  EXPECT_EQ(widget.label, "2.5");
  EXPECT_TRUE(widget.visible);
  EXPECT_FLOAT_EQ(widget.speed, 0.5f);

  // Methods are looked up by object and name, and both forms are called with a text argument,
  // which Ping ignores.
  const auto* ping = registry.FindMethod(widget, "Ping");
  const auto* say = registry.FindMethod(widget, "Say");
  ASSERT_NE(ping, nullptr);
  ASSERT_NE(say, nullptr);
  EXPECT_EQ(registry.FindMethod(widget, "Missing"), nullptr);
  (*ping)(widget, {});
  (*say)(widget, "hello");
  EXPECT_EQ(widget.pings, 1);
  EXPECT_EQ(widget.lastText, "hello");

  // Registering again adds to the same entry instead of replacing it.
  registry.Register<Widget>("RegistryTestWidget").Field("pings", &Widget::pings);
  // The same address and the surviving count field show that the entry was extended in place.
  EXPECT_EQ(registry.Find("RegistryTestWidget"), type);
  EXPECT_TRUE(type->fields.contains("count"));
  EXPECT_TRUE(type->fields.contains("pings"));
}

}  // namespace
}  // namespace kiln
