#pragma once
#include "tools/corvid/CommandLine.h"

namespace Corvid::Tools {

struct RunOptions;

// The options of `corvid demo`, read into `options`, which starts as the demo's defaults.
CommandOptions DemoCommandOptions(RunOptions& options);
// Runs the demo app package against the development update server (on its fixed loopback port) and game
// server (on a free one) in this process; packs the demo's content first when it is missing.
int Demo(RunOptions options);

}  // namespace Corvid::Tools
