#include "engine/Input.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace kiln {

namespace {
bool ValidButton(int button) { return button >= 0 && button < 3; }

// The named keys; letters, digits, keypad digits, function keys and mouse buttons are numbered below.
constexpr std::array kNamedKeys = {
    "Backspace",   "Delete",       "Tab",          "Clear",        "Return",      "Pause",        "Escape",
    "Space",       "KeypadPeriod", "KeypadDivide", "KeypadMultiply", "KeypadMinus", "KeypadPlus", "KeypadEnter",
    "KeypadEquals", "UpArrow",     "DownArrow",    "RightArrow",   "LeftArrow",   "Insert",       "Home",
    "End",         "PageUp",       "PageDown",     "Numlock",      "CapsLock",    "ScrollLock",   "RightShift",
    "LeftShift",   "RightControl", "LeftControl",  "RightAlt",     "LeftAlt",     "RightCommand", "LeftCommand",
    "AltGr",       "Help",         "Print",        "SysReq",       "Break",       "Menu",         "Exclaim",
    "DoubleQuote", "Hash",         "Dollar",       "Percent",      "Ampersand",   "Quote",        "LeftParen",
    "RightParen",  "Asterisk",     "Plus",         "Comma",        "Minus",       "Period",       "Slash",
    "Colon",       "Semicolon",    "Less",         "Equals",       "Greater",     "Question",     "At",
    "LeftBracket", "Backslash",    "RightBracket", "Caret",        "Underscore",  "BackQuote",    "LeftCurlyBracket",
    "Pipe",        "RightCurlyBracket", "Tilde"};

// "Prefix" followed by a number from 0 to `last`, written without leading zeros.
bool Numbered(std::string_view key, std::string_view prefix, int first, int last) {
  if (!key.starts_with(prefix) || key.size() == prefix.size()) return false;
  const std::string_view digits = key.substr(prefix.size());
  if (digits.size() > 1 && digits.front() == '0') return false;
  int n = -1;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return ec == std::errc() && end == digits.data() + digits.size() && n >= first && n <= last;
}
}  // namespace

bool Input::IsKeyName(std::string_view key) {
  if (key.size() == 1) return key[0] >= 'A' && key[0] <= 'Z';
  if (std::find(kNamedKeys.begin(), kNamedKeys.end(), key) != kNamedKeys.end()) return true;
  return Numbered(key, "Alpha", 0, 9) || Numbered(key, "Keypad", 0, 9) || Numbered(key, "F", 1, 15) ||
         Numbered(key, "Mouse", 0, 6);
}

bool Input::GetKey(std::string_view key) const { return m_held.find(key) != m_held.end(); }
bool Input::GetKeyDown(std::string_view key) const { return m_down.find(key) != m_down.end(); }
bool Input::GetKeyUp(std::string_view key) const { return m_up.find(key) != m_up.end(); }

bool Input::GetMouseButton(int button) const { return ValidButton(button) && m_mouseHeld[button]; }
bool Input::GetMouseButtonDown(int button) const { return ValidButton(button) && m_mouseDown[button]; }
bool Input::GetMouseButtonUp(int button) const { return ValidButton(button) && m_mouseUp[button]; }

// Edges come only from changes: pressing a held key again is not a second press.
void Input::SetKey(std::string_view key, bool down) {
  if (key.empty()) return;
  auto held = m_held.find(key);
  if (down && held == m_held.end()) {
    m_held.emplace(key);
    m_down.emplace(key);
  } else if (!down && held != m_held.end()) {
    m_held.erase(held);
    m_up.emplace(key);
  }
}

void Input::SetMouse(int button, bool down, float x, float y) {
  m_mouseX = x;
  m_mouseY = y;
  if (!ValidButton(button) || m_mouseHeld[button] == down) return;
  m_mouseHeld[button] = down;
  (down ? m_mouseDown : m_mouseUp)[button] = true;
}

// The new set replaces the current touches; a finger seen before gets its movement as delta.
void Input::SetTouches(std::vector<Touch> touches) {
  for (Touch& touch : touches) {
    auto before = std::find_if(m_touches.begin(), m_touches.end(),
                               [&](const Touch& t) { return t.fingerId == touch.fingerId; });
    if (before != m_touches.end()) {
      touch.deltaX = touch.x - before->x;
      touch.deltaY = touch.y - before->y;
    } else {
      touch.deltaX = touch.deltaY = 0;
    }
  }
  m_touches = std::move(touches);
}

// A touch that ended or was canceled was seen for one frame and leaves; one that began or moved and was not
// updated since is now stationary.
void Input::BeginFrame() {
  m_down.clear();
  m_up.clear();
  std::fill(std::begin(m_mouseDown), std::end(m_mouseDown), false);
  std::fill(std::begin(m_mouseUp), std::end(m_mouseUp), false);
  std::erase_if(m_touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (Touch& touch : m_touches) {
    touch.phase = TouchPhase::Stationary;
    touch.deltaX = touch.deltaY = 0;
  }
}

}  // namespace kiln
