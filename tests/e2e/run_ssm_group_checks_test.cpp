// PROC SSM's check of a model against a BY group's time points, through `tidemark run`, on the
// main path and the stored-model path (VXCMP$): lagged responses (DEPLAG) and responses carried
// in the state (DISTRIBUTE, ACCUMULATE) need one observation at each of equally spaced time
// points of an ID interval, and a white noise STATE block needs equal spacing; each refusal is
// one sentence and a failed step on both paths, and the models the check takes run on both.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunSsmGroupChecksTest : public FitCommandTest {
 protected:
  // The step with `options` after the data set, on one path ("" main, " vxcmp$" stored).
  RunResult run(const std::string& data, const std::string& statements, const std::string& path) {
    const std::string program = "libname ex '" + kExamples + "/data';\nlibname d '" +
                                folder_.string() + "';\nproc ssm data=" + data + path + ";\n" +
                                statements + "run;\n";
    return runTidemark("run " + write("p.tm", program));
  }
  // The Lake Huron rows from 1875 on: 40 rows two to a year (`twice`), or every year but 1880.
  void lakeHuronVariants() {
    std::ifstream in(kExamples + "/data/lakehuron.csv");
    std::string header, line;
    std::getline(in, header);
    std::ostringstream twice, gap;
    twice << header << "\n";
    gap << header << "\n";
    for (int row = 0; std::getline(in, line); ++row) {
      const std::string rest = line.substr(line.find(','));
      if (row < 40) twice << 1875 + row / 2 << "-01-01" << rest << "\n";
      if (line.rfind("1880-", 0) != 0) gap << line << "\n";
    }
    write("twice.csv", twice.str());
    write("gap.csv", gap.str());
  }
};

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const std::string kDeplag =
    "  irregular wn variance=0.5;\n  deplag lg(centred) centred(lags=(1 2) val=(0.8 -0.2));\n"
    "  model centred = lg wn;\n";
const std::string kTotals =
    "  trend lv(rw) variance=0.25;\n  irregular wn variance=0.09;\n  model y = lv wn / ";
const std::string kDeplagRefused =
    "ERROR: The DEPLAG statement lg needs one observation at each time point of an ID with "
    "INTERVAL= and equally spaced values; the BY group is skipped.";
const std::string kFlowRefused =
    "ERROR: A response carried in the state (DISTRIBUTE or ACCUMULATE) needs one observation at "
    "each time point of an ID with INTERVAL= and equally spaced values; the BY group is skipped.";

TEST_F(RunSsmGroupChecksTest, LaggedAndCarriedResponsesNeedOneRowPerEquallySpacedPoint) {
  lakeHuronVariants();
  const struct {
    const char* what;
    std::string data, statements, refusal;  // no refusal: the model runs
  } cases[] = {
      {"DEPLAG, an ID without interval (days apart)", "ex.lakehuron", "  id date;\n" + kDeplag,
       kDeplagRefused},
      {"DEPLAG, two rows a year", "d.twice", "  id date interval=year;\n" + kDeplag,
       kDeplagRefused},
      {"DEPLAG, a year missing", "d.gap", "  id date interval=year;\n" + kDeplag, kDeplagRefused},
      {"DEPLAG, every year once", "ex.lakehuron", "  id date interval=year;\n" + kDeplag, ""},
      {"DISTRIBUTE, an ID without interval", "ex.quarter_totals",
       "  id t;\n" + kTotals + "distribute(start=f);\n", kFlowRefused},
      {"ACCUMULATE, an ID without interval", "ex.quarter_totals",
       "  id t;\n" + kTotals + "accumulate(begin=f);\n", kFlowRefused},
      {"DISTRIBUTE without ID", "ex.quarter_totals", kTotals + "distribute(start=f);\n", ""},
      {"a white noise block over unequal spacings", "ex.cars",
       "  id speed;\n  irregular wn;\n  state s(1) type=wn cov(d);\n  comp c = s[1];\n"
       "  model dist = c wn;\n",
       "ERROR: The observations are not equally spaced, which a STATE block of the kind white "
       "noise needs; the BY group is skipped."},
  };
  for (const auto& c : cases) {
    for (const std::string path : {"", " vxcmp$"}) {
      SCOPED_TRACE(std::string(c.what) + (path.empty() ? ", main path" : ", stored-model path"));
      const RunResult result = run(c.data, c.statements, path);
      if (c.refusal.empty()) {
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find("Diffuse Log Likelihood"), std::string::npos) << result.output;
        continue;
      }
      EXPECT_EQ(result.exitCode, 1) << result.output;
      EXPECT_EQ(occurrences(result.output, c.refusal), 1u) << result.output;
      EXPECT_EQ(result.output.find("The response checks failed"), std::string::npos)
          << result.output;
      EXPECT_EQ(result.output.find("Likelihood Based Fit Statistics"), std::string::npos)
          << result.output;
    }
  }
}

}  // namespace
