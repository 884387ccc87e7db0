#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <termios.h>

namespace kiln {

class Input;

// Keys typed into an interactive terminal, as key presses: each goes down in the frame it is read and
// up in the next (a terminal reports no releases).
class TerminalKeys {
 public:
  // Puts the terminal into unbuffered, silent mode until destruction.
  explicit TerminalKeys(int fd);
  ~TerminalKeys();
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  static bool IsInteractive(int fd);
  // Releases the keys of the last frame and presses the ones typed since.
  void Poll(Input& input);
  // True once the terminal's input has ended (the end-of-file key, or hung up): no key will come.
  bool ended() const { return m_ended; }

  // Key names of the bytes a terminal sends: letters "A".., digits "Alpha0"..,"Escape", "Return",
  // "Space", "Tab", "Backspace", arrows "UpArrow".. Unknown sequences are dropped.
  static std::vector<std::string> Parse(std::string_view bytes);

 private:
  int m_fd;
  termios m_saved{};
  bool m_restore = false;
  bool m_ended = false;
  std::vector<std::string> m_pressed;
};

}  // namespace kiln
