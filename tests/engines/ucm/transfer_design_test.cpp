// Transfer-function inputs without a denominator (distributed lags): the checks of the items,
// their columns in the fixed design, and a fit and forecast of UK driver deaths with the
// seat-belt law and its first lag against the dense diffuse likelihood and GLS estimates of
// transfer_design_reference.py (numpy, scipy and statsmodels' filter for the forecasts):
//   from row 0: variances 6243.093702 35822.45677
//   coefficients [-512.09807593 155.2678019], standard errors 217.91714669
//   forecasts 1756.43389158, standard errors [217.91714669 288.63530552 345.15619125]
#include "engines/ucm/transfer_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engines/ucm/decomposition_series.h"
#include "engines/ucm/estimation_driver.h"
#include "engines/ucm/input_series.h"
#include "engines/ucm/ucm_status.h"
#include "tidemark/host/optimizer_abi.h"
#include "tidemark/host/service_loading.h"
#include "ucm_model_fixture.h"

namespace {

// Only the body varies between tests; the root element with its version and name is the same for
// every model built here.
std::string spec(const std::string& body) {
  return R"(<UCMSpec version="1" name="m">)" + body + "</UCMSpec>";
}

// The item covers input columns first to first + count - 1, counted from zero. Value
// initialisation leaves both denominator orders at zero and the coefficient pointer null. The
// season length still has to be set to 1, because the check refuses a length below 1 even for an
// item without a seasonal factor.
UcmInputItem numeratorItem(int32_t first, int32_t count) {
  UcmInputItem item{};
  item.inputCount = count;
  item.firstInput = first;
  item.seasonLength = 1;
  return item;
}

class TransferDesignTest : public ucmtest::ModelTest {};

TEST_F(TransferDesignTest, ItemsAreCheckedAgainstTheDataRows) {
  struct Case {
    const char* what;
    int32_t nindep;  // -1: one input, with dependent lags
    std::vector<UcmInputItem> items;
    int32_t status;
  };
  // Starts at column 2 so that it can follow numeratorItem(1, 1) without a gap. It has an order
  // but no coefficient array yet, which is the state one of the refused cases needs.
  UcmInputItem denominator = numeratorItem(2, 2);
  denominator.arOrder = 1;
  UcmInputItem seasonal = numeratorItem(1, 1);
  seasonal.seasonalArOrder = 1;
  seasonal.seasonLength = 12;
  double coefficients[2] = {0.5, 0.2};
  // The item is taken by value, so the originals keep their null pointer. The copies all point at
  // the one array above, which outlives the cases.
  auto withCoefficients = [&coefficients](UcmInputItem item) {
    item.denominator = coefficients;
    return item;
  };
  UcmInputItem noSeason = numeratorItem(1, 1);
  noSeason.seasonLength = 0;
  // With one ordinary input in column 0 the first item has to start at column 1, and each later
  // item where the one before it ends: {1, 2} covers columns 1 and 2, so the next starts at 3. In
  // the gap case {1, 1} ends before column 2, but the next item starts at 3.
  const Case cases[] = {
      {"two items after one input", 1, {numeratorItem(1, 2), numeratorItem(3, 1)}, 0},
      {"no inputs before the items", 0, {numeratorItem(0, 3)}, 0},
      {"an item without columns", 1, {numeratorItem(1, 0)}, kUcmBadDescription},
      {"an item over the inputs", 1, {numeratorItem(0, 2)}, kUcmBadDescription},
      {"a gap between items", 1, {numeratorItem(1, 1), numeratorItem(3, 1)}, kUcmBadDescription},
      {"items out of order", 1, {numeratorItem(2, 1), numeratorItem(1, 1)}, kUcmBadDescription},
      {"a season length below 1", 1, {noSeason}, kUcmBadDescription},
      {"a denominator without its coefficients",
       1,
       {numeratorItem(1, 1), denominator},
       kUcmBadDescription},
      {"a denominator", 1, {numeratorItem(1, 1), withCoefficients(denominator)}, 0},
      {"a seasonal denominator", 1, {withCoefficients(seasonal)}, 0},
      {"a denominator with dependent lags",
       -1,
       {withCoefficients(seasonal)},
       kUcmTransferDenominator},
  };
  for (const Case& c : cases) {
    uv_ucm u{};
    u.nindep = c.nindep < 0 ? 1 : c.nindep;
    u.deplagsPresent = c.nindep < 0 ? 1 : 0;
    // The description holds only a pointer to the items, so this copy has to stay in scope until
    // the check has run.
    std::vector<UcmInputItem> items = c.items;
    u.transferInputCount = static_cast<int32_t>(items.size());
    u.transferInputs = items.data();
    EXPECT_EQ(ucmCheckTransferInputs(u), c.status) << c.what;
  }
  uv_ucm u{};
  u.transferInputCount = 1;  // a count without its array
  EXPECT_EQ(ucmCheckTransferInputs(u), kUcmBadDescription);
}

// One fixed input x and an item of two lag columns: the fixed design is [x, lag0, lag1] over
// data and lead, and the item's coefficients are the last two fixed states.
TEST_F(TransferDesignTest, ColumnsCloseTheFixedDesign) {
  UcmDescription* d = describe(spec(R"(<UCMSpecTable numIndependent="1"><Input symbol="X"/>
      <Irregular initialVariance="1"/><Level initialVariance="1"/></UCMSpecTable>)"));
  ASSERT_NE(d, nullptr);
  // Column 0 belongs to the input X, so the item's two columns start at 1.
  UcmInputItem item = numeratorItem(1, 2);
  d->ucm.transferInputCount = 1;
  d->ucm.transferInputs = &item;
  const std::vector<double> y = {1, 2, 3, 4, 5, 6};
  // Values are stored row by row, and each one tells its column and row: the entry for t = 2, j =
  // 1 is 20 + 2 = 22. A swapped column or a shifted row would therefore show in the comparison
  // below.
  std::vector<double> rows;
  for (int t = 0; t < 6; ++t)
    for (double v : {10.0 + t, 20.0 + t, 30.0 + t}) rows.push_back(v);
  UcmStateSpace* s = buildForValues(d, y, rows);
  ASSERT_NE(s, nullptr);
  const UcmRegressionDesign& design = s->design;
  ASSERT_EQ(design.fixedColumns, 3);
  EXPECT_EQ(design.transferColumnCount, 2);
  for (int t = 0; t < 6; ++t)
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(design.fixedDesign[t * 3 + j], 10.0 * (j + 1) + t) << t << " " << j;
  UcmTransferCoefficient places[2];
  // The 7 stands in for the index of the first fixed state. Of the three fixed columns the item
  // owns the last two, so its states are 7 + 1 = 8 and 7 + 2 = 9.
  ASSERT_EQ(ucmTransferCoefficientStates(d->ucm, design, 7, places), 2);
  EXPECT_EQ(places[0].state, 8);
  EXPECT_EQ(places[1].state, 9);
  EXPECT_EQ(places[1].item, 0);
  EXPECT_EQ(places[1].term, 1);
}

// A fixed spline season and an item: the season's columns come before the item's in the fixed
// design, so the decomposition counts the season's states among the seasons and the item's
// among the regression effects.
TEST_F(TransferDesignTest, DecompositionClassesKeepTheItemAmongTheRegressionEffects) {
  UcmDescription* d =
      describe(spec(R"(<Irregular initialVariance="1"/><Level initialVariance="1"/>)"));
  ASSERT_NE(d, nullptr);
  UvSplineSeason& season = splineSeason(d->ucm);
  season.noest = 1;
  season.variance = 0.0;
  UcmInputItem item = numeratorItem(0, 2);
  d->ucm.transferInputCount = 1;
  d->ucm.transferInputs = &item;
  std::vector<double> y(36), rows(72);
  for (size_t t = 0; t < y.size(); ++t) {
    y[t] = std::sin(0.5 * double(t)) + 0.1 * double(t);
    rows[2 * t] = double(t % 5);
    rows[2 * t + 1] = double(t % 3);
  }
  UcmStateSpace* s = buildForValues(d, y, rows);
  ASSERT_NE(s, nullptr);
  const WorkModel& m = s->model;
  const int32_t F = s->design.fixedColumns;
  // More than two fixed columns means that the season has contributed some; without them the loop
  // below would test the item's class alone.
  ASSERT_GT(F, 2);
  std::vector<int32_t> classes(m.stateDim);
  ucmDecompositionClasses(m, s->design, classes.data());
  // The fixed states follow the input states, one for each fixed column in the same order. Class 3
  // is expected for the season's columns, 1 for the item's two at the end and 0 for the level.
  const int32_t first = m.firstInputState + m.stateInputCount;
  for (int32_t j = 0; j < F; ++j) EXPECT_EQ(classes[first + j], j < F - 2 ? 3 : 1) << j;
  EXPECT_EQ(classes[m.level.stateIndex], 0);
}

TEST_F(TransferDesignTest, DriverDeathsWithTheLawAndItsFirstLagAgreeWithTheDiffuseLikelihood) {
  std::vector<double> deaths, law;
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../../examples/data/ukdriverdeaths.csv");
  std::string line;
  std::getline(in, line);
  // The law is read for 204 months but the deaths only for the first 192, which leaves 12 months
  // of known inputs for the forecast. std::stod stops at the comma, so the rest of the line after
  // a field does no harm.
  while (std::getline(in, line) && law.size() < 204) {
    const size_t first = line.find(','), second = line.find(',', first + 1);
    if (deaths.size() < 192) deaths.push_back(std::stod(line.substr(first + 1)));
    law.push_back(std::stod(line.substr(second + 1)));
  }
  ASSERT_EQ(law.size(), 204u);
  std::vector<double> rows;  // the item's two columns: the law and the law a month before
  // The lag is formed here, since an item takes its columns ready made. The first month has no
  // predecessor and gets 0.
  for (size_t t = 0; t < law.size(); ++t) {
    rows.push_back(law[t]);
    rows.push_back(t > 0 ? law[t - 1] : 0.0);
  }
  UcmDescription* d = describe(spec("<Irregular/><Level/>"));
  ASSERT_NE(d, nullptr);
  UcmInputItem item = numeratorItem(0, 2);
  d->ucm.transferInputCount = 1;
  d->ucm.transferInputs = &item;

  OptimizerService* service =
      hostLoadService<OptimizerService>(services_, kHostOptimizerService, nullptr);
  ASSERT_NE(service, nullptr);
  OptimizerObject* optimizer = service->createOptimizer(service, nullptr);
  UcmEstimates e{};
  const int32_t status = ucmEstimate(spanOf(deaths, rows), *d, pool_, optimizer, nullptr, &e);
  // The optimizer goes before the service that destroys it, and both go before the status is
  // asserted, so a failed fit does not leak them.
  service->destroyOptimizer(service, optimizer);
  service->release(service);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(e.paramCount, 2);
  // The level and the two lag coefficients start diffuse.
  EXPECT_EQ(e.diffuseCount, 3);
  // The variance is picked by its kind, so the test does not depend on the order of the
  // parameters.
  for (int32_t i = 0; i < 2; ++i) {
    const double expected = e.info[i].kind == kParamIrregularVariance ? 6243.093702 : 35822.45677;
    EXPECT_NEAR(e.estimates[i], expected, expected * 2e-5) << e.info[i].kind;
  }
  ASSERT_NE(e.finalModel, nullptr);
  ASSERT_NE(e.fitted, nullptr);
  UcmTransferCoefficient places[2];
  const WorkModel& m = e.finalModel->model;
  ASSERT_EQ(ucmTransferCoefficientStates(e.fitted->ucm, e.finalModel->design,
                                         m.firstInputState + m.stateInputCount, places),
            2);
  const double coefficients[2] = {-512.09807593, 155.2678019};
  for (int32_t j = 0; j < 2; ++j) {
    double estimate = 0.0, standardError = 0.0;
    ucmInputEstimate(e, {-1, places[j].state}, &estimate, &standardError);
    EXPECT_NEAR(estimate, coefficients[j], 0.01) << j;
    EXPECT_NEAR(standardError, 217.91714669, 0.01) << j;
  }

  const UcmForecast f = forecastOver(*e.fitted, deaths, 12, rows);
  ASSERT_NE(f.predicted, nullptr);
  const double standardErrors[3] = {217.91714669, 288.63530552, 345.15619125};
  // The forecast arrays start at the first observation, so index 192 is the first lead. The mean
  // stays level while the variance grows by the level variance at each lead: 288.6353^2 -
  // 217.9171^2 is about 35822.
  for (int32_t h = 0; h < 3; ++h) {
    EXPECT_NEAR(f.predicted[192 + h], 1756.43389158, 0.01) << h;
    EXPECT_NEAR(f.standardError[192 + h], standardErrors[h], 0.01) << h;
  }
}

}  // namespace
