#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace kiln {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  float x = 0, y = 0;
  float deltaX = 0, deltaY = 0;
  TouchPhase phase = TouchPhase::Began;
};

// Keys by name ("Escape", "Space", "A", "Alpha1", "UpArrow", ...), mouse buttons and touches, with
// per-frame edges. Fed by the input timeline, by tests or by an interactive terminal.
class Input {
 public:
  bool GetKey(std::string_view key) const;
  bool GetKeyDown(std::string_view key) const;
  bool GetKeyUp(std::string_view key) const;
  bool anyKey() const { return !m_held.empty(); }
  bool anyKeyDown() const { return !m_down.empty(); }

  bool GetMouseButton(int button) const;
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;
  Vector3 mousePosition() const { return {m_mouseX, m_mouseY, 0}; }

  int touchCount() const { return static_cast<int>(m_touches.size()); }
  const Touch& GetTouch(int index) const { return m_touches.at(index); }

  // Feeding.
  void SetKey(std::string_view key, bool down);
  void SetMouse(int button, bool down, float x, float y);
  void SetTouches(std::vector<Touch> touches);
  // Starts a frame: the edges of the last frame are cleared; ended touches leave.
  void BeginFrame();

  // Whether the name is one of the key names above (case matters), so a mistyped one can be refused.
  static bool IsKeyName(std::string_view key);

 private:
  std::set<std::string, std::less<>> m_held, m_down, m_up;
  bool m_mouseHeld[3] = {}, m_mouseDown[3] = {}, m_mouseUp[3] = {};
  float m_mouseX = 0, m_mouseY = 0;
  std::vector<Touch> m_touches;
};

}  // namespace kiln
