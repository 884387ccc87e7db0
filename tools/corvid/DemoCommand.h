#pragma once

namespace CLI {
class App;
}

namespace Corvid::Tools {

struct RunOptions;

// Adds the options of `corvid demo` to the command; `options` starts as the demo's defaults.
void AddDemoOptions(CLI::App& command, RunOptions& options);
// Runs the demo app package against a development game server in this process, on a free loopback port.
int Demo(const RunOptions& options);

}  // namespace Corvid::Tools
