#pragma once
#include "engine/Math.h"

typedef struct _cairo cairo_t;

namespace kiln {

namespace ui {
struct WidgetPlace;
class Label;
class Texture;
}  // namespace ui

// A root's UI space in pixels: x right, y down from the top of the picture.
struct PixelMap {
  float originX = 0, originY = 0;  // where UI (0, 0) is
  float pixelsPerUnit = 1;
  Vector2 Apply(Vector2 ui) const { return {originX + ui.x * pixelsPerUnit, originY - ui.y * pixelsPerUnit}; }
  // A UI rectangle as x, y (top-left), width, height in pixels.
  Rect Apply(const Rect& ui) const { return Rect::MinMax(Apply(Vector2{ui.x, ui.y}), Apply(Vector2{ui.xMax(), ui.yMax()})); }
};

// Draws one widget at its place: a label's text, a texture's picture, any other widget's rectangle of its
// colour; with its alpha and its panel's, clipped by the panels above it.
class WidgetPainter {
 public:
  explicit WidgetPainter(cairo_t* cr) : m_cr(cr) {}
  void Paint(const ui::WidgetPlace& place, const PixelMap& map);

 private:
  void FillRect(const Rect& rect, const Color& color, float opacity);
  // False when the texture has no picture to show.
  bool PaintTexture(const ui::Texture& texture, const Rect& rect, float opacity);
  void PaintText(const ui::Label& label, const Rect& rect, float pixelSize, float opacity);

  cairo_t* m_cr;
};

}  // namespace kiln
