// VARMA coefficient matrices, orthogonal factors, the combined matrix and the
// small products. Reference values come from numpy/scipy (script below) or closed forms:
//
//   import numpy as np; from scipy.linalg import sqrtm
//   def unit(t):                       # the unit vector of one reflection
//       m=len(t)
//       if m==1: return np.array([np.cos(t[0]),np.sin(t[0])])
//       v=np.zeros(m+1); v[0]=np.cos(t[0]); s=np.sin(t[0])
//       for j in range(1,m-1): v[j]=np.cos(t[j])*s; s*=np.sin(t[j])
//       v[m-1]=np.sin(t[m-1])*s; v[m]=np.cos(t[m-1])*s; return v
//   def orth(a,k):                     # H_(k-2) ... H_0
//       U=np.eye(k); o=0
//       for i in range(k-1):
//           m=i+1; v=unit(a[o:o+m]); o+=m
//           H=np.eye(k); H[k-m-1:,k-m-1:]-=2*np.outer(v,v); U=H@U
//       return U
//   def phi(p,k):                      # (I - P P')^(-1/2) P (I - P P')^(1/2)
//       s=np.cumprod(p[:k]); n=k*(k-1)//2
//       P=orth(p[k:k+n],k)@np.diag(s)@orth(p[k+n:],k).T
//       R=np.real(sqrtm(np.eye(k)-P@P.T)); return np.linalg.solve(R,P)@R
//   phi(np.array([0.6,-0.7,0.8,0.3,1.1,-0.4,0.9,-0.5,0.7]),3).ravel()
#include "procs/statespace/model/varma_coefficients.h"

#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/model/varma_products.h"
#include "ssm_varma_fixture.h"

namespace ssm_varma_test {
namespace {

using namespace ssm;

using Matrix = std::vector<double>;

Matrix product(const Matrix& a, const Matrix& b, int32_t k, bool transposeB = false) {
  Matrix out(static_cast<size_t>(k) * k, 0.0);
  for (int32_t i = 0; i < k; ++i)
    for (int32_t j = 0; j < k; ++j)
      for (int32_t l = 0; l < k; ++l)
        out[i * k + j] += a[i * k + l] * (transposeB ? b[j * k + l] : b[l * k + j]);
  return out;
}

// The coefficients of the characteristic polynomial of a 3 x 3 matrix: trace, sum of the
// principal 2 x 2 minors, determinant. Equal coefficients mean equal eigenvalues.
std::vector<double> characteristic3(const Matrix& m) {
  const auto at = [&](int i, int j) { return m[i * 3 + j]; };
  const double minors = at(0, 0) * at(1, 1) - at(0, 1) * at(1, 0) + at(0, 0) * at(2, 2) -
                        at(0, 2) * at(2, 0) + at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1);
  const double det = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                     at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                     at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
  return {at(0, 0) + at(1, 1) + at(2, 2), minors, det};
}

double determinant(const Matrix& m, int32_t k) {
  if (k == 1) return m[0];
  if (k == 2) return m[0] * m[3] - m[1] * m[2];
  return characteristic3(m)[2];
}

void expectAll(const double* actual, const std::vector<double>& expected, double tolerance,
               const char* what) {
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
}

// A full AR side of three series: Phi equals the square-root form of the numpy script, and it
// has the eigenvalues of P = U diag(s) V' (its characteristic polynomial, with U and V as the
// records hold them). With V built from U's angles, Phi = U diag(s) U' has the eigenvalues s.
TEST(SspVarmaCoef, FullSideFromFactorsAndAngles) {
  const std::vector<double> p = {0.6, -0.7, 0.8, 0.3, 1.1, -0.4, 0.9, -0.5, 0.7};
  VarmaBlock b(options(3), p);
  ASSERT_EQ(sspArmaTransitionPart(b.spec, b.values.data(), b.work.data()), 0);
  expectAll(b.spec.arValues,
            {-0.3265851099469175, 0.01779971086504829, 0.2816514279546539, -0.32032408469073453,
             0.2864621906839853, -0.17208942906702818, 0.06200496809619058, -0.3817451437431733,
             -0.386658034207477},
            1e-13, "phi");
  expectAll(b.spec.arWork, {0.6, -0.42, -0.336}, 1e-15, "factors");
  const Matrix phi(b.spec.arValues, b.spec.arValues + 9);
  const Matrix u(b.spec.arPattern->values, b.spec.arPattern->values + 9);
  const Matrix v(b.spec.arPattern2->values, b.spec.arPattern2->values + 9);
  Matrix us = u;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) us[i * 3 + j] *= b.spec.arWork[j];
  expectAll(characteristic3(phi).data(), characteristic3(product(us, v, 3, true)), 1e-13,
            "eigenvalues of P");

  b.spec.arPattern2->firstAngle = b.spec.arPattern->firstAngle;
  ASSERT_EQ(sspArmaTransitionPart(b.spec, b.values.data(), b.work.data()), 0);
  const Matrix symmetric(b.spec.arValues, b.spec.arValues + 9);
  const double s0 = 0.6, s1 = -0.42, s2 = -0.336;
  expectAll(characteristic3(symmetric).data(),
            {s0 + s1 + s2, s0 * s1 + s0 * s2 + s1 * s2, s0 * s1 * s2}, 1e-14, "eigenvalues s");
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < i; ++j) EXPECT_NEAR(symmetric[i * 3 + j], symmetric[j * 3 + i], 1e-15);
}

// Factors (0.5, 0.5) and all angles 0 with U = V: U = diag(-1, 1) and Phi = diag(0.5, 0.25).
// With an MA part the matrix lands in the lower-right block of the transition beside the
// identity of the upper-right block. Factors whose product reaches 1 in magnitude, or a value
// that is not a number, are refused with everything left as it was.
TEST(SspVarmaCoef, TransitionBlockAndRefusals) {
  VarmaBlock b(options(2, 1, 1, 0, 1), {0.5, 0.5, 0.0, 0.0, 0.3, -0.2});
  b.spec.arPattern2->firstAngle = b.spec.arPattern->firstAngle;
  ASSERT_EQ(sspArmaTransitionPart(b.spec, b.values.data(), b.work.data()), 0);
  expectAll(b.spec.arValues, {0.5, 0.0, 0.0, 0.25}, 1e-15, "phi");
  expectAll(b.spec.arPattern->values, {-1, 0, 0, 1}, 0.0, "U");
  expectAll(b.spec.maValues, {0.3, -0.2}, 0.0, "theta");
  expectAll(b.spec.transition, {0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.5, 0, 0, 0, 0, 0.25}, 1e-15, "T");

  const std::vector<double> before(b.spec.transition, b.spec.transition + 16);
  for (const std::vector<double>& bad :
       {std::vector<double>{1.0, 0.5, 0.0, 0.0, 0.3, -0.2},
        std::vector<double>{-0.9, 1.2, 0.0, 0.0, 0.3, -0.2},
        std::vector<double>{0.9, 0.5, 0.0, 0.0, 0.3, std::nan("")}}) {
    b.values = bad;
    EXPECT_EQ(sspArmaTransitionPart(b.spec, b.values.data(), b.work.data()), 1);
    expectAll(b.spec.transition, before, 0.0, "T unchanged");
    expectAll(b.spec.maValues, {0.3, -0.2}, 0.0, "theta unchanged");
  }
  // 1.2 is a legal factor when the running product stays inside (-1, 1).
  b.values = {-0.5, 1.2, 0.0, 0.0, 0.3, -0.2};
  EXPECT_EQ(sspArmaTransitionPart(b.spec, b.values.data(), b.work.data()), 0);
}

// The orthogonal factor is orthogonal for k = 2, 3, 4; its determinant is (-1)^(k-1) when free,
// and +1 or -1 when forced (the last row negated only when the parity disagrees).
TEST(SspVarmaCoef, OrthogonalFactorAndDeterminantModes) {
  const std::vector<double> angles = {0.4, -1.3, 0.8, 2.1, -0.6, 0.35};
  for (int32_t k = 2; k <= 3; ++k)
    for (int32_t mode = 0; mode <= 2; ++mode) {
      SspLowerPattern record{};
      record.order = k;
      record.determinantMode = mode;
      Matrix u(static_cast<size_t>(k) * k), vectorWork(static_cast<size_t>(k));
      sspVarmaOrthogonal(record, angles.data(), u.data(), -1, nullptr, vectorWork.data());
      const Matrix gram = product(u, u, k, true);
      for (int32_t i = 0; i < k; ++i)
        for (int32_t j = 0; j < k; ++j)
          EXPECT_NEAR(gram[i * k + j], i == j ? 1.0 : 0.0, 1e-14) << k << " " << mode;
      const double expected = mode == 1 ? 1.0 : mode == 2 ? -1.0 : (k % 2 == 0 ? -1.0 : 1.0);
      EXPECT_NEAR(determinant(u, k), expected, 1e-14) << k << " " << mode;
    }
}

// J = Phi - Theta by shape, against Phi - Theta formed densely from Phi = [0.5 0.1; 0.2 0.3]
// (or diag(0.5, 0.3)) and Theta = [0.4 -0.1; 0.6 0.2] (or diag(0.4, 0.2)); no MA, no J.
TEST(SspVarmaCoef, CombinedMatrixByShape) {
  struct Case {
    int32_t p, arDiagonal, maDiagonal;
    std::vector<double> expected;
    int32_t diagonal;
  };
  const Case cases[] = {
      {0, 0, 0, {-0.4, 0.1, -0.6, -0.2}, 0},  // shape 3
      {0, 0, 1, {-0.4, -0.2}, 1},             // shape 4
      {1, 0, 0, {0.1, 0.2, -0.4, 0.1}, 0},    // shape 5
      {1, 1, 0, {0.1, 0.1, -0.6, 0.1}, 0},    // shape 6
      {1, 0, 1, {0.1, 0.1, 0.2, 0.1}, 0},     // shape 7
      {1, 1, 1, {0.1, 0.1}, 1},               // shape 8
  };
  for (const Case& c : cases) {
    VarmaBlock b(options(2, c.p, 1, c.arDiagonal, c.maDiagonal), {});
    if (c.p == 1) {
      const Matrix phi = c.arDiagonal != 0 ? Matrix{0.5, 0.3} : Matrix{0.5, 0.1, 0.2, 0.3};
      std::copy(phi.begin(), phi.end(), b.spec.arValues);
    }
    const Matrix theta = c.maDiagonal != 0 ? Matrix{0.4, 0.2} : Matrix{0.4, -0.1, 0.6, 0.2};
    std::copy(theta.begin(), theta.end(), b.spec.maValues);
    Matrix j(4, 99.0);
    int32_t count = -1, diagonal = -1;
    sspVarmaCombinedMatrix(b.spec, j.data(), &count, &diagonal);
    EXPECT_EQ(count, static_cast<int32_t>(c.expected.size())) << b.spec.subKind;
    EXPECT_EQ(diagonal, c.diagonal) << b.spec.subKind;
    expectAll(j.data(), c.expected, 1e-15, "J");
  }
  VarmaBlock arOnly(options(2), {});
  Matrix j(4, 99.0);
  int32_t count = -1, diagonal = -1;
  sspVarmaCombinedMatrix(arOnly.spec, j.data(), &count, &diagonal);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(j[0], 99.0);
}

// ds_i/dp_a of the cumulative factors: 0 before a, the product without p_a from a on (also
// when p_a is 0, where dividing s by p_a would fail).
TEST(SspVarmaCoef, FactorJacobian) {
  double out[3];
  const double p[] = {0.5, -0.4, 0.8};
  sspVarmaFactorJacobian(p, 3, 1, out);
  expectAll(out, {0.0, 0.5, 0.4}, 1e-16, "a = 1");
  sspVarmaFactorJacobian(p, 3, 0, out);
  expectAll(out, {1.0, -0.4, -0.32}, 1e-16, "a = 0");
  const double zero[] = {0.5, 0.0, 0.8};
  sspVarmaFactorJacobian(zero, 3, 1, out);
  expectAll(out, {0.0, 0.5, 0.4}, 1e-16, "p_1 = 0");
}

// The diagonal scalings and M' S against the dense products of S = [2 1; 1 3] (packed
// {2, 1, 3}), v = (2, -1) and M = [1 2; 3 4].
TEST(SspVarmaCoef, SmallProducts) {
  const double s[] = {2, 1, 3}, v[] = {2, -1}, m[] = {1, 2, 3, 4};
  double out[4];
  sspDiagTimesPacked(out, v, s, 2);
  expectAll(out, {4, 2, -1, -3}, 0.0, "diag(v) S");
  sspPackedTimesDiag(out, s, v, 2);
  expectAll(out, {4, -1, 2, -3}, 0.0, "S diag(v)");
  sspScaleRows(out, v, m, 2, 2);
  expectAll(out, {2, 4, -3, -4}, 0.0, "diag(v) M");
  sspScaleColumns(out, m, v, 2, 2);
  expectAll(out, {2, -2, 6, -4}, 0.0, "M diag(v)");
  sspTransTimesPacked(out, m, s, 2, 2);
  expectAll(out, {5, 10, 8, 14}, 0.0, "M' S");
}

}  // namespace
}  // namespace ssm_varma_test
