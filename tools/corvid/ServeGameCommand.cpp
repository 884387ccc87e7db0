/*
 * Runs the game server with rules gathered from three places: the rule file first, then the
 * environment for the key, then the command line for the heartbeat, the later ones winning. Once
 * the rules are complete they are moved into the server, which runs until a stop signal arrives.
 */
#include "tools/corvid/ServeGameCommand.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>

#include "tools/gameserver/GameServer.h"

namespace Corvid::Tools {

namespace {

constexpr const char* kCommand = "corvid serve game: ";
// Keeps the key off the command line, where every user of the machine could read it.
constexpr const char* kKeyVariable = "CORVID_VALIDATE_KEY";

}  // namespace

CommandOptions ServeGameCommandOptions(ServeGameOptions& options) {
  return {
      {.name = "--rules",
       .target = &options.rules,
       .help = "a JSON rule file: how the server answers (docs/gameserver.md)"},
      {.name = "--port",
       .target = &options.port,
       .help = "the port; 0 picks a free one",
       .checks = {WholeInRange{0, 65535}}},
      {.name = "--host", .target = &options.host, .help = "the address to listen on"},
      {.name = "--heartbeat",
       .target = &options.heartbeat,
       .help = "seconds between heartbeats, over the rule file; 0: none",
       .checks = {InRange{0.0, 86400.0}}},
  };
}

int ServeGame(const ServeGameOptions& options) {
  GameRules rules;
  // Without a rule file the defaults of GameRules stand. A file that fails to load ends the
  // command here, before signals are blocked or a port is opened.
  if (!options.rules.empty()) {
    std::string error;
    auto loaded = LoadGameRules(options.rules, error);
    if (!loaded) {
      std::cerr << kCommand << error << std::endl;
      return 1;
    }
    rules = std::move(*loaded);
  }
  // A variable that is set but empty counts as absent, so it does not wipe out the key from the
  // rule file.
  if (const char* key = std::getenv(kKeyVariable); key && *key) rules.validateKey = key;
  // The default of -1 keeps the file's value, while 0 replaces it: a file with 30 and --heartbeat
  // 0 give 0.
  if (options.heartbeat >= 0) rules.heartbeatSeconds = options.heartbeat;

  // Taken by sigwait below; the server's threads, made after this, inherit the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  GameServer server(std::move(rules));
  std::string error;
  if (!server.Start(options.host, static_cast<uint16_t>(options.port), error)) {
    std::cerr << kCommand << error << std::endl;
    return 1;
  }
  std::cout << "serving game on " << options.host << ":" << server.port() << std::endl;

  while (sigwaitinfo(&signals, nullptr) < 0) {
  }
  server.Stop();
  return 0;
}

}  // namespace Corvid::Tools
