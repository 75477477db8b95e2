// Break checks of the regression part through the computation extension: random regressors
// (one coefficient each), spline regressors (their kept basis coefficients) and spline seasons
// (their pattern coefficients), random and fixed, in one model each, against statsmodels'
// scaled smoothed estimator and its variance (regression_breaks_reference.py). Every variance is
// fixed, so both sides smooth the same model.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engines/ucm/ucm_model_fixture.h"
#include "runtime/missing.h"
#include "tidemark/host/service_loading.h"
#include "ucengine/break_checks.h"
#include "ucengine/pelt_abi.h"

namespace {

// Log deaths and the law indicator of the 192 observed months.
struct Deaths {
  std::vector<double> y, law;
};

Deaths readDeaths() {
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../../examples/data/ukdriverdeaths_month.csv");
  Deaths d;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    if (cells.size() < 4 || cells[1].empty()) continue;
    d.y.push_back(std::log(std::stod(cells[1])));
    d.law.push_back(std::stod(cells[3]));
  }
  return d;
}

class RegressionBreaksTest : public ucmtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    extension_ = hostLoadService<UvcExtension>(services_, u"vxpelt", nullptr);
    ASSERT_NE(extension_, nullptr);
    instance_ = extension_->createInstance(extension_);
    ASSERT_NE(instance_, nullptr);
    deaths_ = readDeaths();
    ASSERT_EQ(deaths_.y.size(), 192u);
  }
  void TearDown() override {
    if (extension_ != nullptr) extension_->header.destroy(&extension_->header);
    ModelTest::TearDown();
  }

  // Irregular 0.0035 and level 0.0004 (fixed); inputs law and x_t = sin((t + 0.5) / 7), x as a
  // spline of degree 0 with the knot 0 (its kept column is 1[x < 0]); a spline season of length
  // 12, degree 1, knots 2..11. `random`: law, the spline and the season are random walks of
  // variances 0.001, 0.0005 and 0.0001; otherwise all three are fixed. All marked for breaks but
  // a fixed law, which is a plain regressor.
  void run(bool random) {
    options_.threadCount = 1;
    ASSERT_EQ(instance_->init(instance_, &options_), 0);
    ASSERT_EQ(instance_->setPool(instance_, pool_), 0);
    UcmDescription* d = describe(R"(<UCMSpec version="1" name="m"><Irregular/><Level/></UCMSpec>)");
    ASSERT_NE(d, nullptr);
    uv_ucm& u = d->ucm;
    u.Irregular = UvIrregular{};
    u.Irregular.variance = 0.0035;
    u.Irregular.noest = u.Irregular.set = 1;
    u.Level = UvWalk{0.0004, 1, 1, 0, 0};
    inputs_.assign(2, UvInputInfo{});
    UvInputInfo& law = inputs_[0];
    UvInputInfo& spline = inputs_[1];
    law.Random = random ? 1 : 0;
    law.variance = random ? 0.001 : 0.0;
    law.noest = law.set = 1;
    law.checkBreak = random ? 1 : 0;
    law.minInput = law.maxInput = kRtMissing;
    spline.Random = random ? 1 : 0;
    spline.variance = random ? 0.0005 : 0.0;
    spline.noest = spline.set = 1;
    spline.splineType = 1;
    spline.degree = 0;
    spline.nKnots = 1;
    knot_ = 0.0;
    spline.knots = &knot_;
    spline.minInput = spline.maxInput = kRtMissing;
    spline.checkBreak = 1;
    u.nindep = 2;
    u.inputInfo = inputs_.data();
    u.nx = random ? 0 : 1;
    u.nrand = random ? 1 : 0;
    u.nsplreg = 1;
    groupSizes_ = {1};
    u.randGroupSize = random ? groupSizes_.data() : nullptr;
    u.nrandGroupSize = random ? 1 : 0;
    knots_ = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    knotList_ = UvKnotList{static_cast<int32_t>(knots_.size()), knots_.data()};
    season_ = UvSplineSeason{};
    season_.slength = 12;
    season_.offset = 1;
    season_.degree = 1;
    season_.knotSpace = &knotList_;
    season_.variance = random ? 0.0001 : 0.0;
    season_.noest = season_.set = 1;
    season_.checkBreak = 1;
    u.nsplseason = 1;
    u.SplineSeason = &season_;
    u.checkAO = 0;
    u.nstsh = random ? 3 : 2;

    const size_t n = deaths_.y.size();
    rows_.clear();
    for (size_t t = 0; t < n; ++t) {
      rows_.push_back(deaths_.law[t]);
      rows_.push_back(std::sin((t + 0.5) / 7.0));
    }
    series_ = UvcSeriesData{};
    series_.usedCount = series_.estimationCount = series_.forecastCount = static_cast<int32_t>(n);
    series_.usedSeries = series_.estimationSeries = series_.forecastSeries = deaths_.y.data();
    series_.regressorCount = 2;
    series_.usedRegressors = series_.estimationRegressors = series_.forecastRegressors =
        rows_.data();
    results_ = UvcGroupResults{};
    results_.forecast.alpha = 0.05;
    ASSERT_EQ(instance_->setModel(instance_, &u, &series_), 0);
    ASSERT_EQ(instance_->setState(instance_, &results_), 0);
    ASSERT_EQ(instance_->estimate(instance_), 0);
    ASSERT_EQ(results_.breakPassDone, 1);
  }

  const UvcBreakRecord* record(int32_t kind) const {
    for (int32_t k = 0; k < results_.breakRecordCount; ++k)
      if (results_.breakRecords[k].kind == kind) return &results_.breakRecords[k];
    return nullptr;
  }

  UvcExtension* extension_ = nullptr;
  UvcInstance* instance_ = nullptr;
  UvcRunOptions options_{};
  Deaths deaths_;
  std::vector<UvInputInfo> inputs_;
  std::vector<int32_t> groupSizes_, knots_;
  double knot_ = 0;
  UvKnotList knotList_{};
  UvSplineSeason season_{};
  std::vector<double> rows_;
  UvcSeriesData series_{};
  UvcGroupResults results_{};
};

// A one-coefficient block's estimate, variance and chi-square at t, and a block's chi-square.
struct OneCase {
  int32_t t;
  double estimate, variance, chiSquare;
};
struct BlockCase {
  int32_t t;
  double chiSquare;
};

void expectOne(const UvcBreakRecord& r, const std::vector<OneCase>& cases) {
  ASSERT_EQ(r.dimensionPlusOne, 2);
  for (const OneCase& c : cases) {
    EXPECT_NEAR(r.statistics[2 * c.t], c.estimate, std::fabs(c.estimate) * 1e-6) << c.t;
    EXPECT_NEAR(r.variances[c.t], c.variance, c.variance * 1e-6) << c.t;
    EXPECT_NEAR(r.statistics[2 * c.t + 1], c.chiSquare, c.chiSquare * 1e-6) << c.t;
  }
}

void expectBlock(const UvcBreakRecord& r, int32_t dimension, const std::vector<BlockCase>& cases) {
  ASSERT_EQ(r.dimensionPlusOne, dimension + 1);
  for (const BlockCase& c : cases)
    EXPECT_NEAR(r.statistics[(dimension + 1) * c.t + dimension], c.chiSquare, c.chiSquare * 1e-6)
        << c.t;
}

TEST_F(RegressionBreaksTest, RandomRegressorsAndSplineSeasonAgreeWithStatsmodels) {
  run(true);
  // Spline season first, then the random regressor, then the spline regressor.
  ASSERT_EQ(results_.breakRecordCount, 3);
  EXPECT_EQ(results_.breakRecords[0].kind, kUvcBreakSplineSeason);
  EXPECT_EQ(results_.breakRecords[1].kind, kUvcBreakRandomRegressor);
  EXPECT_EQ(results_.breakRecords[2].kind, kUvcBreakSplineRegressor);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(results_.breakRecords[k].instance, 0);
  expectBlock(*record(kUvcBreakSplineSeason), 11,
              {{100, 8.825600269}, {169, 5.278637298}, {170, 4.922430318}});
  expectOne(*record(kUvcBreakRandomRegressor), {{170, 0.09484351089, 0.009557332533, 0.9411926945},
                                                {191, 0.03585532638, 0.01027697872, 0.1250955621}});
  expectOne(*record(kUvcBreakSplineRegressor),
            {{30, -0.0277480725, 0.004023458797, 0.1913665745},
             {100, -0.01121696442, 0.01666253196, 0.007551090739},
             {170, 0.03734686826, 0.00636468294, 0.2191450198}});
  // At the last point x is not below 0: the spline's column carries no information.
  EXPECT_TRUE(rtIsMissing(record(kUvcBreakSplineRegressor)->statistics[2 * 191 + 1]));
}

TEST_F(RegressionBreaksTest, FixedSplineTermsFollowTheFixedRegressorAndAgreeWithStatsmodels) {
  run(false);
  ASSERT_EQ(results_.breakRecordCount, 2);
  EXPECT_EQ(record(kUvcBreakRandomRegressor), nullptr);
  expectBlock(*record(kUvcBreakSplineSeason), 11,
              {{30, 7.509789072}, {100, 11.91891027}, {170, 13.0756955}});
  expectOne(*record(kUvcBreakSplineRegressor),
            {{30, -0.04550096619, 0.001435095682, 1.442648006},
             {100, -0.07059330404, 0.001223890619, 4.071781007},
             {170, -0.02760335014, 0.002028300622, 0.3756568089}});
}

}  // namespace
