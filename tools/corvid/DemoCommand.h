#pragma once

namespace CLI {
class App;
}

namespace Corvid::Tools {

struct RunOptions;

// Adds the options of `corvid demo` to the command; `options` starts as the demo's defaults.
void AddDemoOptions(CLI::App& command, RunOptions& options);
// Runs the demo app package against the development update server (on its fixed loopback port) and game
// server (on a free one) in this process; packs the demo's content first when it is missing.
int Demo(RunOptions options);

}  // namespace Corvid::Tools
