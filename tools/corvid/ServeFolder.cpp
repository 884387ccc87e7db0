#include "tools/corvid/ServeFolder.h"

#include <pthread.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstdint>

namespace Corvid::Tools {

void AddServeFolderOptions(CLI::App& command, ServeFolderOptions& options) {
  auto* positional = command.add_option("DIR", options.root, "the folder whose files are served");
  command.add_option("--root", options.root, "the folder whose files are served (the same as DIR)")
      ->excludes(positional);
  command.add_option("--port", options.port, "the port; 0 picks a free one")->check(CLI::Range(0, 65535));
  command.add_option("--host", options.host, "the address to listen on");
}

const CLI::Validator& ByteCount() {
  static const CLI::Validator validator(
      [](std::string& text) -> std::string {
        uint64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
          return "expected a whole number of bytes from 0 to 18446744073709551615, not " + text;
        return {};
      },
      "BYTES");
  return validator;
}

sigset_t BlockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

void WaitForStopSignal(const sigset_t& signals) {
  while (sigwaitinfo(&signals, nullptr) < 0 && errno == EINTR) {
  }
}

}  // namespace Corvid::Tools
