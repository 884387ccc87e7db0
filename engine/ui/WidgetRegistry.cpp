/*
 * Enters a UI part in the current engine's registry and takes it out again, with the part's own
 * m_registry as the record of membership. That pointer is tested first, so a repeated enable or
 * disable changes nothing. ListOf picks the list from the static pointer type alone.
 */
#include "engine/ui/WidgetRegistry.h"

#include "engine/Engine.h"
#include "engine/ui/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Root.h"
#include "engine/ui/Widget.h"

namespace kiln::ui {

namespace {
WidgetRegistry::List<Widget>& ListOf(WidgetRegistry& r, Widget*) { return r.widgets(); }
WidgetRegistry::List<Panel>& ListOf(WidgetRegistry& r, Panel*) { return r.panels(); }
WidgetRegistry::List<Root>& ListOf(WidgetRegistry& r, Root*) { return r.roots(); }
WidgetRegistry::List<Camera>& ListOf(WidgetRegistry& r, Camera*) { return r.cameras(); }
}  // namespace

// The part remembers its registry, so that leaving never depends on which engine is current by then.
template <class T>
void WidgetRegistry::Enroll(T& part, bool in) {
  if (in && !part.m_registry) {
    Engine* engine = Engine::Current();
    if (!engine) return;
    part.m_registry = &engine->ui().registry();
    ListOf(*part.m_registry, &part).Add(&part);
  } else if (!in && part.m_registry) {
    ListOf(*part.m_registry, &part).Remove(&part);
    part.m_registry = nullptr;
  }
}

// The template body is visible only here, so each part type needs an instantiation as well as a
// ListOf overload.
template void WidgetRegistry::Enroll(Widget&, bool);
template void WidgetRegistry::Enroll(Panel&, bool);
template void WidgetRegistry::Enroll(Root&, bool);
template void WidgetRegistry::Enroll(Camera&, bool);

}  // namespace kiln::ui
