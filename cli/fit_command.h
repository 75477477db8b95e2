// `tidemark fit SPEC DATA`: one model specification fitted to the series of a data set. The
// document's kind picks the engine, which is loaded by name; the spec's symbols are bound to
// the data set's columns by name; each series is prepared, estimated and forecast through the
// model object's operation table, and the estimates, statistics of fit and forecasts are
// printed and written as CSV data sets, and shown in an HTML report with --html.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/series_options.h"
#include "host/platform/host.h"

namespace cli {

struct FitCommand {
  CLI::App* verb = nullptr;
  std::string spec;    // a file, or "-" for the engine's built-in specification
  std::string data;    // the data set
  std::string engine;  // arima, esm, idm or ucm: required with "-", else checked
  SeriesOptions series;
  std::string out;         // forecasts
  std::string outest;      // parameter estimates
  std::string outstat;     // statistics of fit
  std::string components;  // smoothed components (engines that give them: ucm)
  std::string html;        // the HTML report
  bool quiet = false;      // no progress line
};

void addFitCommand(CLI::App& app, FitCommand& command);

// Runs the verb; gives the exit code (0 done, 1 a failure said in one sentence on stderr).
int runFitCommand(host::Host& host, const FitCommand& command);

}  // namespace cli
