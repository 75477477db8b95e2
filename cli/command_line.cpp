// The options and verbs of `tidemark` on one CLI11 application.
#include "cli/command_line.h"

#include <fmt/core.h>

#include <string_view>

namespace cli {

CommandLine::CommandLine() {
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("tidemark ") + TM_VERSION);
  app.add_option("--module-path", modulePath,
                 "folder of the modules (default: TIDEMARK_MODULE_PATH, else beside tidemark)");
  app.add_option("--set", settings, "a host setting NAME=VALUE (repeatable)");
  modules = app.add_subcommand("modules", "load every module and list its version");
  addIntervalCommand(app, interval);
  addFitCommand(app, fit);
  addForecastCommand(app, forecast);
  addDiagnoseCommand(app, diagnose);
  addScoreCommand(app, score);
  addRunCommand(app, run);
}

std::string CommandLine::verbList() const {
  std::string list;
  for (const CLI::App* verb : app.get_subcommands([](const CLI::App*) { return true; }))
    list += (list.empty() ? "" : ", ") + verb->get_name();
  return list;
}

// The verb is the first argument that is not an option of the command itself (or its value).
// CLI11 would only say that a subcommand is required; this names the word it did not know.
int CommandLine::checkVerb(int argc, const char* const* argv) const {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--module-path" || arg == "--set") {
      ++i;
      continue;
    }
    if (arg.starts_with("-")) {
      if (arg == "-h" || arg == "--help" || arg == "--version") return -1;
      continue;
    }
    for (const CLI::App* verb : app.get_subcommands([](const CLI::App*) { return true; }))
      if (verb->check_name(std::string(arg))) return -1;
    fmt::print(stderr, "ERROR: \"{}\" is not a verb of tidemark; give one of {}.\n", arg,
               verbList());
    return 2;
  }
  fmt::print(stderr, "ERROR: give a verb after tidemark: one of {} (tidemark --help says more).\n",
             verbList());
  return 2;
}

int CommandLine::parse(int argc, const char* const* argv) {
  if (const int code = checkVerb(argc, argv); code >= 0) return code;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 prints the message (or the help) and gives its own code per kind of error.
    return app.exit(error) == 0 ? 0 : 2;
  }
  return -1;
}

}  // namespace cli
