/*
 * Holds what the folder-serving commands share: their common options, a check for byte counts, and
 * the pair of signal functions that ServeFolderUntilSignal calls before starting a server and
 * after it listens.
 */
#include "tools/corvid/ServeFolder.h"

#include <pthread.h>

#include <cerrno>
#include <charconv>
#include <cstdint>

namespace Corvid::Tools {

CommandOptions ServeFolderCommandOptions(ServeFolderOptions& options) {
  // DIR and --root write the same field, so they exclude each other. The port range lets callers
  // narrow the value to 16 bits.
  return {
      {.name = "DIR", .target = &options.root, .help = "the folder whose files are served"},
      {.name = "--root",
       .target = &options.root,
       .help = "the folder whose files are served (the same as DIR)",
       .excludes = "DIR"},
      {.name = "--port",
       .target = &options.port,
       .help = "the port; 0 picks a free one",
       .checks = {WholeInRange{0, 65535}}},
      {.name = "--host", .target = &options.host, .help = "the address to listen on"},
  };
}

CustomCheck ByteCount() {
  // An empty result means the text is accepted; anything else is the error message.
  return {"BYTES", [](const std::string& text) -> std::string {
            uint64_t value = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size())
              return "expected a whole number of bytes from 0 to 18446744073709551615, not " + text;
            return {};
          }};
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
  // EINTR means a handler for some other signal ran, so the wait starts again. The signals must
  // already be blocked.
  while (sigwaitinfo(&signals, nullptr) < 0 && errno == EINTR) {
  }
}

}  // namespace Corvid::Tools
