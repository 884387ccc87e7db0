/*
 * Offers a folder over FTP: ServeFtpCommandOptions adds login and cut-off switches to the shared
 * folder options, and ServeFtp copies the filled fields into FtpServerOptions and lets
 * ServeFolderUntilSignal run the server.
 */
#include "tools/corvid/ServeFtpCommand.h"

#include <iostream>

#include "tools/updateserver/FtpServer.h"

namespace Corvid::Tools {

namespace {

constexpr const char* kCommand = "corvid serve ftp: ";

}  // namespace

CommandOptions ServeFtpCommandOptions(ServeFtpOptions& options) {
  CommandOptions all = ServeFolderCommandOptions(options);
  // --password needs --user, because a password without a user name would belong to nobody.
  all.insert(all.end(), {
      {.name = "--user", .target = &options.user, .help = "the only user let in; left out: any login"},
      {.name = "--password", .target = &options.password, .help = "that user's password", .needs = "--user"},
      {.name = "--drop-after",
       .target = &options.dropAfter,
       .help = "cut every retrieval after BYTES of it",
       .checks = {ByteCount()},
       .typeName = "BYTES"},
  });
  return all;
}

int ServeFtp(const ServeFtpOptions& options) {
  // Neither DIR nor --root was given; this is reported as a usage error before any server is made.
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
