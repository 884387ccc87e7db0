#include "script/UiBindings.h"

#include <functional>
#include <string>

#include "base/ScriptError.h"
#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Slider.h"
#include "script/lua/LuaBind.h"

namespace Corvid {

void BindUiClasses(lua_State* L) {
  using kiln::ui::Button, kiln::ui::Label, kiln::ui::Slider;
  LuaBind::Class<Label>(L, "kiln.ui.Label")
      .Base<kiln::Behaviour>()
      .Property("text", &Label::text)
      .Static("FindUnder", [](kiln::Node* node) {
        if (!node) throw ScriptError("kiln.ui.Label.FindUnder: a node is expected");
        return kiln::ui::FindLabelUnder(*node);
      });

  LuaBind::Class<Button>(L, "kiln.ui.Button")
      .Base<kiln::Behaviour>()
      .Property("interactable", &Button::interactable)
      .ReadOnly("listenerCount", [](Button& b) { return static_cast<int>(b.listenerCount()); })
      .Method("AddListener",
              [](Button& b, std::function<void()> listener) {
                if (!listener) throw ScriptError("AddListener: a function is expected");
                // Owned by the button: once it is destroyed, a copy that is still held calls nothing.
                if (auto* callback = listener.target<LuaBind::ScriptCallback<void()>>()) callback->SetOwner(&b);
                b.AddListener(std::move(listener));
              })
      .Method("RemoveAllListeners", [](Button& b) { b.RemoveAllListeners(); })
      .Method("Click", [](Button& b) { b.Click(); });

  LuaBind::Class<Slider>(L, "kiln.ui.Slider")
      .Base<kiln::Behaviour>()
      .Property("value", [](Slider& s) { return s.value; }, [](Slider& s, float v) { s.SetValue(v); })
      .Property("minValue", [](Slider& s) { return s.minValue; }, [](Slider& s, float v) { s.SetMinValue(v); })
      .Property("maxValue", [](Slider& s) { return s.maxValue; }, [](Slider& s, float v) { s.SetMaxValue(v); })
      .ReadOnly("normalizedValue", [](Slider& s) { return s.normalizedValue(); });
}

}  // namespace Corvid
