/*
 * Binds the toolkit's component types to the names and fields that scene files use. Widget types
 * go through one helper that adds the shared fields first, then chain their own; the other
 * components register directly with the same registry.
 */
#include "engine/ui/UiComponents.h"

#include "engine/ComponentRegistry.h"
#include "engine/SceneFields.h"
#include "engine/ui/Anchor.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/EventListener.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Root.h"
#include "engine/ui/ScrollBar.h"
#include "engine/ui/Texture.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Widget.h"

namespace kiln::ui {

namespace {
// T must derive from Widget, since the shared fields are bound through Widget's members.
template <class T>
ComponentRegistry::Builder<T> RegisterWidget(const char* name) {
  auto builder = ComponentRegistry::Instance().Register<T>(name);
  // The pivot is one Vector2, so two accessors return references to its halves, letting a file set
  // either coordinate alone.
  builder.Field("width", &Widget::width)
      .Field("height", &Widget::height)
      .Field("pivotX", [](auto& w) -> auto& { return w.pivot.x; })
      .Field("pivotY", [](auto& w) -> auto& { return w.pivot.y; })
      .Field("depth", &Widget::depth)
      .Field("color", &Widget::color)
      .Field("alpha", &Widget::alpha)
      .Field("raycastTarget", &Widget::raycastTarget);
  // Handed back so that the caller can chain the fields only its own type has.
  return builder;
}
}  // namespace

void RegisterUiComponents() {
  auto& registry = ComponentRegistry::Instance();
  RegisterWidget<Widget>("kiln.ui.Widget");
  RegisterWidget<Label>("kiln.ui.Label").Field("text", &Label::text).Field("fontSize", &Label::fontSize);
  // Clicks by the pointer, by the input timeline's path and by SendMessage reach OnClick.
  RegisterWidget<Button>("kiln.ui.Button")
      .Field("interactable", &Button::interactable)
      .Method("OnClick", &Button::OnClick);
  // The three fields are bound raw, without the setters, so a value may be outside the range until
  // Slider::Awake clamps it.
  RegisterWidget<Slider>("kiln.ui.Slider")
      .Field("value", &Slider::value)
      .Field("minValue", &Slider::minValue)
      .Field("maxValue", &Slider::maxValue);
  // Value and bar size are private, reached because ScrollBar befriends this function. Writing
  // them directly skips SetValue and so runs no change callbacks; ScrollBar::Awake clamps them
  // later.
  RegisterWidget<ScrollBar>("kiln.ui.ScrollBar")
      .Field("value", &ScrollBar::m_value)
      .Field("barSize", &ScrollBar::m_barSize)
      .Field("vertical", &ScrollBar::vertical);
  // These bind the reference structs, whose ConvertField overloads look up the string.
  RegisterWidget<Texture>("kiln.ui.Texture")
      .Field("mainTexture", &Texture::mainTextureRef)
      .Field("shader", &Texture::shaderRef);
  registry.Register<Anchor>("kiln.ui.Anchor")
      .Field("side", &Anchor::side)
      .Field("offsetX", [](auto& a) -> auto& { return a.offset.x; })
      .Field("offsetY", [](auto& a) -> auto& { return a.offset.y; })
      .Field("stretchWidth", &Anchor::stretchWidth)
      .Field("stretchHeight", &Anchor::stretchHeight);
  // Centre and size are split into four numbers, as the pivot is for widgets.
  registry.Register<Panel>("kiln.ui.Panel")
      .Field("depth", &Panel::depth)
      .Field("alpha", &Panel::alpha)
      .Field("clipping", &Panel::clipping)
      .Field("clipX", [](auto& p) -> auto& { return p.clipCenter.x; })
      .Field("clipY", [](auto& p) -> auto& { return p.clipCenter.y; })
      .Field("clipWidth", [](auto& p) -> auto& { return p.clipSize.x; })
      .Field("clipHeight", [](auto& p) -> auto& { return p.clipSize.y; });
  registry.Register<Root>("kiln.ui.Root").Field("manualHeight", &Root::manualHeight);
  registry.Register<Camera>("kiln.ui.Camera").Field("depth", &Camera::depth).Field("eventMask", &Camera::eventMask);
  // Its hooks are code, so a copied node gets an empty listener.
  registry.Register<EventListener>("kiln.ui.EventListener");
}

}  // namespace kiln::ui
