// The derivative of a STATE covariance option by one of its elements, which both run paths take.
// Expected values are computed here from the option's own matrix: Sigma = L L' is quadratic in
// L, so the central difference (Sigma(L + hE) - Sigma(L - hE)) / 2h with E the unit matrix at
// (p, q) is exactly dL L' + L dL' (up to rounding); a diagonal of standard deviations gives
// d(s^2)/ds = 2 s, and a diagonal of variances or a given matrix the unit entry itself. The
// derivative by a program's listed value is checked against central differences of the block the
// builders write from such a list (sspCovBlockFromValues).
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "procs/statespace/derivatives/cov_form_deriv.h"
#include "procs/statespace/model/state_block_values.h"

namespace {

using ssm::SspCovFormElement;
using Dense = std::vector<std::vector<double>>;

// The kernel's entries gathered into a dense symmetric m x m matrix.
Dense derivative(const SspCovFormElement& f, int32_t p, int32_t q, double scale) {
  Dense d(f.order, std::vector<double>(f.order, 0.0));
  ssm::sspCovFormElementDerivative(f, p, q, scale, [&](int32_t i, int32_t j, double v) {
    d[i][j] += v;
    if (i != j) d[j][i] += v;
  });
  return d;
}

// L L' of the m x r factor held as a row-packed lower trapezoid.
Dense factorProduct(const std::vector<double>& trapezoid, int32_t m, int32_t r) {
  Dense L(m, std::vector<double>(r, 0.0));
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j <= std::min(i, r - 1); ++j)
      L[i][j] = trapezoid[ssm::sspTrapezoidRowStart(i, r) + j];
  Dense s(m, std::vector<double>(m, 0.0));
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j < m; ++j)
      for (int32_t k = 0; k < r; ++k) s[i][j] += L[i][k] * L[j][k];
  return s;
}

TEST(SsmCovFormDerivTest, FactorElementsMatchTheCentralDifferenceOfLLt) {
  const int32_t m = 3, r = 2;
  // Rows of the trapezoid: (L00), (L10 L11), (L20 L21).
  const std::vector<double> values{0.7, -0.4, 1.3, 0.9, 0.2};
  const SspCovFormElement f{ssm::kSspFormFull, true, m, r, values.data()};
  const double h = 1e-3, scale = 1.5;
  for (int32_t p = 0; p < m; ++p)
    for (int32_t q = 0; q <= std::min(p, r - 1); ++q) {
      std::vector<double> up = values, down = values;
      const int64_t at = ssm::sspTrapezoidRowStart(p, r) + q;
      up[at] += h;
      down[at] -= h;
      const Dense hi = factorProduct(up, m, r), lo = factorProduct(down, m, r);
      const Dense d = derivative(f, p, q, scale);
      for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < m; ++j)
          EXPECT_NEAR(d[i][j], scale * (hi[i][j] - lo[i][j]) / (2 * h), 1e-10)
              << "L(" << p << "," << q << ") at (" << i << "," << j << ")";
    }
  // No element above the factor's diagonal, past its rank or outside the block.
  for (const auto& [p, q] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {2, 2}, {3, 0}})
    EXPECT_EQ(derivative(f, p, q, 1.0), Dense(m, std::vector<double>(m, 0.0)));
}

TEST(SsmCovFormDerivTest, ScalarDiagonalAndGivenForms) {
  const std::vector<double> s{0.5, 2.0, -1.5};
  const struct {
    const char* what;
    SspCovFormElement form;
    int32_t p, q;
    Dense expected;
  } cases[] = {
      {"a diagonal of variances",
       {ssm::kSspFormDiagonal, false, 3, 0, s.data()},
       1,
       1,
       {{0, 0, 0}, {0, 3, 0}, {0, 0, 0}}},
      {"a diagonal of standard deviations: 2 s_p",
       {ssm::kSspFormDiagonal, true, 3, 0, s.data()},
       2,
       2,
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 3 * 2 * -1.5}}},
      {"a multiple of the identity",
       {ssm::kSspFormIdentity, false, 3, 0, s.data()},
       0,
       0,
       {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}}},
      {"a multiple of the identity by its standard deviation",
       {ssm::kSspFormIdentity, true, 3, 0, s.data()},
       0,
       0,
       {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}}},
      {"a given matrix's lower-triangle entry",
       {ssm::kSspFormFull, false, 3, 0, s.data()},
       2,
       0,
       {{0, 0, 3}, {0, 0, 0}, {3, 0, 0}}},
      {"a given matrix above its diagonal",
       {ssm::kSspFormFull, false, 3, 0, s.data()},
       0,
       2,
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(derivative(c.form, c.p, c.q, 3.0), c.expected) << c.what;
}

// Every listed value of each form a program can give (the scalar and diagonal forms as variances
// and as standard deviations, an m x m matrix of which the block is the lower triangle, an
// m x r factor grid of which L is the lower trapezoid): the derivative by value k against the
// central difference of the packed block the builder writes from the list.
TEST(SsmCovFormDerivTest, ListedProgramValuesMatchTheBlockTheBuilderWrites) {
  const struct {
    int32_t form;
    bool asFactor;
    int32_t m, rank;
    std::vector<double> values;
  } cases[] = {
      {ssm::kSspFormIdentity, false, 3, 3, {2.5}},
      {ssm::kSspFormIdentity, true, 3, 3, {1.5}},
      {ssm::kSspFormDiagonal, false, 3, 3, {2.0, 0.5, 3.0}},
      {ssm::kSspFormDiagonal, true, 3, 3, {1.2, -0.7, 0.4}},
      {ssm::kSspFormFull, false, 3, 3, {4.0, 9.0, 9.0, 1.0, 3.0, 9.0, 0.5, -0.2, 2.0}},
      {ssm::kSspFormFull, true, 3, 3, {1.1, 7.0, 7.0, 0.3, 0.9, 7.0, -0.4, 0.6, 1.3}},
      {ssm::kSspFormFull, true, 3, 2, {1.1, 7.0, 0.3, 0.9, -0.4, 0.6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "form " << c.form << " factor " << c.asFactor << " rank "
                                    << c.rank);
    const int32_t m = c.m, packed = m * (m + 1) / 2;
    const auto block = [&](const std::vector<double>& values) {
      std::vector<double> out(packed, 0.0), dense(m * m, 0.0);
      EXPECT_TRUE(ssm::sspCovBlockFromValues({c.form, c.asFactor, true, values.data()}, m, c.rank,
                                             true, out.data(), dense.data()));
      return out;
    };
    for (int32_t k = 0; k < static_cast<int32_t>(c.values.size()); ++k) {
      std::vector<double> analytic(packed, 0.0), work(m * m, 0.0);
      ssm::sspCovFormValueDerivative(
          {c.form, c.asFactor, m, c.rank}, k, 1.0, [&](int32_t i) { return c.values[i]; },
          work.data(), [&](int32_t i, int32_t j, double v) {
            analytic[i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i] += v;
          });
      const double h = 1e-4;
      std::vector<double> up = c.values, down = c.values;
      up[k] += h;
      down[k] -= h;
      const std::vector<double> a = block(up), b = block(down);
      for (int32_t e = 0; e < packed; ++e)
        EXPECT_NEAR(analytic[e], (a[e] - b[e]) / (2 * h), 1e-9) << "value " << k << " entry " << e;
    }
  }
}

}  // namespace
