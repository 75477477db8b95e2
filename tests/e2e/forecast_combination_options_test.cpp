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
//   airline_combined_aicc.xml  AICC, BESTN 2: Akaike weights of the two sources of least AICC,
//     each AICC taken over the 131 positions all three predict (Winters' smoothing predicts
//     from the first month, the others after 13): with the sources' PREDICT columns, their
//     parameter counts k (3, 2, 4) and SSE over those positions, /usr/bin/python3:
//       aicc = n log(SSE / n) + 2k + 2k(k + 1) / (n - k - 1), n = 131
//       Winters 633.5355954356079, airline 625.5110776775014, BSM 636.092074713049
//       w = exp(-(aicc - min) / 2) over the best two, normalised:
//       Winters 0.017770959581982444, airline 0.9822290404180175 (BSM left out; over each
//       source's own span Winters' 144 positions gave 685.62 and it was the one left out)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "host/data/data_set.h"
#include "runtime/missing.h"

namespace {

namespace fs = std::filesystem;

class CombinationOptionRuns : public FitCommandTest {
 protected:
  void SetUp() override {
    FitCommandTest::SetUp();
    for (const char* spec : {"airline_winters", "airline", "airline_ucm_bsm",
                             "airline_combined_minimax", "airline_combined_aicc"})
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

TEST_F(CombinationOptionRuns, AkaikeWeightsCompareTheSourcesOverTheSamePositions) {
  const auto w = weights("airline_combined_aicc");
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].first, "airline_winters");
  EXPECT_NEAR(w[0].second, 0.017770959581982444, 1e-6);
  EXPECT_EQ(w[1].first, "airline");
  EXPECT_NEAR(w[1].second, 0.9822290404180175, 1e-6);
}

}  // namespace
