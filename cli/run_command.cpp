// `tidemark run`: reads the program file and hands it to the program runner.
#include "cli/run_command.h"

#include <fmt/core.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "host/platform/file_text.h"
#include "host/output/output_file_clashes.h"
#include "host/procedure/program_runner.h"
#include "runtime/processors.h"

namespace cli {

void addRunCommand(CLI::App& app, RunCommand& command) {
  command.verb = app.add_subcommand("run", "run a program of procedure steps over data sets");
  command.verb->add_option("PROGRAM", command.program, "the program file")->required();
  command.verb->add_option("--lib", command.libraries,
                           "a library NAME=DIR: the data sets NAME.MEMBER are DIR/MEMBER.csv");
  command.verb->add_option("--html", command.html, "write the HTML report to this file");
  command.verb->add_option("--listing", command.listing,
                           "write the listing to this file instead of standard output");
  // The procedures a program's steps may run, with their statements: what a user needs to
  // start, and where the whole of each is described.
  command.verb->footer(
      "A program holds steps (PROC NAME options; statements; RUN;) and the statements\n"
      "LIBNAME NAME 'folder';  OPTIONS ...;  TITLE 'text';  %LET NAME = text;\n"
      "Procedures and their statements (the user's reference: docs/reference/README.md):\n"
      "  UCM   unobserved components models, docs/reference/ucm.md\n"
      "        BY ID MODEL IRREGULAR LEVEL SLOPE SEASON BLOCKSEASON SPLINESEASON CYCLE\n"
      "        AUTOREG DEPLAG RANDOMREG SPLINEREG TF ESTIMATE FORECAST OUTLIER NLOPTIONS\n"
      "        PERFORMANCE\n"
      "  DRAV  limited dependent variable models, docs/reference/drav.md\n"
      "        BY ID FREQ WEIGHT CLASS EFFECT MODEL ENDOGENOUS HETERO OUTPUT RESTRICT TEST\n"
      "        BOUNDS INIT RANDOM NLOPTIONS BAYES PRIOR\n"
      "  SSM   state space models, docs/reference/ssm.md\n"
      "        ID BY PARMS MODEL STATE TREND COMP IRREGULAR DEPLAG EVAL OUTPUT SUBJECT\n"
      "        and programming statements (assignments, IF-THEN/ELSE, DO groups)\n"
      "Example: tidemark run examples/programs/nile_ucm.tm --html nile.html");
}

namespace {

// The program's text, or the failure in one sentence: a folder, a file that does not exist or
// cannot be read (opening a folder succeeds on Linux and reading it then fails, so both the
// kind of file and the read itself are checked).
std::optional<std::string> readProgram(const std::string& file, std::string& text) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec))
    return fmt::format("the program {} is a folder; give the program's file", file);
  return host::readFileText(file, "the program", text);
}

}  // namespace

int runRunCommand(host::Host& host, const RunCommand& command) {
  std::string text;
  if (auto failure = readProgram(command.program, text)) {
    fmt::print(stderr, "ERROR: {}\n", *failure);
    return 1;
  }
  // The listing and the report may replace neither the program nor each other.
  const host::NamedFile inputs[] = {{"the program", command.program}};
  const host::NamedFile outputs[] = {{"--listing", command.listing}, {"--html", command.html}};
  std::string e = host::overwriteRefusal(inputs, outputs);
  // An output in a folder that does not exist (or the like) is refused before the steps run, in
  // the words its write would use after them.
  const host::NamedFile written[] = {{"the listing", command.listing},
                                     {"the HTML report", command.html}};
  if (e.empty()) e = host::unwritableRefusal(written);
  if (!e.empty()) {
    fmt::print(stderr, "ERROR: {}\n", e);
    return 1;
  }
  // The procedures size their worker threads by the processors the host reports.
  host.setInteger(u"host.cpucount", rtAvailableProcessors());
  host::RunOptions options;
  for (const std::string& library : command.libraries) {
    const size_t equals = library.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == library.size()) {
      fmt::print(stderr, "ERROR: --lib \"{}\" is not of the form NAME=DIR\n", library);
      return 2;
    }
    options.libraries.emplace_back(library.substr(0, equals), library.substr(equals + 1));
  }
  options.htmlFile = command.html;
  options.listingFile = command.listing;
  options.listing = &std::cout;
  options.log = &std::cerr;
  host::RunOutcome outcome;
  std::string message;
  if (!host::runProgram(host, text, options, outcome, message)) {
    fmt::print(stderr, "ERROR: {}\n", message);
    return 1;
  }
  int failed = 0;
  for (const host::StepOutcome& step : outcome.steps) failed += step.failed() ? 1 : 0;
  if (outcome.interrupted) fmt::print(stderr, "ERROR: the program was interrupted\n");
  if (outcome.anyFailed() && (failed > 0 || outcome.failedStatements > 0)) {
    // A step fails when it prints an ERROR (a BY group it abandoned counts, whatever its end
    // status) or ends with an error status.
    if (failed > 0)
      fmt::print(stderr, "ERROR: {} of {} steps failed{}\n", failed, outcome.steps.size(),
                 outcome.failedStatements > 0 ? " (and statements outside the steps failed)" : "");
    else
      fmt::print(stderr, "ERROR: {} outside the steps failed\n",
                 outcome.failedStatements == 1 ? "a statement" : "statements");
    return 1;
  }
  if (outcome.steps.empty() && !outcome.interrupted)
    fmt::print(stderr, "WARNING: the program {} has no procedure steps; nothing was run\n",
               command.program);
  return outcome.interrupted ? 1 : 0;
}

}  // namespace cli
