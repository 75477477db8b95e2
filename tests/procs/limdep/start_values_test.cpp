// Starting values from a group's stored rows: least-squares coefficients and scales against R's
// lm (start_values_reference.R beside this file), collinear and empty designs, weights, and the
// INIT values and bounds applied on top.
#include "procs/limdep/estimation/starting_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ldv_test_support.h"
#include "procs/limdep/estimation/start_pass.h"
#include "procs/limdep/statements/restrict_items.h"

namespace {

using limdep::EquationRecord;
using limdep::ParameterRecord;

// Numeric columns of an example data set; a character column gives each row 1 when its value
// equals `yes`.
struct Csv {
  std::vector<std::string> names;
  std::vector<std::vector<double>> columns;
  Csv(const std::string& dataSet, const std::string& yes) {
    std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../../examples/data/" + dataSet + ".csv");
    EXPECT_TRUE(in.good()) << dataSet;
    std::string line;
    std::getline(in, line);
    std::stringstream header(line);
    for (std::string name; std::getline(header, name, ',');) names.push_back(name);
    columns.resize(names.size());
    while (std::getline(in, line)) {
      std::stringstream row(line);
      size_t k = 0;
      for (std::string cell; std::getline(row, cell, ',') && k < names.size(); ++k) {
        char* end = nullptr;
        const double v = std::strtod(cell.c_str(), &end);
        columns[k].push_back(*end == '\0' && !cell.empty() ? v : (cell == yes ? 1.0 : 0.0));
      }
    }
  }
  const std::vector<double>& operator[](const std::string& name) const {
    for (size_t k = 0; k < names.size(); ++k)
      if (names[k] == name) return columns[k];
    ADD_FAILURE() << name;
    return columns[0];
  }
};

// One equation of one response with an intercept and the given regressors, its scale (a
// continuous response) and `limits` limit parameters; the rows are laid out as the reader
// stores them (design, weight, the response value, its level code).
struct OneEquation {
  limdep::ModelSetup setup;
  std::deque<ParameterRecord> parameters;
  std::vector<void*> all, regression, scale, limit;
  limdep::ObservationRowLayout layout;
  limdep::GroupTotals totals;
  std::vector<double> rows;
  int32_t P = 0;

  OneEquation(int32_t kind, const std::vector<std::string>& regressors, int32_t limits,
              bool weighted) {
    limdep::ResponseRecord& response = setup.responseStorage.emplace_back();
    response.kind = kind;
    setup.responses.push_back(&response);
    EquationRecord& equation = setup.equations.emplace_back();
    equation.name = "y";
    equation.response = &response;
    equation.isDiscrete = kind == limdep::kResponseDiscrete;
    P = static_cast<int32_t>(regressors.size()) + 1;
    add("Intercept", limdep::kParamRegression, 0, regression);
    for (size_t k = 0; k < regressors.size(); ++k)
      add(regressors[k], limdep::kParamRegression, static_cast<int32_t>(k) + 1, regression);
    if (!equation.isDiscrete) add("_Sigma", limdep::kParamScale, -1, scale);
    for (int32_t k = 0; k < limits; ++k)
      add("_Limit" + std::to_string(k + 1), limdep::kParamLimit, -1, limit);
    bind(equation.regressionParameters, regression);
    bind(equation.scaleParameters, scale);
    bind(equation.limitParameters, limit);
    bind(setup.parameters, all);
    layout.designCount = P;
    layout.responseCount = 1;
    layout.responseValueCount = equation.isDiscrete ? 0 : 1;
    layout.valueIndex = {equation.isDiscrete ? -1 : 0};
    layout.hasWeight = weighted;
    layout.weightOffset = 8 * P;
    layout.valuesOffset = 8 * (P + (weighted ? 1 : 0));
    layout.valuesBytes = 8 * layout.responseValueCount;
    layout.levelsOffset = layout.valuesOffset + layout.valuesBytes;
    layout.rowSize = (layout.levelsOffset + 4 + 7) / 8 * 8;
  }
  void add(const std::string& name, int32_t kind, int32_t column, std::vector<void*>& list) {
    ParameterRecord& p = parameters.emplace_back();
    p.text = name;
    p.kind = kind;
    p.designColumn = column;
    p.equationIndex = 0;
    list.push_back(&p);
    all.push_back(&p);
  }
  // A heteroscedasticity term on design column `column`.
  void hetero(const std::string& name, int32_t column) {
    add(name, limdep::kParamHetero, column, scale);
    bind(setup.equations[0].scaleParameters, scale);
    bind(setup.parameters, all);
  }
  static void bind(limdep::PtrVector& vector, std::vector<void*>& items) {
    vector.count = vector.capacity = static_cast<int32_t>(items.size());
    vector.items = items.data();
  }
  // One observation: the regressors (the intercept is added), the response value (or level
  // code of a discrete response), its level code and weight.
  void row(const std::vector<double>& x, double y, int32_t level, double weight = 1) {
    const size_t at = rows.size();
    rows.resize(at + static_cast<size_t>(layout.rowSize / 8), 0.0);
    double* r = rows.data() + at;
    r[0] = 1;
    for (size_t k = 0; k < x.size(); ++k) r[k + 1] = x[k];
    if (layout.hasWeight) r[layout.weightOffset / 8] = weight;
    if (layout.responseValueCount > 0) r[layout.valuesOffset / 8] = y;
    std::memcpy(reinterpret_cast<char*>(r) + layout.levelsOffset, &level, sizeof level);
    totals.add(false, nullptr, layout.hasWeight ? &weight : nullptr);
  }
  limdep::StartRows startRows(bool notNormalised = false) const {
    limdep::StartRows s;
    s.layout = &layout;
    s.rows = rows.data();
    s.count = static_cast<int64_t>(rows.size()) / (layout.rowSize / 8);
    s.totals = &totals;
    s.weightNotNormalised = notNormalised;
    return s;
  }
  ParameterRecord& parameter(const std::string& name) {
    for (ParameterRecord& p : parameters)
      if (p.text == name) return p;
    ADD_FAILURE() << name;
    return parameters.front();
  }
};

struct StartValuesTest : ::testing::Test {
  ldvtest::LogHost host;
  limdep::ProcedureContext context;
  StartValuesTest() { context.host = &host.host; }
};

void expectNear(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

// Coefficients, scale, mean and standard deviation against R (start_values_reference.R).
TEST_F(StartValuesTest, LeastSquaresStartsMatchR) {
  struct Case {
    const char* name;
    const char* dataSet;
    const char* response;
    const char* yes;
    int32_t kind;
    std::vector<std::string> regressors;
    int64_t first, last;  // rows used (zero-based, inclusive)
    bool weighted;
    std::vector<double> coefficients;  // intercept first
    double scale;                      // NaN: no scale (a discrete response)
    double mean, stdDev;               // NaN: not checked
  };
  const double none = std::nan("");
  const std::vector<Case> cases = {
      {"tobit on affairs",
       "affairs",
       "affairs",
       "",
       limdep::kResponseCensored,
       {"age", "yearsmarried", "religiousness", "occupation", "rating"},
       0,
       600,
       false,
       {5.608160611700106379, -0.050347347855597593, 0.161852078635573104, -0.476323884041706391,
        0.106005937924652738, -0.712242353900497949},
       3.0718228650281176,
       1.4559068219633944,
       3.2987577284946803},
      {"probit on swisslabor",
       "swisslabor",
       "participation",
       "yes",
       limdep::kResponseDiscrete,
       {"income", "age", "education", "youngkids", "oldkids"},
       0,
       871,
       false,
       {3.1412245966842529121, -0.1891898964891507162, -0.1224170713128986954,
        -0.0098705462912259383, -0.2482383767587582057, -0.0013627948133400308},
       none,
       none,
       none},
      {"weighted rows of affairs",
       "affairs",
       "affairs",
       "",
       limdep::kResponseCensored,
       {"age", "rating"},
       501,
       600,
       true,
       {5.610557237157954624, 0.072416596435109531, -0.634918420717688003},
       4.0617186684798741,
       none,
       none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Csv data(c.dataSet, c.yes);
    OneEquation model(c.kind, c.regressors, c.kind == limdep::kResponseDiscrete ? 2 : 0,
                      c.weighted);
    int64_t censored = 0;
    for (int64_t i = c.first; i <= c.last; ++i) {
      std::vector<double> x;
      for (const std::string& name : c.regressors) x.push_back(data[name][static_cast<size_t>(i)]);
      const double y = data[c.response][static_cast<size_t>(i)];
      // A censored response at its lower limit 0 carries level code -2.
      const int32_t level = c.kind == limdep::kResponseDiscrete ? static_cast<int32_t>(y)
                            : y == 0                            ? -2
                                                                : 0;
      if (level == -2) ++censored;
      model.row(x, y, level, 1.0 + static_cast<double>((i + 1 - c.first) % 3));
    }
    limdep::StartResult result;
    ASSERT_EQ(limdep::ldvStartingValues(context, model.setup, model.startRows(), result), 0);
    expectNear(result.observationCount, static_cast<double>(c.last - c.first + 1), "total");
    for (size_t k = 0; k < c.coefficients.size(); ++k) {
      const auto& p = *static_cast<ParameterRecord*>(model.regression[k]);
      EXPECT_EQ(p.state, 0);
      EXPECT_EQ(p.valuePointer, &p.value);
      expectNear(p.value, c.coefficients[k], p.text);
    }
    if (!std::isnan(c.scale)) expectNear(model.parameter("_Sigma").value, c.scale, "scale");
    if (!std::isnan(c.mean)) {
      expectNear(result.means[0], c.mean, "mean");
      expectNear(result.stdDevs[0], c.stdDev, "standard deviation");
    }
    if (c.kind == limdep::kResponseCensored && !c.weighted) {
      EXPECT_EQ(result.lowerCensored[0], censored);
    }
    if (c.kind == limdep::kResponseDiscrete) {
      // A discrete response has no scale; its limits start at 1, 2.
      EXPECT_EQ(model.parameter("_Limit1").value, 1);
      EXPECT_EQ(model.parameter("_Limit2").value, 2);
      // 872 women, 401 of whom participate (table(swisslabor$participation)).
      ASSERT_EQ(result.levelWeights[0].size(), 2u);
      expectNear(result.levelWeights[0][0], 471, "no");
      expectNear(result.levelWeights[0][1], 401, "yes");
    }
    EXPECT_EQ(result.summaries[0].count, static_cast<int32_t>(c.coefficients.size()));
    EXPECT_EQ(result.droppedRegressorCount, 0);
  }
}

// x = 1..4, y = 3, 5, 7, 10: slope Sxy/Sxx = 11.5/5 = 2.3, intercept 6.25 - 2.3 * 2.5 = 0.5,
// residuals .2 -.1 -.4 .3, RSS 0.3. A copy of x is collinear: it leaves the fit with message
// 380 and the first copy takes the whole slope.
TEST_F(StartValuesTest, CollinearColumnLeavesTheFit) {
  OneEquation model(limdep::kResponseContinuous, {"x", "x_copy"}, 0, false);
  const double y[] = {3, 5, 7, 10};
  for (int i = 0; i < 4; ++i) model.row({i + 1.0, i + 1.0}, y[i], 0);
  limdep::StartResult result;
  ASSERT_EQ(limdep::ldvStartingValues(context, model.setup, model.startRows(), result), 0);
  expectNear(model.parameter("Intercept").value, 0.5, "intercept");
  expectNear(model.parameter("x").value, 2.3, "slope");
  EXPECT_EQ(model.parameter("x").state, 0);
  EXPECT_EQ(model.parameter("x_copy").state, 1);
  EXPECT_EQ(result.summaries[0].pivotStatus, "110");
  EXPECT_EQ(result.droppedRegressorCount, 1);
  EXPECT_TRUE(host.logged(limdep::kLdvMessageSet, 380));
  expectNear(model.parameter("_Sigma").value, std::sqrt(0.3 / 4), "scale");
}

// Small groups: no active regressor (scale 1e-8); a total weight of 1 (two rows of weight 0.5
// used as given, y = 1, 3: mean 2, v = 0.5 + 4.5 - 4 = 1, divisor T = 1, sd 1); all weights
// zero (message 2026, nothing set).
TEST_F(StartValuesTest, SmallGroups) {
  {
    OneEquation model(limdep::kResponseContinuous, {"x"}, 0, false);
    for (auto& p : model.parameters)
      if (p.kind == limdep::kParamRegression) p.state = 2;
    model.row({1}, 2, 0);
    model.row({2}, 5, 0);
    limdep::StartResult result;
    ASSERT_EQ(limdep::ldvStartingValues(context, model.setup, model.startRows(), result), 0);
    EXPECT_EQ(model.parameter("_Sigma").value, 1e-8);
    EXPECT_EQ(result.summaries[0].count, 0);
  }
  {
    OneEquation model(limdep::kResponseContinuous, {}, 0, true);
    model.row({}, 1, 0, 0.5);
    model.row({}, 3, 0, 0.5);
    limdep::StartResult result;
    ASSERT_EQ(limdep::ldvStartingValues(context, model.setup, model.startRows(true), result), 0);
    expectNear(result.observationCount, 1, "total");
    expectNear(result.means[0], 2, "mean");
    expectNear(result.stdDevs[0], 1, "standard deviation");
  }
  {
    OneEquation model(limdep::kResponseContinuous, {"x"}, 0, true);
    model.row({1}, 2, 0, 0);
    model.row({2}, 5, 0, 0);
    limdep::StartResult result;
    EXPECT_EQ(limdep::ldvStartingValues(context, model.setup, model.startRows(true), result), 1);
    EXPECT_TRUE(host.logged(limdep::kLdvMessageSet, 2026));
    EXPECT_EQ(model.parameter("x").valuePointer, nullptr);
  }
}

// INIT replaces a start; bounds then move every start inside them, whichever side names the
// parameter and whether the start came from INIT or from the fit.
TEST_F(StartValuesTest, InitValuesAndBounds) {
  OneEquation model(limdep::kResponseContinuous, {"x", "z"}, 0, false);
  // y = 1 - 2x + 3z exactly: the fit starts x at -2 and z at 3.
  const double xs[] = {0, 1, 2, 3, 1}, zs[] = {1, 0, 2, 1, 3};
  for (int i = 0; i < 5; ++i) model.row({xs[i], zs[i]}, 1 - 2 * xs[i] + 3 * zs[i], 0);
  limdep::RestrictionStore store;
  const auto name = [&](const char* text, double value, int32_t kind) {
    limdep::RestrictName& n = store.nameStorage.emplace_back();
    n.text = text;
    n.value = value;
    n.kind = kind;
    return &n;
  };
  store.inits.push_back(name("INTERCEPT", 7, 1));
  // INTERCEPT <= 5; 0 <= X; Z < 2.5.
  store.bounds.push_back({1, {name("INTERCEPT", 7, 1)}, {name("5", 5, 0)}});
  store.bounds.push_back({1, {name("0", 0, 0)}, {name("X", 0, 1)}});
  store.bounds.push_back({3, {name("Z", 0, 1)}, {name("2.5", 2.5, 0)}});
  limdep::StartResult result;
  ASSERT_EQ(limdep::ldvStartingValues(context, model.setup, model.startRows(), result), 0);
  expectNear(model.parameter("x").value, -2, "x from the fit");
  expectNear(model.parameter("z").value, 3, "z from the fit");
  EXPECT_EQ(limdep::ldvApplyInitAndBounds(&store, model.setup), 3);
  EXPECT_EQ(model.parameter("Intercept").value, 5);
  EXPECT_EQ(model.parameter("x").value, 0);
  EXPECT_EQ(model.parameter("z").value, 2.5);
}

// Variance terms: a copy of a term is collinear and leaves the fit; a linear variance model
// without its constant starts its scale and terms at 0.001, the exponential one its terms at 0
// and its scale at sqrt(RSS / n): x = 1..4, y = 2, 3, 5, 5 give slope 5.5 / 5 = 1.1, intercept
// 1, residuals -.1 -.2 .7 -.4, RSS 0.7.
TEST_F(StartValuesTest, VarianceTerms) {
  struct Case {
    int32_t link;
    bool constant;
    double scale, term;
  } const cases[] = {
      {1, true, std::sqrt(0.7 / 4), 0}, {2, false, 0.001, 0.001}, {3, false, 0.001, 0.001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    OneEquation model(limdep::kResponseContinuous, {"x"}, 0, false);
    model.hetero("h_x", 1);
    model.hetero("h_x_copy", 1);
    EquationRecord& equation = model.setup.equations[0];
    equation.hasHetero = true;
    equation.heteroLink = c.link;
    equation.heteroConstant = c.constant;
    const double y[] = {2, 3, 5, 5};
    for (int i = 0; i < 4; ++i) model.row({i + 1.0}, y[i], 0);
    limdep::StartResult result;
    ASSERT_EQ(limdep::ldvStartingValues(context, model.setup, model.startRows(), result), 0);
    EXPECT_EQ(model.parameter("h_x").state, 0);
    EXPECT_EQ(model.parameter("h_x_copy").state, 1);
    expectNear(model.parameter("_Sigma").value, c.scale, "scale");
    EXPECT_EQ(model.parameter("h_x").value, c.term);
  }
}

// A selection model on psid1976 against R (start_values_reference.R): participation ("no" level
// 0, "yes" level 1) on age, education and fincome over every row; wage on education and
// experience over the participants that SELECT(participation='yes') keeps. In two-step
// estimation the wage equation gets no start.
TEST_F(StartValuesTest, SelectionModelStartsEachEquationOnItsRows) {
  for (const bool twoStep : {false, true}) {
    SCOPED_TRACE(twoStep);
    const Csv data("psid1976", "yes");
    limdep::ModelSetup setup;
    std::deque<ParameterRecord> parameters;
    std::vector<void*> selectionList, wageList, scaleList, all;
    const auto add = [&](const char* name, int32_t kind, int32_t column, std::vector<void*>& to) {
      ParameterRecord& p = parameters.emplace_back();
      p.text = name;
      p.kind = kind;
      p.designColumn = column;
      to.push_back(&p);
      all.push_back(&p);
    };
    limdep::ResponseRecord& participation = setup.responseStorage.emplace_back();
    participation.kind = limdep::kResponseDiscrete;
    limdep::ResponseRecord& wage = setup.responseStorage.emplace_back();
    wage.kind = limdep::kResponseContinuous;
    setup.responses = {&participation, &wage};
    limdep::SelectionRecord& record = setup.selectionStorage.emplace_back();
    limdep::SelectionCondition condition;
    condition.relation = limdep::kSelectEq;
    condition.textValue = true;
    condition.valueText = "yes";
    record.conditions.push_back(condition);
    record.conditionCount = 1;
    record.response = &wage;
    setup.selectRecords.push_back(&record);
    setup.selectionResponse = &participation;
    setup.sampleSelection = true;
    // Design columns: 1, age, education, fincome, experience.
    add("Intercept", limdep::kParamRegression, 0, selectionList);
    add("age", limdep::kParamRegression, 1, selectionList);
    add("education", limdep::kParamRegression, 2, selectionList);
    add("fincome", limdep::kParamRegression, 3, selectionList);
    add("wage.Intercept", limdep::kParamRegression, 0, wageList);
    add("wage.education", limdep::kParamRegression, 2, wageList);
    add("wage.experience", limdep::kParamRegression, 4, wageList);
    add("_Sigma.wage", limdep::kParamScale, -1, scaleList);
    setup.equations.resize(2);
    setup.equations[0].response = &participation;
    setup.equations[0].isDiscrete = true;
    setup.equations[1].response = &wage;
    OneEquation::bind(setup.equations[0].regressionParameters, selectionList);
    OneEquation::bind(setup.equations[1].regressionParameters, wageList);
    OneEquation::bind(setup.equations[1].scaleParameters, scaleList);
    OneEquation::bind(setup.parameters, all);

    limdep::ObservationRowLayout layout;
    layout.designCount = 5;
    layout.responseCount = 2;
    layout.responseValueCount = 1;
    layout.valueIndex = {-1, 0};
    layout.valuesOffset = 40;
    layout.valuesBytes = 8;
    layout.levelsOffset = 48;
    layout.rowSize = 56;
    limdep::GroupTotals totals;
    std::vector<double> rows;
    const size_t count = data["age"].size();
    for (size_t i = 0; i < count; ++i) {
      const double row[] = {1,
                            data["age"][i],
                            data["education"][i],
                            data["fincome"][i],
                            data["experience"][i],
                            data["wage"][i]};
      const int32_t levels[2] = {static_cast<int32_t>(data["participation"][i]), 0};
      const size_t at = rows.size();
      rows.resize(at + 7);
      std::memcpy(rows.data() + at, row, sizeof row);
      std::memcpy(rows.data() + at + 6, levels, sizeof levels);
      totals.add(false, nullptr, nullptr);
    }
    const std::vector<std::vector<std::string>> texts = {{"no", "yes"}, {}};
    limdep::StartRows startRows;
    startRows.layout = &layout;
    startRows.rows = rows.data();
    startRows.count = static_cast<int64_t>(count);
    startRows.totals = &totals;
    startRows.levelTexts = &texts;
    context.twoStep = twoStep;
    limdep::StartResult result;
    ASSERT_EQ(limdep::ldvStartingValues(context, setup, startRows, result), 0);
    expectNear(result.observationCount, 753, "total");
    const double selectionStarts[] = {2.5391159050501094e-01, -3.8674827353751386e-03,
                                      3.5712494312866203e-02, 1.7417984985627876e-06};
    for (size_t k = 0; k < 4; ++k) {
      const auto& p = *static_cast<ParameterRecord*>(selectionList[k]);
      expectNear(p.value, selectionStarts[k], p.text);
    }
    // The outcome's mean and standard deviation over its 428 selected rows.
    expectNear(result.means[1], 4.1776815420560744, "mean");
    expectNear(result.stdDevs[1], 3.3102823875043508, "standard deviation");
    ASSERT_EQ(result.summaries.size(), 2u);
    const double wageStarts[] = {-2.431686678344535224, 0.496634438734989581, 0.024739105603098433};
    for (size_t k = 0; k < 3; ++k) {
      const auto& p = *static_cast<ParameterRecord*>(wageList[k]);
      if (twoStep)
        EXPECT_EQ(p.valuePointer, nullptr) << p.text;
      else
        expectNear(p.value, wageStarts[k], p.text);
    }
    if (!twoStep) expectNear(parameters.back().value, 3.1007091206109028, "scale");
  }
}

// The pass's cross products are the sums over the rows of w x_a x_b with the rows where x_a or
// x_b is zero left out, bit for bit: summed here by that definition, one product at a time.
// The rows hold zeros of both signs, products that underflow to -0, and a weight so large that
// w x_a overflows (its zero partners must still add nothing, not infinity times zero).
TEST(StartMoments, CrossProductsLeaveOutTheZeroDesignValues) {
  const int32_t P = 5;
  const std::vector<std::vector<double>> rows = {
      {1, 0.5, -2, 0, 3.25},         {1, 0, -0.0, 1e-200, -1e-200}, {1, 1e-170, -1e-170, 4, 0},
      {1, -1.5, 0, -0.25, 1e300}, {1, 0, 0, 0, 0},               {1, 2, 2, -2, 1.0 / 3}};
  const std::vector<double> weights = {1, 0.25, 3, 1e10, 2, 1e300};
  const std::vector<double> y = {0.5, -1, 2, 0, 1.5, -3};
  limdep::startpass::Moments moments(P, 1);
  for (size_t i = 0; i < rows.size(); ++i) moments.add(rows[i].data(), &y[i], weights[i]);
  for (int32_t a = 0; a < P; ++a)
    for (int32_t b = 0; b <= a; ++b) {
      double want = 0;
      for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i][a] != 0 && rows[i][b] != 0) want += weights[i] * rows[i][a] * rows[i][b];
      const double got = moments.cross[static_cast<size_t>(ivlPackedIndex(a, b))];
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
          << a << " " << b << ": " << got << " " << want;
    }
}

}  // namespace
