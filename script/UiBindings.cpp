/*
 * Binds the UI widgets as script classes: the Bind functions register host types with
 * LuaBind::Class, and BindUiClasses runs them all on one Lua state. Plain fields are bound by
 * member pointer, while other values go through small lambdas. Script functions arrive as
 * std::function objects and are tied to the widget or listener that stores them, so they fall
 * silent once it is destroyed. Arguments refused here raise ScriptError. The engine's screen is
 * looked up at each call, not kept.
 */
#include "script/UiBindings.h"

#include <functional>
#include <string>
#include <tuple>

#include "base/ScriptError.h"
#include "engine/Component.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/ui/Anchor.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/EventListener.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Root.h"
#include "engine/ui/ScrollBar.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Texture.h"
#include "engine/ui/Widget.h"
#include "script/RunningEngine.h"
#include "script/lua/LuaBind.h"

namespace Corvid {

namespace {

using kiln::ui::Button, kiln::ui::Camera, kiln::ui::EventListener, kiln::ui::Label, kiln::ui::Panel;
using kiln::ui::Root, kiln::ui::ScrollBar, kiln::ui::Slider, kiln::ui::Texture, kiln::ui::Widget;

// A script function as a hook of the object: once the object is destroyed, a copy still held calls nothing.
template <class Sig>
std::function<Sig> Owned(std::function<Sig> fn, kiln::Object& owner, const char* what) {
  // A nil from the script arrives as an empty function; it is refused here because calling an
  // empty std::function would throw later.
  if (!fn) throw ScriptError(std::string(what) + ": a function is expected");
  // The owner can be set only while fn holds the ScriptCallback itself; for another callable,
  // target() gives null and fn goes back unchanged.
  if (auto* callback = fn.template target<LuaBind::ScriptCallback<Sig>>()) callback->SetOwner(&owner);
  return fn;
}

void BindWidget(lua_State* L) {
  // The pivot's two parts are properties of their own, so assigning pivotX writes straight into
  // the widget and leaves pivot.y alone.
  LuaBind::Class<Widget>(L, "kiln.ui.Widget")
      .Base<kiln::Behaviour>()
      .Property("width", &Widget::width)
      .Property("height", &Widget::height)
      .Property("pivotX", [](Widget& w) { return w.pivot.x; }, [](Widget& w, float v) { w.pivot.x = v; })
      .Property("pivotY", [](Widget& w) { return w.pivot.y; }, [](Widget& w, float v) { w.pivot.y = v; })
      .Property("depth", &Widget::depth)
      .Property("alpha", &Widget::alpha)
      .Property("raycastTarget", &Widget::raycastTarget)
      .Property("color", &Widget::color)
      // x, y, width, height in the UI space of its root.
      .Method("GetRect", [](Widget& w) {
        // Taken once, so the four numbers belong to the same rectangle.
        const kiln::Rect r = w.uiRect();
        return std::tuple{r.x, r.y, r.width, r.height};
      });
}

void BindStructure(lua_State* L) {
  LuaBind::Class<Panel>(L, "kiln.ui.Panel")
      .Base<kiln::Behaviour>()
      .Property("depth", &Panel::depth)
      .Property("alpha", &Panel::alpha)
      .Property("clipping", &Panel::clipping)
      .Method("SetClipRect",
              [](Panel& p, float x, float y, float width, float height) {
                // x and y go to the clip centre, not to a corner: SetClipRect(10, 20, 200, 100)
                // stores centre {10, 20} and size {200, 100}, and GetClipRect returns the same
                // four in that order.
                p.clipCenter = {x, y};
                p.clipSize = {width, height};
              })
      .Method("GetClipRect", [](Panel& p) { return std::tuple{p.clipCenter.x, p.clipCenter.y, p.clipSize.x, p.clipSize.y}; });

  // pixelsPerUnit is computed on each read from the running engine's current screen, so a value
  // kept by a script can go stale when the screen changes.
  LuaBind::Class<Root>(L, "kiln.ui.Root")
      .Base<kiln::Behaviour>()
      .Property("manualHeight", &Root::manualHeight)
      .ReadOnly("pixelsPerUnit", [](Root& r) { return r.PixelsPerUnit(RunningEngine().screen()); });

  // Both conversions pass the screen as it is at the moment of the call.
  LuaBind::Class<Camera>(L, "kiln.ui.Camera")
      .Base<kiln::Behaviour>()
      .Property("depth", &Camera::depth)
      .Property("eventMask", &Camera::eventMask)
      .Method("ScreenToUi",
              [](Camera& c, float x, float y) {
                const kiln::Vector2 p = c.ScreenToUi({x, y}, RunningEngine().screen());
                return std::tuple{p.x, p.y};
              })
      .Method("UiToScreen", [](Camera& c, float x, float y) {
        const kiln::Vector2 p = c.UiToScreen({x, y}, RunningEngine().screen());
        return std::tuple{p.x, p.y};
      });
}

// Binds the scroll bar and also Anchor and Texture. AddOnChange raises an error on nil;
// ClearOnChange is the call that drops handlers.
void BindScrollBar(lua_State* L) {
  LuaBind::Class<ScrollBar>(L, "kiln.ui.ScrollBar")
      .Base<Widget>()
      .Property("value", [](ScrollBar& s) { return s.value(); }, [](ScrollBar& s, float v) { s.SetValue(v); })
      .Property("barSize", [](ScrollBar& s) { return s.barSize(); }, [](ScrollBar& s, float v) { s.SetBarSize(v); })
      .Property("vertical", &ScrollBar::vertical)
      .ReadOnly("onChangeCount", [](ScrollBar& s) { return static_cast<int>(s.onChangeCount()); })
      .Method("AddOnChange",
              [](ScrollBar& s, std::function<void()> fn) { s.AddOnChange(Owned(std::move(fn), s, "AddOnChange")); })
      .Method("ClearOnChange", [](ScrollBar& s) { s.ClearOnChange(); });
  LuaBind::Class<kiln::ui::Anchor>(L, "kiln.ui.Anchor")
      .Base<kiln::Behaviour>()
      .Property(
          "side", [](kiln::ui::Anchor& a) { return std::string(kiln::ui::AnchorSideName(a.side)); },
          [](kiln::ui::Anchor& a, const std::string& name) {
            const auto side = kiln::ui::AnchorSideFromName(name);
            // Thrown before the assignment, so an unknown name leaves the anchor's side as it was.
            if (!side) throw ScriptError("side: \"" + name + "\" is not one of Center, Left, Right, Top, Bottom, TopLeft, "
                                         "TopRight, BottomLeft, BottomRight");
            a.side = *side;
          })
      .Property("offsetX", [](kiln::ui::Anchor& a) { return a.offset.x; }, [](kiln::ui::Anchor& a, float v) { a.offset.x = v; })
      .Property("offsetY", [](kiln::ui::Anchor& a) { return a.offset.y; }, [](kiln::ui::Anchor& a, float v) { a.offset.y = v; })
      .Property("stretchWidth", &kiln::ui::Anchor::stretchWidth)
      .Property("stretchHeight", &kiln::ui::Anchor::stretchHeight)
      .Method("Apply", [](kiln::ui::Anchor& a) { a.Apply(); });
  LuaBind::Class<Texture>(L, "kiln.ui.Texture")
      .Base<Widget>()
      .Property("mainTexture", [](Texture& t) { return t.mainTexture(); },
                [](Texture& t, kiln::Object* texture) { t.SetMainTexture(texture); })
      .Property("shader", [](Texture& t) { return t.shader(); }, [](Texture& t, kiln::Shader* s) { t.SetShader(s); });
}

// The hooks replace each other; nil clears one. A drag hook gets (node, x, y).
void BindEventListener(lua_State* L) {
  using NodeHook = std::function<void(kiln::Node*)>;
  // Stores fn in the hook that the member pointer names. The wrapper turns the listener's Node
  // reference into the pointer that script functions take. Owned has to run before the wrapping:
  // once inside the lambda, the ScriptCallback is no longer the std::function's own target and
  // could not be found.
  const auto set = [](EventListener& l, NodeHook fn, std::function<void(kiln::Node&)> EventListener::*hook) {
    l.*hook = fn ? [fn = Owned(std::move(fn), l, "EventListener")](kiln::Node& n) { fn(&n); }
                 : std::function<void(kiln::Node&)>();
  };
  LuaBind::Class<EventListener>(L, "kiln.ui.EventListener")
      .Base<kiln::Component>()
      .Static("Get",
              [](kiln::Node* node) {
                // A nil node arrives as a null pointer, which must not be dereferenced for Get.
                if (!node) throw ScriptError("kiln.ui.EventListener.Get: a node is expected");
                return &EventListener::Get(*node);
              })
      .Method("SetOnClick", [set](EventListener& l, NodeHook fn) { set(l, std::move(fn), &EventListener::onClick); })
      .Method("SetOnDragEnd", [set](EventListener& l, NodeHook fn) { set(l, std::move(fn), &EventListener::onDragEnd); })
      .Method("SetOnPress",
              [](EventListener& l, std::function<void(kiln::Node*, bool)> fn) {
                // fn is tested before the capture moves it; nil therefore stores an empty hook
                // instead of reaching the error in Owned.
                l.onPress = fn ? [fn = Owned(std::move(fn), l, "EventListener")](kiln::Node& n, bool p) { fn(&n, p); }
                               : std::function<void(kiln::Node&, bool)>();
              })
      .Method("SetOnDrag", [](EventListener& l, std::function<void(kiln::Node*, float, float)> fn) {
        // The vector is passed on as two numbers: d = {3, -2} calls the script function with
        // (node, 3, -2).
        l.onDrag = fn ? [fn = Owned(std::move(fn), l, "EventListener")](kiln::Node& n, kiln::Vector2 d) { fn(&n, d.x, d.y); }
                      : std::function<void(kiln::Node&, kiln::Vector2)>();
      });
}

}  // namespace

void BindUiClasses(lua_State* L) {
  BindWidget(L);
  LuaBind::Class<Label>(L, "kiln.ui.Label")
      .Base<Widget>()
      .Property("text", &Label::text)
      .Static("FindUnder", [](kiln::Node* node) {
        if (!node) throw ScriptError("kiln.ui.Label.FindUnder: a node is expected");
        return kiln::ui::FindLabelUnder(*node);
      });

  LuaBind::Class<Button>(L, "kiln.ui.Button")
      .Base<Widget>()
      .Property("interactable", &Button::interactable)
      .ReadOnly("listenerCount", [](Button& b) { return static_cast<int>(b.listenerCount()); })
      .Method("AddListener",
              [](Button& b, std::function<void()> listener) {
                // The same test and owner step as in Owned, written out for the button.
                if (!listener) throw ScriptError("AddListener: a function is expected");
                // Owned by the button: once it is destroyed, a copy that is still held calls nothing.
                if (auto* callback = listener.target<LuaBind::ScriptCallback<void()>>()) callback->SetOwner(&b);
                // The move comes last, since afterwards listener no longer holds the callback
                // whose owner is set above.
                b.AddListener(std::move(listener));
              })
      .Method("RemoveAllListeners", [](Button& b) { b.RemoveAllListeners(); })
      .Method("Click", [](Button& b) { b.Click(); });

  // Reads take the fields directly, but writes go through the Set methods. normalizedValue has no
  // setter, so assigning it raises the read-only error.
  LuaBind::Class<Slider>(L, "kiln.ui.Slider")
      .Base<Widget>()
      .Property("value", [](Slider& s) { return s.value; }, [](Slider& s, float v) { s.SetValue(v); })
      .Property("minValue", [](Slider& s) { return s.minValue; }, [](Slider& s, float v) { s.SetMinValue(v); })
      .Property("maxValue", [](Slider& s) { return s.maxValue; }, [](Slider& s, float v) { s.SetMaxValue(v); })
      .ReadOnly("normalizedValue", [](Slider& s) { return s.normalizedValue(); });

  BindStructure(L);
  BindScrollBar(L);
  BindEventListener(L);
}

}  // namespace Corvid
