#pragma once
#include <string>

typedef struct _cairo_font_face cairo_font_face_t;
typedef struct FT_FaceRec_* FT_Face;

namespace kiln {

// The font labels are drawn in: a sans face that covers Simplified Chinese, found through fontconfig
// (Debian's fonts-wqy-microhei is one). Opened once and kept for the life of the process; frame thread only.
class Font {
 public:
  static constexpr const char* kPattern = "sans:lang=zh-cn";

  // The font; throws std::runtime_error with one line naming the pattern when the machine has none.
  static const Font& Default();

  const std::string& file() const { return m_file; }
  cairo_font_face_t* cairoFace() const { return m_cairoFace; }
  // Whether the face has a glyph of its own for the character (not the missing-glyph box).
  bool HasGlyph(char32_t character) const;

 private:
  Font(std::string file, int index);

  std::string m_file;
  FT_Face m_face = nullptr;
  cairo_font_face_t* m_cairoFace = nullptr;
};

}  // namespace kiln
