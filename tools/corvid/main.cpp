#include <CLI/CLI.hpp>

#include "tools/corvid/DemoCommand.h"
#include "tools/corvid/PackCommand.h"
#include "tools/corvid/RunCommand.h"
#include "tools/corvid/ServeCommand.h"
#include "tools/corvid/ServeFtpCommand.h"
#include "tools/corvid/ServeGameCommand.h"

int main(int argc, char** argv) {
  CLI::App app{"corvid: the headless client shell. Runs an app package's scenes and scripts."};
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

  CLI11_PARSE(app, argc, argv);
  if (runCommand->parsed()) return Corvid::Tools::Run(run);
  if (updateCommand->parsed()) return Corvid::Tools::Serve(serveUpdate);
  if (ftpCommand->parsed()) return Corvid::Tools::ServeFtp(serveFtp);
  if (gameCommand->parsed()) return Corvid::Tools::ServeGame(serveGame);
  if (packCommand->parsed()) return Corvid::Tools::RunPack(pack);
  return Corvid::Tools::Demo(demo);
}
