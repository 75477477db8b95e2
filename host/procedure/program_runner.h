// The host's program runner behind `tidemark run`: reads the program's global statements
// (LIBNAME) and procedure steps, loads each procedure's module by name, gives it a ProcHost
// for the step and runs its main routine once per step. A failed step ends with its status
// and the program goes on with the next step; an interrupt (Ctrl-C) stops the running step at
// its next check and the program after it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "host/platform/host.h"
#include "host/output/graph_templates.h"
#include "tidemark/host/procedure_abi.h"

namespace host {

struct RunOptions {
  std::vector<std::pair<std::string, std::filesystem::path>> libraries;  // --lib NAME=DIR
  std::filesystem::path htmlFile;                                        // --html
  std::filesystem::path listingFile;  // --listing; empty: the listing goes to `listing`
  std::ostream* listing = nullptr;    // default listing stream (stdout)
  std::ostream* log = nullptr;        // notes, warnings and errors (stderr)
  // Each plot data object the steps complete (graphs need --html to be drawn at all); for
  // callers that read the values behind a graph.
  std::function<void(const PlotData&)> plotData = nullptr;
};

struct StepOutcome {
  std::string procedure;
  int32_t line = 0;
  int32_t status = 0;
  bool producedNothing = false;  // it read no BY group, or could analyse none of those it read
  int32_t errorsPrinted = 0;     // ERROR lines the step wrote to the log
  // The step printed an ERROR (a BY group it abandoned, a statement it refused), ended with a
  // nonzero status other than a skipped last BY group (a warning), or produced nothing. The
  // status is the procedure's own end code and is kept as it gave it: a procedure may end with
  // 0 after abandoning a BY group, and the ERROR it printed still fails the step.
  bool failed() const {
    return producedNothing || errorsPrinted > 0 ||
           (status != kProcStatusOk && status != kProcStatusGroupSkipped);
  }
};

struct RunOutcome {
  std::vector<StepOutcome> steps;
  int32_t failedStatements = 0;  // global statements (LIBNAME) that failed
  bool interrupted = false;      // an interrupt stopped the program before its end
  bool anyFailed() const;
};

// The module that carries a procedure ("UCM" -> "qorwim"); empty for an unknown procedure.
std::string procedureModule(const std::string& procedure);

// Runs the program text; false only when the run could not start (a bad --lib, an output
// file that cannot be made) or the listing or the report, put in place when the run ends,
// cannot be (it would replace a data set a step read or wrote, or the file cannot be written).
// Step failures are in the outcome.
bool runProgram(Host& host, const std::string& program, const RunOptions& options,
                RunOutcome& outcome, std::string& message);

}  // namespace host
