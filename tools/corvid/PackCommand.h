#pragma once
#include "tools/pack/Pack.h"

namespace CLI {
class App;
}

namespace Corvid::Tools {

// Adds the options of `corvid pack` to the command.
void AddPackOptions(CLI::App& command, Pack::PackOptions& options);
// Packs and returns the process exit code: 0, or 1 with one line on stderr. Prints each written file's path
// (relative to the output folder) on its own line, or a progress line and a summary on a terminal.
int RunPack(const Pack::PackOptions& options);

}  // namespace Corvid::Tools
