#include "tools/corvid/ServeFtpCommand.h"

#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <iostream>

#include "tools/updateserver/FtpServer.h"

namespace Corvid::Tools {

namespace {

constexpr const char* kCommand = "corvid serve ftp: ";

}  // namespace

void AddServeFtpOptions(CLI::App& command, ServeFtpOptions& options) {
  auto* positional = command.add_option("DIR", options.root, "the folder whose files are served");
  command.add_option("--root", options.root, "the folder whose files are served (the same as DIR)")
      ->excludes(positional);
  command.add_option("--port", options.port, "the port; 0 picks a free one")->check(CLI::Range(0, 65535));
  command.add_option("--host", options.host, "the address to listen on");
  auto* user = command.add_option("--user", options.user, "the only user let in; left out: any login");
  command.add_option("--password", options.password, "that user's password")->needs(user);
  command.add_option("--drop-after", options.dropAfter, "cut every retrieval after BYTES of it")
      ->type_name("BYTES");
}

int ServeFtp(const ServeFtpOptions& options) {
  if (options.root.empty()) {
    std::cerr << kCommand << "give the folder to serve (DIR or --root DIR)" << std::endl;
    return 1;
  }
  FtpServerOptions serverOptions;
  serverOptions.host = options.host;
  serverOptions.port = static_cast<uint16_t>(options.port);
  serverOptions.user = options.user;
  serverOptions.password = options.password;
  serverOptions.dropAfter = options.dropAfter;

  // Taken by sigwait below; the server's threads, made after this, inherit the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  FtpServer server;
  std::string error;
  if (!server.Start(options.root, serverOptions, error)) {
    std::cerr << kCommand << error << std::endl;
    return 1;
  }
  std::cout << "serving " << options.root << " on ftp://" << options.host << ":" << server.port() << "/"
            << std::endl;
  while (sigwaitinfo(&signals, nullptr) < 0 && errno == EINTR) {
  }
  server.Stop();
  return 0;
}

}  // namespace Corvid::Tools
