#include "tools/corvid/ServeFtpCommand.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "tools/updateserver/FtpServer.h"

namespace Corvid::Tools {

namespace {

constexpr const char* kCommand = "corvid serve ftp: ";

}  // namespace

void AddServeFtpOptions(CLI::App& command, ServeFtpOptions& options) {
  AddServeFolderOptions(command, options);
  auto* user = command.add_option("--user", options.user, "the only user let in; left out: any login");
  command.add_option("--password", options.password, "that user's password")->needs(user);
  command.add_option("--drop-after", options.dropAfter, "cut every retrieval after BYTES of it")
      ->check(ByteCount())
      ->type_name("BYTES");
}

int ServeFtp(const ServeFtpOptions& options) {
  if (options.root.empty()) {
    std::cerr << kCommand << "give the folder to serve (DIR or --root DIR)" << std::endl;
    return kUsageExitCode;
  }
  FtpServerOptions serverOptions;
  serverOptions.host = options.host;
  serverOptions.port = static_cast<uint16_t>(options.port);
  serverOptions.user = options.user;
  serverOptions.password = options.password;
  serverOptions.dropAfter = options.dropAfter;
  return ServeFolderUntilSignal<FtpServer>(kCommand, "ftp", options.root, serverOptions);
}

}  // namespace Corvid::Tools
