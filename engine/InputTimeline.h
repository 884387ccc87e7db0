#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/Input.h"

namespace kiln {

class Engine;

// A scripted input session: JSON lines, each with "frame": N or "time": S, optionally "when": a node path,
// and one event.
class InputTimeline {
 public:
  struct KeyEvent { std::string key; bool down; };
  struct MouseEvent { int button; bool down; float x, y; };
  struct TouchEvent { std::vector<Touch> touches; };
  struct ClickEvent { std::string path; };
  // A tap at a screen point through the widget toolkit's events.
  struct ClickAtEvent { float x, y; };
  struct PauseEvent { bool paused; };
  struct MessageEvent { std::string node, method, text; };
  struct QuitEvent {};
  using Event =
      std::variant<KeyEvent, MouseEvent, TouchEvent, ClickEvent, ClickAtEvent, PauseEvent, MessageEvent, QuitEvent>;
  struct Entry {
    std::optional<int64_t> frame;
    std::optional<double> time;
    // When set, the line waits past its frame or time until an active node is at this path (a panel shown),
    // and the lines after it wait with it.
    std::string when;
    Event event;
  };

  // Throws std::runtime_error naming the line and what is wrong.
  static InputTimeline Parse(std::string_view text);
  static InputTimeline Load(const std::filesystem::path& file);
  static InputTimeline FromEntries(std::vector<Entry> entries);

  // Applies every entry that is due at the engine's current frame count or time, in file order.
  void Apply(Engine& engine);
  bool finished() const { return m_next >= m_entries.size(); }
  const std::vector<Entry>& entries() const { return m_entries; }

 private:
  std::vector<Entry> m_entries;
  size_t m_next = 0;
};

}  // namespace kiln
