// `tidemark forecast` of an example combination whose method options steer the weights, on the
// airline passengers with the sources Winters' smoothing, the airline model and the basic
// structural model, each also run alone with `tidemark fit` for its predictions:
//   airline_combined_minimax.xml  LAD, objType LINF, errType APE: the weights that make the
//     largest absolute percentage error over the positions all three predict (131) least.
//     Reference: the sources' PREDICT columns of `tidemark fit` (F, 131 x 3) and the actual y,
//     /usr/bin/python3 with scipy 1.10:
//       A = F / |y|[:, None]; t = y / |y|; n = 131
//       linprog(r_[zeros(3), 1], A_ub=vstack([hstack([A, -ones((n, 1))]),
//               hstack([-A, -ones((n, 1))])]), b_ub=r_[t, -t],
//               bounds=[(None, None)] * 3 + [(0, None)], method='highs')
//       fun 0.10991637298971964, x[:3] 1.03181813, -0.87872041, 0.82545739
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "host/data_set.h"
#include "runtime/missing.h"

namespace {

namespace fs = std::filesystem;

class CombinationOptionRuns : public FitCommandTest {
 protected:
  void SetUp() override {
    FitCommandTest::SetUp();
    for (const char* spec :
         {"airline_winters", "airline", "airline_ucm_bsm", "airline_combined_minimax"})
      fs::copy_file(kExamples + "/specs/" + spec + ".xml", path(std::string(spec) + ".xml"));
  }
  // The weights of the combination's estimate rows, by source name.
  std::vector<std::pair<std::string, double>> weights(const std::string& spec) {
    const RunResult run = runTidemark("forecast " + kExamples + "/data/airline.csv --select " +
                                      path(spec + ".xml") + " --outest " + path("est.csv"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const host::DataSet est = read(path("est.csv"));
    std::vector<std::pair<std::string, double>> out;
    const host::DataColumn* component = est.find("Component");
    const host::DataColumn* estimate = est.find("Estimate");
    const host::DataColumn* parameter = est.find("Parameter");
    if (component == nullptr || estimate == nullptr || parameter == nullptr) return out;
    // The sources' own estimates come first; the weights are the WEIGHT rows.
    for (int64_t r = 0; r < est.rowCount; ++r)
      if (parameter->texts[static_cast<size_t>(r)] == "WEIGHT")
        out.emplace_back(component->texts[static_cast<size_t>(r)],
                         estimate->values[static_cast<size_t>(r)]);
    return out;
  }
};

TEST_F(CombinationOptionRuns, MinimaxPercentageErrorWeights) {
  const auto w = weights("airline_combined_minimax");
  ASSERT_EQ(w.size(), 3u);
  const double want[] = {1.03181813, -0.87872041, 0.82545739};
  const char* names[] = {"airline_winters", "airline", "airline_ucm_bsm"};
  std::vector<std::vector<double>> alone;
  std::vector<double> y;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(w[i].first, names[i]);
    EXPECT_NEAR(w[i].second, want[i], 1e-6) << names[i];
    const RunResult fit =
        runTidemark("fit " + path(std::string(names[i]) + ".xml") + " " + kExamples +
                    "/data/airline.csv --var passengers --out " + path("alone.csv"));
    ASSERT_EQ(fit.exitCode, 0) << fit.output;
    const host::DataSet data = read(path("alone.csv"));
    alone.push_back(data.find("PREDICT")->values);
    y = data.find("ACTUAL")->values;
  }
  // The largest absolute percentage error of the combination over the common positions.
  double largest = 0;
  int32_t rows = 0;
  for (size_t t = 0; t < y.size(); ++t) {
    if (rtIsMissing(y[t]) ||
        std::any_of(alone.begin(), alone.end(), [t](const auto& p) { return rtIsMissing(p[t]); }))
      continue;
    double f = 0;
    for (size_t i = 0; i < 3; ++i) f += w[i].second * alone[i][t];
    largest = std::max(largest, std::abs(y[t] - f) / std::abs(y[t]));
    ++rows;
  }
  EXPECT_EQ(rows, 131);
  EXPECT_NEAR(largest, 0.10991637298971964, 1e-9);
}

}  // namespace
