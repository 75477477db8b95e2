// The options and verbs of `tidemark` on one CLI11 application.
#include "cli/command_line.h"

namespace cli {

CommandLine::CommandLine() {
  app.require_subcommand(1);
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

int CommandLine::parse(int argc, const char* const* argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 prints the message (or the help) and gives its own code per kind of error.
    return app.exit(error) == 0 ? 0 : 2;
  }
  return -1;
}

}  // namespace cli
