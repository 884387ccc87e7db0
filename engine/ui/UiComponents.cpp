#include "engine/ui/UiComponents.h"

#include "engine/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventListener.h"
#include "engine/ui/Label.h"
#include "engine/ui/Slider.h"

namespace kiln::ui {

void RegisterUiComponents() {
  auto& registry = ComponentRegistry::Instance();
  registry.Register<Label>("kiln.ui.Label").Field("text", &Label::text);
  // The input timeline's click is Node::SendMessage("OnClick").
  registry.Register<Button>("kiln.ui.Button")
      .Field("interactable", &Button::interactable)
      .Method("OnClick", &Button::OnClick);
  registry.Register<Slider>("kiln.ui.Slider")
      .Field("value", &Slider::value)
      .Field("minValue", &Slider::minValue)
      .Field("maxValue", &Slider::maxValue);
  // Its hooks are code, so a copied node gets an empty listener.
  registry.Register<EventListener>("kiln.ui.EventListener");
}

}  // namespace kiln::ui
