/*
 * Converts between language values and their names through one table, using the enum value as the
 * index.
 */
#include "base/Language.h"

#include <array>

namespace Corvid {

namespace {
// The order must match the enum entry for entry: German is value 20 and sits at index 20. A
// language inserted in only one of them would shift every later name.
constexpr std::array<std::string_view, 51> kNames = {
    "Unspecified", "Afrikaans", "Albanian", "Arabic", "Basque", "Belarusian", "Bulgarian", "Catalan",
    "ChineseSimplified", "ChineseTraditional", "Croatian", "Czech", "Danish", "Dutch", "English", "Estonian",
    "Faroese", "Finnish", "French", "Georgian", "German", "Greek", "Hebrew", "Hungarian", "Icelandic",
    "Indonesian", "Italian", "Japanese", "Korean", "Latvian", "Lithuanian", "Macedonian", "Malayalam",
    "Norwegian", "Persian", "Polish", "PortugueseBrazil", "PortuguesePortugal", "Romanian", "Russian",
    "SerboCroatian", "SerbianCyrillic", "SerbianLatin", "Slovak", "Slovenian", "Spanish", "Swedish", "Thai",
    "Turkish", "Ukrainian", "Vietnamese"};
}  // namespace

std::string_view LanguageName(Language language) {
  const auto index = static_cast<size_t>(language);
  // A value outside the table yields an empty view.
  return index < kNames.size() ? kNames[index] : std::string_view{};
}

std::optional<Language> LanguageFromName(std::string_view name) {
  // The match is exact and case-sensitive, so "english" finds nothing.
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<Language>(i);
  return std::nullopt;
}

}  // namespace Corvid
