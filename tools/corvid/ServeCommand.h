#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/corvid/ServeFolder.h"

namespace Corvid::Tools {

struct ServeOptions : ServeFolderOptions {
  uint64_t throttle = 0;
  std::vector<std::string> fail;       // PATH or PATH=STATUS
  std::vector<std::string> dropAfter;  // BYTES or PATH=BYTES
  std::vector<std::string> stall;      // PATH
  bool ignoreRanges = false;
  std::string logDir;  // uploaded logs; empty: "<root>.logs" beside the served folder
};

// The options of `corvid serve update`, read into `options`.
CommandOptions ServeCommandOptions(ServeOptions& options);
// Serves the files under the root over HTTP until SIGINT or SIGTERM; returns the process exit code.
// Prints one line "serving ROOT on http://HOST:PORT/" once it listens.
int Serve(const ServeOptions& options);

}  // namespace Corvid::Tools
