/*
 * Declares the whole command tree of the program and hands it to RunCommandLine. Each command that
 * does work pairs an option list, which writes into one of the structs in main, with a function
 * that reads the same struct; "corvid" and "serve" only group other commands.
 */
#include "tools/corvid/CommandLine.h"
#include "tools/corvid/DemoCommand.h"
#include "tools/corvid/PackCommand.h"
#include "tools/corvid/RunCommand.h"
#include "tools/corvid/ServeCommand.h"
#include "tools/corvid/ServeFtpCommand.h"
#include "tools/corvid/ServeGameCommand.h"

int main(int argc, char** argv) {
  using namespace Corvid::Tools;
  // These structs must outlive the tree, because option targets and the lambdas below refer to
  // them. run and demo share a type but have separate objects, so the setup of one does not touch
  // the other.
  RunOptions run;
  RunOptions demo;
  ServeOptions serveUpdate;
  ServeFtpOptions serveFtp;
  ServeGameOptions serveGame;
  Corvid::Pack::PackOptions pack;
  // The lambdas capture by reference so that they see the values parsed later; a copy taken here
  // would hold only the defaults.
  const Command corvid{
      .name = "corvid",
      .help = "corvid: the headless client shell. Runs an app package's scenes and scripts.",
      .commands = {
          {.name = "run",
           .help = "run an app package",
           .options = RunCommandOptions(run),
           .run = [&] { return Run(run); }},
          {.name = "demo",
           .help = "run the demo app package against a development game server",
           .options = DemoCommandOptions(demo),
           .run = [&] { return Demo(demo); }},
          {.name = "serve",
           .help = "run a development server",
           .commands = {
               {.name = "update",
                .help = "serve a folder over HTTP (the development update server)",
                .options = ServeCommandOptions(serveUpdate),
                .run = [&] { return Serve(serveUpdate); }},
               {.name = "ftp",
                .help = "serve a folder over FTP (a development download server)",
                .options = ServeFtpCommandOptions(serveFtp),
                .run = [&] { return ServeFtp(serveFtp); }},
               {.name = "game",
                .help = "speak the game protocol on TCP (the development game server)",
                .options = ServeGameCommandOptions(serveGame),
                .run = [&] { return ServeGame(serveGame); }},
           }},
          {.name = "pack",
           .help = "build bundles, manifests, version files, data.bin, unpack archives and the script tree from a "
                   "folder",
           .options = PackCommandOptions(pack),
           .run = [&] { return RunPack(pack); }},
      }};
  // The result becomes the exit code of the process.
  return RunCommandLine(corvid, argc, argv);
}
