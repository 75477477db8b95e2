// PROC SSM on the stored-model path (VXCMP$) and the scoring path (INSTORE$=) through `tidemark
// run`: the program is handed to the program executor, the model copied into the run model and
// laid out, the DATA-stage tables written for every BY group, the model record stored in the
// scoring store, and a scoring step reads it back. A stage of the path that the build does not
// have ends its BY group with a message that names it, never a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunSsmStoredTest : public FitCommandTest {
 protected:
  std::string exampleText(const std::string& file) {
    std::ifstream in(kExamples + "/programs/" + file);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    const std::string relative = "'examples/data'";
    const size_t at = body.find(relative);
    if (at != std::string::npos) body.replace(at, relative.size(), "'" + kExamples + "/data'");
    return body;
  }
  static size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

TEST_F(RunSsmStoredTest, TheStoredModelAndScoringStepsRunTheirSetUp) {
  const RunResult result =
      runTidemark("run " + write("stored.tm", exampleText("nile_ssm_stored.tm")));
  const std::string& out = result.output;
  // Both steps laid the model out: one equation, one state, one diffuse element, two variances.
  EXPECT_EQ(count(out, "Model Summary"), 2u) << out;
  EXPECT_EQ(count(out, "Number of Parameters                 2"), 2u) << out;
  EXPECT_EQ(out.find("could not be set up"), std::string::npos) << out;
  // The estimation span's ID information and response summary. Reference (numpy, flows of
  // 1871-1950): 80 values, min 456, max 1370, mean 929.925, std (ddof=1) 177.56765692211556.
  EXPECT_NE(out.find("date   1871  1950                         80"), std::string::npos) << out;
  EXPECT_NE(out.find("flow                80        0                0      456     1370  929.925"
                     "        177.56765692"),
            std::string::npos)
      << out;
  // The first step evaluated the model at the parameter data set's variances and stored its
  // group; the scoring step read the model and the group back and scored the new span.
  EXPECT_NE(out.find("EX.NILE_1951_1970"), std::string::npos) << out;
  EXPECT_NE(out.find("date   1951  1970                         20"), std::string::npos) << out;
  EXPECT_EQ(out.find("holds no record of this BY group"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_EQ(result.exitCode, 0) << out;
}

TEST_F(RunSsmStoredTest, AScoringStoreMustExistAndHoldAStoredModel) {
  const std::string program = "libname ex '" + kExamples +
                              "/data';\n"
                              "proc ssm data=ex.nile vxcmp$ instore$=work.nothing;\n"
                              "   id date interval=year;\n"
                              "   trend level(rw);\n"
                              "   irregular wn;\n"
                              "   model flow = level wn;\n"
                              "run;\n";
  const RunResult result = runTidemark("run " + write("missing.tm", program));
  EXPECT_NE(result.output.find("work.nothing"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("Model Summary"), std::string::npos) << result.output;
  EXPECT_EQ(result.exitCode, 1) << result.output;
}

// Two BY groups of the Nile series, the second scaled by 2: each group gets its own DATA-stage
// tables, and a group that fails does not stop the next. Reference (numpy, nile.csv): 100
// values, min 456, max 1370, mean 919.35, std (ddof=1) 169.22750063065095; the second group's
// are twice these.
TEST_F(RunSsmStoredTest, EveryByGroupRunsItsOwnDataStage) {
  std::ifstream nile(kExamples + "/data/nile.csv");
  std::string line, csv = "g,t,flow\n";
  std::getline(nile, line);
  std::vector<double> flows;
  while (std::getline(nile, line)) flows.push_back(std::stod(line.substr(line.find(',') + 1)));
  for (int g = 1; g <= 2; ++g)
    for (size_t i = 0; i < flows.size(); ++i)
      csv += std::to_string(g) + "," + std::to_string(i + 1) + "," + std::to_string(flows[i] * g) +
             "\n";
  write("two.csv", csv);
  const RunResult result = runTidemark(
      "run " + write("by.tm", "libname ex '" + path("") +
                                  "';\nproc ssm data=ex.two vxcmp$ outstore$=work.two; by g;"
                                  " id t; trend level(rw); irregular wn; model flow = level wn;"
                                  " run;\n"));
  const std::string& out = result.output;
  EXPECT_EQ(count(out, "Response Variables"), 2u) << out;
  EXPECT_NE(out.find("flow               100        0                0      456     1370  919.35"
                     "        169.22750063"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("flow               100        0                0      912     2740  1838.7"
                     "        338.45500126"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("could not be set up"), std::string::npos) << out;
  EXPECT_EQ(result.exitCode, 1) << out;
}

// The Nile flows of 1871-1950 at fixed variances (a parameter data set without INPARMSTART$)
// on the stored-model path, kept in a scoring store; the flows of 1951-1970 scored from the
// store: their one-step forecasts, standard errors and residuals equal those of the main path's
// filter over the whole series at the same variances to 1e-10.
TEST_F(RunSsmStoredTest, ScoringFromTheStoreContinuesTheWholeSeriesFilter) {
  write("parms.csv", "Parameter,Type\n1469.1,0\n15098.5,0\n");
  const std::string model =
      " id date interval=year; trend level(rw); irregular wn; model flow = level wn;";
  const std::string head = "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") + "';\n";
  const RunResult result = runTidemark(
      "run " +
      write("score.tm",
            head + "proc ssm data=ex.nile_1871_1950 inparm$=sp.parms vxcmp$ outstore$=work.fit;" +
                model + " run;\n" + "proc ssm data=ex.nile_1951_1970 vxcmp$ instore$=work.fit;" +
                model + " output out=sp.scored; run;\n" +
                "proc ssm data=ex.nile inparm$=sp.parms;" + model +
                " output out=sp.whole; run;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  const host::DataSet scored = read(path("scored.csv")), whole = read(path("whole.csv"));
  ASSERT_EQ(scored.rowCount, 20);
  ASSERT_EQ(whole.rowCount, 100);
  for (const char* name : {"FP_flow", "SEFP_flow", "R_flow"}) {
    const host::DataColumn* a = scored.find(name);
    const host::DataColumn* b = whole.find(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_NE(b, nullptr) << name;
    for (int i = 0; i < 20; ++i)
      EXPECT_NEAR(a->values[i], b->values[80 + i], 1e-10 * std::fabs(b->values[80 + i]))
          << name << " " << 1951 + i;
  }
}

// At fixed variances the stored-model path's likelihood of the Nile flows is the main path's.
TEST_F(RunSsmStoredTest, AtFixedParametersTheLikelihoodIsTheMainPaths) {
  write("parms.csv", "Parameter,Type\n1469.1,0\n15098.5,0\n");
  const std::string model =
      " id date interval=year; trend level(rw); irregular wn; model flow = level wn; run;\n";
  const std::string head = "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") + "';\n";
  const RunResult result = runTidemark(
      "run " + write("fixed.tm", head + "proc ssm data=ex.nile inparm$=sp.parms vxcmp$;" + model +
                                     "proc ssm data=ex.nile inparm$=sp.parms;" + model));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string& out = result.output;
  const std::string label = "Diffuse Log Likelihood";
  const size_t first = out.find(label), second = out.find(label, first + 1);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_EQ(out.substr(first, out.find('\n', first) - first),
            out.substr(second, out.find('\n', second) - second));
}

}  // namespace
