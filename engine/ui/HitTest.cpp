/*
 * Builds one layout, converts the screen point into the UI space of each view, then scans the
 * registered widgets once, keeping the topmost one whose rectangle and clip contain it. An empty
 * hit means no view or no match.
 */
#include "engine/ui/HitTest.h"

#include <vector>

#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/ui/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Widget.h"
#include "engine/ui/WidgetRegistry.h"

namespace kiln::ui {

UiHit HitTest(Engine& engine, Vector2 screen) {
  UiLayout layout(engine);
  const std::vector<UiView>& views = layout.views();
  if (views.empty()) return {};
  std::vector<Vector2> points;
  points.reserve(views.size());
  // Kept in the same order as views, so place->view picks the point converted by the camera that
  // shows the widget.
  for (const UiView& view : views) points.push_back(view.camera->ScreenToUi(screen, engine.screen()));

  std::optional<WidgetPlace> best;
  for (Widget* widget : engine.ui().registry().widgets().items()) {
    if (!widget->raycastTarget) continue;
    std::optional<WidgetPlace> place = layout.Place(*widget);
    if (!place) continue;
    const Vector2 point = points[place->view];
    if (!place->rect.Contains(point) || (place->clipped && !place->clip.Contains(point))) continue;
    if (!best || layout.Above(*place, *best)) best = place;
  }
  if (!best) return {};
  const UiView& view = views[best->view];
  return {best->widget, view.camera, points[best->view], view.pixelsPerUnit};
}

}  // namespace kiln::ui
