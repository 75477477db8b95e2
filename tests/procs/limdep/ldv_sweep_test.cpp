// Tests of the packed sweep with pivot choice, the generalised inverses of both paths, the
// sandwich product and the covariance conversions, against numpy (inverse, least squares,
// pseudo-inverse and P Q P from tests/procs/limdep/ldv_numerics_reference.py, copied verbatim),
// the defining identity A G A = A of a generalised inverse, and hand computations.
#include "procs/limdep/numeric/sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "interval/packed_index.h"

namespace {

// A host pool on malloc that counts its blocks and can refuse its n-th request.
struct CountingPool {
  HostPool base{};
  int requests = 0;
  int refuseAt = -1;
  std::map<void*, int64_t> live;

  CountingPool() {
    base.allocate = [](HostPool* p, int64_t size, uint32_t flags) -> void* {
      auto* self = reinterpret_cast<CountingPool*>(p);
      EXPECT_EQ(flags, 0x2002u);
      if (self->requests++ == self->refuseAt) return nullptr;
      void* block = std::calloc(1, static_cast<size_t>(size));
      self->live[block] = size;
      return block;
    };
    base.free = [](HostPool* p, void* block) {
      auto* self = reinterpret_cast<CountingPool*>(p);
      EXPECT_EQ(self->live.erase(block), 1u);
      std::free(block);
    };
  }
  ~CountingPool() {
    for (auto& [block, size] : live) std::free(block);
  }
  HostPool* pool() { return &base; }
};

std::vector<double> packed(const std::vector<std::vector<double>>& m) {
  std::vector<double> out;
  for (size_t i = 0; i < m.size(); ++i)
    for (size_t j = 0; j <= i; ++j) out.push_back(m[i][j]);
  return out;
}

double at(const std::vector<double>& p, int i, int j) { return p[ivlPackedIndex(i, j)]; }

struct Workspace {
  CountingPool pool;
  SweepWorkspace* ws;
  Workspace(int n, bool decomposition)
      : ws(ldvNewSweepWorkspace(pool.pool(), n, nullptr, decomposition ? 1 : 0)) {}
  ~Workspace() { ldvFreeSweepWorkspace(pool.pool(), ws); }
  std::string flags(int n) const { return std::string(ws->pivotFlags, n); }
};

const std::vector<std::vector<double>> kSpd = {
    {4, 2, 0.6, 1}, {2, 5, 1.5, -1}, {0.6, 1.5, 3, 0.2}, {1, -1, 0.2, 2.5}};

TEST(LdvSweep, InverseOfAPositiveDefiniteMatrixOnBothPaths) {
  // sweep references (numpy): np.linalg.inv of kSpd
  constexpr double kSpdInverse[] = {
      0.43292212798766383,  -0.24441017733230533, 0.40370084811102547,  0.05397070161912105,
      -0.17116422513492677, 0.4163454124903624,   -0.27525057825751736, 0.2729375481881265,
      -0.12336160370084812, 0.6291441788743254};
  for (const bool decomposition : {false, true}) {
    SCOPED_TRACE(decomposition);
    Workspace w(4, decomposition);
    std::vector<double> m = packed(kSpd);
    ASSERT_EQ(zswpn(m.data(), 4, 4, w.ws), 0);
    EXPECT_EQ(w.ws->rank, 4);
    EXPECT_EQ(w.flags(4), "1111");
    for (size_t k = 0; k < m.size(); ++k) EXPECT_NEAR(m[k], kSpdInverse[k], 1e-14) << k;
  }
}

TEST(LdvSweep, DiagonalMatrixAndAllZeroMatrix) {
  Workspace w(3, false);
  std::vector<double> d = packed({{4, 0, 0}, {0, 1, 0}, {0, 0, 9}});
  ASSERT_EQ(zswpn(d.data(), 3, 3, w.ws), 0);
  EXPECT_EQ(w.ws->rank, 3);
  EXPECT_DOUBLE_EQ(at(d, 0, 0), 0.25);
  EXPECT_DOUBLE_EQ(at(d, 1, 1), 1);
  EXPECT_DOUBLE_EQ(at(d, 2, 2), 1.0 / 9);
  std::vector<double> z(6, 0.0);
  ASSERT_EQ(zswpn(z.data(), 3, 3, w.ws), 0);
  EXPECT_EQ(w.ws->rank, 0);
  EXPECT_EQ(w.flags(3), "000");
  for (double v : z) EXPECT_EQ(v, 0);
  // A zero diagonal sums to 0: nothing is swept and every (unswept) element becomes 0.
  std::vector<double> offDiagonal = packed({{0, 2, 0}, {2, 0, 1}, {0, 1, 0}});
  ASSERT_EQ(zswpn(offDiagonal.data(), 3, 3, w.ws), 0);
  EXPECT_EQ(w.ws->rank, 0);
  for (double v : offDiagonal) EXPECT_EQ(v, 0);
}

TEST(LdvSweep, DecompositionThatCannotRunLeavesTheMatrixWithRankZero) {
  // A value that is not a number stops the decomposition: rank 0, result 0, matrix unchanged.
  Workspace w(2, true);
  std::vector<double> m = packed({{1, NAN}, {NAN, 2}});
  ASSERT_EQ(zswpn(m.data(), 2, 2, w.ws), 0);
  EXPECT_EQ(w.ws->rank, 0);
  EXPECT_EQ(m[0], 1);
  EXPECT_TRUE(std::isnan(m[1]));
  EXPECT_EQ(m[2], 2);
}

TEST(LdvSweep, BorderedCrossProductLeavesCoefficientsAndResidualSumOfSquares) {
  // sweep references (numpy): lstsq of y on X and inv(X'X)
  constexpr double kBorderedCoefficients[] = {0.413579032935856, 1.053451109182154,
                                              0.330470532506017};
  constexpr double kBorderedRss[] = {0.7663891365063089};
  constexpr double kBorderedInverseXtX[] = {0.19830270442778933,    -0.05868184730856343,
                                            0.12216334172401318,    -0.017853517610820057,
                                            -0.0019841883165979232, 0.10261386525732209};
  const double x[6][3] = {{1, 0.5, 2},   {1, -1.2, 0.3}, {1, 2.2, -0.7},
                          {1, 0.1, 1.1}, {1, -0.4, -2},  {1, 1.7, 0.4}};
  const double y[6] = {1.3, -0.2, 2.9, 0.8, -1.1, 2.2};
  std::vector<std::vector<double>> c(4, std::vector<double>(4, 0.0));
  for (int r = 0; r < 6; ++r) {
    const double row[4] = {x[r][0], x[r][1], x[r][2], y[r]};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) c[i][j] += row[i] * row[j];
  }
  Workspace w(4, false);
  std::vector<double> m = packed(c);
  ASSERT_EQ(zswpn(m.data(), 3, 4, w.ws), 0);
  EXPECT_EQ(w.ws->rank, 3);
  EXPECT_EQ(w.flags(4), "1110");
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(at(m, 3, j), kBorderedCoefficients[j], 1e-13) << j;
  EXPECT_NEAR(at(m, 3, 3), kBorderedRss[0], 1e-13);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(m[k], kBorderedInverseXtX[k], 1e-14) << k;
}

// A G A for the packed symmetric A and G of order n, as a full matrix.
std::vector<double> aga(const std::vector<double>& a, const std::vector<double>& g, int n) {
  std::vector<double> out(n * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        for (int l = 0; l < n; ++l) out[i * n + j] += at(a, i, k) * at(g, k, l) * at(a, l, j);
  return out;
}

TEST(LdvSweep, SingularMatrixGivesAGeneralisedInverseOnBothPaths) {
  // The third column is the sum of the first two.
  const std::vector<double> a = packed({{2, 1, 3}, {1, 3, 4}, {3, 4, 7}});
  {
    Workspace w(3, false);
    std::vector<double> m = a;
    ASSERT_EQ(zswpn(m.data(), 3, 3, w.ws), 0);
    EXPECT_EQ(w.ws->rank, 2);
    const std::string flags = w.flags(3);
    int dropped = -1;
    for (int i = 0; i < 3; ++i)
      if (flags[i] == '0') dropped = i;
    ASSERT_GE(dropped, 0);
    EXPECT_NEAR(at(m, dropped, dropped), 0, 1e-14);  // the residual of a collinear row
    // The swept block with the dropped row and column cleared is a generalised inverse.
    std::vector<double> g = m;
    for (int j = 0; j < 3; ++j) g[ivlPackedIndex(dropped, j)] = 0;
    const std::vector<double> product = aga(a, g, 3);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(product[i * 3 + j], at(a, i, j), 1e-13);
  }
  {
    // sweep references (numpy): np.linalg.pinv
    constexpr double kSingularPinv[] = {0.3999999999999996,    -0.33333333333333315,
                                        0.33333333333333326,   0.0666666666666666,
                                        3.651015981734548e-17, 0.06666666666666667};
    Workspace w(3, true);
    std::vector<double> m = a;
    ASSERT_EQ(zswpn(m.data(), 3, 3, w.ws), 0);
    EXPECT_EQ(w.ws->rank, 2);
    EXPECT_EQ(w.flags(3), "110");
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(m[k], kSingularPinv[k], 1e-14) << k;
  }
}

// The Gram matrix of unit vectors (1, 0), (c1, s1), (c2, s2): after sweeping the first, the
// others keep shares s1^2 and s2^2 of their diagonals, and only one of them can be swept.
std::vector<double> gram(double share1, double share2) {
  const double v[3][2] = {{1, 0},
                          {std::sqrt(1 - share1), std::sqrt(share1)},
                          {std::sqrt(1 - share2), std::sqrt(share2)}};
  std::vector<std::vector<double>> m(3, std::vector<double>(3));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = v[i][0] * v[j][0] + v[i][1] * v[j][1];
  return packed(m);
}

TEST(LdvSweep, PivotsByShareKeptWithNearTiesToTheLowerIndex) {
  Workspace w(3, false);
  std::vector<double> nearTie = gram(0.5, 0.5 + 5e-9);
  ASSERT_EQ(zswpn(nearTie.data(), 3, 3, w.ws), 0);
  EXPECT_EQ(w.flags(3), "110");
  std::vector<double> clearWin = gram(0.5, 0.5 + 1e-6);
  ASSERT_EQ(zswpn(clearWin.data(), 3, 3, w.ws), 0);
  EXPECT_EQ(w.flags(3), "101");
}

TEST(LdvSweep, RefusalsAndWorkspaceAccounting) {
  CountingPool pool;
  int64_t bytes = 0;
  SweepWorkspace* ws = ldvNewSweepWorkspace(pool.pool(), 3, &bytes, 0);
  ASSERT_NE(ws, nullptr);
  EXPECT_EQ(bytes, static_cast<int64_t>(sizeof(SweepWorkspace)) + 25 * 3);
  EXPECT_EQ(ws->capacity, 3);
  EXPECT_EQ(ws->tolerance, 1e-10);
  EXPECT_EQ(std::string(ws->mode), "  ");
  EXPECT_EQ(ws->useDecomposition, 0);
  // Larger than the capacity: 1 and nothing changed; an element too large: 1.
  std::vector<double> four = packed(kSpd);
  const std::vector<double> before = four;
  EXPECT_EQ(zswpn(four.data(), 4, 4, ws), 1);
  EXPECT_EQ(four, before);
  // After the division by the diagonal's absolute sum 2 an element of 5e199 remains: refused,
  // the matrix left divided.
  std::vector<double> large = packed({{1, 1e200}, {1e200, 1}});
  EXPECT_EQ(zswpn(large.data(), 2, 2, ws), 1);
  EXPECT_EQ(large[0], 0.5);
  ldvFreeSweepWorkspace(pool.pool(), ws);
  EXPECT_TRUE(pool.live.empty());

  SweepWorkspace* wd = ldvNewSweepWorkspace(pool.pool(), 3, &bytes, 1);
  ASSERT_NE(wd, nullptr);
  EXPECT_EQ(bytes, static_cast<int64_t>(sizeof(SweepWorkspace)) + 25 * 3 + 16 * 9);
  EXPECT_EQ(wd->useDecomposition, 1);
  ldvFreeSweepWorkspace(pool.pool(), wd);
  EXPECT_TRUE(pool.live.empty());

  EXPECT_EQ(ldvNewSweepWorkspace(nullptr, 3, &bytes, 0), nullptr);
  for (int refuse = 0; refuse < 4; ++refuse) {
    CountingPool failing;
    failing.refuseAt = refuse;
    EXPECT_EQ(ldvNewSweepWorkspace(failing.pool(), 3, &bytes, 1), nullptr) << refuse;
  }
}

TEST(LdvCovariance, SandwichCorrelationAndScaling) {
  // sweep references (numpy): P Q P
  constexpr double kSandwich[] = {
      30.18,  36.74,  68.875, 12.962, 30.87, 21.512000000000004, 1.1099999999999999,
      -8.945, -4.441, 6.42};
  const std::vector<double> p = packed(kSpd);
  const std::vector<double> q =
      packed({{1, 0.3, -0.2, 0}, {0.3, 2, 0.4, 0.1}, {-0.2, 0.4, 1.5, -0.3}, {0, 0.1, -0.3, 0.8}});
  std::vector<double> r(10, -1.0);
  double work[4];
  ldvComputeQuadraticForms(4, p.data(), q.data(), r.data(), work);
  for (int k = 0; k < 10; ++k) EXPECT_NEAR(r[k], kSandwich[k], 1e-12) << k;

  // Standard deviations 2, 3 and 0: correlation 1.2 / 6 = 0.2, the zero-variance row cleared.
  std::vector<double> cov = packed({{4, 1.2, 0.5}, {1.2, 9, 0.1}, {0.5, 0.1, 0}});
  double sd[3];
  ldvCovarianceToCorrelation(3, cov.data(), sd);
  EXPECT_EQ(sd[0], 2);
  EXPECT_EQ(sd[1], 3);
  EXPECT_EQ(sd[2], 0);
  const std::vector<double> corr = packed({{1, 0.2, 0}, {0.2, 1, 0}, {0, 0, 0}});
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(cov[k], corr[k], 1e-16) << k;
  std::vector<double> tiny = packed({{1, 1e-14}, {1e-14, 1}});
  ldvCovarianceToCorrelation(2, tiny.data(), sd);
  EXPECT_EQ(tiny[1], 0);

  const double left[2] = {2, 3};
  const double right[2] = {5, 7};
  std::vector<double> s = packed({{1, 2}, {2, 4}});
  EXPECT_EQ(ldvScalePackedBySides(s.data(), left, s.data(), right, 2), 2);
  EXPECT_EQ(s, (std::vector<double>{10, 30, 84}));
  EXPECT_EQ(ldvScalePackedBySides(s.data(), left, s.data(), right, 0), 0);

  const double v[5] = {1, -4, 3, 4, -2};
  EXPECT_EQ(ldvMaxAbsIndex(v, 5), 1);  // the first of the ties
  EXPECT_EQ(ldvMaxAbsIndex(v, 0), 0);
  EXPECT_EQ(ldvTripleDot(v, v, v, 3), 1 - 64 + 27);
}

}  // namespace
