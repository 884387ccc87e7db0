#pragma once
#include <signal.h>

#include <iostream>
#include <string>

#include "tools/corvid/CommandLine.h"

namespace Corvid::Tools {

// What the commands that serve a folder (`corvid serve update`, `corvid serve ftp`) take alike.
struct ServeFolderOptions {
  std::string root;
  int port = 0;  // 0: a free port
  std::string host = "127.0.0.1";
};

// DIR (or --root), --port and --host, read into `options`.
CommandOptions ServeFolderCommandOptions(ServeFolderOptions& options);

// A count of bytes: a whole number from 0 to 2^64-1, written in decimal digits only. CLI11 alone would take
// "-1" for an unsigned option and wrap it to the largest value.
CustomCheck ByteCount();

// Blocks SIGINT and SIGTERM in the calling thread, so that threads it starts afterwards inherit the mask
// and the signals are left to WaitForStopSignal.
sigset_t BlockStopSignals();
void WaitForStopSignal(const sigset_t& signals);

// Starts the server (Start(root, options, error), port(), Stop()) on the folder, prints "serving ROOT on
// SCHEME://HOST:PORT/" once it listens and serves until SIGINT or SIGTERM; returns the process exit code.
// `command` prefixes the error line: "corvid serve ftp: ".
template <class Server, class ServerOptions>
int ServeFolderUntilSignal(const char* command, const char* scheme, const std::string& root,
                           const ServerOptions& options) {
  const sigset_t signals = BlockStopSignals();
  Server server;
  std::string error;
  if (!server.Start(root, options, error)) {
    std::cerr << command << error << std::endl;
    return 1;
  }
  std::cout << "serving " << root << " on " << scheme << "://" << options.host << ":" << server.port() << "/"
            << std::endl;
  WaitForStopSignal(signals);
  server.Stop();
  return 0;
}

}  // namespace Corvid::Tools
