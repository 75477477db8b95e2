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
// Beside it, programs as `tidemark run` runs them: the sample-selection model of
// examples/programs/psid1976_selection.tm (selectionModelRun), the state space procedure's Nile
// and airline examples (stateSpaceExampleRun), a five-state model on 10^4 synthetic
// observations (fiveStateRun), 10^5 posterior draws of a probit (bayesProbitRun) and a
// random-intercept probit of 10^4 subjects (randomProbitRun).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/forecast_command.h"
#include "cli/run_command.h"
#include "host/platform/host.h"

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

// Runs a program's text as `tidemark run` runs it, its printed tables to /dev/null, once per
// iteration; a program that fails skips the benchmark with `what` in the message.
void runProgramText(benchmark::State& run, const std::string& text, const char* what) {
  const std::filesystem::path program =
      std::filesystem::temp_directory_path() / "tidemark_cli_bench.tm";
  std::FILE* out = std::fopen(program.c_str(), "wb");
  if (out == nullptr) {
    run.SkipWithError("cannot write the program in the temporary folder");
    return;
  }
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
  if (failed > 0)
    run.SkipWithError((std::string("the run failed: run tidemark run on ") + what).c_str());
  std::filesystem::remove(program);
}

// An example program with its library folder made absolute, so that it runs from any folder.
std::string exampleProgram(const std::string& name) {
  const std::string examples = TM_EXAMPLES_DIR;
  std::FILE* in = std::fopen((examples + "/programs/" + name).c_str(), "rb");
  if (in == nullptr) return {};
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
  std::fclose(in);
  const std::string relative = "'examples/data'";
  if (const size_t at = text.find(relative); at != std::string::npos)
    text.replace(at, relative.size(), "'" + examples + "/data'");
  return text;
}

// The sample-selection model of examples/programs/psid1976_selection.tm (the wage offers of 753
// married women, estimated jointly with their participation probit by Newton-Raphson) as
// `tidemark run` runs it: statements, data, starting values, fit, covariance and printed tables
// (to /dev/null). bench/selection_scipy_timing.py times the scipy maximisation of the same
// likelihood beside it.
void selectionModelRun(benchmark::State& run) {
  const std::string text = exampleProgram("psid1976_selection.tm");
  if (text.empty()) {
    run.SkipWithError("examples/programs/psid1976_selection.tm not found");
    return;
  }
  runProgramText(run, text, "examples/programs/psid1976_selection.tm");
}
BENCHMARK(selectionModelRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10^5 posterior draws of a probit of 10 parameters (the 872 women of swisslabor; income, age
// and its square, education, the children, nationality and two interactions) on 4 threads:
// four chains of 25000 kept draws after 1000 burn-in iterations, with the maximum likelihood
// fit and its tables before them. bench/limdep_bayes_r.R times MCMCpack's MCMCprobit on the
// same model, 10^5 kept draws after 1000 burn-in.
void bayesProbitRun(benchmark::State& run) {
  const std::string text =
      "libname ex '" + std::string(TM_EXAMPLES_DIR) +
      "/data';\n"
      "proc drav data=ex.swisslabor;\n"
      "  class foreign;\n"
      "  model participation = income age age*age education youngkids oldkids foreign\n"
      "                        income*age youngkids*oldkids / discrete;\n"
      "  bayes nbi=1000 nmc=25000 seed=5 ntrds=4;\n"
      "run;\n";
  runProgramText(run, text, "the Bayesian probit of bayesProbitRun");
}
BENCHMARK(bayesProbitRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// State space models estimated by the state space procedure as `tidemark run` runs them: the
// statements, the data, the model assembly, the maximum-likelihood fit and the printed tables.
// bench/ssm_statsmodels_timing.py fits the same models with statsmodels beside them. `options`
// are added to the PROC SSM statement: the hidden NOANALYSIS option stops the step after the
// model is built, which leaves what a run costs besides the estimation (the module loaded and
// unloaded, the statements, the data and the assembly).
void stateSpaceExampleRun(benchmark::State& run, const char* name, const char* options) {
  std::string text = exampleProgram(name);
  const size_t at = text.find("proc ssm data=");
  const size_t end = at == std::string::npos ? at : text.find(';', at);
  if (end == std::string::npos) {
    run.SkipWithError("the example program or its PROC SSM statement is not found");
    return;
  }
  text.insert(end, std::string(" ") + options);
  runProgramText(run, text, name);
}
BENCHMARK_CAPTURE(stateSpaceExampleRun, nile, "nile_ssm_level.tm", "")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(stateSpaceExampleRun, nileNoAnalysis, "nile_ssm_level.tm", "noanalysis")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(stateSpaceExampleRun, airline, "airline_ssm_bsm.tm", "")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(stateSpaceExampleRun, airlineNoAnalysis, "airline_ssm_bsm.tm", "noanalysis")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Writes the synthetic series of the five-state model below: a local linear trend, an AR(1)
// with coefficient 0.6, a random-walk coefficient on sin(2 pi t / 50), a fixed 0.8 on a
// widening cos(2 pi t / 130) and white noise, seeded so that every run fits the same data.
std::filesystem::path writeFiveStateSeries(int32_t count) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "tidemark_ssm_bench";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  std::FILE* out = std::fopen((folder / "synth.csv").c_str(), "wb");
  if (out == nullptr) return {};
  std::mt19937_64 engine(20261218);
  std::normal_distribution<double> normal(0.0, 1.0);
  constexpr double kTwoPi = 6.283185307179586;
  double level = 0.0;
  double ar = 0.0;
  double coefficient = 1.5;
  std::fprintf(out, "t,y\n");
  for (int32_t i = 1; i <= count; ++i) {
    level += 0.1 * normal(engine);
    ar = 0.6 * ar + 0.7 * normal(engine);
    coefficient += 0.01 * normal(engine);
    const double t = i;
    const double y = level + ar + coefficient * std::sin(kTwoPi * t / 50.0) +
                     0.8 * std::cos(kTwoPi * t / 130.0) * (1.0 + t / count) + 0.5 * normal(engine);
    std::fprintf(out, "%d,%.8f\n", i, y);
  }
  std::fclose(out);
  return folder;
}

// A five-state model (local linear trend, an AR(1) state whose coefficient is a PARMS
// parameter, a two-element random-walk state loaded through programmed, time-varying
// coefficients) fitted to 10^4 synthetic observations: seven parameters, and the observation
// row is evaluated by the program at every time point.
void fiveStateRun(benchmark::State& run) {
  const int32_t count = static_cast<int32_t>(run.range(0));
  const std::filesystem::path folder = writeFiveStateSeries(count);
  if (folder.empty()) {
    run.SkipWithError("cannot write the synthetic series");
    return;
  }
  const std::string text = "libname ex '" + folder.string() +
                           "';\n"
                           "proc ssm data=ex.synth;\n"
                           "   parms phi / lower=-0.99 upper=0.99;\n"
                           "   x1 = sin(2*3.141592653589793*t/50);\n"
                           "   x2 = cos(2*3.141592653589793*t/130)*(1+t/" +
                           std::to_string(count) +
                           ");\n"
                           "   trend growth(ll);\n"
                           "   state ar(1) t(g)=(phi) cov(d);\n"
                           "   comp arc = ar[1];\n"
                           "   state tv(2) type=rw cov(d);\n"
                           "   comp tvc = (x1 x2)*tv;\n"
                           "   irregular wn;\n"
                           "   model y = growth arc tvc wn;\n"
                           "run;\n";
  runProgramText(run, text, "the five-state program");
  std::filesystem::remove_all(folder);
}
BENCHMARK(fiveStateRun)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The simulated panels of bench/make_limdep_panels.py (TM_LIMDEP_PANELS=FOLDER; fixed seeds).
// randomProbitRun: a probit of 5 observations on each of 10^4 subjects with a subject-level
// random intercept, the likelihood integrated by 20-point Gauss-Hermite quadrature.
// bench/limdep_random_glmer.R times lme4's glmer (adaptive quadrature, nAGQ = 20) on the same
// data beside it.
//   /usr/bin/python3 bench/make_limdep_panels.py /tmp/limdep_panels
//   TM_LIMDEP_PANELS=/tmp/limdep_panels build/bin/cli_bench --benchmark_filter=randomProbit
std::string limdepPanels() {
  const char* folder = std::getenv("TM_LIMDEP_PANELS");
  return folder != nullptr ? folder : "";
}

void randomProbitRun(benchmark::State& run) {
  const std::string folder = limdepPanels();
  if (folder.empty() || !std::filesystem::exists(folder + "/random_probit.csv")) {
    run.SkipWithError("no panel: set TM_LIMDEP_PANELS to the folder make_limdep_panels.py wrote");
    return;
  }
  const std::string text = "libname ex '" + folder +
                           "';\n"
                           "proc drav data=ex.random_probit;\n"
                           "  model y = x d / discrete;\n"
                           "  random int / subject=subject method=hermite(qpoints=20);\n"
                           "run;\n";
  runProgramText(run, text, "the random-intercept probit of randomProbitRun");
}
BENCHMARK(randomProbitRun)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

// trivariateProbitRun/N: a trivariate probit of N observations (trivariate_probit.csv of
// make_limdep_panels.py, or its first 2,000 or 20,000 rows), three equations of two regressors
// each and their three correlations, the joint probabilities simulated on 100 antithetic pairs
// of pseudo-random draws per observation. trivariateProbitLikelihood/N: the run at fixed
// estimates (those of trivariateProbitRun/20000; METHOD=NONE, COVEST=OP), which reads the data,
// evaluates the likelihood with its gradient twice and the outer product of the gradients once.
// bench/limdep_trivariate_scipy.py evaluates the same likelihood with
// scipy.stats.multivariate_normal.cdf at our estimates beside them.
//   TM_LIMDEP_PANELS=/tmp/limdep_panels build/bin/cli_bench --benchmark_filter=trivariateProbit
std::string trivariateProgram(int64_t rows, const std::string& options,
                              const std::string& statements) {
  const std::string name = rows == 100000 ? "trivariate_probit"
                                          : "trivariate_probit_" + std::to_string(rows);
  const std::string folder = limdepPanels();
  if (folder.empty() || !std::filesystem::exists(folder + "/" + name + ".csv")) return {};
  return "libname ex '" + folder + "';\n" + "proc drav data=ex." + name +
         " ndraw=100 seed=20261220" + options + ";\n"
         "  model y1 = x1 x2 / discrete;\n"
         "  model y2 = x2 d / discrete;\n"
         "  model y3 = x1 x3 / discrete;\n" +
         statements + "run;\n";
}

void trivariateProbitRun(benchmark::State& run) {
  const std::string text = trivariateProgram(run.range(0), "", "");
  if (text.empty()) {
    run.SkipWithError("no data: set TM_LIMDEP_PANELS to the folder make_limdep_panels.py wrote");
    return;
  }
  runProgramText(run, text, "the trivariate probit of trivariateProbitRun");
}
BENCHMARK(trivariateProbitRun)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void trivariateProbitLikelihood(benchmark::State& run) {
  const std::string text = trivariateProgram(
      run.range(0), " method=none covest=op",
      "  init y1.Intercept=0.2017206809, y1.x1=0.6026961227, y1.x2=-0.405439124,\n"
      "       y2.Intercept=-0.294068256, y2.x2=0.4997828112, y2.d=0.7097206318,\n"
      "       y3.Intercept=0.1032059027, y3.x1=0.395087287, y3.x3=0.2982959997,\n"
      "       _Rho.y1.y2=0.4044399707, _Rho.y1.y3=-0.291658678, _Rho.y2.y3=0.5035406583;\n");
  if (text.empty()) {
    run.SkipWithError("no data: set TM_LIMDEP_PANELS to the folder make_limdep_panels.py wrote");
    return;
  }
  runProgramText(run, text, "the trivariate probit of trivariateProbitLikelihood");
}
BENCHMARK(trivariateProbitLikelihood)
    ->Arg(2000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Scoring many BY groups from a scoring store: bench/make_nile_groups.py writes the Nile flows
// as 1,000 BY groups, each scaled differently (TM_NILE_GROUPS=FOLDER). Before the timing, one
// untimed step estimates every group's local level model on 1871-1950 on the stored-model path
// and keeps them in a scoring store in FOLDER; storedGroupScoring then times the step that
// filters, smooths and forecasts 1951-1970 of all groups from the store, and mainPathGroupFilter
// times the main path filtering the same groups at fixed variances (INPARM$=), the cost the
// scoring path is set beside. `options` are added to the PROC SSM statement ("noprint$" leaves
// the numerical work without the printed tables).
//   python3 bench/make_nile_groups.py /tmp/nile_groups
//   TM_NILE_GROUPS=/tmp/nile_groups build/bench/cli_bench --benchmark_filter="Group(Scoring|Filter)"
constexpr int32_t kNileGroups = 1000;

std::string nileGroupStep(const std::string& folder, const std::string& options) {
  return "libname ex '" + std::string(TM_EXAMPLES_DIR) + "/data';\nlibname b '" + folder +
         "';\nproc ssm " + options +
         ";\n   by g;\n   id date interval=year;\n   trend level(rw);\n   irregular wn;\n"
         "   model flow = level wn;\nrun;\n";
}

// The scoring store of all groups, estimated once per process into FOLDER/nilestore.pristine;
// false when the data or the fit are missing.
bool nileGroupStore(const std::string& folder) {
  static int stored = -1;
  if (stored >= 0) return stored == 1;
  stored = 0;
  if (folder.empty() || !std::filesystem::exists(folder + "/nile_groups_fit.csv")) return false;
  const std::filesystem::path program = std::filesystem::path(folder) / "nile_groups_store.tm";
  std::FILE* out = std::fopen(program.c_str(), "wb");
  if (out == nullptr) return false;
  const std::string text =
      nileGroupStep(folder, "data=b.nile_groups_fit vxcmp$ noprint$ outstore$=b.nilestore");
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::path(folder) / "NILESTORE.ssmstore", error);
  {
    QuietOutput quiet;
    cli::RunCommand command;
    command.program = program.string();
    stored = cli::runRunCommand(*processHost(), command) == 0 ? 1 : 0;
  }
  std::filesystem::remove(program);
  const std::filesystem::path pristine = std::filesystem::path(folder) / "nilestore.pristine";
  std::filesystem::remove_all(pristine, error);
  std::filesystem::rename(std::filesystem::path(folder) / "NILESTORE.ssmstore", pristine, error);
  if (error) stored = 0;
  return stored == 1;
}

// A scoring step moves every group's record in the store on to the end of the data it scored,
// so each iteration starts from a fresh copy of the fitted store (copied outside the timing).
void nileGroupRun(benchmark::State& run, const std::string& options, bool scoring,
                  const char* what) {
  const char* env = std::getenv("TM_NILE_GROUPS");
  const std::string folder = env != nullptr ? env : "";
  if (!nileGroupStore(folder)) {
    run.SkipWithError("no store: set TM_NILE_GROUPS to the folder make_nile_groups.py wrote");
    return;
  }
  const std::filesystem::path program = std::filesystem::path(folder) / "nile_groups_run.tm";
  std::FILE* out = std::fopen(program.c_str(), "wb");
  if (out == nullptr) {
    run.SkipWithError("cannot write the program");
    return;
  }
  const std::string text = nileGroupStep(folder, "data=b.nile_groups_score " + options);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  const std::filesystem::path store = std::filesystem::path(folder) / "NILESTORE.ssmstore";
  const std::filesystem::path pristine = std::filesystem::path(folder) / "nilestore.pristine";
  int64_t failed = 0;
  for (auto _ : run) {
    if (scoring) {
      run.PauseTiming();
      std::error_code error;
      std::filesystem::remove_all(store, error);
      std::filesystem::copy(pristine, store, std::filesystem::copy_options::recursive, error);
      run.ResumeTiming();
    }
    QuietOutput quiet;
    cli::RunCommand command;
    command.program = program.string();
    if (cli::runRunCommand(*processHost(), command) != 0) ++failed;
  }
  std::filesystem::remove(program);
  if (failed > 0) run.SkipWithError((std::string("the run failed: ") + what).c_str());
  // Seconds per group.
  run.counters["per_group"] = benchmark::Counter(
      kNileGroups, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void storedGroupScoring(benchmark::State& run, const char* options) {
  nileGroupRun(run, std::string("vxcmp$ instore$=b.nilestore ") + options, true,
               "the scoring step of storedGroupScoring");
}
BENCHMARK_CAPTURE(storedGroupScoring, printed, "")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(storedGroupScoring, noprint, "noprint$")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void mainPathGroupFilter(benchmark::State& run, const char* options) {
  nileGroupRun(run, std::string("inparm$=ex.nile_ssm_parms ") + options, false,
               "the main path step of mainPathGroupFilter");
}
BENCHMARK_CAPTURE(mainPathGroupFilter, printed, "")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(mainPathGroupFilter, noprint, "noprint$")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace cli_bench
