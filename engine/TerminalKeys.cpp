#include "engine/TerminalKeys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "engine/Input.h"

namespace kiln {

TerminalKeys::TerminalKeys(int fd) : m_fd(fd) {
  if (tcgetattr(fd, &m_saved) != 0) return;
  termios raw = m_saved;
  raw.c_lflag &= ~(ICANON | ECHO);  // signals stay on: Ctrl-C still interrupts
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  m_restore = tcsetattr(fd, TCSANOW, &raw) == 0;
}

TerminalKeys::~TerminalKeys() {
  if (m_restore) tcsetattr(m_fd, TCSANOW, &m_saved);
}

bool TerminalKeys::IsInteractive(int fd) { return isatty(fd) == 1; }

void TerminalKeys::Poll(Input& input) {
  for (const auto& key : m_pressed) input.SetKey(key, false);
  m_pressed.clear();
  if (m_ended) return;
  // With VMIN 0 a read of nothing means "no key yet" or "no more input"; only poll tells them apart.
  pollfd ready{m_fd, POLLIN, 0};
  if (poll(&ready, 1, 0) <= 0) return;
  char buffer[64];
  std::string bytes;
  ssize_t n;
  while ((n = read(m_fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  // Ready and yet nothing to read: end of file, or a hung-up terminal (EIO).
  if (bytes.empty() && (n == 0 || (errno != EAGAIN && errno != EINTR))) m_ended = true;
  // Without line mode the end-of-file key (Ctrl-D) arrives as a byte; it still means the input is over, and
  // it is what a terminal program sends when its own input ends.
  const cc_t eof = m_saved.c_cc[VEOF];
  if (const size_t at = bytes.find(static_cast<char>(eof)); eof != _POSIX_VDISABLE && at != std::string::npos) {
    bytes.resize(at);
    m_ended = true;
  }
  for (auto& key : Parse(bytes)) {
    input.SetKey(key, true);
    m_pressed.push_back(std::move(key));
  }
}

std::vector<std::string> TerminalKeys::Parse(std::string_view bytes) {
  std::vector<std::string> keys;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b) {
      if (i + 2 < bytes.size() && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
        const char code = bytes[i + 2];
        i += 2;
        switch (code) {
          case 'A': keys.emplace_back("UpArrow"); break;
          case 'B': keys.emplace_back("DownArrow"); break;
          case 'C': keys.emplace_back("RightArrow"); break;
          case 'D': keys.emplace_back("LeftArrow"); break;
          default:  // other sequences end with a letter or '~'
            while (i + 1 < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
        }
      } else {
        keys.emplace_back("Escape");
      }
    } else if (c == '\r' || c == '\n') {
      keys.emplace_back("Return");
    } else if (c == ' ') {
      keys.emplace_back("Space");
    } else if (c == '\t') {
      keys.emplace_back("Tab");
    } else if (c == 0x7f || c == 0x08) {
      keys.emplace_back("Backspace");
    } else if (c >= 'a' && c <= 'z') {
      keys.emplace_back(1, static_cast<char>(c - 'a' + 'A'));
    } else if (c >= 'A' && c <= 'Z') {
      keys.emplace_back(1, static_cast<char>(c));
    } else if (c >= '0' && c <= '9') {
      keys.emplace_back(std::string("Alpha") + static_cast<char>(c));
    }
  }
  return keys;
}

}  // namespace kiln
