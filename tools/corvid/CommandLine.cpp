/*
 * Turns a tree of Command descriptions into a CLI11 parser, parses the arguments and runs the
 * command that was chosen. While the tree is built, a map records which Command belongs to which
 * CLI11 app, so the deepest app reached by the parse leads back to its run function. Option values
 * are written straight into the variables the descriptions point to, before run is called. Usage
 * errors are printed to stderr and share one exit code.
 */
#include "tools/corvid/CommandLine.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <map>

namespace Corvid::Tools {

namespace {

// Merges several lambdas into one callable, so std::visit picks the branch by the type held in the
// variant.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

CLI::Validator ToValidator(const OptionCheck& check) {
  return std::visit(
      Overloaded{
          [](const WholeInRange& r) -> CLI::Validator { return CLI::Range(r.min, r.max); },
          [](const InRange& r) -> CLI::Validator { return CLI::Range(r.min, r.max); },
          [](const OneOf& o) -> CLI::Validator { return CLI::IsMember(o.choices); },
          [](const ExistingFolder&) -> CLI::Validator { return CLI::ExistingDirectory; },
          [](const CustomCheck& c) -> CLI::Validator {
            // CLI11 takes an empty string as a pass and any other text as the error message. The
            // function is copied into the lambda, so the validator does not depend on the check it
            // was made from.
            return CLI::Validator([error = c.error](std::string& text) { return error(text); }, c.name);
          },
      },
      check);
}

void AddOption(CLI::App& command, const CommandOption& o) {
  // For a bool pointer the non-template lambda wins over the auto one, so it becomes a flag
  // without a value. CLI11 keeps a reference to the target, which must therefore outlive the
  // parse.
  CLI::Option* option = std::visit(Overloaded{
                                       [&](bool* flag) { return command.add_flag(o.name, *flag, o.help); },
                                       [&](auto* value) { return command.add_option(o.name, *value, o.help); },
                                   },
                                   o.target);
  for (const OptionCheck& check : o.checks) option->check(ToValidator(check));
  if (o.required) option->required();
  // get_option throws if the name is unknown, so an option named in excludes or needs must stand
  // earlier in the command's list.
  if (!o.excludes.empty()) option->excludes(command.get_option(o.excludes));
  if (!o.needs.empty()) option->needs(command.get_option(o.needs));
  if (!o.typeName.empty()) option->type_name(o.typeName);
}

using CommandsByApp = std::map<const CLI::App*, const Command*>;

// Calls itself for each subcommand. The map stores addresses, so the Command tree must stay in
// place until the chosen command has run.
void AddCommand(CLI::App& app, const Command& command, CommandsByApp& commands) {
  commands[&app] = &command;
  for (const CommandOption& option : command.options) AddOption(app, option);
  if (!command.commands.empty()) app.require_subcommand(1);
  for (const Command& sub : command.commands) AddCommand(*app.add_subcommand(sub.name, sub.help), sub, commands);
}

// The command a parse stopped in: the last subcommand that was named.
const CLI::App& DeepestCommand(const CLI::App& app) {
  // Without a filter, get_subcommands returns those met in the parse, not those defined.
  const CLI::App* command = &app;
  while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
  return *command;
}

std::string CommandPath(const CLI::App& command) {
  std::string path;
  // Walks from the command up to the root and puts each name in front: for b under a the path
  // grows from "b" to "a b".
  for (const CLI::App* c = &command; c; c = c->get_parent()) path = c->get_name() + (path.empty() ? "" : " " + path);
  return path;
}

// A missing or misspelt subcommand names the ones there are instead of CLI11's "A subcommand is required".
int ReportUsageError(const CLI::App& app, const CLI::ParseError& error) {
  const CLI::App& command = DeepestCommand(app);
  // The filter that accepts everything makes CLI11 list the defined subcommands, so an empty
  // result means that this command has none.
  const auto subcommands = command.get_subcommands([](const CLI::App*) { return true; });
  if (error.get_name() == "RequiredError" && !subcommands.empty()) {
    std::string names;
    for (const CLI::App* sub : subcommands) names += (names.empty() ? "" : ", ") + sub->get_name();
    // Words that no command or option took are still here; the first is reported as the unknown
    // command, and if there are none, no command was given.
    const auto rest = command.remaining();
    std::cerr << CommandPath(command) << ": "
              << (rest.empty() ? std::string("no command given") : "unknown command '" + rest.front() + "'")
              << "; the commands are " << names << " (--help tells more)" << std::endl;
  } else {
    std::cerr << CommandPath(command) << ": " << error.what() << " (--help tells more)" << std::endl;
  }
  // CLI11's own codes (104-115) would tell a script nothing more than "usage".
  return kUsageExitCode;
}

}  // namespace

int RunCommandLine(const Command& root, int argc, char** argv) {
  CLI::App app{root.help};
  app.name(root.name);
  CommandsByApp commands;
  AddCommand(app, root, commands);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);  // --help
  } catch (const CLI::ParseError& e) {
    return ReportUsageError(app, e);
  }
  // AddCommand entered each app it built, so the lookup finds the chosen one. A command with
  // subcommands does not get here itself, because the parse demands one of them.
  return commands.at(&DeepestCommand(app))->run();
}

}  // namespace Corvid::Tools
