/*
 * Enrols roots while they are enabled and derives the UI scale from the screen's height.
 */
#include "engine/ui/Root.h"

#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/ui/WidgetRegistry.h"

namespace kiln::ui {

Root::~Root() { WidgetRegistry::Enroll(*this, false); }

void Root::OnEnable() { WidgetRegistry::Enroll(*this, true); }
void Root::OnDisable() { WidgetRegistry::Enroll(*this, false); }

float Root::PixelsPerUnit(const Screen& screen) const {
  // Negated so that a NaN height also falls back to 1.
  if (!(manualHeight > 0) || screen.height() <= 0) return 1;
  // With manualHeight 720, a 1920x1080 screen has 1.5 pixels per unit and a UiSize of 1280x720.
  return static_cast<float>(screen.height()) / manualHeight;
}

Vector2 Root::UiSize(const Screen& screen) const {
  const float ppu = PixelsPerUnit(screen);
  return {static_cast<float>(screen.width()) / ppu, static_cast<float>(screen.height()) / ppu};
}

Root* Root::Above(const Node& node) {
  for (const Node* n = &node; n; n = n->parent())
    if (auto* r = n->GetComponent<Root>(); r && r->isActiveAndEnabled()) return r;
  return nullptr;
}

}  // namespace kiln::ui
