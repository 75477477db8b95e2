// Benchmark of the fully automatic forecast of many monthly series: for every series the
// diagnosis chooses its candidate models and the model manager selects among them, fits the
// winner and forecasts twelve months, through the same calls `tidemark forecast DATA` (no
// selection list) makes. The series are spread over worker threads that share one host, as the
// command spreads the series of one data set over its sessions (a module keeps one host pointer
// for the process, so every thread must see the same host); the figure is series per second.
//
// The series are the classic monthly series of examples/data and seeded variants of them, one
// CSV per series, written by bench/make_auto_series.py:
//   python3 bench/make_auto_series.py /tmp/auto_series.csv --files /tmp/auto_series
//   TM_AUTO_SERIES=/tmp/auto_series build/bin/cli_bench
// The command's printed tables go to /dev/null while the series run.
//
// Beside it, the sample-selection model of examples/programs/psid1976_selection.tm as
// `tidemark run` runs it (selectionModelRun).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/forecast_command.h"
#include "cli/run_command.h"
#include "host/host.h"

namespace cli_bench {

std::vector<std::string> seriesFiles() {
  const char* folder = std::getenv("TM_AUTO_SERIES");
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(folder != nullptr ? folder : "auto_series", error))
    if (entry.path().extension() == ".csv") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Sends what the command prints to /dev/null while it lives.
class QuietOutput {
 public:
  QuietOutput() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietOutput() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

// One host for the whole process, as the command has: the modules it loads and the runtime keep
// the first host they are bound to, so a second host after the first has gone would leave them
// pointing at freed services.
host::Host* processHost() {
  static const std::unique_ptr<host::Host> host = [] {
    host::HostOptions options;
    options.readEnvironment = false;
    options.moduleDir = TM_MODULE_DIR;
    return host::Host::create(options);
  }();
  return host.get();
}

// Arguments: the number of series (at most those written) and the worker threads.
void automaticForecast(benchmark::State& run) {
  std::vector<std::string> files = seriesFiles();
  if (files.empty()) {
    run.SkipWithError("no series: set TM_AUTO_SERIES to the folder make_auto_series.py wrote");
    return;
  }
  files.resize(std::min<size_t>(files.size(), static_cast<size_t>(run.range(0))));
  const int32_t workers = static_cast<int32_t>(run.range(1));
  std::atomic<int64_t> failed = 0;
  host::Host* host = processHost();
  for (auto _ : run) {
    QuietOutput quiet;
    std::atomic<size_t> next = 0;
    auto work = [&] {
      for (size_t i = next++; i < files.size(); i = next++) {
        cli::ForecastCommand command;
        command.data = files[i];
        command.threads = 1;
        if (cli::runForecastCommand(*host, command) != 0) ++failed;
      }
    };
    std::vector<std::thread> threads;
    for (int32_t w = 0; w < workers; ++w) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
  }
  if (failed.load() > 0) run.SkipWithError("some series failed: run tidemark forecast on them");
  run.counters["series"] =
      benchmark::Counter(static_cast<double>(files.size()) * static_cast<double>(run.iterations()),
                         benchmark::Counter::kIsRate);
  run.counters["failed"] = static_cast<double>(failed.load());
}
BENCHMARK(automaticForecast)
    ->Args({1000, 8})
    ->Args({1000, 1})
    ->Args({100, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The sample-selection model of examples/programs/psid1976_selection.tm (the wage offers of 753
// married women, estimated jointly with their participation probit by Newton-Raphson) as
// `tidemark run` runs it: statements, data, starting values, fit, covariance and printed tables
// (to /dev/null). bench/selection_scipy_timing.py times the scipy maximisation of the same
// likelihood beside it.
void selectionModelRun(benchmark::State& run) {
  const std::string examples = TM_EXAMPLES_DIR;
  std::FILE* in = std::fopen((examples + "/programs/psid1976_selection.tm").c_str(), "rb");
  if (in == nullptr) {
    run.SkipWithError("examples/programs/psid1976_selection.tm not found");
    return;
  }
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
  std::fclose(in);
  const std::string relative = "'examples/data'";
  text.replace(text.find(relative), relative.size(), "'" + examples + "/data'");
  const std::filesystem::path program =
      std::filesystem::temp_directory_path() / "tidemark_selection_bench.tm";
  std::FILE* out = std::fopen(program.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  host::Host* host = processHost();
  int64_t failed = 0;
  for (auto _ : run) {
    QuietOutput quiet;
    cli::RunCommand command;
    command.program = program.string();
    if (cli::runRunCommand(*host, command) != 0) ++failed;
  }
  if (failed > 0) run.SkipWithError("the run failed: run tidemark run on the program");
  std::filesystem::remove(program);
}
BENCHMARK(selectionModelRun)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace cli_bench
