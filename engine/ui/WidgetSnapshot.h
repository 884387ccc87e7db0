#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"

namespace kiln {
class Engine;
class Input;
}  // namespace kiln

namespace kiln::ui {

class Button;

// What the widgets of the loaded scenes show at one moment: a text rendition for a headless display.
struct WidgetSnapshot {
  enum class Kind { Label, Button, Slider };
  struct Item {
    Kind kind;
    std::string text;    // a label's text, a button's caption, a slider's node name
    float fraction = 0;  // a slider's place in its range, 0..1
    bool interactable = true;
    int key = 0;  // a button's number key 1..9; 0 when it has none
    Handle<Button> button;
  };
  std::vector<Item> items;
};

// The shown (active in hierarchy, enabled) widgets of every loaded scene, depth first in scene order.
// A button's caption is its first label, which is not listed again on its own; buttons are numbered
// 1..9 in order.
WidgetSnapshot TakeWidgetSnapshot(Engine& engine);

// The snapshot as at most maxLines lines of at most width columns (0: any width): a rule as wide as the area
// that says which keys click and ends with `hint`, the labels (wrapped at spaces where they are too long),
// one line per slider ("Progress [####------] 42%"), then the buttons ("[1] OK  [2] Cancel"). Nothing at
// all when nothing is shown (empty labels count as nothing).
std::vector<std::string> RenderWidgetLines(const WidgetSnapshot& snapshot, size_t width, size_t maxLines = 8,
                                           std::string_view hint = {});

// Clicks, as input does, the buttons whose number keys went down this frame.
void PressNumberKeys(const WidgetSnapshot& snapshot, const Input& input);

// The leading part of UTF-8 text that fits in the columns (wide East Asian characters take two); control
// characters become spaces so that one item stays on one line.
std::string FitColumns(std::string_view text, size_t columns);
// The text as lines of at most `columns` columns each, broken at spaces where it can be, hard elsewhere.
std::vector<std::string> WrapColumns(std::string_view text, size_t columns);

}  // namespace kiln::ui
