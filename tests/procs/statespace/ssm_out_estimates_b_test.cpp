// The estimate tables at the end of a fit: the covariance of the estimates from the generalized
// inverse of the Hessian and the parameter tables the writer makes of it and of the
// declarations; the scoring run's PRESS from the additive-outlier estimates; ConvergenceStatus.
//
// References (/usr/bin/python3 with numpy):
//
//   import numpy as np
//   n = 16; H = np.zeros((n, n))
//   for i in range(n):
//       H[i, i] = 2 + 0.1 * i
//       if i + 1 < n: H[i, i + 1] = H[i + 1, i] = 0.3 * np.cos(i)
//   v = np.array([0.1 * (i + 1) * (-1) ** i for i in range(n)])
//   se = np.sqrt(np.diag(np.linalg.inv(H))); print(se, v / se)
//   A = np.array([[1.0, 0.5], [0.2, 1.0], [0.3, -0.4], [1.0, 1.0]])
//   A = np.column_stack([A, A[:, 0] + A[:, 1]]); Hs = A.T @ A
//   G = np.zeros((3, 3)); G[:2, :2] = np.linalg.inv(Hs[:2, :2])
//   print(G, np.abs(Hs @ G @ Hs - Hs).max(), np.linalg.pinv(Hs))
//   Hb = np.zeros((3, 3)); Hb[:2, :2] = [[4.0, 1.0], [1.0, 3.0]]; print(np.linalg.pinv(Hb))
//
// PRESS: the leave-one-out prediction errors of a regression, each from a refit without the
// observation (which is what the additive-outlier estimate u / D of a diffuse regression
// state is), and their variances sigma^2 / (1 - h):
//
//   t = np.arange(8.0); X1 = np.column_stack([np.ones(8), t])
//   y1 = np.array([1.2, 1.9, 3.4, 3.8, 5.3, 5.9, 7.4, 7.7])
//   y2 = np.array([0.5, -0.3, 1.1, 0.8, -0.6, 0.2, 1.4, 0.9, -0.1])
//   def loo(X, y):
//       r = []
//       for i in range(len(y)):
//           keep = np.arange(len(y)) != i
//           b = np.linalg.lstsq(X[keep], y[keep], rcond=None)[0]; r.append(y[i] - X[i] @ b)
//       return np.array(r)
//   r1 = loo(X1, y1); v1 = 1 / (1 - np.diag(X1 @ np.linalg.inv(X1.T @ X1) @ X1.T))
//   r2 = loo(np.ones((9, 1)), y2); v2 = np.full(9, 2 / (1 - 1 / 9))
//   sums = lambda r, v: ((r**2).sum(), (r**2 / v**2).sum(), (1 / v).sum())
//   PRESS_i = S, GCV_i = W / A^2; total GCV (W1 + W2) / (A1 + A2)^2; DOF = sum(noise / v)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/optimization/optimize_parameters.h"
#include "procs/statespace/output/iteration_tables.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/stored/run_fit_tables.h"
#include "procs/statespace/output/parameter_tables.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/stored/run_pass_results.h"
#include "ssm_out_fixture.h"
#include "statespace/filter_records.h"
#include "statespace/filter_workspace.h"

namespace {

using ssm_test::OutFixture;
using ssm_test::text;
using Texts = std::vector<std::string>;

std::vector<double> packedOf(const std::vector<std::vector<double>>& m) {
  std::vector<double> packed;
  for (size_t i = 0; i < m.size(); ++i)
    for (size_t j = 0; j <= i; ++j) packed.push_back(m[i][j]);
  return packed;
}

std::string pair(int32_t number, int i, int j) {
  return text(number, {std::to_string(i), std::to_string(j)});
}

// A run model laid out by hand: program symbols made from names, the parameter vector (the
// context's too, with its named parameters' names), the optimizer's Hessian with room for the
// covariance, and a log for the notes.
struct StoredFixture : OutFixture {
  struct LoggedHost {
    ProcHost table{};
    std::vector<std::string> log;
  } host;
  std::deque<std::string> runNames;
  std::deque<KinbexSymbol> runSymbols;
  std::deque<std::vector<KinbexSymbol*>> lists;
  ssm::SspRunModel run{};
  // The optimizer's Hessian at the estimates (packed) and the room its covariance is formed in.
  struct {
    const double* parmHessian = nullptr;
    double* parmCovariance = nullptr;
  } estimates;
  std::vector<double> values, hessian, covarianceRoom;

  StoredFixture() {
    host.table.log = [](ProcHost* h, int32_t, int32_t, int32_t, const char* text) {
      reinterpret_cast<LoggedHost*>(h)->log.emplace_back(text);
    };
    context.host = &host.table;
  }
  KinbexSymbol* name(const std::string& n) {
    runNames.push_back(n);
    runSymbols.push_back(KinbexSymbol{});
    runSymbols.back().name = runNames.back().c_str();
    runSymbols.back().length = static_cast<uint16_t>(n.size());
    return &runSymbols.back();
  }
  KinbexSymbolList names(const Texts& items) {
    lists.emplace_back();
    for (const std::string& item : items) lists.back().push_back(name(item));
    KinbexSymbolList l{};
    l.count = static_cast<int32_t>(items.size());
    l.entries = lists.back().data();
    return l;
  }
  // The parameter vector: `named` named parameters first, then the unnamed ones.
  void parameters(const Texts& named, std::vector<double> v) {
    values = std::move(v);
    ssm::SspModelPart& m = run.model;
    m.parmCount = static_cast<int32_t>(values.size());
    m.namedParmCount = static_cast<int32_t>(named.size());
    m.unnamedParmCount = m.parmCount - m.namedParmCount;
    m.namedParmSymbols = names(named);
    m.parmValues = values.data();
    context.decls.parmSymbols = list(named);
    context.estimation.parmCount = m.parmCount;
    context.estimation.parmsParmCount = m.namedParmCount;
    m.unnamedParmRecords = arena.make<ssm::SspBuiltinParm>(std::max(1, m.unnamedParmCount));
    const int64_t n = m.parmCount;
    covarianceRoom.assign(static_cast<size_t>(n * (n + 1) / 2 + 2 * n), -7.0);
    estimates.parmCovariance = covarianceRoom.data();
  }
  void setHessian(std::vector<double> packed) {
    hessian = std::move(packed);
    estimates.parmHessian = hessian.data();
  }
  double covariance(int64_t i, int64_t j) const { return covarianceRoom[i * (i + 1) / 2 + j]; }
  // The main path's estimates at the end of a fit: the covariance of the estimates from the
  // Hessian (missing values where the optimizer formed none), then its parameter tables.
  int32_t writeParameterTables() {
    const int64_t n = run.model.parmCount;
    if (n > 0 && estimates.parmHessian != nullptr)
      ssm::sspEstimatesCovariance(estimates.parmHessian, static_cast<int32_t>(n), nullptr,
                                  covarianceRoom.data(), nullptr, nullptr);
    else if (n > 0)
      std::fill(covarianceRoom.begin(), covarianceRoom.begin() + n * (n + 1) / 2,
                ssm::sspOutMissing());
    context.estimation.parmValue = values.data();
    context.estimation.parmCovariance = n > 0 ? covarianceRoom.data() : nullptr;
    return ssm::sspTabParameterEstimates(context);
  }
};

// Sixteen parameters: two named ones (the second with a 40-character name), then a general
// STATE "gen" with a full 2 x 2 transition (2..5), a general STATE "lt" of width 3 with a
// rank-2 lower-triangle covariance (6..10), a cycle "cyc" whose period is fixed (its damping
// 11), an IRREG "wn" (12) and a random-walk TREND "lvl" on three series (13..15); the Hessian
// is the tridiagonal one of the references.
struct ComponentModel : StoredFixture {
  const std::string longName = "p234567890123456789012345678901234567890";
  ComponentModel() {
    std::vector<double> v;
    for (int i = 0; i < 16; ++i) v.push_back(0.1 * (i + 1) * (i % 2 == 0 ? 1 : -1));
    parameters({"g", longName}, v);
    context.decls.maxParmNameLen = 40;
    std::vector<std::vector<double>> h(16, std::vector<double>(16, 0.0));
    for (int i = 0; i < 16; ++i) {
      h[i][i] = 2 + 0.1 * i;
      if (i + 1 < 16) h[i][i + 1] = h[i + 1][i] = 0.3 * std::cos(i);
    }
    setHessian(packedOf(h));
    // The declarations number the component parameters from the first one after the named.
    ssm::SspStatementDecls& d = context.decls;
    d.stateDeclCount = 4;
    d.stateDecls = arena.make<ssm::SspStateDecl>(4);
    ssm::SspStateDecl& gen = d.stateDecls[0];
    gen.name = symbol("gen"), gen.used = 1, gen.kind = ssm::kSspStateGeneral, gen.width = 2;
    gen.elementParameterCount = 4, gen.tForm = ssm::kSspFormFull, gen.tFreeElements = 4;
    gen.tFirstElementParameter = 0;
    ssm::SspStateDecl& lt = d.stateDecls[1];
    lt.name = symbol("lt"), lt.used = 1, lt.kind = ssm::kSspStateGeneral, lt.width = 3;
    lt.elementParameterCount = 5, lt.cov.form = ssm::kSspFormFull, lt.cov.rank = 2;
    lt.cov.freeElements = 5, lt.cov.firstElementParameter = 4;
    ssm::SspStateDecl& cyc = d.stateDecls[2];
    cyc.name = symbol("cyc"), cyc.used = 1, cyc.kind = ssm::kSspStateCycle;
    cyc.seriesCount = 1, cyc.elementParameterCount = 1, cyc.rhoElementParameter = 9;
    cyc.periodFixed = 1, cyc.periodElementParameter = -1;
    // An unused block shows nothing, whatever it holds.
    ssm::SspStateDecl& off = d.stateDecls[3];
    off = gen;
    off.name = symbol("off"), off.used = 0;
    d.irregDeclCount = 1;
    d.irregDecls = arena.make<ssm::SspIrregDecl>(1);
    d.irregDecls[0].name = symbol("wn"), d.irregDecls[0].used = 1;
    d.irregDecls[0].varianceElementParameter = 10;
    d.trendDeclCount = 1;
    d.trendDecls = arena.make<ssm::SspTrendDecl>(1);
    ssm::SspTrendDecl& t = d.trendDecls[0];
    t.name = symbol("lvl"), t.used = 1, t.kind = ssm::kSspTrendRandomWalk, t.seriesCount = 3;
    t.crossSymbols = list({"a", "b", "c"});
    t.varianceElementParameter = 11;
  }
};

TEST(SsmOutEstimatesBTest, ParameterRowsWithStandardErrorsFromTheHessian) {
  ComponentModel f;
  EXPECT_EQ(f.writeParameterTables(), 0);
  // numpy: sqrt(diag(inv(H))) and v / se.
  const double se[] = {0.7148518082831717, 0.6996223681615831, 0.6772345793116246,
                       0.6657967423999686, 0.6528656876242266, 0.6348856648943709,
                       0.6242513476584036, 0.6143208494381299, 0.5997423702176905,
                       0.5898458702289744, 0.5818488192998241, 0.5699236139622094,
                       0.5607325114951298, 0.5540041280297714, 0.544175957772462,
                       0.5345605331686605};
  // The covariance stays in the record's storage.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(std::sqrt(f.covariance(i, i)), se[i], 1e-12) << i;

  const host::ReportTable& named = f.table("NamedParameterEstimates");
  EXPECT_EQ(named.title, text(1101));
  EXPECT_EQ(named.templateName, "nuv.ssm.ParameterEstimates");
  EXPECT_EQ(f.column("NamedParameterEstimates", "Parameter"),
            (Texts{"g", f.longName.substr(0, 32)}));
  for (size_t r = 0; r < 2; ++r) {
    EXPECT_NEAR(f.number("NamedParameterEstimates", r, "Estimate"), f.values[r], 1e-9);
    EXPECT_NEAR(f.number("NamedParameterEstimates", r, "StdErr"), se[r], 1e-6);
  }
  EXPECT_NEAR(f.number("NamedParameterEstimates", 1, "tValue"), -0.28586850435549327, 5e-3);

  const host::ReportTable& component = f.table("ParameterEstimates");
  EXPECT_EQ(component.title, text(1108));
  EXPECT_EQ(component.templateName, "nuv.ssm.ParameterEstimates1");
  EXPECT_EQ(component.columnNames,
            (Texts{"Component", "Type", "Parameter", "Estimate", "StdErr", "tValue"}));
  const std::string a = "lvl" + text(1145, {"a"}), b = "lvl" + text(1145, {"b"}),
                    c = "lvl" + text(1145, {"c"});
  EXPECT_EQ(f.column("ParameterEstimates", "Component"),
            (Texts{"gen", "gen", "gen", "gen", "lt", "lt", "lt", "lt", "lt", "cyc", a, b, c,
                   "wn"}));
  EXPECT_EQ(f.column("ParameterEstimates", "Type"),
            (Texts{text(1115), text(1115), text(1115), text(1115), text(1117), text(1117),
                   text(1117), text(1117), text(1117), text(1136), text(1121), text(1121),
                   text(1121), text(1128)}));
  EXPECT_EQ(f.column("ParameterEstimates", "Parameter"),
            (Texts{pair(1110, 1, 1), pair(1110, 1, 2), pair(1110, 2, 1), pair(1110, 2, 2),
                   pair(1133, 1, 1), pair(1133, 2, 1), pair(1133, 2, 2), pair(1133, 3, 1),
                   pair(1133, 3, 2), text(1134), text(1126), text(1126), text(1126),
                   text(1113)}));
  const int positions[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 12};
  for (size_t r = 0; r < 14; ++r) {
    const int x = positions[r];
    EXPECT_NEAR(f.number("ParameterEstimates", r, "Estimate"), f.values[x], 1e-9) << r;
    EXPECT_NEAR(f.number("ParameterEstimates", r, "StdErr"), se[x], 1e-6) << r;
  }
}

TEST(SsmOutEstimatesBTest, SingularHessianRejectsTheDependentParameter) {
  // Parameter c is the sum of a and b in the design: its pivot is rejected, so the covariance
  // is the inverse on a, b padded with zeros, a generalized inverse (H G H = H) that is not the
  // Moore-Penrose one; the table shows c's estimate with missing StdErr and tValue.
  StoredFixture f;
  f.parameters({"a", "b", "c"}, {0.4, -1.2, 2.5});
  f.setHessian(packedOf({{2.13, 1.58, 3.71}, {1.58, 2.41, 3.99}, {3.71, 3.99, 7.7}}));
  EXPECT_EQ(f.writeParameterTables(), 0);
  const double g[3][3] = {{0.9139519890780841, -0.5991884409723539, 0.0},
                          {-0.5991884409723539, 0.8077666957412112, 0.0},
                          {0.0, 0.0, 0.0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j <= i; ++j) EXPECT_NEAR(f.covariance(i, j), g[i][j], 1e-9) << i << j;
  EXPECT_NEAR(f.covariance(2, 0), 0.0, 0.0);
  EXPECT_EQ(f.column("NamedParameterEstimates", "Parameter"), (Texts{"a", "b", "c"}));
  EXPECT_EQ(f.table("NamedParameterEstimates").rows[2], (Texts{"c", "2.5", ".", "."}));
  EXPECT_NEAR(f.number("NamedParameterEstimates", 1, "StdErr"), std::sqrt(g[1][1]), 1e-6);
  EXPECT_FALSE(f.has("ParameterEstimates"));

  // A parameter with a zero row and column: there the padded inverse is numpy's pinv.
  std::vector<double> covariance(6 + 6), work(6);
  std::vector<char> flags(3);
  const std::vector<double> blocked = packedOf({{4.0, 1.0, 0.0}, {1.0, 3.0, 0.0}, {0.0, 0.0, 0.0}});
  EXPECT_EQ(ssm::sspEstimatesCovariance(blocked.data(), 3, nullptr, covariance.data(),
                                        work.data(), flags.data()),
            1);
  const double pinv[] = {0.27272727272727276, -0.09090909090909087, 0.36363636363636354,
                         0.0, 0.0, 0.0};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(covariance[k], pinv[k], 1e-12) << k;
  EXPECT_EQ(std::string(flags.data(), 3), "110");
}

TEST(SsmOutEstimatesBTest, WhichParameterTablesAreWritten) {
  {  // No-print: nothing at all.
    ComponentModel f;
    f.context.options.noPrint = 1;
    EXPECT_EQ(f.writeParameterTables(),
              0);
    EXPECT_TRUE(f.out.tables.empty());
  }
  {  // No named parameters: only ParameterEstimates.
    ComponentModel f;
    f.context.decls.parmSymbols.count = 0;
    EXPECT_EQ(f.writeParameterTables(),
              0);
    EXPECT_FALSE(f.has("NamedParameterEstimates"));
    EXPECT_TRUE(f.has("ParameterEstimates"));
  }
  {  // No parameters: nothing besides the regression tables.
    StoredFixture f;
    f.parameters({}, {});
    EXPECT_EQ(f.writeParameterTables(),
              0);
    EXPECT_TRUE(f.out.tables.empty());
  }
  {  // Unnamed parameters whose items give no row (here: no items at all): no empty
     // ParameterEstimates table.
    StoredFixture f;
    f.parameters({"a"}, {0.4, 1.5});
    f.setHessian(packedOf({{2.0, 0.0}, {0.0, 4.0}}));
    EXPECT_EQ(f.writeParameterTables(),
              0);
    EXPECT_TRUE(f.has("NamedParameterEstimates"));
    EXPECT_FALSE(f.has("ParameterEstimates"));
  }
  {  // Without a Hessian (nothing estimated it) the estimates stand with missing errors.
    ComponentModel f;
    f.estimates.parmHessian = nullptr;
    EXPECT_EQ(f.writeParameterTables(),
              0);
    EXPECT_EQ(f.table("NamedParameterEstimates").rows[0], (Texts{"g", "0.1", ".", "."}));
  }
  {  // A period that is a parameter too, a shared trend variance: one row per slot, bare name.
    ComponentModel f;
    ssm::SspStatementDecls& d = f.context.decls;
    d.stateDecls[2].periodFixed = 0, d.stateDecls[2].periodElementParameter = 10;
    d.irregDecls[0].varianceElementParameter = -1;
    d.trendDecls[0].match = 1;
    f.writeParameterTables();
    const Texts component = f.column("ParameterEstimates", "Component");
    EXPECT_EQ(Texts(component.begin() + 9, component.end()), (Texts{"cyc", "cyc", "lvl"}));
    EXPECT_EQ(f.column("ParameterEstimates", "Parameter")[10], text(1135));
  }
}

// Two responses over nine observation rows: y1's leave-one-out errors of the regression on a
// line (eight rows; its ninth value is missing) and y2's of the mean, from the references.
struct PressModel : StoredFixture {
  std::vector<double> estimate, variance;
  ssm::SspRunResults results;
  double noise[2] = {1.0, 2.0};
  FilterObsData observations{};
  FilterData data{};
  PressModel() {
    const double r1[] = {0.07142857142857095,  -0.32295081967213335, 0.35217391304347867,
                         -0.3301369863013699,  0.2726027397260271,   -0.16956521739130626,
                         0.5295081967213147,   -0.5000000000000009};
    const double v1[] = {1.7142857142857142, 1.3770491803278688, 1.2173913043478262,
                         1.1506849315068493, 1.1506849315068493, 1.2173913043478262,
                         1.3770491803278688, 1.7142857142857144};
    const double r2[] = {0.075, -0.825, 0.75, 0.4125, -1.1625, -0.2625, 1.0875, 0.525, -0.6};
    for (int j = 0; j < 9; ++j) {
      estimate.push_back(j < 8 ? r1[j] : ssm::sspOutMissing());
      variance.push_back(j < 8 ? v1[j] : 1.0);
      estimate.push_back(r2[j]);
      variance.push_back(2.25);
    }
    results.valueCount = 18;
    results.aoEstimate = estimate.data();
    results.aoVariance = variance.data();
    run.results = &results;
    run.model.responseCount = 2;
    run.model.responses = arena.make<ssm::SspResponse>(2);
    run.model.responses[0].name = name("y1");
    run.model.responses[1].name = name("y2");
    observations.noiseVariances = noise;
    data.observations = &observations;
    run.model.filterData = &data;
    context.decls.pressOut = 1;
    context.decls.dofOut = 1;
  }
};

TEST(SsmOutFitBTest, PressOfLeaveOneOutErrors) {
  PressModel f;
  EXPECT_EQ(ssm::sspTabPress(f.context, ssm::sspRunPressView(f.run)), 0);
  const host::ReportTable& t = f.table("PRESS");
  EXPECT_EQ(t.templateName, "nuv.ssm.PRESS");
  EXPECT_EQ(t.columnNames, (Texts{"Variable", "NonMiss", "PRESS", "GCV", "DOF"}));
  EXPECT_EQ(f.column("PRESS", "Variable"), (Texts{"y1", "y2", text(1413)}));
  EXPECT_EQ(f.column("PRESS", "NonMiss"), (Texts{"8", "9", "17"}));
  const double press[] = {0.9758597145458923, 4.6575, 5.633359714545892};
  const double gcv[] = {0.014755291005291098, 0.0575, 0.014511904761904795};
  for (size_t r = 0; r < 3; ++r) {
    EXPECT_NEAR(f.number("PRESS", r, "PRESS"), press[r], 1e-4 * press[r]) << r;
    EXPECT_NEAR(f.number("PRESS", r, "GCV"), gcv[r], 1e-4 * gcv[r]) << r;
    // DOF = sum of (1 - h): n - 2 for the line, 9 (8 / 9) for the mean.
    EXPECT_NEAR(f.number("PRESS", r, "DOF"), 14.0, 1e-9) << r;
  }
}

TEST(SsmOutFitBTest, PressRowsAndWhenTheTableIsWritten) {
  {  // One response: no total row; a pair whose variance is zero does not count.
    PressModel f;
    f.run.model.responseCount = 1;
    f.results.valueCount = 9;
    for (int j = 0; j < 9; ++j) f.estimate[j] = 1.0, f.variance[j] = j == 4 ? 0.0 : 2.0;
    f.context.decls.dofOut = 0;
    ssm::sspTabPress(f.context, ssm::sspRunPressView(f.run));
    // S = 8, W = 8 / 4, A = 8 / 2: GCV = 2 / 16.
    EXPECT_EQ(f.column("PRESS", "Variable"), (Texts{"y1"}));
    EXPECT_EQ(f.column("PRESS", "NonMiss"), (Texts{"8"}));
    EXPECT_NEAR(f.number("PRESS", 0, "PRESS"), 8.0, 1e-9);
    EXPECT_NEAR(f.number("PRESS", 0, "GCV"), 0.125, 1e-9);
    EXPECT_EQ(f.table("PRESS").columnNames, (Texts{"Variable", "NonMiss", "PRESS", "GCV"}));
  }
  for (int which = 0; which < 3; ++which) {  // No-print, no PRESS option, no results.
    PressModel f;
    if (which == 0) f.context.options.noPrint = 1;
    if (which == 1) f.context.decls.pressOut = 0;
    if (which == 2) f.run.results = nullptr;
    EXPECT_EQ(ssm::sspTabPress(f.context, ssm::sspRunPressView(f.run)), 0);
    EXPECT_TRUE(f.out.tables.empty()) << which;
  }
}

TEST(SsmOutFitBTest, ConvergenceStatusFromTheOptimizerRun) {
  // The reason message of each status, with the iteration count where it takes one.
  struct Case {
    int32_t status;
    int32_t message;
    bool withCount;
  };
  const Case cases[] = {{0, 5001, true}, {1, 5003, false}, {2, 5002, true}, {7, 5004, false}};
  for (const Case& c : cases) {
    StoredFixture f;
    const std::string reason = c.withCount ? text(c.message, {"12"}) : text(c.message);
    EXPECT_EQ(ssm::sspReportConvergence(f.context, c.status, 12), 0);
    EXPECT_EQ(f.table("ConvergenceStatus").rows,
              (std::vector<Texts>{{reason, std::to_string(c.status)}}))
        << c.status;
    EXPECT_EQ(f.table("ConvergenceStatus").templateName, "nuv.SSM.ConvergenceStatus");
    // Under the no-print option the reason goes to the log instead.
    StoredFixture quiet;
    quiet.context.options.noPrint = 1;
    EXPECT_EQ(ssm::sspReportConvergence(quiet.context, c.status, 12), 0);
    EXPECT_TRUE(quiet.out.tables.empty());
    ASSERT_EQ(quiet.out.notes.size(), 1u);
    EXPECT_EQ(quiet.out.notes[0], reason);
  }
}

}  // namespace
