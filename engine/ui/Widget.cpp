#include "engine/ui/Widget.h"

#include "engine/Node.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Root.h"
#include "engine/ui/UiPlacement.h"
#include "engine/ui/WidgetRegistry.h"

namespace kiln::ui {

// A widget torn down without its disable step (one moved under a node that was already torn down) must not
// stay listed.
Widget::~Widget() { WidgetRegistry::Enroll(*this, false); }

void Widget::OnEnable() { WidgetRegistry::Enroll(*this, true); }
void Widget::OnDisable() { WidgetRegistry::Enroll(*this, false); }

Root* Widget::root() const { return node() ? Root::Above(*node()) : nullptr; }

Panel* Widget::panel() const {
  for (const Node* n = node(); n; n = n->parent())
    if (auto* p = n->GetComponent<Panel>(); p && p->isActiveAndEnabled()) return p;
  return nullptr;
}

Rect Widget::uiRect() const {
  if (!node()) return RectAt({}, {1, 1});
  const Root* r = root();
  const UiPlacement placement = PlaceIn(*node(), r ? r->node() : nullptr);
  return RectAt(placement.origin, placement.scale);
}

}  // namespace kiln::ui
