// The forward and backward passes of small state orders (1 to 8), which run with the order as
// a constant, against the passes of the general order: each random system is run as it stands
// and again embedded in a larger system whose extra states are exactly zero (no disturbance, no
// start variance, no loading, no diffuse column, a zero transition block), which takes the
// general loops. The extra states add exact zeros to every product, so the two runs differ only
// by the order of the sums of the general kernels: every output agrees to 1e-12 of its scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "host/host_fixture.h"
#include "runtime/missing.h"
#include "statespace/test_models.h"

namespace {

using ssntest::FilterHarness;
using ssntest::Model;
using ssntest::RunOptions;

class SmallOrderPassesTest : public HostTest {};

int64_t packed(int32_t n) { return int64_t{n} * (n + 1) / 2; }

// A random stable system of order a with b diffuse columns (each the unit vector of one of the
// first b states, which start with no proper variance), p series; with `selection` the rows
// are of zeros, ones and an occasional other value (the sparse-row path).
Model randomSystem(std::mt19937_64& rng, int32_t a, int32_t b, int32_t p, bool selection) {
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  Model m;
  m.a = a;
  m.b = b;
  m.p = p;
  m.T.assign(size_t(a) * a, 0.0);
  for (int32_t i = 0; i < a; ++i)
    for (int32_t j = 0; j < a; ++j)
      m.T[size_t(i) * a + j] = (i == j ? 0.6 : 0.0) + 0.3 * normal(rng) / std::sqrt(double(a));
  // The diffuse states follow a random walk (a unit root, as trends do).
  for (int32_t i = 0; i < b; ++i) {
    for (int32_t j = 0; j < a; ++j) m.T[size_t(i) * a + j] = i == j ? 1.0 : 0.0;
  }
  // Q = L L' with a random lower triangle L.
  std::vector<double> L(size_t(a) * a, 0.0);
  for (int32_t i = 0; i < a; ++i)
    for (int32_t j = 0; j <= i; ++j)
      L[size_t(i) * a + j] = i == j ? 0.5 + uniform(rng) : 0.3 * normal(rng);
  m.Q.assign(size_t(packed(a)), 0.0);
  m.P0.assign(size_t(packed(a)), 0.0);
  for (int32_t i = 0; i < a; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      double s = 0.0;
      for (int32_t k = 0; k <= j; ++k) s += L[size_t(i) * a + k] * L[size_t(j) * a + k];
      m.Q[size_t(packed(i) + j)] = s;
      if (i >= b && j >= b) m.P0[size_t(packed(i) + j)] = 2.0 * s;
    }
  m.Z.assign(size_t(p) * a, 0.0);
  for (int32_t s = 0; s < p; ++s)
    for (int32_t j = 0; j < a; ++j) {
      double& z = m.Z[size_t(s) * a + j];
      if (selection)
        z = uniform(rng) < 0.5 ? 1.0 : (uniform(rng) < 0.3 ? 0.5 + uniform(rng) : 0.0);
      else
        z = normal(rng);
    }
  for (int32_t s = 0; s < p; ++s) m.Z[size_t(s) * a + (s % a)] = 1.0;  // every series loads
  m.H.assign(size_t(p), 0.0);
  for (int32_t s = 0; s < p; ++s) m.H[size_t(s)] = 0.2 + uniform(rng);
  m.x0.assign(size_t(a), 0.0);
  for (int32_t i = b; i < a; ++i) m.x0[size_t(i)] = normal(rng);
  m.A0.assign(size_t(a) * b, 0.0);
  for (int32_t j = 0; j < b; ++j) m.A0[size_t(j) * b + j] = 1.0;
  return m;
}

// The same system with `extra` states after its own that stay exactly zero.
Model embedded(const Model& m, int32_t extra) {
  const int32_t a = m.a + extra;
  Model e = m;
  e.a = a;
  e.T.assign(size_t(a) * a, 0.0);
  for (int32_t i = 0; i < m.a; ++i)
    for (int32_t j = 0; j < m.a; ++j) e.T[size_t(i) * a + j] = m.T[size_t(i) * m.a + j];
  e.Q.assign(size_t(packed(a)), 0.0);
  e.P0.assign(size_t(packed(a)), 0.0);
  std::copy(m.Q.begin(), m.Q.end(), e.Q.begin());  // the leading block of the packed rows
  std::copy(m.P0.begin(), m.P0.end(), e.P0.begin());
  e.Z.assign(size_t(m.p) * a, 0.0);
  for (int32_t s = 0; s < m.p; ++s)
    for (int32_t j = 0; j < m.a; ++j) e.Z[size_t(s) * a + j] = m.Z[size_t(s) * m.a + j];
  e.x0.assign(size_t(a), 0.0);
  std::copy(m.x0.begin(), m.x0.end(), e.x0.begin());
  e.A0.assign(size_t(a) * m.b, 0.0);
  std::copy(m.A0.begin(), m.A0.end(), e.A0.begin());
  return e;
}

// p values per time, a few missing (single series and whole time points).
std::vector<double> randomData(std::mt19937_64& rng, int32_t n, int32_t p) {
  std::normal_distribution<double> normal(0.0, 2.0);
  std::vector<double> y(size_t(n) * p);
  for (int32_t t = 0; t < n; ++t)
    for (int32_t s = 0; s < p; ++s) y[size_t(t) * p + s] = normal(rng) + 0.1 * t;
  for (int32_t t : {5, 17, 18, 40}) y[size_t(t) * p] = kRtMissing;
  if (p > 1) y[size_t(23) * p + 1] = kRtMissing;
  return y;
}

// Every value of `got` within 1e-12 of the scale of `want` (its largest magnitude), which
// measures the leading values of each of `want`'s entries.
void expectClose(const std::vector<std::vector<double>>& want,
                 const std::vector<std::vector<double>>& got, const char* what,
                 double relative = 1e-12) {
  ASSERT_EQ(want.size(), got.size()) << what;
  double scale = 0.0;
  for (const auto& w : want)
    for (double v : w) scale = std::max(scale, std::fabs(v));
  for (size_t t = 0; t < want.size(); ++t) {
    ASSERT_LE(want[t].size(), got[t].size()) << what;
    for (size_t k = 0; k < want[t].size(); ++k)
      ASSERT_NEAR(got[t][k], want[t][k], relative * std::max(scale, 1e-300))
          << what << " at time " << t << ", entry " << k;
  }
}

std::vector<std::vector<double>> asRows(const std::vector<double>& v) {
  std::vector<std::vector<double>> rows;
  for (double x : v) rows.push_back({rtIsMissing(x) ? 0.0 : x});
  return rows;
}

// The leading `count` values of each record (the original states of the embedded run).
std::vector<std::vector<double>> leading(const std::vector<std::vector<double>>& rows,
                                         size_t count) {
  std::vector<std::vector<double>> out;
  for (const auto& r : rows) out.emplace_back(r.begin(), r.begin() + std::min(count, r.size()));
  return out;
}

struct Case {
  int32_t p;
  bool selection;
  int32_t collapse;
  bool varying;  // observation rows and noise variances that change with time
};

// Rows and noise variances for every time point (p rows of `order` values, p variances a time):
// the model's, the loadings scaled by 1 + 0.3 sin(t) in the leading `a` states and the
// variances by 1 + 0.5 cos(t), extra states left at zero.
struct VaryingObservations {
  std::vector<double> rows, noise;
  VaryingObservations(const Model& m, int32_t a, int32_t order, int32_t n) {
    for (int32_t t = 0; t < n; ++t)
      for (int32_t s = 0; s < m.p; ++s) {
        for (int32_t j = 0; j < order; ++j)
          rows.push_back(j < a ? m.Z[size_t(s) * m.a + j] * (1.0 + 0.3 * std::sin(t)) : 0.0);
        noise.push_back(m.H[size_t(s)] * (1.0 + 0.5 * std::cos(t)));
      }
  }
  void install(FilterHarness& h) const {
    h.observations.rows = rows.data();
    h.observations.rowsVary = 1;
    h.observations.noiseVariances = noise.data();
    h.observations.noiseVaries = 1;
  }
};

TEST_F(SmallOrderPassesTest, EveryOrderUpToEightMatchesTheGeneralPasses) {
  std::mt19937_64 rng(67);
  const int32_t n = 60;
  const Case cases[] = {{1, false, 1, false}, {2, false, 0, false}, {1, true, 0, false},
                        {2, true, 1, false},  {1, false, 0, true},  {2, false, 1, true}};
  for (const Case c : cases) {
    for (int32_t a = 1; a <= 8; ++a) {
      for (int32_t b : {0, 1, std::min(a, 3)}) {
        SCOPED_TRACE(testing::Message() << "order " << a << ", diffuse " << b << ", series " << c.p
                                        << ", selection rows " << c.selection << ", collapse "
                                        << c.collapse << ", varying " << c.varying);
        const Model small = randomSystem(rng, a, b, c.p, c.selection);
        const Model large = embedded(small, 9);
        const std::vector<double> y = randomData(rng, n, c.p);
        RunOptions options;
        options.sparseRows = c.selection ? 1 : 0;
        options.collapseWhileFiltering = c.collapse;
        FilterHarness fixed(services_, small, y, options);
        FilterHarness general(services_, large, y, options);
        ASSERT_EQ(fixed.allocStatus(), kSsnOk);
        ASSERT_EQ(general.allocStatus(), kSsnOk);
        const VaryingObservations smallRows(small, a, a, n), largeRows(small, a, large.a, n);
        if (c.varying) {
          smallRows.install(fixed);
          largeRows.install(general);
        }
        ASSERT_EQ(fixed.filter(), kSsnOk);
        ASSERT_EQ(general.filter(), kSsnOk);
        ASSERT_EQ(fixed.smooth(), kSsnOk);
        ASSERT_EQ(general.smooth(), kSsnOk);
        EXPECT_NEAR(fixed.deviance(), general.deviance(), 1e-12 * std::fabs(general.deviance()));
        EXPECT_EQ(fixed.totals().observations, general.totals().observations);
        expectClose(asRows(general.predictions), asRows(fixed.predictions), "prediction");
        expectClose(asRows(general.errorVariances), asRows(fixed.errorVariances), "variance F");
        expectClose(leading(general.predictedX, size_t(a)), fixed.predictedX, "predicted x");
        expectClose(leading(general.predictedP, size_t(packed(a))), fixed.predictedP,
                    "predicted P");
        // With several diffuse elements the smoothed moments of the first time points go
        // through the inverse of the diffuse part's information S (and, where the part collapses
        // while filtering, through S - A'N A), which cancels two to three digits in these
        // systems: there the sums' rounding shows that much magnified.
        const double smoothed = b > 1 ? 1e-9 : 1e-12;
        expectClose(leading(general.smoothedX, size_t(a)), fixed.smoothedX, "smoothed x", smoothed);
        expectClose(leading(general.smoothedV, size_t(packed(a))), fixed.smoothedV, "smoothed V",
                    smoothed);
        expectClose(leading(general.eta, size_t(a)), fixed.eta, "smoothed disturbance", smoothed);
        expectClose(leading(general.etaCovariance, size_t(packed(a))), fixed.etaCovariance,
                    "disturbance variance", smoothed);
        expectClose(general.noise, fixed.noise, "smoothed noise", smoothed);
      }
    }
  }
}

}  // namespace

namespace {

// The local level model (order 1, the constant-order path) on the Nile flows with two values
// missing, at two scales, against statsmodels' exact diffuse filter and smoother
// (local_level_reference.py beside this file prints the values; its steady-state switch is off,
// since that test is absolute and would move the smaller scale's values by about 1e-8).
TEST_F(SmallOrderPassesTest, LocalLevelMatchesStatsmodelsAtTwoScales) {
  struct Reference {
    double scale;
    double deviance;
    double level[5];
    double variance[5];
  };
  const int32_t times[5] = {0, 19, 27, 59, 99};
  const Reference references[] = {
      {1.0,
       1062.668501746118,
       {1111.6106187898311, 1060.9037020366129, 998.57071622855551, 857.44479239120164,
        798.3703979989383},
       {4032.1674408184608, 2750.6467561237901, 2329.69764366959, 2750.6289709520615,
        4032.157941828933}},
      {1e-3,
       -277.43602237641647,
       {1.1116106187898311, 1.0609037020366128, 0.99857071622855553, 0.85744479239120175,
        0.79837039799893827},
       {0.0040321674408184613, 0.0027506467561237893, 0.0023296976436695889, 0.0027506289709520611,
        0.004032157941828934}},
  };
  const std::vector<double> flow = ssntest::readSeries("nile.csv", false);
  ASSERT_EQ(flow.size(), 100u);
  for (const Reference& r : references) {
    SCOPED_TRACE(testing::Message() << "scale " << r.scale);
    std::vector<double> y = flow;
    for (double& v : y) v *= r.scale;
    y[19] = y[59] = kRtMissing;
    FilterHarness run(services_,
                      ssntest::localLevel(15099.0 * r.scale * r.scale, 1469.1 * r.scale * r.scale),
                      y, RunOptions{});
    ASSERT_EQ(run.allocStatus(), kSsnOk);
    ASSERT_EQ(run.filter(), kSsnOk);
    ASSERT_EQ(run.smooth(), kSsnOk);
    EXPECT_NEAR(run.deviance(), r.deviance, 1e-12 * std::fabs(r.deviance));
    for (int k = 0; k < 5; ++k) {
      const size_t t = size_t(times[k]);
      EXPECT_NEAR(run.smoothedX[t][0], r.level[k], 1e-12 * r.level[k]) << "time " << t;
      EXPECT_NEAR(run.smoothedV[t][0], r.variance[k], 1e-12 * r.variance[k]) << "time " << t;
    }
  }
}

}  // namespace
