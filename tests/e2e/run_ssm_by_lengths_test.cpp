// The item and signal values of OUT= come from work the procedure keeps for a BY group's
// passes, not from arrays made at every time point: BY groups of different lengths (the whole
// Nile series, its first 20 years with a missing flow, the whole series again) each get their
// own values. At fixed variances (level 1469.17869956, irregular 15098.51326447) the values are
// those of statsmodels' exact diffuse smoother (tests/e2e/run_ssm_by_lengths_reference.py for
// the short group; the whole series' values are those of run_ssm_datasets_test.cpp, from
// run_ssm_datasets_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunSsmByLengthsTest : public FitCommandTest {};

double cell(const host::DataSet& data, const std::string& name, int64_t row) {
  const host::DataColumn* c = data.find(name);
  EXPECT_NE(c, nullptr) << name;
  if (c == nullptr || row < 0 || row >= static_cast<int64_t>(c->values.size())) return NAN;
  return c->values[static_cast<size_t>(row)];
}

void expectRelative(double actual, double expected, double relative, const std::string& what) {
  EXPECT_NEAR(actual, expected, relative * std::max(1.0, std::fabs(expected))) << what;
}

// One time point: the one-step-ahead level and its variance, the smoothed level and its
// variance (the first time point has no prediction: it lies in the diffuse phase).
struct Point {
  int t;
  double predicted, predictedVar, smoothed, smoothedVar;
};

// The first 20 years with the 10th flow missing (run_ssm_by_lengths_reference.py).
const Point kShort[] = {
    {1, 0, 0, 1110.5892191410269, 4036.9734495192606},
    {2, 1120, 16567.69196403, 1109.6734919735866, 3248.703591266692},
    {3, 1140.927915857905, 9368.6890790172747, 1103.8606843903128, 2827.064721112004},
    {9, 1098.0295730238449, 5567.9405299041136, 1109.7290312161224, 2571.3556122091413},
    {10, 1171.3036421197289, 5537.0088547955602, 1087.4901216940914, 2764.3646277892817},
    {11, 1171.3036421197289, 7006.1875543555598, 1065.2512121720601, 2566.9618280814639},
    {19, 993.16195198834919, 5510.3762842449432, 1014.3719561785906, 3246.0583555812491},
    {20, 983.76039806734036, 5506.198220831634, 1025.5123157682378, 4034.7765574554232},
};
// The whole series (statsmodels' values of run_ssm_datasets_test.cpp: the prediction variance
// there is the observation's, the level's is 15098.51326447 less).
const Point kWhole[] = {
    {2, 1120.0, 31666.205228490315 - 15098.51326447, 1110.8579986839077, 3242.925014951287},
    {3, 1140.9279158579054, 24467.20234348009 - 15098.51326447, 1105.2654898210199,
     2818.936824749263},
    {29, 1133.1262560136106, 20599.866518812225 - 15098.51326447, 950.9286535104702,
     2326.7793635343755},
    {100, 819.6341332018052, 20599.866253864246 - 15098.51326447, 798.3672244098229,
     4032.1742898387374},
};

TEST_F(RunSsmByLengthsTest, GroupsOfDifferentLengthsGetTheirOwnValues) {
  std::ifstream nile(kExamples + "/data/nile.csv");
  std::string line, csv = "g,t,flow\n";
  std::getline(nile, line);
  std::vector<std::string> flows;
  while (std::getline(nile, line)) flows.push_back(line.substr(line.find(',') + 1));
  const size_t lengths[] = {flows.size(), 20, flows.size()};
  for (int g = 1; g <= 3; ++g)
    for (size_t i = 0; i < lengths[g - 1]; ++i)
      csv += std::to_string(g) + "," + std::to_string(i + 1) + "," +
             (g == 2 && i == 9 ? std::string() : flows[i]) + "\n";
  write("three.csv", csv);
  const RunResult result = runTidemark(
      "run " + write("by.tm", "libname ex '" + path("") +
                                  "';\nproc ssm data=ex.three; by g; id t;"
                                  " q = 1469.17869956; w = 15098.51326447;"
                                  " trend level(rw) variance=q; irregular wn variance=w;"
                                  " model flow = level wn; output out=ex.o; run;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet out = read(path("o.csv"));
  ASSERT_EQ(out.rowCount, 220);
  const int64_t first[] = {0, 100, 120};
  for (int g = 1; g <= 3; ++g) {
    const std::vector<Point> points =
        g == 2 ? std::vector<Point>(std::begin(kShort), std::end(kShort))
               : std::vector<Point>(std::begin(kWhole), std::end(kWhole));
    for (const Point& p : points) {
      const int64_t k = first[g - 1] + p.t - 1;
      const std::string at = "group " + std::to_string(g) + " time " + std::to_string(p.t);
      ASSERT_EQ(cell(out, "g", k), g) << at;
      if (p.t == 1) {
        EXPECT_TRUE(std::isnan(cell(out, "FP_level", k))) << at;
      } else {
        expectRelative(cell(out, "FP_level", k), p.predicted, 1e-9, "predicted level, " + at);
        expectRelative(cell(out, "SEFP_level", k), std::sqrt(p.predictedVar), 1e-9,
                       "its standard error, " + at);
      }
      expectRelative(cell(out, "SM_level", k), p.smoothed, 1e-9, "smoothed level, " + at);
      expectRelative(cell(out, "SESM_level", k), std::sqrt(p.smoothedVar), 1e-9,
                     "its standard error, " + at);
      // The smoothed signal: the flow where it is observed, the smoothed level where it is not.
      if (g == 2 && p.t == 10) {
        expectRelative(cell(out, "SM_flow", k), p.smoothed, 1e-9, "smoothed signal, " + at);
        expectRelative(cell(out, "SESM_flow", k), std::sqrt(p.smoothedVar), 1e-9,
                       "its standard error, " + at);
      } else {
        EXPECT_EQ(cell(out, "SM_flow", k), cell(out, "flow", k)) << at;
      }
    }
  }
}

}  // namespace
