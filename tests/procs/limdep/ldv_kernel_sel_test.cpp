// Tests of the sample-selection likelihood kernels: the objective of every kind of selection and
// outcome equation against closed forms at fixed parameters, the wage-offer model of married
// women against a scipy maximisation of the same likelihood (estimates, log likelihood and
// standard errors), the analytic gradients against central differences, the SELECT rules, the
// weights and the kernels' contracts. Reference values: ldv_kernel_sel_reference.py beside this
// file (its closed forms and its fit print the numbers below).
#include "procs/limdep/likelihood/sample_selection_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "procs/limdep/likelihood/probability_terms.h"

namespace {

using namespace limdep;

constexpr double kX[12] = {-1.2, -0.7, -0.3, 0.1, 0.4, 0.8, 1.1, 1.5, -0.9, 0.6, 2.0, -1.6};
constexpr double kZ[12] = {0.5, -0.2, 1.1, 0.3, -0.8, 0.9, -1.4, 0.2, 0.7, -0.5, 1.3, -1.0};
constexpr int32_t kB[12] = {0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0};
constexpr int32_t kK[12] = {0, 0, 1, 0, 2, 1, 0, 2, 1, 1, 2, 0};
constexpr double kY[12] = {0.5, -0.3, 1.2, 0.4, 1.7, 2.2, -0.6, 3.1, 0.3, 0.8, 2.9, -0.2};
constexpr double kS[12] = {0.9, -0.4, 1.3, 0.2, -0.7, 1.8, 0.6, 2.4, -1.1, 0.5, 1.6, 0.1};
constexpr double kW[12] = {1.0, 2.0, 0.5, 1.5, 1.0, 1.0, 0.8, 1.2, 1.0, 2.0, 0.6, 0.5};
constexpr double kF[12] = {1, 2, 1, 1, 3, 1, 1, 2, 1, 1, 1, 2};
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// Rows: the design, the response values (selection value, first and second outcome) and codes
// at the same positions, weights and frequencies (empty: none), skip flags.
struct Data {
  std::vector<std::vector<double>> design;
  std::vector<std::array<double, 3>> response;
  std::vector<std::array<int32_t, 3>> codes;
  std::vector<double> weight, frequency;
  std::vector<int32_t> skip;
  size_t row = 0;
};

void firstObservation(LdvLikelihoodContext& c, int32_t) {
  static_cast<Data*>(c.source.state)->row = 0;
}

int32_t nextObservation(LdvLikelihoodContext& c) {
  Data& d = *static_cast<Data*>(c.source.state);
  if (d.row >= d.design.size()) return 0;
  const size_t i = d.row++;
  c.designRow = d.design[i].data();
  c.responseRow = d.response[i].data();
  c.responseCodes = d.codes[i].data();
  c.skipObservation = d.skip.empty() ? 0 : d.skip[i];
  if (!d.weight.empty()) c.weightValue = &d.weight[i];
  if (!d.frequency.empty()) c.frequencyValue = &d.frequency[i];
  return 1;
}

PtrVector view(std::vector<void*>& v) {
  return PtrVector{static_cast<int32_t>(v.size()), static_cast<int32_t>(v.size()), v.data()};
}

// A model of up to three equations (0 the selection equation) and two SELECT rules over a data
// set; the parameters are numbered in the order they are added, their values in `theta`.
struct Model {
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;
  Data data;
  std::vector<double> theta, buffer;
  std::deque<ParameterRecord> parameters;
  std::vector<void*> regressors[3], scales[3], limits[3];
  ResponseRecord responses[3];
  EquationRecord equations[3];
  SelectionRecord rules[2];
  const SelectionRecord* ruleList[2] = {&rules[0], &rules[1]};
  LdvLikelihoodContext context;

  explicit Model(size_t rows) {
    data.design.resize(rows);
    data.response.resize(rows, {0, 0, 0});
    data.codes.resize(rows, {0, 0, 0});
    ldvSetTailGuard(1e-10, context.tailGuard);
    context.source = {&data, firstObservation, nextObservation};
    context.usedObservationCount = static_cast<int32_t>(rows);
    context.sumWeight = context.sumFrequency = context.sumWeightFrequency = rows;
    context.selectionEquation = &equations[0];
    context.equations = equations;
    context.equationCount = 3;
    context.selectionColumn = 0;
    context.selectionRules = ruleList;
    context.selectionRuleCount = 1;
    for (int32_t e = 0; e < 3; ++e) {
      responses[e].designPosition = e;
      responses[e].equationIndex = e;
      equations[e].response = &responses[e];
    }
  }
  ParameterRecord& add(int32_t e, int32_t kind, int32_t column, double value) {
    ParameterRecord& p = parameters.emplace_back();
    p.kind = kind;
    p.designColumn = column;
    p.activeIndex = static_cast<int32_t>(theta.size());
    theta.push_back(value);
    if (kind == kParamCorrelation) return p;
    std::vector<void*>& list = kind == kParamScale || kind == kParamHetero ? scales[e]
                               : kind == kParamLimit                       ? limits[e]
                                                                           : regressors[e];
    list.push_back(&p);
    return p;
  }
  // Equation e with the given coefficients on design columns 0, 1, ... and, when sigma > 0, a
  // scale parameter.
  void equation(int32_t e, int32_t kind, std::initializer_list<double> beta, double sigma) {
    int32_t column = 0;
    for (double b : beta) add(e, kParamRegression, column++, b);
    if (sigma > 0) add(e, kParamScale, -1, sigma);
    responses[e].kind = kind;
  }
  // Rule r: outcome equation e selected where `condition` holds of the selection value, with a
  // correlation parameter when rho is finite.
  void rule(int32_t r, int32_t e, std::vector<SelectionCondition> conditions, double rho) {
    rules[r].conditions = std::move(conditions);
    rules[r].conditionCount = static_cast<int32_t>(rules[r].conditions.size());
    rules[r].response = &responses[e];
    if (std::isfinite(rho)) rules[r].correlation = &add(-1, kParamCorrelation, -1, rho);
  }
  // Points the records at their lists and the context at the parameter vector.
  void finish() {
    for (ParameterRecord& p : parameters) p.valuePointer = &theta[p.activeIndex];
    for (int32_t e = 0; e < 3; ++e) {
      equations[e].regressionParameters = view(regressors[e]);
      equations[e].scaleParameters = view(scales[e]);
      equations[e].limitParameters = view(limits[e]);
    }
    buffer.assign(theta.size(), 0.0);
    context.parameterCount = static_cast<int32_t>(theta.size());
    context.gradientBuffer = buffer.data();
  }
  double objective() {
    LdvKernelCall call{&context};
    EXPECT_EQ(ldvSelectObjective(call), 0);
    EXPECT_EQ(call.objectiveEvaluations, 1);
    return call.objective;
  }
  std::vector<double> gradient() {
    std::vector<double> g(theta.size(), 0.0);
    LdvKernelCall call{&context};
    call.gradient = g.data();
    EXPECT_EQ(ldvSelectGradient(call), 0);
    return g;
  }
  std::vector<double> numericGradient(double h = 1e-6) {
    std::vector<double> g(theta.size());
    for (size_t k = 0; k < theta.size(); ++k) {
      const double keep = theta[k];
      theta[k] = keep + h;
      const double up = objective();
      theta[k] = keep - h;
      const double down = objective();
      theta[k] = keep;
      g[k] = (up - down) / (2 * h);
    }
    return g;
  }
};

SelectionCondition condition(int32_t relation, double value, int32_t joiner = 0) {
  SelectionCondition c;
  c.relation = relation;
  c.value = value;
  c.joiner = joiner;
  return c;
}

// The twelve rows with design (1, x, z).
void twelveRows(Model& m) {
  for (size_t i = 0; i < 12; ++i) m.data.design[i] = {1.0, kX[i], kZ[i]};
}

// Selection equations: a binary probit of kB (rule: value = 1); a response censored below at 0
// (value kS, rule: value > 0); a response truncated below at -2 (rule: value > 0.3).
void probitSelection(Model& m) {
  m.equation(0, kResponseDiscrete, {0.2, 0.7, -0.4}, 0);
  m.responses[0].levelCount = 2;
  for (size_t i = 0; i < 12; ++i) m.data.response[i][0] = m.data.codes[i][0] = kB[i];
}
void censoredSelection(Model& m) {
  m.equation(0, kResponseCensored, {0.2, 0.7, -0.4}, 1.3);
  for (size_t i = 0; i < 12; ++i) {
    m.data.response[i][0] = std::max(kS[i], 0.0);
    m.data.codes[i][0] = kS[i] <= 0 ? kLdvBelowUpper : kLdvPointValue;
  }
}
void truncatedSelection(Model& m) {
  m.equation(0, kResponseTruncated, {0.2, 0.7, -0.4}, 1.3);
  m.responses[0].fixedLimits = true;
  m.responses[0].limits.lower = -2;
  m.responses[0].limits.side = kLdvAboveLower;
  for (size_t i = 0; i < 12; ++i) {
    m.data.response[i][0] = kS[i];
    m.data.codes[i][0] = kLdvAboveLower;
  }
}

// Outcome equation 1 on (1, x): regular kY; censored below at 1.5; truncated below at 0 (values
// |kY| + 0.1), on every observation or on the even ones only (and then the selection equation's
// limit only where i % 3 != 0); truncated to (-1, 4); binary probit of kY > 1.
enum class Outcome { kRegular, kCensored, kTruncated, kTruncatedPartly, kInterval, kBinary };
void outcome(Model& m, Outcome kind) {
  const bool binary = kind == Outcome::kBinary;
  const bool partly = kind == Outcome::kTruncatedPartly;
  if (partly) kind = Outcome::kTruncated;
  const int32_t responseKind = kind == Outcome::kRegular    ? kResponseContinuous
                               : kind == Outcome::kCensored ? kResponseCensored
                               : binary                     ? kResponseDiscrete
                                                            : kResponseTruncated;
  m.equation(1, responseKind, {0.3, 0.8}, binary ? 0 : 0.9);
  ResponseRecord& r = m.responses[1];
  if (binary) r.levelCount = 2;
  if (kind == Outcome::kTruncated || kind == Outcome::kInterval) {
    r.fixedLimits = true;
    r.limits.lower = kind == Outcome::kTruncated ? 0 : -1;
    if (kind == Outcome::kInterval) r.limits.upper = 4;
    r.limits.side = kind == Outcome::kTruncated ? kLdvAboveLower : kLdvBetweenLimits;
  }
  for (size_t i = 0; i < 12; ++i) {
    double& y = m.data.response[i][1];
    int32_t& code = m.data.codes[i][1];
    y = kind == Outcome::kTruncated ? std::fabs(kY[i]) + 0.1 : kY[i];
    if (kind == Outcome::kCensored && kY[i] <= 1.5) y = 1.5, code = kLdvBelowUpper;
    if (binary) code = kY[i] > 1 ? 1 : 0;
    if (partly) code = i % 2 == 0 ? kLdvAboveLower : kLdvPointValue;
    if (partly) m.data.codes[i][0] = i % 3 != 0 ? kLdvAboveLower : kLdvPointValue;
  }
  if (partly) r.fixedLimits = m.responses[0].fixedLimits = false;
}

void expectGradientMatchesDifferences(Model& m, const char* name) {
  const std::vector<double> analytic = m.gradient();
  const std::vector<double> numeric = m.numericGradient();
  for (size_t k = 0; k < analytic.size(); ++k)
    EXPECT_NEAR(analytic[k], numeric[k], 2e-6 * (1 + std::fabs(numeric[k])))
        << name << ", parameter " << k;
}

TEST(LdvSelectKernels, EveryKindOfEquationAgainstItsClosedForm) {
  // Values: print_case_values() of ldv_kernel_sel_reference.py.
  struct Case {
    const char* name;
    void (*selection)(Model&);
    Outcome outcome;
    SelectionCondition rule;
    double negLogLik;
  };
  const Case cases[] = {
      {"probit_regular", probitSelection, Outcome::kRegular, condition(kSelectEq, 1),
       18.238875762788645},
      {"probit_censored", probitSelection, Outcome::kCensored, condition(kSelectEq, 1),
       16.46259079044184},
      {"probit_truncated", probitSelection, Outcome::kTruncated, condition(kSelectEq, 1),
       16.711856685020432},
      {"probit_binary", probitSelection, Outcome::kBinary, condition(kSelectEq, 1),
       11.339771068899147},
      {"censored_regular", censoredSelection, Outcome::kRegular, condition(kSelectGt, 0),
       27.61087358597485},
      {"truncated_truncated", truncatedSelection, Outcome::kTruncated, condition(kSelectGt, 0.3),
       23.667339032314988},
      {"truncated_partly", truncatedSelection, Outcome::kTruncatedPartly, condition(kSelectGt, 0.3),
       24.205480259932877},
      {"probit_interval", probitSelection, Outcome::kInterval, condition(kSelectGe, 0.5),
       17.7423447424219},
  };
  for (const Case& c : cases) {
    Model m(12);
    twelveRows(m);
    c.selection(m);
    outcome(m, c.outcome);
    m.rule(0, 1, {c.rule}, 0.4);
    m.finish();
    EXPECT_NEAR(m.objective(), c.negLogLik, 1e-11 * c.negLogLik) << c.name;
    expectGradientMatchesDifferences(m, c.name);
  }
}

// An ordered probit selection equation of three categories (thresholds 0 and 0.9): category 1
// selects the first outcome (correlated with it), categories 1 and 2 the second (uncorrelated);
// the first rule wins where both hold. Weighted by W F n / sum(W): a weight variable without
// NONORMALIZE is normalised by the observation count, not by the frequency sums.
TEST(LdvSelectKernels, OrdinalSelectionWithTwoRulesAndWeights) {
  Model m(12);
  twelveRows(m);
  m.equation(0, kResponseDiscrete, {0.2, 0.7, -0.4}, 0);
  m.responses[0].levelCount = 3;
  m.add(0, kParamLimit, -1, 0.9);
  m.equation(1, kResponseContinuous, {0.3, 0.8}, 0.9);
  m.equation(2, kResponseContinuous, {-0.1, 0.5}, 1.2);
  for (size_t i = 0; i < 12; ++i) {
    m.data.response[i] = {static_cast<double>(kK[i]), kY[i], kY[i]};
    m.data.codes[i][0] = kK[i];
  }
  m.rule(0, 1, {condition(kSelectEq, 1)}, 0.4);
  m.rule(1, 2, {condition(kSelectGe, 1, kSelectAnd), condition(kSelectLe, 2)}, kMissing);
  m.context.selectionRuleCount = 2;
  m.data.weight.assign(kW, kW + 12);
  m.data.frequency.assign(kF, kF + 12);
  m.context.hasWeightVariable = true;
  double sumW = 0;
  for (double w : kW) sumW += w;
  m.context.sumWeight = sumW;
  m.context.sumFrequency = 17;  // not read by this family
  m.context.sumWeightFrequency = 23;
  m.finish();
  EXPECT_NEAR(m.objective(), 32.650887167021175, 1e-12 * 32.65);
  expectGradientMatchesDifferences(m, "ordinal");
  // With NONORMALIZE the weight is W F.
  m.context.weightNoNormalize = true;
  const double raw = m.objective();
  m.context.weightNoNormalize = false;
  m.context.sumWeight = 12;  // n / sum(W) = 1
  EXPECT_NEAR(raw, m.objective(), 1e-12 * raw);
}

// One observation at a time: a selected one gives the joint term, a missing selection value
// only the selection equation's term, a rule without (or with an inactive) correlation the sum
// of the two equations' own terms, and no gradient entry for the correlation.
TEST(LdvSelectKernels, SingleObservationTerms) {
  Model m(12);
  twelveRows(m);
  probitSelection(m);
  outcome(m, Outcome::kRegular);
  m.rule(0, 1, {condition(kSelectEq, 1)}, 0.4);
  m.finish();
  const size_t i = 2;  // selected: kB = 1
  m.data.skip.assign(12, 1);
  m.data.skip[i] = 0;
  const double xs = 0.2 + 0.7 * kX[i] - 0.4 * kZ[i];
  const double xo = 0.3 + 0.8 * kX[i];
  const double e = (kY[i] - xo) / 0.9;
  const auto negLogPhi = [](double x) { return -std::log(0.5 * std::erfc(-x / std::sqrt(2.0))); };
  const double density = std::log(0.9) + 0.5 * e * e + 0.9189385332046728;
  EXPECT_NEAR(m.objective(), density + negLogPhi((xs + 0.4 * e) / std::sqrt(1 - 0.16)), 1e-13);
  // A missing selection value selects nothing: -log P(category 1) of the probit alone.
  m.data.response[i][0] = kMissing;
  EXPECT_NEAR(m.objective(), negLogPhi(xs), 1e-13);
  m.data.response[i][0] = 1;
  // Without a correlation parameter, and with an inactive one: rho = 0.
  const int32_t rhoIndex = m.rules[0].correlation->activeIndex;
  for (int32_t pass = 0; pass < 2; ++pass) {
    ParameterRecord* keep = m.rules[0].correlation;
    if (pass == 0) m.rules[0].correlation = nullptr;
    if (pass == 1) keep->activeIndex = -1;
    EXPECT_NEAR(m.objective(), density + negLogPhi(xs), 1e-13);
    m.buffer[static_cast<size_t>(rhoIndex)] = 0;
    const std::vector<double> g = m.gradient();
    EXPECT_EQ(g[static_cast<size_t>(rhoIndex)], 0.0);
    m.rules[0].correlation = keep;
    keep->activeIndex = rhoIndex;
  }
}

// The outer product is the weighted sum of the observations' gradient products, whichever
// Hessian kernel computes it; the variable-selection form counts nothing and leaves the
// gradient alone, the estimation form counts a gradient evaluation and fills it.
TEST(LdvSelectKernels, OuterProductKernels) {
  Model m(12);
  twelveRows(m);
  censoredSelection(m);
  outcome(m, Outcome::kTruncated);
  m.rule(0, 1, {condition(kSelectGt, 0)}, -0.3);
  m.data.weight.assign(kW, kW + 12);
  m.context.hasWeightVariable = true;
  m.context.sumWeight = 10;
  m.finish();
  const size_t n = m.theta.size(), packed = n * (n + 1) / 2;
  // Expected: per observation, its weighted gradient G_i = w_i g_i, so w_i g_i g_i' = G G' / w_i.
  std::vector<double> expected(packed, 0.0);
  for (size_t i = 0; i < 12; ++i) {
    m.data.skip.assign(12, 1);
    m.data.skip[i] = 0;
    const std::vector<double> g = m.gradient();
    const double w = kW[i] * 12 / 10.0;
    for (size_t r = 0, at = 0; r < n; ++r)
      for (size_t c = 0; c <= r; ++c) expected[at++] += g[r] * g[c] / w;
  }
  m.data.skip.clear();
  const std::vector<double> total = m.gradient();

  std::vector<double> vs(packed, -1.0), full(packed, -1.0), alone(packed, -1.0);
  std::vector<double> untouched(n, 7.0), filled(n, 7.0);
  LdvKernelCall a{&m.context};
  a.hessian = vs.data();
  a.gradient = untouched.data();
  EXPECT_EQ(ldvSelectHessianVs(a), 0);
  EXPECT_EQ(a.gradientEvaluations + a.objectiveEvaluations, 0);
  for (double v : untouched) EXPECT_EQ(v, 7.0);
  LdvKernelCall b{&m.context};
  b.hessian = full.data();
  b.gradient = filled.data();
  b.objective = -5;
  EXPECT_EQ(ldvSelectHessian(b), 0);
  EXPECT_EQ(b.gradientEvaluations, 1);
  EXPECT_EQ(b.objective, -5);  // no objective written
  LdvKernelCall c{&m.context};
  c.hessian = alone.data();
  EXPECT_EQ(ldvSelectHessian(c), 0);
  for (size_t k = 0; k < packed; ++k) {
    EXPECT_NEAR(vs[k], expected[k], 1e-10 * (1 + std::fabs(expected[k]))) << k;
    EXPECT_EQ(full[k], vs[k]);
    EXPECT_EQ(alone[k], vs[k]);
  }
  for (size_t k = 0; k < n; ++k)
    EXPECT_NEAR(filled[k], total[k], 1e-12 * (1 + std::fabs(total[k])));
  // The sampler's entry: the same value, gradient and matrix.
  std::vector<double> g(n), matrix(packed);
  EXPECT_NEAR(ldvSelectLogLikBayes(m.context, g.data(), matrix.data()), m.objective(), 1e-12);
  EXPECT_EQ(g, total);
  EXPECT_EQ(matrix, vs);
}

// A selection scale that varies by observation and reaches the floor, or falls below
// 1.491668147e-154, makes the objective exactly the huge value, also with the penalty off; a
// constant one is clamped and penalised instead.
TEST(LdvSelectKernels, SelectionScaleAtTheFloor) {
  Model m(12);
  twelveRows(m);
  censoredSelection(m);
  outcome(m, Outcome::kRegular);
  m.rule(0, 1, {condition(kSelectGt, 0)}, 0.4);
  m.finish();
  const double base = m.objective();
  const size_t sigma = 3;  // the selection equation's scale parameter
  m.theta[sigma] = 1e-9;
  const double penalised = m.objective();
  EXPECT_TRUE(std::isfinite(penalised) && penalised < kLdvHuge);
  EXPECT_EQ(m.context.penaltyActive, 1);
  EXPECT_GT(penalised, base);
  // Heteroscedastic: sigma exp(s)^(1/2) with s = h x.
  ParameterRecord& h = m.add(0, kParamHetero, 1, 0.3);
  m.equations[0].hasHetero = true;
  m.equations[0].heteroLink = 1;
  m.finish();
  for (bool off : {false, true}) {
    m.context.penaltyOff = off;
    EXPECT_EQ(m.objective(), kLdvHuge) << off;
  }
  m.context.penaltyOff = false;
  // Not clamped, but 0.5 exp(-708 / 2) < 1.491668147e-154 where x = 2.
  m.theta[sigma] = 0.5;
  m.theta[static_cast<size_t>(h.activeIndex)] = -354;
  EXPECT_EQ(m.objective(), kLdvHuge);
  EXPECT_EQ(m.context.penaltyActive, 0);
  m.theta[sigma] = 1.3;
  m.theta[static_cast<size_t>(h.activeIndex)] = 0.3;
  expectGradientMatchesDifferences(m, "hetero");
}

// The rule the data pass found replaces the test of the selection value.
TEST(LdvSelectKernels, MatchedRuleFromTheDataPass) {
  Model m(1);
  m.rule(0, 1, {condition(kSelectEq, 1)}, kMissing);
  m.rule(1, 2, {condition(kSelectGt, 5, kSelectOr), condition(kSelectLt, 0)}, kMissing);
  m.context.selectionRuleCount = 2;
  const double row[3] = {-1, 0, 0};
  m.context.responseRow = row;
  EXPECT_EQ(ldvSelectMatchedRule(m.context), &m.rules[1]);
  m.context.selectedRule = [](const LdvLikelihoodContext& c) { return c.selectionRules[0]; };
  EXPECT_EQ(ldvSelectMatchedRule(m.context), &m.rules[0]);
}

// The wage-offer model of married women (psid1976: log wage on education, experience and its
// square where she works; participation probit on non-wife income, education, experience, its
// square, age, young and older children) at the scipy maximum of ldv_kernel_sel_reference.py.
TEST(LdvSelectKernels, WageOfferModelAgainstScipy) {
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../../examples/data/psid1976_lwage.csv");
  ASSERT_TRUE(in.good());
  std::string line;
  std::getline(in, line);
  std::vector<std::vector<std::string>> fields;
  while (std::getline(in, line)) {
    std::vector<std::string> row;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ',')) row.push_back(field);
    if (row.size() == 8) row.emplace_back();
    fields.push_back(row);
  }
  ASSERT_EQ(fields.size(), 753u);
  Model m(fields.size());
  // Columns: participation, lwage, nwifeinc, education, experience, expersq, age, youngkids,
  // oldkids. Design: 1, nwifeinc, education, experience, expersq, age, youngkids, oldkids.
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::vector<std::string>& f = fields[i];
    m.data.design[i] = {1.0};
    for (size_t c = 2; c < 9; ++c) m.data.design[i].push_back(std::stod(f[c]));
    const int32_t works = f[0] == "yes" ? 1 : 0;
    m.data.response[i] = {static_cast<double>(works), works ? std::stod(f[1]) : kMissing, 0};
    m.data.codes[i][0] = works;
  }
  // The reference's order: the wage equation (Intercept, education, experience, expersq on
  // design columns 0, 2, 3, 4), its sigma, the participation equation, rho.
  const double estimate[14] = {-0.5526962917636784,    0.1083501907317388,   0.04283682066546877,
                               -0.0008374258642318013, 0.6633975717260796,   0.26644907265870654,
                               -0.012132144671277203,  0.13134144958700147,  0.12328183765970592,
                               -0.0018862525741091616, -0.05282868567026531, -0.8673987389374469,
                               0.035872350811888776,   0.026606969343913024};
  const double stdErr[14] = {0.26037851970638043,   0.01486070579299638,  0.014878541243830852,
                             0.0004174677491688604, 0.022707498331044157, 0.5089578534191359,
                             0.004876704667525149,  0.02538230545937412,  0.018724236623476224,
                             0.000600389968349288,  0.008479178386008937, 0.11865094679192822,
                             0.04347529931115622,   0.1470779426895397};
  const int32_t wageColumns[4] = {0, 2, 3, 4};
  for (int32_t k = 0; k < 4; ++k) m.add(1, kParamRegression, wageColumns[k], estimate[k]);
  m.add(1, kParamScale, -1, estimate[4]);
  m.responses[1].kind = kResponseContinuous;
  for (int32_t k = 0; k < 8; ++k) m.add(0, kParamRegression, k, estimate[5 + k]);
  m.responses[0].kind = kResponseDiscrete;
  m.responses[0].levelCount = 2;
  m.rule(0, 1, {condition(kSelectEq, 1)}, estimate[13]);
  m.finish();

  EXPECT_NEAR(-m.objective(), -832.8850807255255, 1e-12 * 832.9);
  // The maximum: the reference's largest score there is 4e-11.
  const std::vector<double> g = m.gradient();
  for (size_t k = 0; k < 14; ++k) EXPECT_NEAR(g[k], 0, 1e-7) << k;
  // Standard errors: the inverse of the Hessian by central differences of the analytic
  // gradient (Gauss-Jordan with partial pivoting).
  constexpr size_t n = 14;
  double a[n][2 * n] = {};
  for (size_t k = 0; k < n; ++k) {
    const double h = 1e-5 * std::max(1.0, std::fabs(m.theta[k]));
    const double keep = m.theta[k];
    m.theta[k] = keep + h;
    const std::vector<double> up = m.gradient();
    m.theta[k] = keep - h;
    const std::vector<double> down = m.gradient();
    m.theta[k] = keep;
    for (size_t r = 0; r < n; ++r) a[r][k] = (up[r] - down[r]) / (2 * h);
    a[k][n + k] = 1;
  }
  for (size_t c = 0; c < n; ++c) {
    size_t pivot = c;
    for (size_t r = c + 1; r < n; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    std::swap(a[c], a[pivot]);
    const double d = a[c][c];
    for (double& v : a[c]) v /= d;
    for (size_t r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (size_t k = 0; k < 2 * n; ++k) a[r][k] -= f * a[c][k];
    }
  }
  for (size_t k = 0; k < n; ++k)
    EXPECT_NEAR(std::sqrt(a[k][n + k]), stdErr[k], 1e-6 * stdErr[k]) << k;
}

}  // namespace
