/*
 * Converts the text of scene file fields into vectors, colors and rectangles, and looks assets up
 * in loaded bundles. The converters share one strict number list parser and differ in how many
 * numbers they accept. They write the output only after the whole text has been read, so a false
 * result leaves the field as it was.
 */
#include "engine/SceneFields.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/AssetBundle.h"

namespace kiln {

namespace {

// Up to N numbers; how many were read, or 0 when the text is not such a list.
template <size_t N>
size_t ParseNumbers(const FieldValue& value, std::array<float, N>& out) {
  // A bool or a plain number is not a list, not even of one item.
  const auto* text = std::get_if<std::string>(&value);
  if (!text) return 0;
  std::string_view rest = *text;
  size_t count = 0;
  for (;;) {
    // Refuses surplus items instead of ignoring them: "1,2,3,4" read for three numbers gives 0,
    // not 3.
    if (count == N) return 0;
    const size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    double d = 0;
    auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), d);
    // The parse must reach the item's end, so "1.5m" fails, as does the empty item after a
    // trailing comma. The range is checked before the cast, since a double too large for a float
    // has no defined conversion.
    if (item.empty() || ec != std::errc() || ptr != item.data() + item.size() || !std::isfinite(d) ||
        std::abs(d) > std::numeric_limits<float>::max())
      return 0;
    out[count++] = static_cast<float>(d);
    if (comma == std::string_view::npos) return count;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace

bool ConvertField(const FieldValue& value, Vector3& out) {
  std::array<float, 3> n{};
  if (ParseNumbers(value, n) != 3) return false;
  out = {n[0], n[1], n[2]};
  return true;
}

namespace {

// "#rrggbb" or "#rrggbbaa".
bool HexColor(const std::string& s, Color& out) {
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
  float channels[4] = {0, 0, 0, 1};
  // "#ff8000" fills the channels from i = 1, 3 and 5 with 1, 128/255 (about 0.5) and 0; alpha
  // keeps its preset 1.
  for (size_t i = 1, c = 0; i < s.size(); i += 2, ++c) {
    unsigned byte = 0;
    auto [ptr, ec] = std::from_chars(s.data() + i, s.data() + i + 2, byte, 16);
    // from_chars stops at the first character that is no hex digit, so a pair like "1g" is caught
    // only by the pointer check.
    if (ec != std::errc() || ptr != s.data() + i + 2) return false;
    channels[c] = static_cast<float>(byte) / 255.0f;
  }
  out = {channels[0], channels[1], channels[2], channels[3]};
  return true;
}

}  // namespace

bool ConvertField(const FieldValue& value, Color& out) {
  // A text starting with '#' is settled by the hex form alone and never retried as a number list.
  if (const auto* text = std::get_if<std::string>(&value); text && text->starts_with('#')) return HexColor(*text, out);
  std::array<float, 4> n{0, 0, 0, 1};
  const size_t count = ParseNumbers(value, n);
  if (count != 3 && count != 4) return false;
  out = {n[0], n[1], n[2], count == 4 ? n[3] : 1.0f};
  return true;
}

bool ConvertField(const FieldValue& value, Rect& out) {
  std::array<float, 4> n{};
  if (ParseNumbers(value, n) != 4) return false;
  out = {n[0], n[1], n[2], n[3]};
  return true;
}

Object* FindInLoadedBundles(std::string_view name, AssetType type) {
  // The first bundle containing the name decides: if its load as this type gives null, later
  // bundles are not asked.
  for (AssetBundle* bundle : AssetBundle::GetAllLoadedAssetBundles())
    if (bundle->Contains(name)) return bundle->LoadAsset(name, type);
  return nullptr;
}

}  // namespace kiln
