/*
 * Turns the clip list of a scene file into ClipSpec values by cutting entries off the front of the
 * text. The first bad entry discards the whole list, so a caller gets every clip or none.
 */
#include "engine/AnimationClip.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kiln {

std::optional<std::vector<ClipSpec>> ParseClipList(std::string_view text) {
  std::vector<ClipSpec> clips;
  // The loop stops once the text is used up and would not notice the empty entry after a final
  // comma, so "A:1," is refused here.
  if (!text.empty() && text.back() == ',') return std::nullopt;
  while (!text.empty()) {
    const size_t end = text.find(',');
    std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const size_t colon = entry.find(':');
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    ClipSpec clip;
    clip.name = std::string(entry.substr(0, colon));
    std::string_view rest = entry.substr(colon + 1);
    const size_t mode = rest.find(':');
    const std::string_view length = rest.substr(0, mode);
    double seconds = 0;
    auto [ptr, ec] = std::from_chars(length.data(), length.data() + length.size(), seconds);
    // from_chars stops at the first character it cannot use, so "0.5s" parses as 0.5 with ptr
    // short of the end. It also accepts "inf" and "nan", hence isfinite.
    if (length.empty() || ec != std::errc() || ptr != length.data() + length.size() || !std::isfinite(seconds) ||
        seconds < 0 || seconds > std::numeric_limits<float>::max())
      return std::nullopt;
    clip.length = static_cast<float>(seconds);
    if (mode != std::string_view::npos) {
      const std::string_view wrap = rest.substr(mode + 1);
      if (wrap == "once")
        clip.wrapMode = WrapMode::Once;
      else if (wrap == "loop")
        clip.wrapMode = WrapMode::Loop;
      else
        return std::nullopt;
    }
    clips.push_back(std::move(clip));
  }
  return clips;
}

}  // namespace kiln
