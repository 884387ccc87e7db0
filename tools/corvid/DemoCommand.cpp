#include "tools/corvid/DemoCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/AppConst.h"
#include "tools/corvid/RunCommand.h"
#include "tools/gameserver/GameServer.h"

namespace Corvid::Tools {

void AddDemoOptions(CLI::App& command, RunOptions& options) {
  options.content = CORVID_DEMO_CONTENT;
  options.seconds = 10;
  command.add_option("--clock", options.clock, "real or virtual")->check(CLI::IsMember({"real", "virtual"}));
  command.add_option("--data", options.data, "the persistent data folder");
}

int Demo(const RunOptions& options) {
  std::string error;
  const std::string rulesFile = (std::filesystem::path(options.content) / "server/game-rules.json").string();
  auto rules = LoadGameRules(rulesFile, error);
  GameServer hall(rules ? std::move(*rules) : GameRules{});
  hall.SetLog({});  // the shell's log tells the story
  if (!rules || !hall.Start("127.0.0.1", 0, error)) {
    std::fprintf(stderr, "corvid demo: %s\n", error.c_str());
    return 1;
  }
  // Where the demo's hall script connects; a real app's scripts take it from their configuration.
  AppConst::GSocketAddress = "127.0.0.1";
  AppConst::GSocketPort = hall.port();
  return Run(options);
}

}  // namespace Corvid::Tools
