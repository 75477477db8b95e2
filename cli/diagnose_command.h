// `tidemark diagnose DATA`: the diagnosis engine over the series of a data set. The command
// loads `vxmorel` by name, opens one diagnosis session per series over the data set's columns
// (the series and its --input series), prepares and diagnoses it, prints the summary and the
// result tables of each family, and writes each chosen model as an XML specification.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/progress.h"
#include "cli/report_streams.h"
#include "cli/series_options.h"
#include "host/platform/host.h"

namespace cli {

struct DiagnoseCommand {
  CLI::App* verb = nullptr;
  std::string data;
  SeriesOptions series;
  std::string specs;  // the folder the chosen models are written to; empty: none
  // Instead of the folder: the chosen models' texts by file stem, kept in memory.
  std::map<std::string, std::string>* documents = nullptr;
  int32_t threads = 0;     // 0: the processors
  int32_t tableLevel = 1;  // 1 the result tables, 2 also the test details
  bool quiet = false;      // no progress line
  // The progress line the series are reported to; none: the command makes its own.
  Progress* progress = nullptr;
  ReportStreams streams;  // where the tables, notes and warnings are printed
};

void addDiagnoseCommand(CLI::App& app, DiagnoseCommand& command);
int runDiagnoseCommand(host::Host& host, const DiagnoseCommand& command);

// The models the diagnosis chose, kept in memory: each specification's text by its file stem,
// and the selection list that names them all.
struct DiagnosedSelection {
  std::map<std::string, std::string> documents;
  std::string list;
  std::vector<std::string> candidates;  // the stems in the list's order
};

// The fewest observations the candidates' fits keep when a holdout is set apart to compare them.
inline constexpr int64_t kSelectionFitFloor = 12;

// The holdout on which the diagnosed candidates are compared when none is given: the season's
// length (six periods without a season), less what would leave the fits fewer than
// kSelectionFitFloor of the series' `observations` (0 when it has no more than that; the
// season's length when the count is unknown, -1).
int64_t selectionHoldout(int64_t observations, int32_t seasonLength);

// One series to diagnose: a numeric column of a data set that is already read (the whole data
// set, or the rows of one BY group), on that data set's time axis.
struct DiagnosisSeries {
  const host::DataSet* data = nullptr;
  const TimeAxis* axis = nullptr;
  std::string name;      // what the series is called (its models' names start with it)
  std::string column;    // its column of `data`
  std::string dataFile;  // the file it was read from, for messages
};

// Diagnoses the series into `out`: the chosen models and a selection list naming them (compared
// on a holdout, see selectionHoldout), the candidates in the list's order (the families in the
// diagnosis' order). Gives the failure in words, or nothing. `threads` bounds the threads the
// series' family diagnoses run on (0: the processors; 1: inline on the calling thread). The
// diagnosis is told to `progress` as its phase when given; its notes and warnings go to
// `streams`. Several series may be diagnosed at once, on different threads.
std::optional<std::string> diagnoseIntoSelection(host::Host& host, const DiagnosisSeries& series,
                                                 const SeriesOptions& options, int32_t threads,
                                                 DiagnosedSelection& out,
                                                 Progress* progress = nullptr,
                                                 const ReportStreams& streams = {});

}  // namespace cli
