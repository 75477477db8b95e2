// `tidemark forecast DATA --select LIST`: the model manager over the series of a data set. The
// command loads the spec service and the manager by name, opens a spec node over the selection
// list (its members are read from the list's folder), opens one session per worker thread,
// prepares and runs every series, prints the model selection, the chosen models' estimates and
// the forecasts, and writes the forecasts, estimates, statistics and every table the sessions
// filled.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/progress.h"
#include "cli/report_streams.h"
#include "cli/series_options.h"
#include "host/platform/host.h"

namespace cli {

// The processes of an mpirun launch share the series of an automatic forecast: process k of K
// takes the series k, k + K, ... of the data set's order, and every other process sends process 0
// its results, which process 0 prints and writes as one process would have. The exchange is
// the grid's (set up by the command's entry); a status of 0 is success.
struct GridShare {
  int32_t process = 0, processes = 1;
  int32_t processesOnHost = 1;  // of this launch on this machine, which share its processors
  std::function<int32_t(std::vector<uint8_t> bytes)> sendToProcess0;
  std::function<int32_t(int32_t process, std::vector<uint8_t>& bytes)> receiveFrom;
  bool sent = false;  // a process other than 0 has sent what process 0 waits for (or it waits for none)
};

struct ForecastCommand {
  CLI::App* verb = nullptr;
  std::string data;
  std::string select;  // the selection list (an XML file; its members beside it)
  SeriesOptions series;
  const CLI::Option* holdoutOption = nullptr;  // --holdout, to tell whether it was given
  std::string by;         // the column whose values group the rows of a long data set
  std::string criterion;  // overrides the list's selection statistic
  std::string out, outest, outstat, tables;
  std::string html;     // the HTML report of every series, written after the run
  std::string score;    // the score document file (one per series beside it when several)
  int32_t threads = 0;  // 0: the processors
  // The run mode (1 select, 2 fit and forecast the list's one model, 3 re-estimate from the
  // given values, 4 forecast with the given values held, 5 select without retries) and the
  // file of given values (the --outest layout).
  int32_t runMode = 1;
  std::string inest;
  // Adjustments: OPERATION=COLUMN, applied to the series before the fit (pre) and to the
  // forecasts after it (post), in the order given.
  std::vector<std::string> preAdjust, postAdjust;
  // Input columns that are control variables of the score documents.
  std::vector<std::string> controls;
  bool quiet = false;  // no progress line
  // The progress line the run reports its series and phases to; set by the command.
  Progress* progress = nullptr;
  ReportStreams streams;  // where the tables, notes and warnings are printed
  GridShare* share = nullptr;  // under mpirun: this process' share of the series
};

void addForecastCommand(CLI::App& app, ForecastCommand& command);
int runForecastCommand(host::Host& host, const ForecastCommand& command);
// A process other than 0 of an mpirun launch: runs its share of the series and sends process 0
// the results, printing nothing itself; what made it fail before its share ran goes to
// process 0 instead, which names the series that were this process' and fails the command.
int runForecastOnGridNode(host::Host& host, ForecastCommand& command);

}  // namespace cli
