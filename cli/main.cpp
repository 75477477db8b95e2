// The `tidemark` command: the host's front door. It makes the host, applies settings given
// on the command line, and runs one verb. Every failure is printed in words and gives exit
// code 1, and so does any ERROR line the command printed; a usage error (a missing or unknown
// verb, an argument the verb does not take, a malformed setting) gives 2.
#include <fmt/core.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/modules_command.h"
#include "host/grid/bridge.h"
#include "host/grid/grid_service.h"
#include "host/grid/grid_session.h"
#include "host/platform/host.h"
#include "host/platform/system_options.h"

namespace {

// The grid of an mpirun launch (or the library a step's bridge started), shut down when the
// command ends.
struct GridGuard {
  TaskRunnerNodeContext* grid = nullptr;
  ~GridGuard() {
    host::grid::finishGrid(grid);
    host::grid::finishBridgeLibrary();
  }
};

// A node process that a step's bridge started: `tidemark --grid-node <module dir>`.
int serveAsSpawnedNode(const char* moduleDir) {
  try {
    host::HostOptions options;
    options.moduleDir = moduleDir;
    auto host = host::Host::create(options);
    return host::grid::serveSpawnedNode(host->services());
  } catch (const std::exception& error) {
    fmt::print(stderr, "ERROR: {}\n", error.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == host::grid::kSpawnedNodeSwitch)
    return serveAsSpawnedNode(argv[2]);
  GridGuard grid;
  std::string gridMessage;
  grid.grid = host::grid::startGrid(&argc, &argv, &gridMessage);
  if (!gridMessage.empty()) {
    fmt::print(stderr, "ERROR: {}\n", gridMessage);
    return 1;
  }
  cli::CommandLine line;
  if (const int code = line.parse(argc, argv); code >= 0) return code;
  const std::string& modulePath = line.modulePath;
  const std::vector<std::string>& settings = line.settings;

  try {
    host::HostOptions options;
    options.moduleDir = modulePath;
    auto host = host::Host::create(options);
    host::grid::registerGridService(*host);
    host->registerSibling("qordamson", host::grid::createGridBridge);
    for (const std::string& setting : settings) {
      const size_t equals = setting.find('=');
      if (equals == std::string::npos || equals == 0) {
        fmt::print(stderr, "ERROR: the setting \"{}\" is not of the form NAME=VALUE\n", setting);
        return 2;
      }
      const std::string refusal =
          host::systemOptionRefusal(setting.substr(0, equals), setting.substr(equals + 1));
      if (!refusal.empty()) {
        fmt::print(stderr, "ERROR: --set {}: {}.\n", setting, refusal);
        return 2;
      }
      host->setText(host::toUtf16(setting.substr(0, equals)),
                    host::toUtf16(setting.substr(equals + 1)));
    }
    int code = 0;
    if (line.modules->parsed()) {
      code = cli::runModulesCommand(*host);
    } else if (line.interval.verb->parsed()) {
      code = cli::runIntervalCommand(*host, line.interval);
    } else if (line.fit.verb->parsed()) {
      code = cli::runFitCommand(*host, line.fit);
    } else if (line.forecast.verb->parsed()) {
      // Under mpirun the processes share the series; process 0 prints and writes them all.
      cli::GridShare share;
      if (grid.grid != nullptr) {
        TaskRunnerNodeContext* context = grid.grid;
        share.process = context->node;
        share.processes = context->nodeCount;
        // Open MPI tells each process how many of the launch run on its machine.
        if (const char* local = std::getenv("OMPI_COMM_WORLD_LOCAL_SIZE"))
          share.processesOnHost = std::max(1, std::atoi(local));
        share.sendToProcess0 = [context](std::vector<uint8_t> bytes) {
          return host::grid::sendResultToMaster(context, std::move(bytes));
        };
        share.receiveFrom = [context](int32_t process, std::vector<uint8_t>& bytes) {
          return host::grid::receiveResultFromNode(context, process, bytes);
        };
        line.forecast.share = &share;
      }
      code = grid.grid != nullptr && grid.grid->node != 0
                 ? cli::runForecastOnGridNode(*host, line.forecast)
                 : cli::runForecastCommand(*host, line.forecast);
    } else if (line.diagnose.verb->parsed()) {
      code = cli::runDiagnoseCommand(*host, line.diagnose);
    } else if (line.score.verb->parsed()) {
      code = cli::runScoreCommand(*host, line.score);
    } else if (line.run.verb->parsed()) {
      // On a grid the master runs the program and the nodes wait for its work.
      if (grid.grid != nullptr && grid.grid->node != 0)
        return host::grid::serveNode(grid.grid, host->services());
      if (grid.grid != nullptr) host->setObject(u"TASKRUNNER.GRID", grid.grid);
      code = cli::runRunCommand(*host, line.run);
    }
    // An ERROR a module printed on the console (a setting it refused, a custom interval table
    // it could not read) fails the command even when the verb went on to its end.
    if (code == 0 && host::journalErrorsEchoed(host->consoleSink()) > 0) code = 1;
    return code;
  } catch (const std::exception& error) {
    fmt::print(stderr, "ERROR: {}\n", error.what());
    return 1;
  }
  return 0;
}
