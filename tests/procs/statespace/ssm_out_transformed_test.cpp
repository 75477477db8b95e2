// ParameterEstimates rows of coefficients that are functions of the parameters: the matrices
// of VARMA blocks and the polynomials of ARMA trend elements, their labels and order read back
// from the captured table, and their delta-method standard errors against an independent
// computation.
//
// References (/usr/bin/python3 with numpy): the parametrizations written out anew, the
// Jacobian by central differences, and the standard errors sqrt(diag(J' C J)) on the hand-made
// covariance C = 0.01 A A' + 0.05 I, A[i][j] = sin(i + 2j + 1):
//
//   import numpy as np
//   h = 1e-6
//   def cov(n):
//       A = np.array([[np.sin(i + 2 * j + 1) for j in range(n)] for i in range(n)])
//       return 0.01 * A @ A.T + 0.05 * np.eye(n)
//   def delta(g, x, C):
//       J = np.array([(g(x + h * e) - g(x - h * e)) / (2 * h) for e in np.eye(len(x))])
//       return J.T @ C @ J
//   def refl(t):
//       v = np.array([np.cos(t), np.sin(t)]); return np.eye(2) - 2 * np.outer(v, v)
//   def phi(x):  # factors p0, p1, the angle of U, the angle of V
//       s = np.array([x[0], x[0] * x[1]]); c = np.sqrt(1 - s * s)
//       U, V = refl(x[2]), refl(x[3])
//       return (U @ np.diag(s / c) @ V.T @ U @ np.diag(c) @ U.T).ravel()
//   def lead(x): return np.array([x[0], x[0] * x[1]])
//   C = cov(11)
//   for x, f in ((np.array([0.6, -0.5, 0.4, -1.1]), 1), (np.array([-0.7, 0.3, 2.0, 0.8]), 5)):
//       S = C[f:f + 4, f:f + 4]
//       print(phi(x), np.sqrt(np.diag(delta(phi, x, S))))
//       print(np.sqrt(np.diag(delta(lead, x, S))))
//   def pacf_to_ar(r):  # Durbin-Levinson
//       a = np.zeros(0)
//       for rk in r: a = np.append(a - rk * a[::-1], rk)
//       return a
//   C = cov(9)
//   for x, f in (([0.5, -0.3], 3), ([0.4], 5), ([-0.6], 6), ([0.7, 0.2], 7)):
//       x = np.array(x); S = C[f:f + len(x), f:f + len(x)]
//       print(pacf_to_ar(x), np.sqrt(np.diag(delta(pacf_to_ar, x, S))))
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/output/parameter_tables.h"
#include "ssm_out_fixture.h"
#include "ssm_varma_fixture.h"

namespace {

using ssm_test::OutFixture;
using ssm_test::text;
using Texts = std::vector<std::string>;

// The packed hand-made covariance of the references.
std::vector<double> handCovariance(int n) {
  std::vector<double> packed;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double sum = 0.0;
      for (int l = 0; l < n; ++l) sum += std::sin(i + 2 * l + 1) * std::sin(j + 2 * l + 1);
      packed.push_back(0.01 * sum + (i == j ? 0.05 : 0.0));
    }
  return packed;
}

std::string pair(int32_t number, int i, int j) {
  return text(number, {std::to_string(i), std::to_string(j)});
}

// One VARMA block V of two series with full AR and MA matrices and the show-all flag, and a
// diagonal COV, after one named parameter g: AR parameters at component positions 0..3 (two
// factors, the angle of U, the angle of V), MA at 4..7, COV at 8..9.
struct VarmaModel : OutFixture {
  ssm_varma_test::VarmaBlock block{ssm_varma_test::options(2, 1, 1), std::vector<double>(10)};
  int32_t oneEntry[1] = {0};
  std::vector<double> values{0.25, 0.6, -0.5, 0.4, -1.1, -0.7, 0.3, 2.0, 0.8, 0.9, 1.1};
  std::vector<double> covariance = handCovariance(11);
  VarmaModel() {
    ssm::SspVarmaSpec& v = block.spec;
    v.showAll = 1;
    for (ssm::SspLowerPattern* p : {v.arPattern, v.arPattern2, v.maPattern, v.maPattern2})
      p->rowNumbers = oneEntry;
    context.decls.parmSymbols = list({"g"});
    context.estimation.parmsParmCount = 1;
    context.estimation.parmCount = 11;
    context.decls.maxParmNameLen = 1;
    context.estimation.parmValue = values.data();
    context.estimation.parmCovariance = covariance.data();
    context.decls.stateDeclCount = 1;
    context.decls.stateDecls = arena.make<ssm::SspStateDecl>(1);
    ssm::SspStateDecl& d = context.decls.stateDecls[0];
    d.name = symbol("V");
    d.used = 1;
    d.kind = ssm::kSspStateVarma;
    d.varma = &v;
    d.width = 4;
    d.seriesCount = 2;
    d.elementParameterCount = 10;
    d.cov.form = ssm::kSspFormDiagonal;
    d.cov.freeElements = 2;
    d.cov.firstElementParameter = 8;
  }
};

TEST(SsmOutTransformedTest, VarmaMatricesFactorsAndAnglesWithDeltaMethodErrors) {
  VarmaModel f;
  // The record's matrices start stale (zero): the table shows them at the estimates.
  EXPECT_EQ(ssm::sspTabParameterEstimates(f.context), 0);
  const Texts ar(8, text(1147)), ma(8, text(1148));
  Texts type = ar;
  type.insert(type.end(), ma.begin(), ma.end());
  type.insert(type.end(), {text(1117), text(1117)});
  EXPECT_EQ(f.column("ParameterEstimates", "Type"), type);
  EXPECT_EQ(f.column("ParameterEstimates", "Component"), Texts(18, "V"));
  const Texts parameter{pair(1149, 1, 1), pair(1149, 1, 2), pair(1149, 2, 1), pair(1149, 2, 2),
                        pair(1150, 1, 1), pair(1150, 2, 2), pair(1152, 1, 1), pair(1153, 1, 1),
                        pair(1146, 1, 1), pair(1146, 1, 2), pair(1146, 2, 1), pair(1146, 2, 2),
                        pair(1151, 1, 1), pair(1151, 2, 2), pair(1154, 1, 1), pair(1155, 1, 1),
                        pair(1112, 1, 1), pair(1112, 2, 2)};
  EXPECT_EQ(f.column("ParameterEstimates", "Parameter"), parameter);
  // numpy: coefficients row by row, the cumulative factors, then the angles (their own values
  // and standard errors sqrt(C[x][x])), for AR and then MA; the COV rows are plain parameters.
  const double estimates[] = {-0.06728513972363452,
                              -0.47604463872752295,
                              -0.41058385938882225,
                              -0.22971260925649878,
                              0.6,
                              -0.3,
                              0.4,
                              -1.1,
                              0.04026433340555972,
                              0.514649912792795,
                              -0.23628238747427946,
                              0.6307639477369735,
                              -0.7,
                              -0.21,
                              2.0,
                              0.8,
                              0.9,
                              1.1};
  const double stdErrs[] = {
      0.4900337953959996,  0.34338267658547056,         0.3120778436666009,
      0.4341969325094003,  0.32406888971914394,         0.21495947178475414,
      0.32396473399243125, 0.32404861918330463,         0.5346853675649214,
      0.5831234929616955,  0.5427070380729824,          0.5203377552802593,
      0.3240996800550152,  0.22000614749067013,         0.32402742455041017,
      0.32410875416646023, std::sqrt(f.covariance[54]), std::sqrt(f.covariance[65])};
  for (size_t r = 0; r < 18; ++r) {
    EXPECT_NEAR(f.number("ParameterEstimates", r, "Estimate"), estimates[r], 1e-6) << r;
    EXPECT_NEAR(f.number("ParameterEstimates", r, "StdErr"), stdErrs[r], 1e-6) << r;
  }
}

TEST(SsmOutTransformedTest, VarmaSidesThatShowNoMatrixRows) {
  // Without the show-all flag only the matrices; a given AR side and a diagonal MA side (its
  // coefficients are its parameters) show no delta-method rows.
  VarmaModel f;
  f.block.spec.showAll = 0;
  Texts labels;
  for (const ssm::SspParmRow& row : ssm::sspComponentParmRows(f.context))
    labels.push_back(row.parameter);
  EXPECT_EQ(labels.size(), 10u);
  f.block.spec.arValuesGiven = 1;
  f.block.spec.maDiagonal = 1;
  std::vector<int32_t> positions;
  labels.clear();
  for (const ssm::SspParmRow& row : ssm::sspComponentParmRows(f.context)) {
    labels.push_back(row.parameter);
    positions.push_back(row.derived ? -2 : row.position);
  }
  EXPECT_EQ(labels,
            (Texts{pair(1146, 1, 1), pair(1146, 2, 2), pair(1112, 1, 1), pair(1112, 2, 2)}));
  EXPECT_EQ(positions, (std::vector<int32_t>{4, 5, 8, 9}));
}

TEST(SsmOutTransformedTest, AngleListRowWithoutEntriesStillCountsAsARow) {
  // Three series, AR only: the angle lists' first row given no entries (-1) yields nothing, the
  // second row is still row 2 and takes the next positions from first + k.
  OutFixture f;
  ssm_varma_test::VarmaBlock block(ssm_varma_test::options(3), std::vector<double>(9));
  int32_t entries[2] = {-1, 1};
  block.spec.showAll = 1;
  block.spec.arPattern->rowNumbers = block.spec.arPattern2->rowNumbers = entries;
  f.context.decls.stateDeclCount = 1;
  f.context.decls.stateDecls = f.arena.make<ssm::SspStateDecl>(1);
  ssm::SspStateDecl& d = f.context.decls.stateDecls[0];
  d.name = f.symbol("V");
  d.used = 1;
  d.kind = ssm::kSspStateVarma;
  d.varma = &block.spec;
  d.elementParameterCount = 9;
  Texts labels;
  std::vector<int32_t> positions;
  for (const ssm::SspParmRow& row : ssm::sspComponentParmRows(f.context))
    if (!row.derived) {
      labels.push_back(row.parameter);
      positions.push_back(row.position);
    }
  EXPECT_EQ(labels,
            (Texts{pair(1152, 2, 1), pair(1152, 2, 2), pair(1153, 2, 1), pair(1153, 2, 2)}));
  EXPECT_EQ(positions, (std::vector<int32_t>{3, 4, 6, 7}));
}

// A TREND of ARMA elements on two series y1 and y2, after one named parameter: the variances
// at component positions 0..1; element 1 estimates AR(2) at 2..3, a seasonal AR(1) at 4 and an
// MA(1) at 5; element 2 a seasonal MA(2) at 6..7. All are partial autocorrelations.
TEST(SsmOutTransformedTest, ArmaTrendCoefficientsWithDeltaMethodErrors) {
  OutFixture f;
  std::vector<double> values{0.25, 1.5, 2.5, 0.5, -0.3, 0.4, -0.6, 0.7, 0.2};
  std::vector<double> covariance = handCovariance(9);
  f.context.decls.parmSymbols = f.list({"g"});
  f.context.estimation.parmsParmCount = 1;
  f.context.estimation.parmCount = 9;
  f.context.decls.maxParmNameLen = 1;
  f.context.estimation.parmValue = values.data();
  f.context.estimation.parmCovariance = covariance.data();
  f.context.decls.trendDeclCount = 1;
  f.context.decls.trendDecls = f.arena.make<ssm::SspTrendDecl>(1);
  ssm::SspTrendDecl& t = f.context.decls.trendDecls[0];
  t.name = f.symbol("cyc");
  t.kind = ssm::kSspTrendArma;
  t.used = 1;
  t.seriesCount = 2;
  t.crossSymbols = f.list({"y1", "y2"});
  t.varianceElementParameter = 0;
  t.armaTerms = f.arena.make<ssm::SspTrendArmaTerm>(2);
  ssm::SspTrendArmaTerm& first = t.armaTerms[0];
  first.seasonLength = 4;
  first.p = 2;
  first.sp = 1;
  first.q = 1;
  first.arEstimated = first.sarEstimated = first.maEstimated = 1;
  const int32_t firstParms[4] = {2, 4, 5, -1};
  std::copy(firstParms, firstParms + 4, first.firstParm);
  ssm::SspTrendArmaTerm& second = t.armaTerms[1];
  second.seasonLength = 4;
  second.sq = 2;
  second.smaEstimated = 1;
  const int32_t secondParms[4] = {-1, -1, -1, 6};
  std::copy(secondParms, secondParms + 4, second.firstParm);

  EXPECT_EQ(ssm::sspTabParameterEstimates(f.context), 0);
  const std::string y1 = "cyc" + text(1145, {"y1"}), y2 = "cyc" + text(1145, {"y2"});
  EXPECT_EQ(f.column("ParameterEstimates", "Component"), (Texts{y1, y2, y1, y1, y1, y1, y2, y2}));
  EXPECT_EQ(f.column("ParameterEstimates", "Type"), Texts(8, text(1168)));
  EXPECT_EQ(f.column("ParameterEstimates", "Parameter"),
            (Texts{text(1165), text(1165), text(1160, {"1"}), text(1160, {"2"}), text(1161, {"1"}),
                   text(1162, {"1"}), text(1163, {"1"}), text(1163, {"2"})}));
  const double estimates[] = {1.5, 2.5, 0.65, -0.3, 0.4, -0.6, 0.56, 0.2};
  const double stdErrs[] = {std::sqrt(covariance[2]), std::sqrt(covariance[5]), 0.3885863378778831,
                            0.3125243158658484,       0.3017033758503986,       0.30925229198372145,
                            0.28402090882567294,      0.30248278635394493};
  for (size_t r = 0; r < 8; ++r) {
    EXPECT_NEAR(f.number("ParameterEstimates", r, "Estimate"), estimates[r], 1e-6) << r;
    EXPECT_NEAR(f.number("ParameterEstimates", r, "StdErr"), stdErrs[r], 1e-6) << r;
  }
}

}  // namespace
