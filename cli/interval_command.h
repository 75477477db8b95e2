// `tidemark interval`: parses interval names and steps, counts, aligns and infers dates with
// the interval library, printing results in words and dates in ISO form.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "host/platform/host.h"

namespace cli {

// The options of the verb, filled by CLI11 when the command line is parsed.
struct IntervalCommand {
  CLI::App* verb = nullptr;
  CLI::App* describe = nullptr;
  CLI::App* increment = nullptr;
  CLI::App* count = nullptr;
  CLI::App* align = nullptr;
  CLI::App* infer = nullptr;
  std::string name;
  std::string date;
  std::string other;  // the second date of count and infer
  std::string steps = "0";
  std::string alignment = "B";
  std::string domain;  // infer: date, datetime or obs; empty: from the values' form
};

// Registers the verb and its sub-verbs on the application.
void addIntervalCommand(CLI::App& app, IntervalCommand& command);

// Runs the parsed verb; gives the exit code (0 done, 1 a bad name, date or result).
int runIntervalCommand(host::Host& host, const IntervalCommand& command);

}  // namespace cli
