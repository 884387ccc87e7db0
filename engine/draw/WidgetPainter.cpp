/*
 * Paints one widget at a time on a borrowed cairo context. Paint works out opacity, pixel
 * rectangle and clip, then picks text, picture or plain fill by the widget's type. The clips and
 * transforms set on the way last only until Paint restores the context, so the private methods
 * rely on being called from inside it.
 */
#include "engine/draw/WidgetPainter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Image.h"
#include "engine/draw/Font.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Texture.h"
#include "engine/ui/UiLayout.h"
#include "engine/ui/Widget.h"

namespace kiln {

namespace {

using Surface = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;

// Rounds to nearest instead of cutting off; the clamp keeps the result between 0 and value, so it
// fits the byte.
uint8_t Scale(uint8_t value, float factor) {
  return static_cast<uint8_t>(std::lround(std::clamp(factor, 0.0f, 1.0f) * value));
}

// The picture tinted by the colour, premultiplied as cairo wants it.
Surface Tinted(const Image& image, const Color& tint) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height), cairo_surface_destroy);
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.At(x, y);
      // A picture without a fourth channel counts as opaque.
      const uint8_t a = image.channels == 4 ? p[3] : 255;
      // With alpha 128, red 200 and a red tint of 0.5, the factor is about 0.251 and the stored
      // red is 50. The tint's own alpha is left out here, as it is already part of the opacity
      // used for painting.
      const float premultiply = a / 255.0f;
      row[x] = uint32_t{a} << 24 | uint32_t{Scale(p[0], tint.r * premultiply)} << 16 |
               uint32_t{Scale(p[1], tint.g * premultiply)} << 8 | Scale(p[2], tint.b * premultiply);
    }
  }
  // Cairo must be told that the pixels were written behind its back.
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

}  // namespace

void WidgetPainter::Paint(const ui::WidgetPlace& place, const PixelMap& map) {
  const ui::Widget& widget = *place.widget;
  const float opacity = widget.color.a * widget.alpha * (place.panel ? place.panel->alpha : 1);
  // Written as a negation so that NaN is turned away too, as in the size test below.
  if (!(opacity > 0)) return;
  const Rect rect = map.Apply(place.rect);
  if (!(rect.width > 0 && rect.height > 0)) return;
  // Keeps this widget's clip and transform from reaching the next one.
  cairo_save(m_cr);
  if (place.clipped) {
    const Rect clip = map.Apply(place.clip);
    cairo_rectangle(m_cr, clip.x, clip.y, clip.width, clip.height);
    cairo_clip(m_cr);
  }
  if (const auto* label = dynamic_cast<const ui::Label*>(&widget)) {
    // The size ignores mirroring: font size 20 at 1.5 pixels per unit and a y scale of -2 gives 60
    // pixels.
    PaintText(*label, rect, label->fontSize * map.pixelsPerUnit * std::abs(place.scale.y), opacity);
  } else if (const auto* texture = dynamic_cast<const ui::Texture*>(&widget);
             !texture || !PaintTexture(*texture, rect, opacity)) {
    // Also reached by a texture without a picture; PaintTexture returns false before it touches
    // the context.
    FillRect(rect, widget.color, opacity);
  }
  cairo_restore(m_cr);
}

void WidgetPainter::FillRect(const Rect& rect, const Color& color, float opacity) {
  // The opacity stands in for color.a, which Paint has already multiplied in.
  cairo_set_source_rgba(m_cr, color.r, color.g, color.b, opacity);
  cairo_rectangle(m_cr, rect.x, rect.y, rect.width, rect.height);
  cairo_fill(m_cr);
}

bool WidgetPainter::PaintTexture(const ui::Texture& texture, const Rect& rect, float opacity) {
  const Image* image = TexturePixels(texture.mainTexture());
  if (!image) return false;
  const Surface source = Tinted(*image, texture.color);
  cairo_rectangle(m_cr, rect.x, rect.y, rect.width, rect.height);
  // Needed because the paint call below covers the whole clip region, and the padded source has no
  // edge of its own.
  cairo_clip(m_cr);
  // Moving before scaling keeps the offset in pixels. A 64-pixel-wide picture in a 128-pixel
  // rectangle is then scaled by 2 from the rectangle's corner.
  cairo_translate(m_cr, rect.x, rect.y);
  cairo_scale(m_cr, rect.width / image->width, rect.height / image->height);
  // Set after the transform, because cairo fixes a source to the transform in force at this call.
  cairo_set_source_surface(m_cr, source.get(), 0, 0);
  // The edge pixels go on to the rectangle's edge instead of fading into nothing.
  cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(m_cr, opacity);
  return true;
}

void WidgetPainter::PaintText(const ui::Label& label, const Rect& rect, float pixelSize, float opacity) {
  // Returning here also means that an empty label never needs the font.
  if (label.text.empty() || !(pixelSize > 0)) return;
  cairo_set_font_face(m_cr, Font::Default().cairoFace());
  cairo_set_font_size(m_cr, pixelSize);
  cairo_font_extents_t font;
  cairo_font_extents(m_cr, &font);
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t end = label.text.find('\n', start);
    // On the last line end is npos, and substr stops at the end of the text. "a\n" gives "a" and
    // an empty line, so lines holds at least one entry.
    lines.push_back(label.text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The block of lines sits in the rectangle as the pivot says: (0, 1) top-left, (0.5, 0.5) centred.
  const double blockHeight = font.height * static_cast<double>(lines.size() - 1) + font.ascent + font.descent;
  // Cairo places text by its baseline, hence the added ascent. For y 100, height 60, block 20,
  // ascent 16 and pivot 0.5 the first baseline is 100 + 20 + 16 = 136.
  double baseline = rect.y + (1 - label.pivot.y) * (rect.height - blockHeight) + font.ascent;
  cairo_rectangle(m_cr, rect.x, rect.y, rect.width, rect.height);
  cairo_clip(m_cr);
  cairo_set_source_rgba(m_cr, label.color.r, label.color.g, label.color.b, opacity);
  for (const std::string& line : lines) {
    cairo_text_extents_t extents;
    cairo_text_extents(m_cr, line.c_str(), &extents);
    // Each line is aligned by itself, by its advance: at x 10 and width 200, an advance of 80 with
    // pivot 0.5 starts at 70.
    cairo_move_to(m_cr, rect.x + label.pivot.x * (rect.width - extents.x_advance), baseline);
    cairo_show_text(m_cr, line.c_str());
    baseline += font.height;
  }
}

}  // namespace kiln
