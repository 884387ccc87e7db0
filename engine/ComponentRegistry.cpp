#include "engine/ComponentRegistry.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace kiln {

namespace {

// The whole text must be the number: "12abc" or " 12" do not fit.
template <class T>
bool ParseWhole(std::string_view text, T& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  // from_chars ignores the locale, so the decimal separator is a point on every machine.
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

bool ToDouble(const FieldValue& value, double& out) {
  if (const auto* d = std::get_if<double>(&value)) {
    out = *d;
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    if (!ParseWhole(*s, out)) return false;
  } else {
    return false;  // a bool is not a number
  }
  return std::isfinite(out);
}

template <class I>
bool ToInteger(const FieldValue& value, I& out) {
  if (const auto* s = std::get_if<std::string>(&value)) {
    // Exact for integers beyond double's 53 bits; "3.0" falls through to the double path.
    if (I parsed{}; ParseWhole(*s, parsed)) {
      out = parsed;
      return true;
    }
  }
  double d = 0;
  if (!ToDouble(value, d) || d != std::trunc(d)) return false;
  // 2^63 is exactly representable; anything at or above it does not fit in int64.
  if (d < static_cast<double>(std::numeric_limits<I>::min()) ||
      d >= -static_cast<double>(std::numeric_limits<I>::min()))
    return false;
  out = static_cast<I>(d);
  return true;
}

}  // namespace

bool ConvertField(const FieldValue& value, bool& out) {
  if (const auto* b = std::get_if<bool>(&value)) {
    out = *b;
    return true;
  }
  if (const auto* s = std::get_if<std::string>(&value)) {
    if (*s == "true" || *s == "1") return out = true, true;
    if (*s == "false" || *s == "0") return out = false, true;
    return false;
  }
  // The other two alternatives have returned by now, so this get cannot throw.
  const double d = std::get<double>(value);
  if (!std::isfinite(d)) return false;
  out = d != 0;
  return true;
}

bool ConvertField(const FieldValue& value, int& out) { return ToInteger(value, out); }
bool ConvertField(const FieldValue& value, int64_t& out) { return ToInteger(value, out); }

bool ConvertField(const FieldValue& value, double& out) { return ToDouble(value, out); }

bool ConvertField(const FieldValue& value, float& out) {
  double d = 0;
  // The range is tested before narrowing, because casting a double beyond float's range is
  // undefined: 1e39 is refused here.
  if (!ToDouble(value, d) || std::abs(d) > std::numeric_limits<float>::max()) return false;
  out = static_cast<float>(d);
  return true;
}

bool ConvertField(const FieldValue& value, std::string& out) {
  if (const auto* s = std::get_if<std::string>(&value)) {
    out = *s;
  } else if (const auto* b = std::get_if<bool>(&value)) {
    out = *b ? "true" : "false";
  } else {
    const double d = std::get<double>(value);
    // Whole numbers read as integers ("3000000000", not "3e+09"); others in shortest round-trip form.
    if (d == std::trunc(d) && std::abs(d) <= 9007199254740992.0) {
      out = std::to_string(static_cast<int64_t>(d));
      return true;
    }
    char buffer[32];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    if (ec != std::errc()) return false;
    out.assign(buffer, ptr);
  }
  return true;
}

bool ConvertField(const FieldValue& value, Color& out) {
  const auto* s = std::get_if<std::string>(&value);
  if (!s || (s->size() != 7 && s->size() != 9) || (*s)[0] != '#') return false;
  float channels[4] = {0, 0, 0, 1};
  // Two hex digits make one channel: "#FF8000" gives 1, 128/255 and 0, and alpha keeps its default
  // of 1. A pair such as "8g" stops after one digit and is refused by the ptr test.
  for (size_t i = 1, c = 0; i < s->size(); i += 2, ++c) {
    unsigned byte = 0;
    auto [ptr, ec] = std::from_chars(s->data() + i, s->data() + i + 2, byte, 16);
    if (ec != std::errc() || ptr != s->data() + i + 2) return false;
    channels[c] = static_cast<float>(byte) / 255.0f;
  }
  out = {channels[0], channels[1], channels[2], channels[3]};
  return true;
}

ComponentRegistry& ComponentRegistry::Instance() {
  static ComponentRegistry registry;
  return registry;
}

// A name already present keeps its entry and its recorded type. Entries live behind unique_ptr, so
// the reference returned here, which a Builder holds, survives later registrations.
ComponentType& ComponentRegistry::Add(const std::string& name, std::type_index type) {
  auto it = m_byName.find(name);
  if (it == m_byName.end()) {
    auto entry = std::make_unique<ComponentType>();
    entry->name = name;
    entry->type = type;
    it = m_byName.emplace(name, std::move(entry)).first;
  }
  // The first name a class registers under is the one its instances report.
  m_byType.try_emplace(type, it->second.get());
  return *it->second;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
  auto it = m_byName.find(name);
  return it == m_byName.end() ? nullptr : it->second.get();
}

const ComponentType* ComponentRegistry::Find(const Component& component) const {
  // typeid gives the object's dynamic class. A subclass that was not registered itself is
  // therefore not found through its base, and FindMethod finds no methods for it either.
  return Find(std::type_index(typeid(component)));
}

const ComponentType* ComponentRegistry::Find(std::type_index type) const {
  auto it = m_byType.find(type);
  return it == m_byType.end() ? nullptr : it->second;
}

const ComponentType::Method* ComponentRegistry::FindMethod(const Component& component, std::string_view method) const {
  const ComponentType* type = Find(component);
  if (!type) return nullptr;
  auto it = type->methods.find(method);
  return it == type->methods.end() ? nullptr : &it->second;
}

}  // namespace kiln
