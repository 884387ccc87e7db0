#pragma once
#include <string>

#include "tools/corvid/CommandLine.h"

namespace Corvid::Tools {

struct ServeGameOptions {
  std::string rules;  // a rule file; empty: no rules
  int port = 0;       // 0: a free port
  std::string host = "127.0.0.1";
  double heartbeat = -1;  // seconds; below 0: as the rule file says
};

// The options of `corvid serve game`, read into `options`.
CommandOptions ServeGameCommandOptions(ServeGameOptions& options);
// Runs the development game server until SIGINT or SIGTERM; returns the process exit code. Prints one
// line "serving game on HOST:PORT" once it listens; its events go to standard error.
int ServeGame(const ServeGameOptions& options);

}  // namespace Corvid::Tools
