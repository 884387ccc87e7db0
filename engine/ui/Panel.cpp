/*
 * Keeps panels enrolled in the widget registry while enabled.
 */
#include "engine/ui/Panel.h"

#include "engine/ui/WidgetRegistry.h"

namespace kiln::ui {

Panel::~Panel() { WidgetRegistry::Enroll(*this, false); }

void Panel::OnEnable() { WidgetRegistry::Enroll(*this, true); }
void Panel::OnDisable() { WidgetRegistry::Enroll(*this, false); }

// Centre (10, 0) with size (100, 100) spans (-40, -50) to (60, 50).
Rect Panel::localClipRect() const { return Rect::MinMax(clipCenter - clipSize * 0.5f, clipCenter + clipSize * 0.5f); }

}  // namespace kiln::ui
