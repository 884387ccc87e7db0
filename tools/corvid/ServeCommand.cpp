/*
 * Turns the switches of the update server into UpdateServerOptions and runs the server.
 * ServeCommandOptions ties each switch to a field of ServeOptions; once those are filled, Serve
 * checks the root, has ToServerOptions parse the PATH=VALUE rules and hands over to
 * ServeFolderUntilSignal. Rules are parsed before a server exists, so a bad one ends with the
 * usage exit code and nothing listening.
 */
#include "tools/corvid/ServeCommand.h"

#include <charconv>
#include <iostream>
#include <optional>

#include "tools/updateserver/UpdateServer.h"

namespace Corvid::Tools {

namespace {

constexpr const char* kCommand = "corvid serve update: ";

// Takes the whole text or nothing: "12x" leaves a rest, "-1" fails because from_chars reads no
// sign into an unsigned value, and 18446744073709551616 overflows.
std::optional<uint64_t> Number(std::string_view text) {
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Request paths as the server compares them: one leading slash.
std::string RequestPath(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  // "a/b", "/a/b" and "//a/b" all become "/a/b", so a rule matches however its path was typed.
  return "/" + std::string(path);
}

// The switches into server options; the first bad one is named in `error`.
bool ToServerOptions(const ServeOptions& in, UpdateServerOptions& out, std::string& error) {
  out.host = in.host;
  // The cast loses nothing as long as the port went through the 0 to 65535 check of --port.
  out.port = static_cast<uint16_t>(in.port);
  out.throttle = in.throttle;
  out.ignoreRanges = in.ignoreRanges;
  out.logDir = in.logDir;
  for (const std::string& path : in.stall) out.stall.insert(RequestPath(path));
  for (const std::string& rule : in.fail) {
    // The last '=' splits the rule, so a path may hold '=' if a status follows: "a=b=404" is 404
    // for "a=b", while "a=b" alone is refused because "b" is no number. Without '=', substr below
    // takes the whole rule and 500 stays.
    const size_t eq = rule.rfind('=');
    int status = 500;
    if (eq != std::string::npos) {
      const auto n = Number(std::string_view(rule).substr(eq + 1));
      if (!n || *n < 400 || *n > 599) {
        error = "--fail " + rule + ": the status must be a number from 400 to 599";
        return false;
      }
      status = static_cast<int>(*n);
    }
    const std::string path = rule.substr(0, eq);
    if (path.empty()) {
      error = "--fail " + rule + ": no path";
      return false;
    }
    // A later rule for the same path replaces the earlier one.
    out.fail[RequestPath(path)] = status;
  }
  for (const std::string& rule : in.dropAfter) {
    const size_t eq = rule.rfind('=');
    const auto n = Number(eq == std::string::npos ? std::string_view(rule) : std::string_view(rule).substr(eq + 1));
    // "=100" is refused because it names no path; a plain "100" is the form for every file.
    if (!n || (eq != std::string::npos && eq == 0)) {
      error = "--drop-after " + rule + ": expected BYTES or PATH=BYTES";
      return false;
    }
    if (eq == std::string::npos) {
      out.dropAfter = *n;
    } else {
      out.dropAfterPath[RequestPath(rule.substr(0, eq))] = *n;
    }
  }
  return true;
}

}  // namespace

CommandOptions ServeCommandOptions(ServeOptions& options) {
  CommandOptions all = ServeFolderCommandOptions(options);
  // --fail and --drop-after carry no check here, since their values mix path and number;
  // ToServerOptions verifies them.
  all.insert(all.end(), {
      {.name = "--throttle",
       .target = &options.throttle,
       .help = "send at most BYTES_PER_SECOND on each connection; 0: no limit",
       .checks = {ByteCount()},
       .typeName = "BYTES_PER_SECOND"},
      {.name = "--fail",
       .target = &options.fail,
       .help = "answer this file with STATUS (500 when left out); repeatable",
       .typeName = "PATH[=STATUS]"},
      {.name = "--drop-after",
       .target = &options.dropAfter,
       .help = "cut the connection after BYTES of the body, of every file or of PATH; repeatable",
       .typeName = "[PATH=]BYTES"},
      {.name = "--stall",
       .target = &options.stall,
       .help = "read requests for PATH and never answer them; repeatable",
       .typeName = "PATH"},
      {.name = "--ignore-ranges",
       .target = &options.ignoreRanges,
       .help = "answer range requests with the whole file and 200"},
      {.name = "--log-dir",
       .target = &options.logDir,
       .help = "keep each log uploaded to /WS/LogInterface.ashx as a file in DIR; default: ROOT.logs beside ROOT",
       .typeName = "DIR"},
  });
  return all;
}

int Serve(const ServeOptions& options) {
  if (options.root.empty()) {
    std::cerr << kCommand << "give the folder to serve (DIR or --root DIR)" << std::endl;
    return kUsageExitCode;
  }
  UpdateServerOptions serverOptions;
  std::string error;
  if (!ToServerOptions(options, serverOptions, error)) {
    std::cerr << kCommand << error << std::endl;
    return kUsageExitCode;
  }
  return ServeFolderUntilSignal<UpdateServer>(kCommand, "http", options.root, serverOptions);
}

}  // namespace Corvid::Tools
