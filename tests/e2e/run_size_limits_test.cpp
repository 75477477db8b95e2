// Sizes that a statement or a data set sets, refused through `tidemark run` (and `fit`) before
// anything of that size is made: one row per case, the program in, the message that names the
// option and its limit and the exit code out. Every row runs under a 2 GB address-space limit,
// so that a check that fails to fire ends the row with an allocation failure instead of
// exhausting the machine; long work bounded by MAXTIME= says that it stopped there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

struct SizeCase {
  const char* name;
  std::string command;   // "run" with the program below, or a whole command line ({d}: folder)
  std::string program;   // {d} stands for the test's folder
  std::string fragment;  // the sentence (or its part) that names the option and the limit
  int exitCode;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

std::string replaced(std::string text, const std::string& folder) {
  for (size_t at = text.find("{d}"); at != std::string::npos; at = text.find("{d}", at))
    text.replace(at, 3, folder);
  return text;
}

class RunSizeLimitsTest : public FitCommandTest, public ::testing::WithParamInterface<SizeCase> {
 protected:
  // The data sets of the rows: the first 72 months of the log airline series (also on the
  // passenger scale), 1,500 daily values, and 40,000 observations of a binary response with a
  // CLASS variable of 20,000 levels.
  void writeData() {
    std::ifstream log(kExamples + "/data/airline_log.csv"), air(kExamples + "/data/airline.csv");
    std::string text, passengers, line;
    for (int i = 0; i <= 72 && std::getline(log, line); ++i) text += line + "\n";
    for (int i = 0; i <= 72 && std::getline(air, line); ++i) passengers += line + "\n";
    write("a72.csv", text);
    write("air72.csv", passengers);
    std::string daily = "t,y\n";
    for (int t = 1; t <= 1500; ++t)
      daily += std::to_string(t) + "," + std::to_string((t * 37 % 101) / 10.0) + "\n";
    write("daily.csv", daily);
    std::string wide = "y,x,g\n";
    for (int i = 0; i < 40000; ++i)
      wide += std::to_string(i * 7919 % 13 < 6 ? 1 : 0) + "," + std::to_string(i % 17) + "," +
              std::to_string(i % 20000) + "\n";
    write("wide.csv", wide);
    std::ifstream spec(kExamples + "/specs/airline_ucm_bsm.xml");
    std::string xml((std::istreambuf_iterator<char>(spec)), std::istreambuf_iterator<char>());
    xml.replace(xml.find("length=\"12\""), 11, "length=\"5000\"");
    write("season5000.xml", xml);
    for (const char* name : {"swisslabor.csv", "panel_probit.csv"})
      std::filesystem::copy_file(kExamples + "/data/" + name, folder_ / name);
  }
};

TEST_P(RunSizeLimitsTest, RefusesTheSizeWithItsLimit) {
  const SizeCase& c = GetParam();
#ifdef TM_TEST_UNDER_ADDRESS_SANITIZER
  // The fit's memory is checked against what the machine and the process's limits allow;
  // AddressSanitizer's own limit on one allocation is not one the program can see, so a need
  // the machine could meet (19.2 GB here) reaches the allocation and the sanitizer ends the run.
  if (std::string(c.name) == "DravClassLevelsBeyondMemory")
    GTEST_SKIP() << "the sanitizer's allocation limit is not visible to the memory check";
#endif
  writeData();
  const std::string d = folder_.string();
  const std::string arguments =
      c.command == "run" ? "run " + write("p.tm", replaced(c.program, d)) : replaced(c.command, d);
  const RunResult result = runTidemarkUnder(kUnderTwoGigabytes, arguments);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
  EXPECT_NE(result.output.find(replaced(c.fragment, d)), std::string::npos) << result.output;
}

const std::string kUcmHead =
    "libname ex '{d}';\nproc ucm data=ex.a72;\n id date interval=month;\n model logair;\n"
    " irregular;\n level;\n";
const std::string kSsmHead = "libname ex '{d}';\nproc ssm data=ex.";

const SizeCase kCases[] = {
    // A season of 5,000 on 72 values: the state arrays grow as the square of the length.
    {"UcmSeasonLongerThanData", "run", kUcmHead + " season length=5000 type=trig;\nrun;\n",
     "the SEASON statement's LENGTH=5000 is longer than the 72 usable observations of the BY "
     "group, which cannot hold one whole season: give a LENGTH= of at most 72",
     1},
    {"UcmDummySeasonLongerThanData", "run", kUcmHead + " season length=73;\nrun;\n",
     "LENGTH=73 is longer than the 72 usable observations", 1},
    {"UcmBlockSeasonMoreBlocksThanData", "run",
     kUcmHead + " blockseason nblocks=100 blocksize=2;\nrun;\n",
     "the BLOCKSEASON statement's NBLOCKS=100 is more than the 72 usable observations of the BY "
     "group",
     1},
    // Dependent lags that reach back further than the data: nothing is left to explain.
    {"UcmDependentLagsBeyondData", "run", kUcmHead + " deplag lags=5000;\nrun;\n",
     "the DEPLAG statement's LAGS= reach back 5000 observations, which leaves none of the 72 "
     "usable observations of the BY group to fit",
     1},
    // A season that fits by itself, but whose diffuse elements with the level's and the slope's
    // outnumber the observations: refused before the state is built.
    {"UcmDiffuseElementsBeyondData", "run", kUcmHead + " slope;\n season length=72;\nrun;\n",
     "each of the 73 diffuse elements of its state takes one", 1},
    // A 1,000-season state over 1,500 daily values: the smoother keeps x, P and the diffuse
    // columns of 1,001 states (12 MB) for every time point, more than the limit allows.
    {"UcmThousandSeasonStateBeyondMemory", "run",
     "libname ex '{d}';\nproc ucm data=ex.daily;\n model y;\n irregular;\n level;\n"
     " season length=1000 type=trig;\nrun;\n",
     "the seasons' lengths (LENGTH=, NBLOCKS=) make a state of 1001 elements, whose smoothed "
     "values over the 1500 time points of the forecast span need",
     1},
    // The model manager's UCM engine reads a season length from a UCMSpec.
    {"FitUcmSpecSeasonLongerThanData", "fit {d}/season5000.xml {d}/air72.csv", "",
     "Too few usable observations of passengers for the components of the model", 1},
    {"SsmSeasonLongerThanData", "run",
     kSsmHead +
         "a72;\n id date interval=month;\n state season(1) type=season(length=5000) cov(d);\n"
         " comp seasonal = season[1];\n irregular wn;\n model logair = seasonal wn;\nrun;\n",
     "asks for TYPE=SEASON(LENGTH=5000), a season longer than the 72 observations of the input "
     "data set",
     1},
    // A 1,000-season state over 1,500 values: the filter keeps a 999 x 999 block per time point.
    {"SsmThousandSeasonStateBeyondMemory", "run",
     kSsmHead + "daily;\n state season(1) type=season(length=1000) cov(d);\n"
                " comp seasonal = season[1];\n irregular wn;\n model y = seasonal wn;\nrun;\n",
     "The model's state vector of 999 elements needs at least 24.0 GB of memory for the filter "
     "over the 1500 observations",
     1},
    // 20,000 CLASS levels over 40,000 observations: dense design rows and p x p arrays.
    {"DravClassLevelsBeyondMemory", "run",
     "libname ex '{d}';\nproc drav data=ex.wide;\n class g;\n model y = x g / discrete;\nrun;\n",
     "The model's 20002 parameters over the group's 40000 observations need at least 19.2 GB of "
     "memory for the fit",
     1},
    // A posterior sample of 10^9 draws of four parameters.
    {"DravBayesDrawsBeyondMemory", "run",
     "libname ex '{d}';\nproc drav data=ex.swisslabor;\n"
     " model participation = income age education / discrete;\n"
     " bayes nbi=10 nmc=1000000000 seed=1;\nrun;\n",
     "NMC=1000000000 with THIN=1 keeps 1000000000 draws of the 4 sampled parameters in each of 1 "
     "chains, which need at least 80.0 GB of memory",
     1},
    // 2 x 10^9 Halton draws for each of 300 subjects.
    {"DravRandomDrawsBeyondMemory", "run",
     "libname ex '{d}';\nproc drav data=ex.panel_probit;\n model y = x d / discrete;\n"
     " random int / subject=subject method=halton(ndraw=2000000000);\nrun;\n",
     "NDRAW=2000000000 draws of the 1 random parameters for each of the 300 subjects need at "
     "least 4800.0 GB of memory",
     1},
};

INSTANTIATE_TEST_SUITE_P(Sizes, RunSizeLimitsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// MAXTIME= of NLOPTIONS bounds the fit: a limit far below one iteration stops the search at its
// first check, and the log says so; the run goes on with a warning (exit 0).
TEST_F(FitCommandTest, DravMaxTimeStopsTheFitAndSaysSo) {
  const std::string program = "libname ex '" + kExamples +
                              "/data';\nproc drav data=ex.swisslabor;\n"
                              " model participation = income age education / discrete;\n"
                              " nloptions maxtime=1e-9;\nrun;\n";
  const RunResult result = runTidemark("run " + write("p.tm", program));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("WARNING: The optimization stopped at the time limit "
                               "MAXTIME=1e-09 seconds after 0 iterations"),
            std::string::npos)
      << result.output;
  // Without MAXTIME= the same fit converges.
  const std::string free = "libname ex '" + kExamples +
                           "/data';\nproc drav data=ex.swisslabor;\n"
                           " model participation = income age education / discrete;\nrun;\n";
  const RunResult converged = runTidemark("run " + write("q.tm", free));
  EXPECT_EQ(converged.exitCode, 0) << converged.output;
  EXPECT_EQ(converged.output.find("time limit"), std::string::npos) << converged.output;
}

// The same bound on the unobserved components fit: the search stops at its first evaluation
// past the limit, says so with the limit and the iterations made, and still gives estimates.
TEST_F(FitCommandTest, UcmMaxTimeStopsTheFitAndSaysSo) {
  const auto program = [](const std::string& options) {
    return "libname ex '" + kExamples +
           "/data';\nproc ucm data=ex.airline;\n id date "
           "interval=month;\n model passengers;\n irregular; level; slope; season length=12;\n" +
           options + " estimate;\nrun;\n";
  };
  const RunResult stopped =
      runTidemark("run " + write("u.tm", program(" nloptions maxtime=1e-9;\n")));
  EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
  EXPECT_NE(stopped.output.find("WARNING: the optimization stopped at its time limit "
                                "MAXTIME=1e-09 seconds after 0 iterations"),
            std::string::npos)
      << stopped.output;
  EXPECT_EQ(stopped.output.find("makes no use"), std::string::npos) << stopped.output;
  // A bound the fit does not reach changes nothing: it converges, silently.
  const RunResult converged =
      runTidemark("run " + write("v.tm", program(" nloptions maxtime=600;\n")));
  EXPECT_EQ(converged.exitCode, 0) << converged.output;
  EXPECT_EQ(converged.output.find("time limit"), std::string::npos) << converged.output;
  EXPECT_EQ(converged.output.find("did not converge"), std::string::npos) << converged.output;
}

// A limit that passes while the start is evaluated, on a model whose filter passes read the
// clock as they go (a season of 60 trigonometric states): the start's evaluation is not cut
// short, nor is what the optimizer evaluates after the search, so the fit ends as at any time
// limit, with estimates and the warning, not as a failed start or a failed search.
TEST_F(FitCommandTest, UcmMaxTimeInsideTheStartsEvaluationStopsTheFitAndSaysSo) {
  std::string csv = "y\n";
  for (int t = 0; t < 600; ++t) {
    char row[32];
    std::snprintf(
        row, sizeof row, "%.6f\n",
        5.0 + 0.3 * std::sin(2.0 * std::numbers::pi * t / 60.0) + 0.2 * ((t * 7919) % 101) / 101.0);
    csv += row;
  }
  write("daily.csv", csv);
  const std::string program = "libname ex '" + folder_.string() +
                              "';\nproc ucm data=ex.daily;\n model y;\n irregular; level;\n"
                              " season length=60 type=trig;\n nloptions maxtime=1e-9;\nrun;\n";
  const RunResult stopped = runTidemark("run " + write("w.tm", program));
  EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
  EXPECT_NE(stopped.output.find("WARNING: the optimization stopped at its time limit "
                                "MAXTIME=1e-09 seconds after 0 iterations"),
            std::string::npos)
      << stopped.output;
  EXPECT_NE(stopped.output.find("Final Estimates of the Free Parameters"), std::string::npos)
      << stopped.output;
  EXPECT_EQ(stopped.output.find("ERROR"), std::string::npos) << stopped.output;
  EXPECT_EQ(stopped.output.find("failed"), std::string::npos) << stopped.output;
}

}  // namespace
