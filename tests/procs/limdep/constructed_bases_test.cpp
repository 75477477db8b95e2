// Spline and polynomial bases of constructed effects against R (splines::splineDesign, bs,
// quantile type 2, the natural cubic construction checked against ns, poly raw = TRUE and
// scale): the values come from constructed_bases_reference.R beside this file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "procs/limdep/constructed_basis.h"
#include "procs/limdep/polynomial_effect.h"
#include "procs/limdep/spline_effect.h"

namespace limdep {
namespace {

const std::vector<double> kX = {0.3, 1.1, 1.9, 2.4, 3.0, 3.7, 4.2, 5.5, 6.1, 7.8, 8.4, 9.9};
const std::vector<double> kZ = {2.0, -1.0, 0.5, 1.5, 3.0, -2.5, 0.0, 1.0, 2.5, -0.5, 4.0, 1.0};

// R: splineDesign on the equal-spacing knot vector (ord 4).
const std::vector<double> kEqualKnots = {
    -4.5,
    -2.1000000000000001,
    0.29999999999988897,
    2.6999999999999997,
    5.0999999999999996,
    7.4999999999999991,
    9.9000000000001123,
    12.300000000000001,
    14.699999999999999,
};
const std::vector<double> kCubicBasis = {
    0.16666666666665897,
    0.66666666666666674,
    0.1666666666666744,
    1.6498547593160309e-41,
    0,
    0,
    0,
    0.049382716049380417,
    0.5740740740740653,
    0.3703703703703794,
    0.0061728395061748887,
    0,
    0,
    0,
    0.0061728395061725503,
    0.37037037037036241,
    0.5740740740740764,
    0.04938271604938882,
    0,
    0,
    0,
    0.00032552083333331776,
    0.23600260416666125,
    0.65201822916666385,
    0.1116536458333416,
    0,
    0,
    0,
    0,
    0.11165364583333072,
    0.65201822916666008,
    0.23600260416667596,
    0.00032552083333332914,
    0,
    0,
    0,
    0.033082561728394265,
    0.52922453703702987,
    0.42563657407408234,
    0.012056327160493657,
    0,
    0,
    0,
    0.0087890624999997814,
    0.39811197916666063,
    0.55240885416667351,
    0.040690104166666075,
    0,
    0,
    0,
    0,
    0.096450617283949047,
    0.64120370370370927,
    0.26157407407407007,
    0.00077160493827158907,
    0,
    0,
    0,
    0.033082561728394529,
    0.52922453703704408,
    0.42563657407406785,
    0.012056327160493546,
    0,
    0,
    0,
    0,
    0.11165364583334166,
    0.65201822916666385,
    0.23600260416666125,
    0.0003255208333333202,
    0,
    0,
    0,
    0.040690104166672271,
    0.55240885416666985,
    0.39811197916665836,
    0.0087890624999996201,
    0,
    0,
    0,
    1.6897688903790382e-41,
    0.1666666666666744,
    0.66666666666666652,
    0.166666666666659,
};
// R: bs(x, knots, degree = 2, Boundary.knots = range moved out, intercept = TRUE).
const std::vector<double> kBoundaryQuadratic = {
    0.99999999999990752,
    9.2518585385422231e-14,
    1.069961080215057e-27,
    0,
    0,
    0,
    0.44444444444440323,
    0.50000000000002953,
    0.055555555555567133,
    0,
    0,
    0,
    0.11111111111110081,
    0.66666666666666163,
    0.22222222222223767,
    0,
    0,
    0,
    0.015624999999998538,
    0.60156249999998757,
    0.38281250000001399,
    0,
    0,
    0,
    0,
    0.38281249999999106,
    0.60937500000000899,
    0.0078125000000000156,
    0,
    0,
    0,
    0.17013888888888484,
    0.74305555555555958,
    0.08680555555555565,
    0,
    0,
    0,
    0.070312499999998293,
    0.73437500000000155,
    0.19531250000000017,
    0,
    0,
    0,
    0,
    0.34722222222222204,
    0.63888888888888939,
    0.013888888888888591,
    0,
    0,
    0,
    0.17013888888888884,
    0.74305555555555769,
    0.08680555555555354,
    0,
    0,
    0,
    0,
    0.38281250000001399,
    0.60156249999998745,
    0.015624999999998602,
    0,
    0,
    0,
    0.19531250000001538,
    0.66406249999999756,
    0.14062499999998712,
    0,
    0,
    0,
    1.0871489350076303e-27,
    9.3258734068505501e-14,
    0.99999999999990674,
};
// R: the truncated-power natural cubic construction with knots 2, 4, 6, 8.
const std::vector<double> kNaturalBasis = {
    1,
    0.29999999999999999,
    0,
    0,
    1,
    1.1000000000000001,
    0,
    0,
    1,
    1.8999999999999999,
    0,
    0,
    1,
    2.3999999999999999,
    0.010666666666666659,
    0,
    1,
    3,
    0.16666666666666666,
    0,
    1,
    3.7000000000000002,
    0.81883333333333352,
    0,
    1,
    4.2000000000000002,
    1.7746666666666673,
    0.0020000000000000052,
    1,
    5.5,
    7.145833333333333,
    0.84375,
    1,
    6.0999999999999996,
    11.486333333333329,
    2.3147499999999988,
    1,
    7.7999999999999998,
    29.602666666666668,
    10.802,
    1,
    8.4000000000000004,
    36.800000000000004,
    14.400000000000002,
    1,
    9.9000000000000004,
    54.800000000000011,
    23.400000000000002,
};
// R: poly(x, z, degree = 3, raw = TRUE), columns reordered to x, z, x^2, xz, z^2, x^3, x^2z, xz^2,
// z^3.
const std::vector<double> kRawPolynomial = {
    0.29999999999999999,
    2,
    0.089999999999999997,
    0.59999999999999998,
    4,
    0.026999999999999996,
    0.17999999999999999,
    1.2,
    8,
    1.1000000000000001,
    -1,
    1.2100000000000002,
    -1.1000000000000001,
    1,
    1.3310000000000004,
    -1.2100000000000002,
    1.1000000000000001,
    -1,
    1.8999999999999999,
    0.5,
    3.6099999999999999,
    0.94999999999999996,
    0.25,
    6.8589999999999991,
    1.8049999999999999,
    0.47499999999999998,
    0.125,
    2.3999999999999999,
    1.5,
    5.7599999999999998,
    3.5999999999999996,
    2.25,
    13.823999999999998,
    8.6400000000000006,
    5.3999999999999995,
    3.375,
    3,
    3,
    9,
    9,
    9,
    27,
    27,
    27,
    27,
    3.7000000000000002,
    -2.5,
    13.690000000000001,
    -9.25,
    6.25,
    50.653000000000006,
    -34.225000000000001,
    23.125,
    -15.625,
    4.2000000000000002,
    0,
    17.640000000000001,
    0,
    0,
    74.088000000000008,
    0,
    0,
    0,
    5.5,
    1,
    30.25,
    5.5,
    1,
    166.375,
    30.25,
    5.5,
    1,
    6.0999999999999996,
    2.5,
    37.209999999999994,
    15.25,
    6.25,
    226.98099999999997,
    93.024999999999977,
    38.125,
    15.625,
    7.7999999999999998,
    -0.5,
    60.839999999999996,
    -3.8999999999999999,
    0.25,
    474.55199999999996,
    -30.419999999999998,
    1.95,
    -0.125,
    8.4000000000000004,
    4,
    70.560000000000002,
    33.600000000000001,
    16,
    592.70400000000006,
    282.24000000000001,
    134.40000000000001,
    64,
    9.9000000000000004,
    1,
    98.010000000000005,
    9.9000000000000004,
    1,
    970.29900000000009,
    98.010000000000005,
    9.9000000000000004,
    1,
};
// R: poly(scale(x), scale(z), degree = 2, raw = TRUE), reordered to x, z, x^2, xz, z^2.
const std::vector<double> kStandardizedPolynomial = {
    -1.3863640876696428,  0.57397891269431622,  1.922005383580081,     -0.7957437516390693,
    0.32945179221774951,  -1.1238572781700653,  -1.0790803558653148,   1.2630551816958275,
    1.2127323116695781,   1.1644144144144144,   -0.86135046867048815,  -0.25255072158549924,
    0.74192462987886953,  0.21753468240073973,  0.063781866973356346,  -0.69728371273325229,
    0.29846903460104446,  0.48620457604306871,  -0.20811759658252582,  0.089083764615679475,
    -0.50040360560856934, 1.12499866888086,     0.25040376850605661,   -0.56295339021282331,
    1.2656220049837068,   -0.27071014729643916, -1.9056099901451304,   0.073283983849259784,
    0.51586796112175426,  3.6313494345409243,   -0.10664339135920334,  -0.52806059967877106,
    0.011372812920592204, 0.056314173192918787, 0.2788479969331033,    0.31993017407760971,
    0.022959156507772634, 0.10235531628532965,  0.0073453269382067849, 0.00052712286754839856,
    0.51681028120229255,  0.8494887907875881,   0.26709286675639271,   0.43902454084512887,
    0.7216312056737586,   1.0746372513888944,   -0.80357047777204293,  1.1548452220726779,
    -0.86354676953020892, 0.64572551274678935,  1.2715173585135775,    1.6760184250674037,
    1.6167563930013455,   2.1310865206617917,   2.8090377611654205,    1.7637176263252849,
    0.022959156507772634, 3.1106998654104974,   0.040493469018319468,  0.00052712286754839856,
};

// The columns of every record of a statement, side by side, for each row of one variable.
std::vector<double> splineRows(EffectStatementOptions options,
                               std::vector<ConstructedEffect>* out) {
  int32_t status = 0;
  auto spec = std::make_shared<SplineSpec>();
  EXPECT_EQ(effSetUpSpline(*spec, 1, false, options, nullptr, status), 0);
  std::vector<ConstructedEffect> records;
  const std::vector<int32_t> continuous = {0};
  const std::vector<std::string> names = {"x"};
  effMakeSplineRecords(records, spec, false, "spl", continuous, names);
  KnotVariableData data;
  data.centre = (0.3 + 9.9) / 2;
  data.halfRange = (9.9 - 0.3) / 2;
  data.name = "x";
  EXPECT_EQ(
      effPlaceSplineKnots(*spec, std::span<const KnotVariableData>(&data, 1), nullptr, status), 0);
  for (int32_t r = 0; r < static_cast<int32_t>(records.size()); ++r) {
    effSizeConstructedRecord(records, r, {}, false);
  }
  std::vector<double> rows;
  for (double x : kX) {
    ConstructedRowInputs inputs;
    inputs.continuousValues = std::span<const double>(&x, 1);
    for (auto& record : records) record.rowMark = false;
    for (int32_t r = 0; r < static_cast<int32_t>(records.size()); ++r) {
      effComputeConstructedBasis(inputs, records, r);
      const auto columns = effConstructedColumns(records, r);
      rows.insert(rows.end(), columns.begin(), columns.end());
    }
  }
  if (out != nullptr) *out = records;
  return rows;
}

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance) << "entry " << i;
  }
}

TEST(SplineBasis, DefaultCubicBsplineMatchesSplineDesignWholeAndPerColumn) {
  EffectStatementOptions options;
  options.name = "spl";
  options.kind = ConstructedKind::kSpline;
  std::vector<ConstructedEffect> records;
  expectNear(splineRows(options, &records), kCubicBasis, 1e-12);
  ASSERT_EQ(records.size(), 1u);
  expectNear(records[0].spline->knots[0], kEqualKnots, 1e-12);

  // One record per column: seven records spl:1 .. spl:7 sharing one basis, same values.
  options.perColumn = true;
  expectNear(splineRows(options, &records), kCubicBasis, 1e-12);
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[0].name, "spl:1");
  EXPECT_EQ(records[6].name, "spl:7");
  EXPECT_TRUE(records[3].continuation);
}

TEST(SplineBasis, BoundaryQuadraticMatchesBsWithRepeatedBoundaryKnots) {
  EffectStatementOptions options;
  options.name = "spl";
  options.kind = ConstructedKind::kSpline;
  options.splineDegree = 2;
  options.boundaryOption = true;
  expectNear(splineRows(options, nullptr), kBoundaryQuadratic, 1e-12);
}

TEST(SplineBasis, NaturalCubicMatchesTruncatedPowerConstruction) {
  EffectStatementOptions options;
  options.name = "spl";
  options.kind = ConstructedKind::kSpline;
  options.naturalOrLagFlag = true;
  options.knotMethod = 3;
  options.knotList = {8, 2, 6, 4};  // sorted by the set-up
  expectNear(splineRows(options, nullptr), kNaturalBasis, 1e-10);
}

TEST(SplineBasis, TruncatedPowerRepeatedKnotLowersThePower) {
  // Degree 3, knots 1, 2, 2: columns 1, x, x^2, x^3, (x-1)^3, (x-2)^3, (x-2)^2 beyond 2, and the
  // knot terms are 0 at or below their knot.
  EffectStatementOptions options;
  options.name = "tpf";
  options.kind = ConstructedKind::kSpline;
  options.basis = 2;
  options.knotMethod = 3;
  options.knotList = {2, 1, 2};
  int32_t status = 0;
  SplineSpec spec;
  ASSERT_EQ(effSetUpSpline(spec, 1, false, options, nullptr, status), 0);
  KnotVariableData data;
  data.centre = 2.0;
  data.halfRange = 2.0;
  ASSERT_EQ(effPlaceSplineKnots(spec, std::span<const KnotVariableData>(&data, 1), nullptr, status),
            0);
  ASSERT_EQ(spec.columnsPerVariable, 7);
  for (double x : {0.5, 1.5, 2.0, 3.25}) {
    std::vector<double> block(7, 0.0);
    effSplineBlock(spec, spec.knots[0], x, block.data());
    const double expected[] = {1.0,
                               x,
                               x * x,
                               x * x * x,
                               x > 1 ? std::pow(x - 1, 3) : 0.0,
                               x > 2 ? std::pow(x - 2, 3) : 0.0,
                               x > 2 ? std::pow(x - 2, 2) : 0.0};
    for (int c = 0; c < 7; ++c) EXPECT_NEAR(block[c], expected[c], 1e-12) << x << " column " << c;
  }
}

TEST(SplineKnots, PercentilesAreTypeTwoQuantiles) {
  // R: quantile(type = 2) of 1.5 x (1..10) at 0.25, 0.5, 0.75, 1 and of the sample 1 1 2 3 3 3 5 8
  // 8 at 0.1, 0.4, 0.5, 0.9.
  std::vector<double> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back(1.5 * i);
  const double quartiles[] = {
      4.5,
      8.25,
      12,
      15,
  };
  const double ps[] = {0.25, 0.5, 0.75, 1.0};
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(effPercentileKnot(ten, {}, ps[i]), quartiles[i]);
  const std::vector<double> values = {1, 2, 3, 5, 8};
  const std::vector<double> frequencies = {2, 1, 3, 1, 2};
  const double weighted[] = {
      1,
      3,
      3,
      8,
  };
  const double wp[] = {0.1, 0.4, 0.5, 0.9};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(effPercentileKnot(values, frequencies, wp[i]), weighted[i]);
  }
}

// Polynomial rows of x and z through the record evaluation.
std::vector<double> polynomialRows(const EffectStatementOptions& options, PolynomialSpec& spec,
                                   const std::function<void(PolynomialSpec&)>& statistics) {
  int32_t status = 0;
  const std::vector<int32_t> continuous = {0, 1};
  const std::vector<std::string> names = {"x", "z"};
  EXPECT_EQ(effSetUpPolynomial(options, continuous, names, spec, nullptr, status), 0);
  if (statistics) statistics(spec);
  std::vector<double> rows;
  std::vector<double> basis(static_cast<size_t>(spec.termCount));
  for (size_t i = 0; i < kX.size(); ++i) {
    const double values[] = {kX[i], kZ[i]};
    effEvaluatePolynomial(spec, values, basis.data());
    rows.insert(rows.end(), basis.begin(), basis.end());
  }
  return rows;
}

TEST(PolynomialBasis, RawDegreeThreeMatchesPolyRaw) {
  EffectStatementOptions options;
  options.name = "p";
  options.kind = ConstructedKind::kPolynomial;
  options.polynomialDegree = 3;
  PolynomialSpec spec;
  expectNear(polynomialRows(options, spec, nullptr), kRawPolynomial, 1e-10);
  EXPECT_EQ(spec.termCount, 9);
}

TEST(PolynomialBasis, StandardizedByMomentsMatchesScale) {
  EffectStatementOptions options;
  options.name = "p";
  options.kind = ConstructedKind::kPolynomial;
  options.polynomialDegree = 2;
  options.standardize = true;
  options.statisticSource = 1;
  PolynomialSpec spec;
  auto moments = [](PolynomialSpec& s) {
    // The data pass's sums: deviations from the midrange, each observation with frequency 1.
    for (int m = 0; m < 2; ++m) {
      const auto& v = m == 0 ? kX : kZ;
      StandardizeSums sums;
      sums.centre = m == 0 ? 5.1 : 0.75;
      for (double value : v) {
        sums.sum += value - sums.centre;
        sums.sumSquares += (value - sums.centre) * (value - sums.centre);
      }
      const double n = static_cast<double>(v.size());
      ASSERT_EQ(effPolynomialMoments(sums, n, n, s.standardization, &s.location[m], &s.scale[m]),
                0);
    }
  };
  expectNear(polynomialRows(options, spec, moments), kStandardizedPolynomial, 1e-12);
}

}  // namespace
}  // namespace limdep
