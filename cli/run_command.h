// `tidemark run PROGRAM`: runs the program's procedure steps through the host's program runner.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "host/platform/host.h"

namespace cli {

struct RunCommand {
  CLI::App* verb = nullptr;
  std::string program;
  std::vector<std::string> libraries;  // NAME=DIR
  std::string html;
  std::string listing;
};

void addRunCommand(CLI::App& app, RunCommand& command);

// 0 when every step succeeded, 1 when a step or statement failed or the run could not start,
// 2 for a malformed --lib.
int runRunCommand(host::Host& host, const RunCommand& command);

}  // namespace cli
