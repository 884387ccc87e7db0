#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "tools/corvid/DemoCommand.h"
#include "tools/corvid/PackCommand.h"
#include "tools/corvid/RunCommand.h"
#include "tools/corvid/ServeCommand.h"
#include "tools/corvid/ServeFtpCommand.h"
#include "tools/corvid/ServeGameCommand.h"

namespace {

// The command a parse stopped in: the last subcommand that was named.
const CLI::App& DeepestCommand(const CLI::App& app) {
  const CLI::App* command = &app;
  while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
  return *command;
}

std::string CommandPath(const CLI::App& command) {
  std::string path;
  for (const CLI::App* c = &command; c; c = c->get_parent()) path = c->get_name() + (path.empty() ? "" : " " + path);
  return path;
}

// A missing or misspelt subcommand names the ones there are instead of CLI11's "A subcommand is required".
int ReportUsageError(const CLI::App& app, const CLI::ParseError& error) {
  const CLI::App& command = DeepestCommand(app);
  const auto subcommands = command.get_subcommands([](const CLI::App*) { return true; });
  if (error.get_name() == "RequiredError" && !subcommands.empty()) {
    std::string names;
    for (const CLI::App* sub : subcommands) names += (names.empty() ? "" : ", ") + sub->get_name();
    const auto rest = command.remaining();
    std::cerr << CommandPath(command) << ": "
              << (rest.empty() ? std::string("no command given") : "unknown command '" + rest.front() + "'")
              << "; the commands are " << names << " (--help tells more)" << std::endl;
  } else {
    std::cerr << CommandPath(command) << ": " << error.what() << " (--help tells more)" << std::endl;
  }
  // CLI11's own codes (104-115) would tell a script nothing more than "usage".
  return Corvid::Tools::kUsageExitCode;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"corvid: the headless client shell. Runs an app package's scenes and scripts."};
  app.name("corvid");
  app.require_subcommand(1);

  Corvid::Tools::RunOptions run;
  CLI::App* runCommand = app.add_subcommand("run", "run an app package");
  Corvid::Tools::AddRunOptions(*runCommand, run);

  Corvid::Tools::RunOptions demo;
  Corvid::Tools::AddDemoOptions(*app.add_subcommand("demo", "run the demo app package against a development game server"), demo);

  CLI::App* serveCommand = app.add_subcommand("serve", "run a development server");
  serveCommand->require_subcommand(1);
  Corvid::Tools::ServeOptions serveUpdate;
  CLI::App* updateCommand =
      serveCommand->add_subcommand("update", "serve a folder over HTTP (the development update server)");
  Corvid::Tools::AddServeOptions(*updateCommand, serveUpdate);
  Corvid::Tools::ServeFtpOptions serveFtp;
  CLI::App* ftpCommand = serveCommand->add_subcommand("ftp", "serve a folder over FTP (a development download server)");
  Corvid::Tools::AddServeFtpOptions(*ftpCommand, serveFtp);
  Corvid::Tools::ServeGameOptions serveGame;
  CLI::App* gameCommand = serveCommand->add_subcommand("game", "speak the game protocol on TCP (the development game server)");
  Corvid::Tools::AddServeGameOptions(*gameCommand, serveGame);

  Corvid::Pack::PackOptions pack;
  CLI::App* packCommand = app.add_subcommand(
      "pack", "build bundles, manifests, version files, data.bin, unpack archives and the script tree from a folder");
  Corvid::Tools::AddPackOptions(*packCommand, pack);

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);  // --help
  } catch (const CLI::ParseError& e) {
    return ReportUsageError(app, e);
  }
  if (runCommand->parsed()) return Corvid::Tools::Run(run);
  if (updateCommand->parsed()) return Corvid::Tools::Serve(serveUpdate);
  if (ftpCommand->parsed()) return Corvid::Tools::ServeFtp(serveFtp);
  if (gameCommand->parsed()) return Corvid::Tools::ServeGame(serveGame);
  if (packCommand->parsed()) return Corvid::Tools::RunPack(pack);
  return Corvid::Tools::Demo(demo);
}
