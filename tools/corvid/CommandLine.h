#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Corvid::Tools {

// Exit codes of every command: 0 done, 1 the work failed (a broken package, a server that cannot start),
// 2 the command line is wrong.
inline constexpr int kUsageExitCode = 2;

// Checks on an option's value, run in their order as the value is read; the first that fails is the error.
struct WholeInRange {  // a whole number from min to max
  int min, max;
};
struct InRange {  // a number from min to max
  double min, max;
};
struct OneOf {
  std::vector<std::string> choices;
};
struct ExistingFolder {};
// `error` returns what is wrong with the text, or an empty string; `name` stands beside the type in the help.
struct CustomCheck {
  std::string name;
  std::function<std::string(const std::string& text)> error;
};
using OptionCheck = std::variant<WholeInRange, InRange, OneOf, ExistingFolder, CustomCheck>;

// Where an option's value goes; its type decides how the text is read and the type shown in the help. A bool
// is a flag, a vector a repeatable option.
using OptionTarget = std::variant<bool*, int*, double*, uint64_t*, std::string*, std::filesystem::path*,
                                  std::vector<std::string>*, std::optional<long long>*, std::optional<double>*,
                                  std::optional<uint64_t>*>;

// One option of a command. What the target holds before the parse is its default.
struct CommandOption {
  std::string name;  // "--frames", or "DIR" for a positional one
  OptionTarget target;
  std::string help;
  std::vector<OptionCheck> checks = {};
  bool required = false;
  std::string excludes = {};  // an option described before this one that cannot be given with it
  std::string needs = {};     // an option described before this one that must be given with it
  std::string typeName = {};  // instead of the target type's name in the help
};
using CommandOptions = std::vector<CommandOption>;

// A command and its subcommands; a command that has subcommands needs exactly one of them.
struct Command {
  std::string name;
  std::string help;
  CommandOptions options = {};
  std::vector<Command> commands = {};
  std::function<int()> run = {};  // called when this is the command the line names
};

// Reads the command line into the targets of `root`'s options and runs the command it names; returns the
// process exit code. --help prints the command's help and gives 0; a wrong command line gives one line on
// stderr, "corvid run: ... (--help tells more)", and kUsageExitCode.
int RunCommandLine(const Command& root, int argc, char** argv);

}  // namespace Corvid::Tools
