// `tidemark run` started alone, with a step that asks for grid nodes (PERFORMANCE NODES=n): the
// bridge starts n node processes of its own, the bootstrap runs on them and the master, and
// OUTFOR= and the listing are those of NODES=0 (in process) bit for bit; the node processes
// end with the step and write nothing. Under a launcher GRIDTIMEOUT= bounds the master's waits.
// A PERFORMANCE option the grammar refuses gets the parser's message. Skipped when the
// message-passing launcher is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fit_fixture.h"

namespace {

bool haveMpirun() { return std::system("command -v mpirun >/dev/null 2>&1") == 0; }

// Open MPI keeps memory of its own until the process ends, which LeakSanitizer reports in the
// sanitizer build (as in run_grid_test).
const std::string kEnvironment = "env LSAN_OPTIONS=detect_leaks=0";

std::string fileText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RunGridBridgeTest : public FitCommandTest {
 protected:
  void SetUp() override {
    if (!haveMpirun()) GTEST_SKIP() << "mpirun is not installed";
    FitCommandTest::SetUp();
  }

  // The log airline basic structural model with a small bootstrap and the given PERFORMANCE
  // options.
  std::string airlineProgram(const std::string& name, const std::string& performance) {
    return write(name, "libname ex '" + kExamples +
                           "/data';\n"
                           "proc ucm data=ex.airline_log;\n  id date interval=month;\n"
                           "  model logair;\n  irregular;\n  level;\n  slope;\n"
                           "  season length=12 type=trig;\n  estimate;\n"
                           "  forecast lead=12 outfor=out.for bootstrap(nrep=11 seed=5);\n"
                           "  performance " +
                           performance + ";\nrun;\n");
  }
  RunResult run(const std::string& program, const std::string& listing) {
    return runTidemarkUnder(kEnvironment, "run " + program + " --lib out=" + folder_.string() +
                                              " --listing " + listing);
  }
};

TEST_F(RunGridBridgeTest, BootstrapOnNodesItStartsIsTheInProcessRunBitForBit) {
  const std::string listing = path("listing.txt");
  const RunResult alone = run(airlineProgram("alone.tm", "nodes=0"), listing);
  ASSERT_EQ(alone.exitCode, 0) << alone.output;
  // No word of a grid (the checkout's folder, printed with the library, may hold the word).
  EXPECT_EQ(alone.output.find("grid n"), std::string::npos) << alone.output;
  EXPECT_EQ(alone.output.find("a grid"), std::string::npos) << alone.output;
  const std::string expectedListing = fileText(listing);
  const std::string expected = fileText(path("for.csv"));
  ASSERT_NE(expectedListing.find("Replications Completed"), std::string::npos);
  ASSERT_FALSE(expected.empty());

  std::filesystem::remove(path("for.csv"));
  std::filesystem::remove(listing);
  // Two nodes of two threads each beside the master: the chunks split otherwise than in
  // process; a generous wait limit keeps a loaded machine from failing the run.
  const RunResult grid =
      run(airlineProgram("grid.tm", "nodes=2 nthreads=2 gridtimeout=600"), listing);
  ASSERT_EQ(grid.exitCode, 0) << grid.output;
  EXPECT_NE(grid.output.find("the bootstrap runs on a grid of 3 processes (2 node processes "
                             "started on this machine)"),
            std::string::npos)
      << grid.output;
  EXPECT_EQ(grid.output.find("not available"), std::string::npos) << grid.output;
  EXPECT_EQ(fileText(path("for.csv")), expected);
  EXPECT_EQ(fileText(listing), expectedListing);
  // The nodes kept their data sets to themselves: nothing but the master's files is there.
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "for.csv" || name == "for.attrs.csv" || name == "listing.txt" ||
                name.ends_with(".tm"))
        << name;
  }
}

// Under a launcher the launch's processes are the grid, and GRIDTIMEOUT= is its wait limit for
// the step: the second process runs another command and never answers, and the step reports it
// after two seconds (the grid's default limit is five minutes).
TEST_F(RunGridBridgeTest, GridTimeoutIsTheLaunchGridsWaitLimit) {
  const std::string master = airlineProgram("p.tm", "nodes=4 gridtimeout=2");
  const std::string launch =
      "mpirun --allow-run-as-root --oversubscribe -x LSAN_OPTIONS=detect_leaks=0 -n 1 " +
      std::string(TM_TIDEMARK_EXE) + " run " + master + " --lib out=" + folder_.string() +
      " : -n 1";
  const RunResult result = runTidemarkUnder(launch, "modules");
  EXPECT_NE(result.output.find("grid of 2 processes (the processes of the launch)"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("bootstrap of the component variances failed"), std::string::npos)
      << result.output;
  EXPECT_FALSE(fileText(path("for.csv")).empty());
}

TEST_F(RunGridBridgeTest, AWrongPerformanceOptionGetsTheParsersMessage) {
  const struct {
    const char* options;
    const char* message;
  } cases[] = {
      {"nodes=-1", "of NODES= is out of range"},
      {"nodes=1.5", "of NODES= must be an integer"},
      {"gridtimeout=0", "is out of range: it must be from 1 to 3600"},
      {"nthreads=300", "is out of range: it must be from 1 to 256"},
      {"nodez=2", "unknown option nodez in the PERFORMANCE statement"},
  };
  for (const auto& c : cases) {
    const RunResult result = run(airlineProgram("wrong.tm", c.options), path("listing.txt"));
    EXPECT_NE(result.exitCode, 0) << c.options;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << c.options << result.output;
    EXPECT_FALSE(std::filesystem::exists(path("for.csv"))) << c.options;
  }
}

}  // namespace
