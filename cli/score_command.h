// `tidemark score SCORE [DATA]`: the score evaluator on a stored score document. The module
// `vxbrindle` is loaded by name; the document's input symbols are bound to the data set's
// columns of the same name (by date where both have dates); the forecasts with their standard
// errors and limits are printed and written as CSV (--out) as `tidemark fit` writes them.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/platform/host.h"

namespace cli {

struct ScoreCommand {
  CLI::App* verb = nullptr;
  std::string score;            // the score document
  std::string data;             // the data set with the inputs' future values (optional)
  std::optional<int64_t> lead;  // default: the document's stored horizon
  double alpha = 0.05;
  std::vector<std::string> inputs;  // the symbols to bind from DATA (default: every one it has)
  std::string out;
};

void addScoreCommand(CLI::App& app, ScoreCommand& command);
// Runs the verb; gives the exit code (0 done, 1 a failure said in one sentence on stderr).
int runScoreCommand(host::Host& host, const ScoreCommand& command);

}  // namespace cli
