// `tidemark run` under mpirun: the master runs the program and the nodes run their share of the
// bootstrap's chunks from the objects it sends them; the OUTFOR= data set and the listing are
// those of the run in one process, bit for bit (the chunk layout depends only on the replication
// count and the master merges the chunks in order); the nodes print and write nothing; a node
// that never answers is reported by the step after the grid's timeout instead of hanging it.
// Skipped when mpirun is not installed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fit_fixture.h"

namespace {

bool haveMpirun() { return std::system("command -v mpirun >/dev/null 2>&1") == 0; }

// Open MPI keeps memory of its own until the process ends (and unloads the components that
// made it), which LeakSanitizer reports in the sanitizer build; leak checking stays on for every
// other test, and the grid's merge runs in process in the bootstrap's own tests.
const std::string kMpirun =
    "mpirun --allow-run-as-root --oversubscribe -x LSAN_OPTIONS=detect_leaks=0";

std::string launcher(int processes, const std::string& extra = "") {
  return kMpirun + " " + extra + " -n " + std::to_string(processes);
}

std::string fileText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

class RunGridTest : public FitCommandTest {
 protected:
  void SetUp() override {
    if (!haveMpirun()) GTEST_SKIP() << "mpirun is not installed";
    FitCommandTest::SetUp();
  }

  // The log airline basic structural model with a small bootstrap.
  std::string airlineProgram(const std::string& name, int threads) {
    return write(name, "libname ex '" + kExamples +
                           "/data';\n"
                           "proc ucm data=ex.airline_log;\n  id date interval=month;\n"
                           "  model logair;\n  irregular;\n  level;\n  slope;\n"
                           "  season length=12 type=trig;\n  estimate;\n"
                           "  forecast lead=12 outfor=out.for bootstrap(nrep=11 seed=5);\n"
                           "  performance nthreads=" +
                           std::to_string(threads) + ";\nrun;\n");
  }
};

// The count in the bootstrap summary's "Replications Completed" row, or "" without one.
std::string completedReplications(const std::string& output) {
  const size_t at = output.find("\nReplications Completed");
  if (at == std::string::npos) return {};
  std::istringstream row(output.substr(at + 24, output.find('\n', at + 1) - at - 24));
  std::string count;
  row >> count;
  return count;
}

TEST_F(RunGridTest, BootstrapOnTwoAndFourProcessesIsTheOneProcessRunBitForBit) {
  const std::string program = airlineProgram("p.tm", 1);
  // The listings go to files: the launcher forwards standard output and standard error apart,
  // so a note can land inside a line of the listing on the terminal.
  const std::string listing = path("listing.txt");
  const RunResult alone =
      runTidemark("run " + program + " --lib out=" + folder_.string() + " --listing " + listing);
  ASSERT_EQ(alone.exitCode, 0) << alone.output;
  const std::string expectedListing = fileText(listing);
  ASSERT_EQ(completedReplications(expectedListing), "11") << expectedListing;
  const std::string expected = fileText(path("for.csv"));
  ASSERT_FALSE(expected.empty());
  // Two processes of two threads each and four of one: the chunks split differently.
  const std::pair<int, int> launches[] = {{2, 2}, {4, 1}};
  for (const auto& [processes, threads] : launches) {
    std::filesystem::remove(path("for.csv"));
    std::filesystem::remove(listing);
    const std::string grid = airlineProgram("grid.tm", threads);
    const RunResult run =
        runTidemarkUnder(launcher(processes), "run " + grid + " --lib out=" + folder_.string() +
                                                  " --listing " + listing);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(fileText(path("for.csv")), expected) << processes << " processes";
    // The master alone prints: the listing as in one process, the step's note once.
    EXPECT_EQ(fileText(listing), expectedListing) << processes;
    EXPECT_EQ(count(run.output, "PROC UCM step at line"), 1u) << run.output;
  }
  // The nodes kept their data sets to themselves: nothing but the master's file is there.
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "for.csv" || name == "for.attrs.csv" || name == "listing.txt" ||
                name.ends_with(".tm"))
        << name;
  }
}

// The time-varying coefficients of a random regressor and a spline regressor take part in the
// bootstrap: their OUT= variances (and the rest of OUT= and the listing) under four processes
// are those of one process, bit for bit.
TEST_F(RunGridTest, CoefficientBootstrapOnFourProcessesIsTheOneProcessRunBitForBit) {
  const std::string program =
      write("coefficients.tm", "libname ex '" + kExamples +
                                   "/data';\n"
                                   "proc ucm data=ex.ukdriverdeaths_month;\n"
                                   "  id date interval=month;\n  model logdeaths;\n"
                                   "  irregular;\n  level;\n  randomreg law;\n"
                                   "  splinereg month knots=(3 6 9) degree=2 variance=0.0001 "
                                   "noest;\n"
                                   "  forecast lead=12 outfor=out.for bootstrap(nrep=9 seed=3);\n"
                                   "run;\n");
  const std::string listing = path("listing.txt");
  const RunResult alone =
      runTidemark("run " + program + " --lib out=" + folder_.string() + " --listing " + listing);
  ASSERT_EQ(alone.exitCode, 0) << alone.output;
  const std::string expectedListing = fileText(listing);
  ASSERT_EQ(completedReplications(expectedListing), "9") << expectedListing;
  const std::string expected = fileText(path("for.csv"));
  ASSERT_NE(expected.find("VS_Coeff_law"), std::string::npos);
  ASSERT_NE(expected.find("VS_Coeff5_month"), std::string::npos);
  std::filesystem::remove(path("for.csv"));
  std::filesystem::remove(listing);
  const RunResult run = runTidemarkUnder(
      launcher(4), "run " + program + " --lib out=" + folder_.string() + " --listing " + listing);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(fileText(path("for.csv")), expected);
  EXPECT_EQ(fileText(listing), expectedListing);
}

TEST_F(RunGridTest, ANodeThatNeverAnswersIsReportedAndNothingHangs) {
  // The second process runs another command and never waits for work, so the master's
  // bootstrap goes unanswered; after the grid's timeout the step reports it and the run ends.
  const std::string master = airlineProgram("p.tm", 1);
  const std::string launch = kMpirun + " -x TIDEMARK_GRID_TIMEOUT=2";
  const std::string tidemark = TM_TIDEMARK_EXE;
  const RunResult run = runTidemarkUnder(launch + " -n 1 " + tidemark + " run " + master +
                                             " --lib out=" + folder_.string() + " : -n 1",
                                         "modules");
  EXPECT_NE(run.output.find("bootstrap of the component variances failed"), std::string::npos)
      << run.output;
  EXPECT_NE(completedReplications(run.output), "11") << run.output;
  // The forecasts are still written, without bootstrap variances.
  EXPECT_FALSE(fileText(path("for.csv")).empty());
}

TEST_F(RunGridTest, WhatANodeReportsReachesTheMastersLogUnderItsNumber) {
  // Node 2 of three is started without the extension that runs the node work: its message
  // says so and is printed by the master, attributed to it; the step reports the failed
  // bootstrap and still writes its forecasts; nodes 1 and 2 print nothing of their own.
  const std::string program = airlineProgram("p.tm", 1);
  const std::string tidemark = TM_TIDEMARK_EXE;
  const std::string arguments = "run " + program + " --lib out=" + folder_.string();
  const RunResult run = runTidemarkUnder(kMpirun + " -n 2 " + tidemark + " " + arguments +
                                             " : -n 1 env TIDEMARK_MODULE_PATH=" + path("none"),
                                         arguments);
  const std::string expected =
      "ERROR: The extension vxpelt could not be loaded on this grid node. [Node 2]";
  EXPECT_EQ(count(run.output, expected), 1u) << run.output;
  EXPECT_EQ(count(run.output, "could not be loaded"), 1u) << run.output;
  EXPECT_NE(run.output.find("bootstrap of the component variances failed"), std::string::npos)
      << run.output;
  EXPECT_FALSE(fileText(path("for.csv")).empty());
}

// The grid binding's message operations over Open MPI, in a program of their own: each
// process prints "ok" when every exchange gave what it works out for itself. A short time
// limit: the program checks that a process missing from a gathering is reported after it.
TEST_F(RunGridTest, TheGridBindingsMessageOperationsCarryTheirDataOnTwoAndFourProcesses) {
  for (int processes : {2, 4}) {
    const std::string command =
        launcher(processes, "-x TIDEMARK_GRID_TIMEOUT=3") + " " + TM_GRID_BINDING_CHECK + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 4096> buffer;
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    for (int rank = 0; rank < processes; ++rank) {
      const std::string line =
          "grid check rank " + std::to_string(rank) + " of " + std::to_string(processes) + ": ok";
      EXPECT_EQ(count(output, line), 1u) << output;
    }
  }
}

}  // namespace
