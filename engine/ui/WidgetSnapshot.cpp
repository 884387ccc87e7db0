/*
 * Turns the live widgets of the loaded scenes into plain items, then into lines of text, and sends
 * number keys back as clicks. TakeWidgetSnapshot walks the node trees with one Collector,
 * RenderWidgetLines lays the items out, and PressNumberKeys uses the keys given out during the
 * walk. Both must therefore get the same snapshot for the printed numbers to match what is
 * clicked. All width limits go through FitPrefix, which measures columns rather than bytes.
 */
#include "engine/ui/WidgetSnapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Label.h"
#include "engine/ui/Slider.h"

namespace kiln::ui {

namespace {

constexpr int kNumberKeys = 9;

// One instance serves the whole walk, so button numbers run on across scenes and a caption stays
// known until its own node is reached.
struct Collector {
  WidgetSnapshot& snapshot;
  std::unordered_set<const Label*> captions;
  int buttons = 0;

  void Visit(Node& node) {
    if (!node.activeSelf()) return;  // the whole subtree is hidden
    // Buttons first, so that a caption on the button's own node is taken as its caption.
    for (auto& c : node.components()) {
      auto* button = dynamic_cast<Button*>(c.get());
      if (!button || !button->isActiveAndEnabled() || button->destroyPending()) continue;
      const Label* caption = FindLabelUnder(node);
      // Parents are visited before children, so a caption deeper in the tree is recorded here
      // before its node could list it. An empty caption is recorded too, though the item then
      // shows the node's name.
      if (caption) captions.insert(caption);
      WidgetSnapshot::Item item{WidgetSnapshot::Kind::Button,
                                caption && !caption->text.empty() ? caption->text : node.name()};
      item.interactable = button->interactable && button->state() != Button::State::Disabled;
      // The count goes on past the limit: the ninth button gets key 9, the tenth and later ones
      // get 0. Disabled buttons use up a number as well.
      item.key = ++buttons <= kNumberKeys ? buttons : 0;
      item.button = button;
      snapshot.items.push_back(std::move(item));
    }
    for (auto& c : node.components()) {
      auto* behaviour = dynamic_cast<Behaviour*>(c.get());
      if (!behaviour || !behaviour->isActiveAndEnabled() || behaviour->destroyPending()) continue;
      if (auto* label = dynamic_cast<Label*>(behaviour); label && !captions.count(label)) {
        snapshot.items.push_back({WidgetSnapshot::Kind::Label, label->text});
      } else if (auto* slider = dynamic_cast<Slider*>(behaviour)) {
        snapshot.items.push_back({WidgetSnapshot::Kind::Slider, node.name(), slider->normalizedValue()});
      }
    }
    for (auto& child : node.children()) Visit(*child);
  }
};

// Decodes one code point at text[i], advancing i; invalid bytes come back as U+FFFD, one byte each.
char32_t Decode(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or an
  // impossible lead.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  // The shift leaves just the payload bits of the lead byte. For E2 82 AC the length is 3, the
  // mask 0x0F and the start value 2; the two following bytes add six bits each, giving 0x20AC.
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    // Only the lead is skipped, so a valid character that begins at the offending byte is still
    // decoded.
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += length;
  return cp;
}

bool Wide(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
         (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
         (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) ||
         (cp >= 0x20000 && cp <= 0x3FFFD);
}

size_t Columns(std::string_view text) {
  size_t columns = 0;
  for (size_t i = 0; i < text.size();) columns += Wide(Decode(text, i)) ? 2 : 1;
  return columns;
}

// Appends the leading part of the text that fits in the columns and returns the bytes of the text it took.
size_t FitPrefix(std::string_view text, size_t columns, std::string& out) {
  size_t used = 0, i = 0;
  while (i < text.size()) {
    const size_t start = i;
    const char32_t cp = Decode(text, i);
    const size_t width = Wide(cp) ? 2 : 1;
    // Returns before anything of this character is appended, so a wide character is never split:
    // with 3 columns, two wide ones yield only the first.
    if (used + width > columns) return start;
    used += width;
    // U+FFFD can be real text or the mark of a bad byte. The source bytes tell them apart: the
    // real character is copied, a bad byte becomes '?'.
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
      out += ' ';
    else if (cp == 0xFFFD && text.substr(start, i - start) != "\xEF\xBF\xBD")
      out += '?';
    else
      out.append(text.substr(start, i - start));
  }
  return i;
}

// The fraction must lie in 0..1, because the cell counts become string lengths. Cells and percent
// are rounded separately, so 0.96 shows ten filled cells beside 96%.
std::string Bar(float fraction) {
  constexpr int kCells = 10;
  const int filled = static_cast<int>(std::lround(fraction * kCells));
  const int percent = static_cast<int>(std::lround(fraction * 100));
  return "[" + std::string(filled, '#') + std::string(kCells - filled, '-') + "] " + std::to_string(percent) + "%";
}

std::string ButtonText(const WidgetSnapshot::Item& item) {
  std::string text = item.key ? "[" + std::to_string(item.key) + "] " : "[ ] ";
  // With SIZE_MAX nothing is cut; the call is there to replace control characters and bad bytes
  // before the text is measured.
  text += FitColumns(item.text, SIZE_MAX);
  if (!item.interactable) text += " (disabled)";
  return text;
}

}  // namespace

std::string FitColumns(std::string_view text, size_t columns) {
  std::string out;
  FitPrefix(text, columns, out);
  return out;
}

std::vector<std::string> WrapColumns(std::string_view text, size_t columns) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::string line;
    size_t taken = FitPrefix(text, columns, line);
    // Stopping here drops the rest of the text; going on would loop forever, since nothing would
    // be removed. A wide character with one column gets here.
    if (taken == 0) break;  // not even one character fits
    // Broken inside a word: end the line at the last space instead, when there is one.
    if (taken < text.size() && text[taken] != ' ') {
      // "hello world" in 8 columns first takes "hello wo", then falls back to the space at 5 and
      // emits "hello". A space at index 0 is no break point, as it would give an empty line.
      if (const size_t space = text.substr(0, taken).rfind(' '); space != std::string_view::npos && space > 0) {
        line.clear();
        taken = FitPrefix(text.substr(0, space), columns, line);
      }
    }
    lines.push_back(std::move(line));
    text.remove_prefix(taken);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return lines;
}

WidgetSnapshot TakeWidgetSnapshot(Engine& engine) {
  WidgetSnapshot snapshot;
  Collector collector{snapshot};
  for (auto& scene : engine.loadedScenes())
    for (auto& root : scene->roots()) collector.Visit(*root);
  return snapshot;
}

std::vector<std::string> RenderWidgetLines(const WidgetSnapshot& snapshot, size_t width, size_t maxLines,
                                           std::string_view hint) {
  // Also keeps maxLines - 1 below from wrapping around.
  if (maxLines == 0) return {};
  const size_t limit = width ? width : SIZE_MAX;

  std::vector<std::string> content, buttons;
  int keys = 0;
  for (const auto& item : snapshot.items) {
    switch (item.kind) {
      case WidgetSnapshot::Kind::Label:
        for (auto& line : WrapColumns(item.text, limit)) content.push_back(std::move(line));
        break;
      case WidgetSnapshot::Kind::Slider: content.push_back(item.text + " " + Bar(item.fraction)); break;
      case WidgetSnapshot::Kind::Button: {
        keys = std::max(keys, item.key);
        std::string text = ButtonText(item);
        // The 2 is the gap between buttons: "[1] OK" and "[2] Cancel" need 6 + 2 + 10 = 18 columns
        // to share a line. A button too wide by itself still gets a line, which is cut at the end.
        if (!buttons.empty() && Columns(buttons.back()) + 2 + Columns(text) <= limit)
          buttons.back() += "  " + text;
        else
          buttons.push_back(std::move(text));
        break;
      }
    }
  }

  if (content.empty() && buttons.empty()) return {};

  // The buttons are what a key presses, so they keep their lines; labels and sliders give way.
  const size_t budget = maxLines - 1;
  if (buttons.size() > budget) buttons.resize(budget);
  const size_t room = budget - buttons.size();
  if (content.size() > room && room > 0) {
    // The notice takes one line itself. With 8 lines, 2 of them buttons, and 9 lines of content,
    // room is 5: four stay and the notice says 5 more.
    const size_t hidden = content.size() - (room - 1);
    content.resize(room - 1);
    content.push_back("... " + std::to_string(hidden) + " more");
  } else if (content.size() > room) {
    // Reached when room is 0, where not even the notice fits.
    content.clear();
  }

  std::vector<std::string> lines;
  std::string rule = "--";
  if (keys) rule += " press 1-" + std::to_string(keys) + " to click";
  if (!hint.empty()) rule += std::string(keys ? "," : "") + " " + std::string(hint);
  if (rule.size() > 2) rule += ' ';
  // As wide as the area: the rule is where the log ends and the area begins.
  rule.resize(std::max(rule.size(), width ? width : 40), '-');
  // Key text and hint can make the rule longer than the area, so it is cut like the other lines.
  lines.push_back(FitColumns(rule, limit));
  for (auto& line : content) lines.push_back(FitColumns(line, limit));
  for (auto& line : buttons) lines.push_back(FitColumns(line, limit));
  return lines;
}

void PressNumberKeys(const WidgetSnapshot& snapshot, const Input& input) {
  for (const auto& item : snapshot.items) {
    if (item.kind != WidgetSnapshot::Kind::Button || item.key == 0) continue;
    // Key 3 is looked up as "Alpha3".
    if (!input.GetKeyDown("Alpha" + std::to_string(item.key))) continue;
    // The same way in as the input timeline's click: hidden or non-interactable buttons ignore it.
    if (Button* button = item.button.get()) SendClick(*button->node());
  }
}

}  // namespace kiln::ui
