/*
 * Renders the widgets into an off-screen cairo surface and copies the pixels out as a plain RGB
 * image. One UiLayout gives the registry's widgets their places, which are sorted bottom to top
 * and painted through the pixel map of their view. The capture call puts off the same drawing
 * until the engine runs its end-of-frame calls.
 */
#include "engine/draw/FrameBuffer.h"

#include <cairo.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/draw/WidgetPainter.h"
#include "engine/ui/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiLayout.h"
#include "engine/ui/WidgetRegistry.h"

namespace kiln {

namespace {

Image ToImage(cairo_surface_t* surface) {
  // Finishes pending drawing, since the pixels are read straight from cairo's memory below.
  cairo_surface_flush(surface);
  Image image;
  image.width = cairo_image_surface_get_width(surface);
  image.height = cairo_image_surface_get_height(surface);
  image.channels = 3;
  image.pixels.resize(image.stride() * static_cast<size_t>(image.height));
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  uint8_t* out = image.pixels.data();
  for (int y = 0; y < image.height; ++y) {
    // Rows are stepped by cairo's stride in bytes, which may be more than width * 4.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < image.width; ++x) {
      // RGB24 is a native-endian 32-bit word with red in bits 16 to 23 and the top byte unused:
      // 0x00FF8040 becomes 255, 128, 64.
      const uint32_t pixel = row[x];
      *out++ = static_cast<uint8_t>(pixel >> 16);
      *out++ = static_cast<uint8_t>(pixel >> 8);
      *out++ = static_cast<uint8_t>(pixel);
    }
  }
  return image;
}

}  // namespace

Image DrawScreen(Engine& engine) {
  // A screen of size 0 still gives a 1 x 1 picture.
  const int width = std::max(1, engine.screen().width()), height = std::max(1, engine.screen().height());
  const std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
  const std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(surface.get()), cairo_destroy);
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  cairo_paint(cr.get());

  ui::UiLayout layout(engine);
  std::vector<ui::WidgetPlace> places;
  for (ui::Widget* widget : engine.ui().registry().widgets().items())
    if (std::optional<ui::WidgetPlace> place = layout.Place(*widget)) places.push_back(*place);
  // Bottom first; the hit test takes the last one under a point.
  std::stable_sort(places.begin(), places.end(),
                   [&layout](const ui::WidgetPlace& a, const ui::WidgetPlace& b) { return layout.Above(b, a); });

  // Each view maps its root's UI units to pixels, y down from the top.
  std::vector<PixelMap> maps;
  // Built in the order of views(), because place.view indexes this list below.
  for (const ui::UiView& view : layout.views()) {
    const Vector2 origin = view.camera->UiToScreen({}, engine.screen());
    // Screen y is turned over here: with height 720, an origin at y 100 lands on row 620.
    maps.push_back({origin.x, static_cast<float>(height) - origin.y, view.pixelsPerUnit});
  }
  WidgetPainter painter(cr.get());
  for (const ui::WidgetPlace& place : places) painter.Paint(place, maps[place.view]);
  return ToImage(surface.get());
}

// The engine is held by reference and must outlive the wait. The image is a temporary, so done has
// to copy it to keep it.
void CaptureAtEndOfFrame(Engine& engine, std::function<void(const Image&)> done) {
  engine.CallAtEndOfFrame([&engine, done = std::move(done)] { done(DrawScreen(engine)); });
}

}  // namespace kiln
