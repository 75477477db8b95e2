// ARMA trend elements: every derivative slot, placed into dQ, dP0 and dT, against central
// differences of the element's own block in the coefficient (the block itself is checked against
// R in ssm_arma_trend_rows_test.cpp); and the chain rule to the partial autocorrelations against
// central differences of a function of the coefficients.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "procs/statespace/model/run_model.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/stored/trend_entries.h"
#include "ssm_arma_trend_fixture.h"

namespace ssm_arma_test {
namespace {

constexpr double kStep = 1e-6;

// The element's T, Q and P0 at its current coefficients (parameter values not read).
struct System {
  Dense T, Q, P0;
};

struct Harness {
  Element& e;
  int32_t n;
  int32_t stationary;
  double variance;
  Transition t;

  Harness(Element& element, int32_t order, int32_t stat, double v)
      : e(element), n(order), stationary(stat), variance(v), t(order, 4 * order) {
    std::vector<double> Q = packedZeros(n), P0 = packedZeros(n);
    int32_t cursor = 0, status = 0;
    ssm::sspArmaElementRows(e.term.position, stationary, variance, e.term, &t.rows, &cursor,
                            Q.data(), P0.data(), &status);
    EXPECT_EQ(status, 0);
  }
  System at(const double* parmValues) {
    std::vector<double> Q = packedZeros(n), P0 = packedZeros(n);
    EXPECT_EQ(ssm::sspArmaBlockIndex(e.term, stationary, &t.rows, nullptr, Q.data(), P0.data(),
                                     parmValues, variance),
              0);
    return {dense(t.rows), dense(Q, n), dense(P0, n)};
  }
  // Central difference of the system in coefficient k.
  System difference(int32_t k) {
    const double c = e.coefficient(k);
    e.coefficient(k) = c + kStep;
    const System up = at(nullptr);
    e.coefficient(k) = c - kStep;
    const System down = at(nullptr);
    e.coefficient(k) = c;
    at(nullptr);
    const auto diff = [](const Dense& a, const Dense& b) {
      Dense out = a;
      for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < a[i].size(); ++j) out[i][j] = (a[i][j] - b[i][j]) / (2 * kStep);
      return out;
    };
    return {diff(up.T, down.T), diff(up.Q, down.Q), diff(up.P0, down.P0)};
  }
  Dense placed(int32_t column, int32_t initial) {
    std::vector<double> packed = packedZeros(n);
    ssm::SspElementParm parm{};
    parm.column = column;
    EXPECT_EQ(ssm::sspArmaDerivativePlacement(e.term, initial, parm, packed.data()), 0);
    return dense(packed, n);
  }
  Dense transitionRows(int32_t column) {
    std::vector<SparseRowSlot> rowTable(static_cast<size_t>(n));
    std::vector<SparseEntry> entries(static_cast<size_t>(2 * n));
    SparseRows dT{n, n, 0, rowTable.data(), entries.data()};
    ssm::SspElementParm parm{};
    parm.column = column;
    ssm::sspArmaTransitionDerivative(e.term, parm, dT);
    return dense(dT);
  }
};

// Every slot of three elements, the coefficients given directly (the moments' parameters are
// the partial autocorrelations, which for one-term factors are the coefficients themselves):
// - (1,0,1)(1,0,0)_4 at state 1, stationary, estimated variance (slot 0 is the unit block);
// - AR(1) with its difference apart: one ARMA state, so the level row moves with phi, and
//   the level's disturbance copies the ARMA state's;
// - AR(1) with its difference multiplied in: no stationary block, so dP0 stays empty.
TEST(SspArmaTrendDeriv, SlotsMatchCentralDifferences) {
  struct Case {
    const char* name;
    Orders orders;
    std::vector<double> ar, sar, ma;
    int32_t position, order, stationary;
    int32_t arColumns, columns;
  };
  const Case cases[] = {
      {"seasonal", {.p = 1, .q = 1, .sp = 1, .s = 4}, {0.4}, {0.6}, {0.3}, 1, 6, 1, 2, 3},
      {"apart", {.p = 1, .d = 1, .apart = true}, {0.5}, {}, {}, 0, 2, 1, 1, 1},
      {"multiplied", {.p = 1, .d = 1}, {0.5}, {}, {}, 0, 2, 0, 1, 1},
  };
  for (const Case& c : cases) {
    Element e(c.orders, c.ar, c.sar, c.ma, {}, true, c.position);
    e.term.varianceDependsOnParameters = 1;
    const double variance = 1.7;
    Harness h(e, c.order, c.stationary, variance);
    std::vector<double> pacf = c.ar;
    pacf.insert(pacf.end(), c.sar.begin(), c.sar.end());
    pacf.insert(pacf.end(), c.ma.begin(), c.ma.end());
    const System base = h.at(pacf.data());
    ASSERT_EQ(ssm::sspArmaElementMoments(e.term, variance, pacf.data(), c.stationary), 0)
        << c.name;
    // Slot 0: Q and P0 are linear in the variance.
    for (const int32_t initial : {0, 1}) {
      std::vector<double> packed = packedZeros(c.order);
      ASSERT_EQ(ssm::sspArmaElementBlock(e.term, initial, 2.0, packed.data()), 0);
      Dense expected = initial != 0 ? base.P0 : base.Q;
      for (auto& row : expected)
        for (double& v : row) v *= 2.0 / variance;
      expectNear(dense(packed, c.order), expected, 1e-13, c.name);
    }
    for (int32_t k = 0; k < c.columns; ++k) {
      const System d = h.difference(k);
      expectNear(h.placed(k, 0), d.Q, 1e-7, c.name);
      expectNear(h.placed(k, 1), d.P0, 1e-7, c.name);
      const Dense rows = h.transitionRows(k);
      if (k < c.arColumns) {
        expectNear(rows, d.T, 1e-7, c.name);
      } else {
        expectNear(rows, Dense(static_cast<size_t>(c.order),
                               std::vector<double>(static_cast<size_t>(c.order), 0.0)),
                   0.0, c.name);
      }
    }
  }
}

// The stored-model path's copy of an element keeps the statement's record without its work
// areas; laid out again from the run's pool it refreshes and differentiates like the original:
// the variance and coefficient slots and the AR rows (with one ARMA state and the difference
// apart, also the level's row) equal central differences.
TEST(SspArmaTrendDeriv, StoredModelSeriesLaidOutAgainMatchCentralDifferences) {
  struct Case {
    const char* name;
    Orders orders;
    std::vector<double> ar, sar, ma;
    int32_t order, arColumns, columns;
  };
  const Case cases[] = {
      {"seasonal", {.p = 1, .q = 1, .sp = 1, .s = 4}, {0.4}, {0.6}, {0.3}, 6, 2, 3},
      {"apart", {.p = 1, .d = 1, .apart = true}, {0.5}, {}, {}, 2, 1, 1},
  };
  for (const Case& c : cases) {
    Element e(c.orders, c.ar, c.sar, c.ma, {}, true, 0);
    e.term.varianceDependsOnParameters = 1;
    // The run model's copy: the same record, no work areas.
    ssm::SspArimaSeries series{e.term};
    series.term.work = nullptr;
    series.term.slots = nullptr;
    ssm::SspTrend trend{};
    trend.kind = ssm::kSspTrendArma;
    trend.series = &series;
    trend.seriesCount = 1;
    ssm::SspModelPart model{};
    model.trendRecords = &trend;
    model.trendCount = 1;
    HostPool* runPool = host::createPool("run");
    ASSERT_EQ(ssm::sspRunArmaBlocksPrepare(model, runPool), 0);
    ASSERT_NE(series.term.slots, nullptr);
    // The coefficients the series held move into its new records (a scored model's given
    // coefficients live nowhere else).
    EXPECT_EQ(series.term.arPolynomials[0].coefficients[0], c.ar[0]) << c.name;
    e.term = series.term;  // the harness now works on the stored-model copy
    const double variance = 0.9;
    Harness h(e, c.order, 1, variance);
    std::vector<double> pacf = c.ar;
    pacf.insert(pacf.end(), c.sar.begin(), c.sar.end());
    pacf.insert(pacf.end(), c.ma.begin(), c.ma.end());
    const System base = h.at(pacf.data());
    ASSERT_EQ(ssm::sspArmaElementMoments(e.term, variance, pacf.data(), 1), 0) << c.name;
    std::vector<double> packed = packedZeros(c.order);
    ASSERT_EQ(ssm::sspArmaElementBlock(e.term, 0, 1.0, packed.data()), 0);
    Dense unit = base.Q;
    for (auto& row : unit)
      for (double& v : row) v /= variance;
    expectNear(dense(packed, c.order), unit, 1e-13, c.name);
    for (int32_t k = 0; k < c.columns; ++k) {
      const System d = h.difference(k);
      expectNear(h.placed(k, 0), d.Q, 1e-7, c.name);
      expectNear(h.placed(k, 1), d.P0, 1e-7, c.name);
      if (k < c.arColumns) expectNear(h.transitionRows(k), d.T, 1e-7, c.name);
    }
    runPool->release(runPool);
  }
  // Without a pool nothing can be laid out.
  ssm::SspModelPart empty{};
  EXPECT_EQ(ssm::sspRunArmaBlocksPrepare(empty, nullptr), ssm::kSspRunEvalNoMemory);
}

// F(c) = sum W1 Q + sum W2 P0 + sum W3 T over the element's block, with fixed weights. Its
// gradient in the coefficients from the slots, put behind two PARMS entries and chained, must
// equal central differences of F in the partial autocorrelations (the estimated parameters),
// each difference taken through the element's own map from partial autocorrelations to
// coefficients. ARMA(2,1) with a fixed variance: coefficient column k is slot k.
TEST(SspArmaTrendDeriv, ChainRuleMatchesCentralDifferences) {
  Element e({.p = 2, .q = 1}, {0.0, 0.0}, {}, {0.0}, {}, true, 0);
  const int32_t n = e.term.stateSpan;
  Harness h(e, n, 1, 0.8);
  const auto weight = [](size_t i, size_t j, double a) {
    return a + 0.1 * static_cast<double>(i) - 0.07 * static_cast<double>(j);
  };
  const auto F = [&](const System& s) {
    double f = 0.0;
    for (size_t i = 0; i < s.Q.size(); ++i)
      for (size_t j = 0; j < s.Q.size(); ++j)
        f += weight(i, j, 1.0) * s.Q[i][j] + weight(i, j, -0.5) * s.P0[i][j] +
             weight(i, j, 0.3) * s.T[i][j];
    return f;
  };
  const auto contract = [&](const Dense& m, double a) {
    double f = 0.0;
    for (size_t i = 0; i < m.size(); ++i)
      for (size_t j = 0; j < m.size(); ++j) f += weight(i, j, a) * m[i][j];
    return f;
  };
  std::vector<double> pacf{0.5, -0.3, 0.4};
  h.at(pacf.data());
  ASSERT_EQ(ssm::sspArmaElementMoments(e.term, 0.8, pacf.data(), 1), 0);
  std::vector<double> g{7.0, 8.0};
  for (int32_t k = 0; k < 3; ++k)
    g.push_back(contract(h.placed(k, 0), 1.0) + contract(h.placed(k, 1), -0.5) +
                contract(h.transitionRows(k), 0.3));

  auto context = std::make_unique<ssm::SspContext>();
  ssm::SspTrendDecl trend{};
  trend.kind = ssm::kSspTrendArma;
  trend.used = 1;
  trend.seriesCount = 1;
  trend.armaTerms = &e.term;
  context->decls.trendDecls = &trend;
  context->decls.trendDeclCount = 1;
  context->estimation.parmsParmCount = 2;
  ssm::sspArmaGradientChain(*context, g.data());

  EXPECT_EQ(g[0], 7.0);
  EXPECT_EQ(g[1], 8.0);
  for (size_t k = 0; k < pacf.size(); ++k) {
    std::vector<double> up = pacf, down = pacf;
    up[k] += kStep;
    down[k] -= kStep;
    const double expected = (F(h.at(up.data())) - F(h.at(down.data()))) / (2 * kStep);
    EXPECT_NEAR(g[k + 2], expected, 1e-6) << k;
  }
  // A trend outside the model is left alone.
  std::vector<double> before = g;
  trend.used = 0;
  ssm::sspArmaGradientChain(*context, g.data());
  EXPECT_EQ(g, before);
}

}  // namespace
}  // namespace ssm_arma_test
