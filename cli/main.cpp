// The `tidemark` command: the host's front door. It makes the host, applies settings given
// on the command line, and runs one verb. Every failure is printed in words and gives exit
// code 1; a usage error (a missing or unknown verb, an argument the verb does not take, a
// malformed setting) gives 2.
#include <fmt/core.h>

#include <CLI/CLI.hpp>
#include <exception>
#include <string>
#include <vector>

#include "cli/fit_command.h"
#include "cli/forecast_command.h"
#include "cli/interval_command.h"
#include "cli/modules_command.h"
#include "host/host.h"

int main(int argc, char** argv) {
  CLI::App app{"Tidemark: time-series forecasting and econometric model estimation"};
  app.require_subcommand(1);
  std::string modulePath;
  std::vector<std::string> settings;
  app.add_option("--module-path", modulePath,
                 "folder of the modules (default: TIDEMARK_MODULE_PATH, else beside tidemark)");
  app.add_option("--set", settings, "a host setting NAME=VALUE (repeatable)");
  CLI::App* modules = app.add_subcommand("modules", "load every module and list its version");
  cli::IntervalCommand interval;
  cli::addIntervalCommand(app, interval);
  cli::FitCommand fit;
  cli::addFitCommand(app, fit);
  cli::ForecastCommand forecast;
  cli::addForecastCommand(app, forecast);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 prints the message (or the help) and gives its own code per kind of error.
    return app.exit(error) == 0 ? 0 : 2;
  }

  try {
    host::HostOptions options;
    options.moduleDir = modulePath;
    auto host = host::Host::create(options);
    for (const std::string& setting : settings) {
      const size_t equals = setting.find('=');
      if (equals == std::string::npos || equals == 0) {
        fmt::print(stderr, "ERROR: the setting \"{}\" is not of the form NAME=VALUE\n", setting);
        return 2;
      }
      host->setText(host::toUtf16(setting.substr(0, equals)),
                    host::toUtf16(setting.substr(equals + 1)));
    }
    if (modules->parsed()) return cli::runModulesCommand(*host);
    if (interval.verb->parsed()) return cli::runIntervalCommand(*host, interval);
    if (fit.verb->parsed()) return cli::runFitCommand(*host, fit);
    if (forecast.verb->parsed()) return cli::runForecastCommand(*host, forecast);
  } catch (const std::exception& error) {
    fmt::print(stderr, "ERROR: {}\n", error.what());
    return 1;
  }
  return 0;
}
