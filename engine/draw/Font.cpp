#include "engine/draw/Font.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <optional>
#include <stdexcept>

namespace kiln {

namespace {

struct Match {
  std::string file;
  int index = 0;
};

// The file of the best match of the pattern, when the match really covers the language: fontconfig falls
// back to any font at all rather than match nothing.
std::optional<Match> FindFont() {
  const std::unique_ptr<FcPattern, void (*)(FcPattern*)> pattern(
      FcNameParse(reinterpret_cast<const FcChar8*>(Font::kPattern)), FcPatternDestroy);
  if (!pattern || !FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return std::nullopt;
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const std::unique_ptr<FcPattern, void (*)(FcPattern*)> match(FcFontMatch(nullptr, pattern.get(), &result),
                                                              FcPatternDestroy);
  if (!match) return std::nullopt;
  FcLangSet* languages = nullptr;
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetLangSet(match.get(), FC_LANG, 0, &languages) != FcResultMatch ||
      FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("zh-cn")) != FcLangEqual ||
      FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch)
    return std::nullopt;
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
  return Match{reinterpret_cast<const char*>(file), index};
}

FT_Library FreeType() {
  static const FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("FreeType cannot start");
    return lib;
  }();
  return library;
}

}  // namespace

const Font& Font::Default() {
  // Never freed: cairo's font caches may still hold the face while the process ends.
  static const Font* font = [] {
    const std::optional<Match> match = FindFont();
    if (!match)
      throw std::runtime_error(std::string("no font for Chinese text: fontconfig finds none for \"") + kPattern +
                               "\" (install fonts-wqy-microhei)");
    return new Font(match->file, match->index);
  }();
  return *font;
}

Font::Font(std::string file, int index) : m_file(std::move(file)) {
  if (FT_New_Face(FreeType(), m_file.c_str(), index, &m_face) != 0)
    throw std::runtime_error("cannot open the font " + m_file);
  m_cairoFace = cairo_ft_font_face_create_for_ft_face(m_face, 0);
}

bool Font::HasGlyph(char32_t character) const { return FT_Get_Char_Index(m_face, character) != 0; }

}  // namespace kiln

#if defined(__SANITIZE_ADDRESS__)
#define CORVID_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVID_LEAK_CHECKER 1
#endif
#endif
#ifdef CORVID_LEAK_CHECKER
// fontconfig loses a block of its own while it parses its configuration files: every program that draws text
// would end with that leak in its report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so"; }
#endif
