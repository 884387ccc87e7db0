#pragma once
#include "tools/corvid/CommandLine.h"
#include "tools/pack/Pack.h"

namespace Corvid::Tools {

// The options of `corvid pack`, read into `options`.
CommandOptions PackCommandOptions(Pack::PackOptions& options);
// Packs and returns the process exit code: 0, or 1 with one line on stderr. Prints each written file's path
// (relative to the output folder) on its own line, or a progress line and a summary on a terminal.
int RunPack(const Pack::PackOptions& options);

}  // namespace Corvid::Tools
