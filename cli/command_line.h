// The command line of `tidemark`: the options every verb shares and the verbs themselves,
// registered on one CLI11 application and parsed into their records.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli/diagnose_command.h"
#include "cli/fit_command.h"
#include "cli/forecast_command.h"
#include "cli/interval_command.h"
#include "cli/run_command.h"
#include "cli/score_command.h"

namespace cli {

class CommandLine {
 public:
  CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Parses the arguments (argv[0] is the program). Gives -1 when they were taken, else the exit
  // code of a usage error (2) or of a request for help (0), the message or help printed.
  int parse(int argc, const char* const* argv);
  // The verbs, comma-separated, in the order --help lists them.
  std::string verbList() const;

  CLI::App app{"Tidemark: time-series forecasting and econometric model estimation"};
  std::string modulePath;
  std::vector<std::string> settings;  // NAME=VALUE, not yet checked
  CLI::App* modules = nullptr;
  IntervalCommand interval;
  FitCommand fit;
  ForecastCommand forecast;
  DiagnoseCommand diagnose;
  ScoreCommand score;
  RunCommand run;

 private:
  // -1 when the arguments name a known verb (or ask for help or the version), else 2 with the
  // unknown or missing verb said.
  int checkVerb(int argc, const char* const* argv) const;
};

}  // namespace cli
