#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "tools/corvid/ServeFolder.h"

namespace Corvid::Tools {

struct ServeFtpOptions : ServeFolderOptions {
  std::string user, password;  // empty user: any login
  std::optional<uint64_t> dropAfter;
};

// The options of `corvid serve ftp`, read into `options`.
CommandOptions ServeFtpCommandOptions(ServeFtpOptions& options);
// Serves the files under the root over FTP until SIGINT or SIGTERM; returns the process exit code.
// Prints one line "serving ROOT on ftp://HOST:PORT/" once it listens.
int ServeFtp(const ServeFtpOptions& options);

}  // namespace Corvid::Tools
