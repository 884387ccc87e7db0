#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace Corvid::Tools {

struct ServeFtpOptions {
  std::string root;
  int port = 0;  // 0: a free port
  std::string host = "127.0.0.1";
  std::string user, password;  // empty user: any login
  std::optional<uint64_t> dropAfter;
};

// Adds the options of `corvid serve ftp` to the command.
void AddServeFtpOptions(CLI::App& command, ServeFtpOptions& options);
// Serves the files under the root over FTP until SIGINT or SIGTERM; returns the process exit code.
// Prints one line "serving ROOT on ftp://HOST:PORT/" once it listens.
int ServeFtp(const ServeFtpOptions& options);

}  // namespace Corvid::Tools
