#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace Corvid {

// The interface language; its name is the folder of the opening strings, so names are content layout.
enum class Language : uint8_t {
  Unspecified, Afrikaans, Albanian, Arabic, Basque, Belarusian, Bulgarian, Catalan, ChineseSimplified,
  ChineseTraditional, Croatian, Czech, Danish, Dutch, English, Estonian, Faroese, Finnish, French, Georgian,
  German, Greek, Hebrew, Hungarian, Icelandic, Indonesian, Italian, Japanese, Korean, Latvian, Lithuanian,
  Macedonian, Malayalam, Norwegian, Persian, Polish, PortugueseBrazil, PortuguesePortugal, Romanian, Russian,
  SerboCroatian, SerbianCyrillic, SerbianLatin, Slovak, Slovenian, Spanish, Swedish, Thai, Turkish, Ukrainian,
  Vietnamese
};

std::string_view LanguageName(Language language);
std::optional<Language> LanguageFromName(std::string_view name);

}  // namespace Corvid
