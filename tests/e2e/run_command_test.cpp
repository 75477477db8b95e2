// `tidemark run` as a user runs it: the example programs over the example data, the exit
// status when a step fails (and the steps after it still run), the HTML report and listing.
#include "support/run_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "fit_fixture.h"

namespace {

class RunCommandTest : public FitCommandTest {
 protected:
  // The example program with its library pointing at the examples' data folder.
  std::string example(const std::string& name) {
    std::ifstream in(kExamples + "/programs/" + name);
    std::stringstream text;
    text << in.rdbuf();
    std::string program = text.str();
    const std::string relative = "'examples/data'";
    program.replace(program.find(relative), relative.size(), "'" + kExamples + "/data'");
    return write(name, program);
  }
  static std::string slurp(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(RunCommandTest, ExampleProgramWithByGroups) {
  const std::string program = example("monthly_by_series.tm");
  const RunResult result =
      runTidemark("run " + program + " --lib out=" + folder_.string() + " --html " +
                  path("report.html") + " --listing " + path("listing.txt"));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const std::string listing = slurp(path("listing.txt"));
  EXPECT_NE(listing.find("Basic structural models by series"), std::string::npos);
  for (const char* group : {"series=airline", "series=ukdriverdeaths", "series=usaccdeaths"})
    EXPECT_NE(listing.find(group), std::string::npos) << group;
  const std::string html = slurp(path("report.html"));
  EXPECT_NE(html.find("<caption>Input Data Set</caption>"), std::string::npos);
  EXPECT_NE(html.find(">series=airline</td>"), std::string::npos);
}

TEST_F(RunCommandTest, AFailedStepGivesExitStatusOneAndTheNextStepRuns) {
  const std::string program =
      write("two.tm", "libname ex '" + kExamples +
                          "/data';\n"
                          "proc ucm data=ex.nile; model flow; level; irregular vaiance=3; run;\n"
                          "proc ucm data=ex.nile; id date interval=year; model flow; level;\n"
                          "  forecast lead=5 outfor=out.nile; run;\n");
  const RunResult result = runTidemark("run " + program + " --lib out=" + folder_.string());
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("line 2, column 53: unknown option vaiance"), std::string::npos)
      << result.output;
  const host::DataSet forecasts = read(path("nile.csv"));
  EXPECT_EQ(forecasts.rowCount, 100 + 5);
}

// A program saved by an editor that writes a UTF-8 byte-order mark runs as CSV files with one
// are read; positions on line 1 are counted after the mark.
TEST_F(RunCommandTest, AProgramWithAByteOrderMarkRuns) {
  const std::string program =
      write("bom.tm", "\xEF\xBB\xBFlibname ex '" + kExamples +
                          "/data';\n"
                          "proc ucm data=ex.nile; id date interval=year; model flow; level;\n"
                          "  forecast lead=5 outfor=out.nile; run;\n");
  const RunResult result = runTidemark("run " + program + " --lib out=" + folder_.string());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(read(path("nile.csv")).rowCount, 100 + 5);

  const std::string typo = write("bomtypo.tm", "\xEF\xBB\xBFproc ucm data=out.nile; modl flow;\n");
  const RunResult failed = runTidemark("run " + typo + " --lib out=" + folder_.string());
  EXPECT_EQ(failed.exitCode, 1) << failed.output;
  EXPECT_NE(failed.output.find("line 1, column 25"), std::string::npos) << failed.output;
}

// A last BY group that is skipped (a series with a gap in its monthly dates) ends the step with
// 108: a warning on the error stream, and the run exits with 0 with the first group's output.
TEST_F(RunCommandTest, ASkippedLastGroupIsAWarningNotAFailure) {
  std::string data = "g,date,y\n";
  for (int m = 1; m <= 12; ++m)
    data += "a,2020-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-01," +
            std::to_string(10 + m % 3) + "\n";
  data += "b,2020-01-01,5\nb,2020-03-01,6\nb,2020-04-01,7\n";
  write("gaps.csv", data);
  const std::string program =
      write("gaps.tm",
            "proc ucm data=out.gaps; by g; id date interval=month; model y;\n"
            "  irregular; level variance=1 noest; forecast lead=2 outfor=out.f; run;\n");
  const RunResult result = runTidemark("run " + program + " --lib out=" + folder_.string());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("WARNING: the PROC UCM step ended with status 108"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(read(path("f.csv")).rowCount, 12 + 2);
}

// A step that could analyse none of its data produced nothing: the run exits with 1, and the
// note on the skipped data gives the reason (without a BY statement there is no group to name).
TEST_F(RunCommandTest, AStepThatAnalysedNothingFailsWithTheReason) {
  write("empty.csv", "year,flow\n1871,.\n1872,.\n1873,.\n");
  write("twogaps.csv",
        "g,date,y\na,2020-01-01,5\na,2020-03-01,6\nb,2020-01-01,5\nb,2020-04-01,7\n");
  struct Case {
    std::string what, statements, note, error;
  };
  const std::vector<Case> cases = {
      {"no BY statement, every value missing",
       "proc ucm data=out.empty; id year interval=year; model flow; irregular; level; run;\n",
       "NOTE: the data are not analysed: the dependent series has no usable observations",
       "ERROR: the PROC UCM step produced nothing: its data could not be analysed"},
      {"every BY group with a gap in its dates",
       "proc ucm data=out.twogaps; by g; id date interval=month; model y; irregular; level; "
       "run;\n",
       "NOTE: the BY group g=b is skipped: the ID values at observation 4 are not one interval "
       "apart",
       "ERROR: the PROC UCM step produced nothing: none of its 2 BY groups could be analysed"},
  };
  for (const Case& c : cases) {
    const std::string program = write("nothing.tm", c.statements);
    const RunResult result = runTidemark("run " + program + " --lib out=" + folder_.string());
    EXPECT_EQ(result.exitCode, 1) << c.what << "\n" << result.output;
    EXPECT_NE(result.output.find(c.note), std::string::npos) << c.what << "\n" << result.output;
    EXPECT_NE(result.output.find(c.error), std::string::npos) << c.what << "\n" << result.output;
    EXPECT_EQ(result.output.find("BY group  is"), std::string::npos) << result.output;
  }
}

TEST_F(RunCommandTest, UsageErrors) {
  EXPECT_EQ(runTidemark("run").exitCode, 2);
  EXPECT_EQ(runTidemark("run " + write("p.tm", "") + " --lib nodir").exitCode, 2);
  EXPECT_EQ(runTidemark("run " + path("missing.tm")).exitCode, 1);
}

}  // namespace
