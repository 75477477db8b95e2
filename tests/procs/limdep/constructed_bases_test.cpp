// Spline and polynomial bases of constructed effects against R (splines::splineDesign, bs,
// quantile type 2, the natural cubic construction checked against ns, poly raw = TRUE and
// scale): the values come from constructed_bases_reference.R beside this file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "procs/limdep/design/constructed_basis.h"
#include "procs/limdep/design/polynomial_effect.h"
#include "procs/limdep/design/spline_effect.h"

namespace limdep {
namespace {

// The twelve values ascend from 0.3 to 9.9, which gives the midrange 5.1 and half range 4.8 that
// later set-ups repeat as literals. Each spline and polynomial table has one row per value in this
// order, so changing, adding or moving a value means regenerating the tables and those literals.
const std::vector<double> kX = {0.3, 1.1, 1.9, 2.4, 3.0, 3.7, 4.2, 5.5, 6.1, 7.8, 8.4, 9.9};
const std::vector<double> kZ = {2.0, -1.0, 0.5, 1.5, 3.0, -2.5, 0.0, 1.0, 2.5, -0.5, 4.0, 1.0};

// R: splineDesign on the equal-spacing knot vector (ord 4).
// clang-format off
const std::vector<double> kEqualKnots = {
    -4.5, -2.1000000000000001, 0.29999999999988897, 2.6999999999999997, 5.0999999999999996,
      7.4999999999999991, 9.9000000000001123, 12.300000000000001, 14.699999999999999,
};
// clang-format on
// clang-format off
const std::vector<double> kCubicBasis = {
    0.16666666666665897, 0.66666666666666674, 0.1666666666666744, 1.6498547593160309e-41, 0, 0, 0,
    0.049382716049380417, 0.5740740740740653, 0.3703703703703794, 0.0061728395061748887, 0, 0, 0,
    0.0061728395061725503, 0.37037037037036241, 0.5740740740740764, 0.04938271604938882, 0, 0, 0,
    0.00032552083333331776, 0.23600260416666125, 0.65201822916666385, 0.1116536458333416, 0, 0, 0,
    0, 0.11165364583333072, 0.65201822916666008, 0.23600260416667596, 0.00032552083333332914, 0, 0,
    0, 0.033082561728394265, 0.52922453703702987, 0.42563657407408234, 0.012056327160493657, 0, 0,
    0, 0.0087890624999997814, 0.39811197916666063, 0.55240885416667351, 0.040690104166666075, 0, 0,
    0, 0, 0.096450617283949047, 0.64120370370370927, 0.26157407407407007, 0.00077160493827158907, 0,
    0, 0, 0.033082561728394529, 0.52922453703704408, 0.42563657407406785, 0.012056327160493546, 0,
    0, 0, 0, 0.11165364583334166, 0.65201822916666385, 0.23600260416666125, 0.0003255208333333202,
    0, 0, 0, 0.040690104166672271, 0.55240885416666985, 0.39811197916665836, 0.0087890624999996201,
    0, 0, 0, 1.6897688903790382e-41, 0.1666666666666744, 0.66666666666666652, 0.166666666666659,
};
// clang-format on
// R: bs(x, knots, degree = 2, Boundary.knots = range moved out, intercept = TRUE).
// clang-format off
const std::vector<double> kBoundaryQuadratic = {
    0.99999999999990752, 9.2518585385422231e-14, 1.069961080215057e-27, 0, 0, 0,
    0.44444444444440323, 0.50000000000002953, 0.055555555555567133, 0, 0, 0,
    0.11111111111110081, 0.66666666666666163, 0.22222222222223767, 0, 0, 0,
    0.015624999999998538, 0.60156249999998757, 0.38281250000001399, 0, 0, 0,
    0, 0.38281249999999106, 0.60937500000000899, 0.0078125000000000156, 0, 0,
    0, 0.17013888888888484, 0.74305555555555958, 0.08680555555555565, 0, 0,
    0, 0.070312499999998293, 0.73437500000000155, 0.19531250000000017, 0, 0,
    0, 0, 0.34722222222222204, 0.63888888888888939, 0.013888888888888591, 0,
    0, 0, 0.17013888888888884, 0.74305555555555769, 0.08680555555555354, 0,
    0, 0, 0, 0.38281250000001399, 0.60156249999998745, 0.015624999999998602,
    0, 0, 0, 0.19531250000001538, 0.66406249999999756, 0.14062499999998712,
    0, 0, 0, 1.0871489350076303e-27, 9.3258734068505501e-14, 0.99999999999990674,
};
// clang-format on
// R: the truncated-power natural cubic construction with knots 2, 4, 6, 8.
// clang-format off
const std::vector<double> kNaturalBasis = {
    1, 0.29999999999999999, 0, 0,
    1, 1.1000000000000001, 0, 0,
    1, 1.8999999999999999, 0, 0,
    1, 2.3999999999999999, 0.010666666666666659, 0,
    1, 3, 0.16666666666666666, 0,
    1, 3.7000000000000002, 0.81883333333333352, 0,
    1, 4.2000000000000002, 1.7746666666666673, 0.0020000000000000052,
    1, 5.5, 7.145833333333333, 0.84375,
    1, 6.0999999999999996, 11.486333333333329, 2.3147499999999988,
    1, 7.7999999999999998, 29.602666666666668, 10.802,
    1, 8.4000000000000004, 36.800000000000004, 14.400000000000002,
    1, 9.9000000000000004, 54.800000000000011, 23.400000000000002,
};
// clang-format on
// R: poly(x, z, degree = 3, raw = TRUE), columns reordered to x, z, x^2, xz, z^2, x^3, x^2z, xz^2,
// z^3.
// clang-format off
const std::vector<double> kRawPolynomial = {
    0.29999999999999999, 2, 0.089999999999999997, 0.59999999999999998, 4, 0.026999999999999996,
      0.17999999999999999, 1.2, 8,
    1.1000000000000001, -1, 1.2100000000000002, -1.1000000000000001, 1, 1.3310000000000004,
      -1.2100000000000002, 1.1000000000000001, -1,
    1.8999999999999999, 0.5, 3.6099999999999999, 0.94999999999999996, 0.25, 6.8589999999999991,
      1.8049999999999999, 0.47499999999999998, 0.125,
    2.3999999999999999, 1.5, 5.7599999999999998, 3.5999999999999996, 2.25, 13.823999999999998,
      8.6400000000000006, 5.3999999999999995, 3.375,
    3, 3, 9, 9, 9, 27, 27, 27, 27,
    3.7000000000000002, -2.5, 13.690000000000001, -9.25, 6.25, 50.653000000000006,
      -34.225000000000001, 23.125, -15.625,
    4.2000000000000002, 0, 17.640000000000001, 0, 0, 74.088000000000008, 0, 0, 0,
    5.5, 1, 30.25, 5.5, 1, 166.375, 30.25, 5.5, 1,
    6.0999999999999996, 2.5, 37.209999999999994, 15.25, 6.25, 226.98099999999997,
      93.024999999999977, 38.125, 15.625,
    7.7999999999999998, -0.5, 60.839999999999996, -3.8999999999999999, 0.25, 474.55199999999996,
      -30.419999999999998, 1.95, -0.125,
    8.4000000000000004, 4, 70.560000000000002, 33.600000000000001, 16, 592.70400000000006,
      282.24000000000001, 134.40000000000001, 64,
    9.9000000000000004, 1, 98.010000000000005, 9.9000000000000004, 1, 970.29900000000009,
      98.010000000000005, 9.9000000000000004, 1,
};
// clang-format on
// R: poly(scale(x), scale(z), degree = 2, raw = TRUE), reordered to x, z, x^2, xz, z^2.
// clang-format off
const std::vector<double> kStandardizedPolynomial = {
    -1.3863640876696428, 0.57397891269431622, 1.922005383580081, -0.7957437516390693,
      0.32945179221774951,
    -1.1238572781700653, -1.0790803558653148, 1.2630551816958275, 1.2127323116695781,
      1.1644144144144144,
    -0.86135046867048815, -0.25255072158549924, 0.74192462987886953, 0.21753468240073973,
      0.063781866973356346,
    -0.69728371273325229, 0.29846903460104446, 0.48620457604306871, -0.20811759658252582,
      0.089083764615679475,
    -0.50040360560856934, 1.12499866888086, 0.25040376850605661, -0.56295339021282331,
      1.2656220049837068,
    -0.27071014729643916, -1.9056099901451304, 0.073283983849259784, 0.51586796112175426,
      3.6313494345409243,
    -0.10664339135920334, -0.52806059967877106, 0.011372812920592204, 0.056314173192918787,
      0.2788479969331033,
    0.31993017407760971, 0.022959156507772634, 0.10235531628532965, 0.0073453269382067849,
      0.00052712286754839856,
    0.51681028120229255, 0.8494887907875881, 0.26709286675639271, 0.43902454084512887,
      0.7216312056737586,
    1.0746372513888944, -0.80357047777204293, 1.1548452220726779, -0.86354676953020892,
      0.64572551274678935,
    1.2715173585135775, 1.6760184250674037, 1.6167563930013455, 2.1310865206617917,
      2.8090377611654205,
    1.7637176263252849, 0.022959156507772634, 3.1106998654104974, 0.040493469018319468,
      0.00052712286754839856,
};
// clang-format on

// The columns of every record of a statement, side by side, for each row of one variable.
std::vector<double> splineRows(EffectStatementOptions options,
                               std::vector<ConstructedEffect>* out) {
  // Both fallible calls write here, but this helper checks only their return values;
  // KnotsOutsideTheDataFail looks at the status itself.
  int32_t status = 0;
  // Held by shared pointer because the records are made before the knots exist. Knots placed later
  // through this same object are then visible through each record's spline pointer, which the
  // default cubic test reads back.
  auto spec = std::make_shared<SplineSpec>();
  EXPECT_EQ(effSetUpSpline(*spec, 1, false, options, nullptr, status), 0);
  std::vector<ConstructedEffect> records;
  const std::vector<int32_t> continuous = {0};
  const std::vector<std::string> names = {"x"};
  effMakeSplineRecords(records, spec, false, "spl", continuous, names);
  KnotVariableData data;
  // Gives 5.1 and 4.8. Knot placement gets the data's extent from these two numbers, 5.1 - 4.8 =
  // 0.3 and 5.1 + 4.8 = 9.9, so they must agree with kX.
  data.centre = (0.3 + 9.9) / 2;
  data.halfRange = (9.9 - 0.3) / 2;
  data.name = "x";
  // Built once and kept for the whole run, so the sample outlives this call however data.sorted
  // refers to it. kX is already ascending; the sort keeps the percentile cases valid if it is ever
  // reordered.
  static const std::vector<double> sorted = [] {
    std::vector<double> v = kX;
    std::sort(v.begin(), v.end());
    return v;
  }();
  data.sorted = sorted;
  // Needs the spec as the set-up left it, and comes before the records are sized and evaluated.
  // The span has one entry because the spline has one variable.
  EXPECT_EQ(
      effPlaceSplineKnots(*spec, std::span<const KnotVariableData>(&data, 1), nullptr, status), 0);
  // Sizing is done once per record, after the knots are placed and before the first evaluation,
  // since the number of columns depends on the knots.
  for (int32_t r = 0; r < static_cast<int32_t>(records.size()); ++r) {
    effSizeConstructedRecord(records, r, {}, false);
  }
  std::vector<double> rows;
  // The result is row-major: for each x the columns of the records are appended in record order.
  // The default cubic gives 12 x 7 = 84 numbers, whether one record holds seven columns or seven
  // records hold one each, so both forms compare with the same table.
  for (double x : kX) {
    ConstructedRowInputs inputs;
    inputs.continuousValues = std::span<const double>(&x, 1);
    // The marks are cleared in a loop of their own before any record of this x is evaluated.
    // Nothing marked for the previous x carries over, while a mark set during one record's
    // evaluation remains for the later records of the same row.
    for (auto& record : records) record.rowMark = false;
    for (int32_t r = 0; r < static_cast<int32_t>(records.size()); ++r) {
      // The columns are read and copied straight after their record is computed, so the rows do
      // not depend on record storage that the next x overwrites.
      effComputeConstructedBasis(inputs, records, r);
      const auto columns = effConstructedColumns(records, r);
      rows.insert(rows.end(), columns.begin(), columns.end());
    }
  }
  // Replaces whatever the caller's vector held, so one vector can serve several calls. Callers
  // that need only the values pass null.
  if (out != nullptr) *out = records;
  return rows;
}

// The size check comes first because the loop indexes both vectors by the expected length. Being
// fatal, it leaves only this helper, and the calling test goes on. The tolerance is absolute, so a
// reference entry such as 1.6e-41 also matches an exact 0.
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
  // The same 84 values in the same order show that each record delivers its own column of the
  // shared basis. The call also replaces the single record of the first run, so the checks below
  // see the new ones.
  expectNear(splineRows(options, &records), kCubicBasis, 1e-12);
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[0].name, "spl:1");
  EXPECT_EQ(records[6].name, "spl:7");
  EXPECT_TRUE(records[3].continuation);
}

// Three interior knots and degree 2 give 3 + 2 + 1 = 6 columns. Repeating the boundary knots makes
// the first column about 1 at x = 0.3 and the last about 1 at x = 9.9, with the others near 0
// there; the equally spaced cubic instead spreads its weight over three columns at the ends.
TEST(SplineBasis, BoundaryQuadraticMatchesBsWithRepeatedBoundaryKnots) {
  EffectStatementOptions options;
  options.name = "spl";
  options.kind = ConstructedKind::kSpline;
  options.splineDegree = 2;
  options.boundaryOption = true;
  expectNear(splineRows(options, nullptr), kBoundaryQuadratic, 1e-12);
}

// R: splineDesign and bs on the knot vectors each case's options give (the reference script).
// clang-format off
const std::vector<double> kBoundedCubic = {
    0.17253731343282167, 0.69948055000587628, 0.12798213656130203, 2.2242990939438302e-41, 0, 0, 0,
    0.025601404740998771, 0.59425262304168425, 0.37182388129196919, 0.0083220909253475979, 0, 0, 0,
    3.5118525021946293e-05, 0.33263656783341483, 0.60075158623879621, 0.066576727402766905, 0, 0, 0,
    0, 0.19630312168425121, 0.65525931115476888, 0.14798749683749182, 0.00045007032348803823, 0, 0,
    0, 0.089350533310992797, 0.62340007305662626, 0.28021704482788024, 0.0070323488045006032, 0, 0,
    0, 0.024537890210531387, 0.4971671541540803, 0.44374502595887677, 0.034549929676511472, 0, 0,
    0, 0.0057184341319035355, 0.37807942285743729, 0.54132169294033661, 0.074880450070322443, 0, 0,
    0, 0, 0.11273448773448609, 0.58858802439273172, 0.29724834478697632, 0.0014291430858057047, 0,
    0, 0, 0.049487734487733796, 0.49601715945297109, 0.43927759048163589, 0.015217515577659128, 0,
    0, 0, 5.7720057720057036e-05, 0.12562441777632463, 0.62333747000910067, 0.25098039215685458, 0,
    0, 0, 0, 0.045887775496613555, 0.50855003123052622, 0.44270759916046076, 0.0028545941123994281,
    0, 0, 0, 1.905616539226876e-41, 0.062811565304099315, 0.63125623130609387, 0.30593220338980676,
};
// clang-format on
// clang-format off
const std::vector<double> kListedBoundaryQuadratic = {
    0.65089285714285716, 0.3484913793103448, 0.00061576354679802924, 0, 0,
    0.32232142857142859, 0.62780172413793112, 0.04987684729064041, 0, 0,
    0.1080357142857143, 0.7140086206896552, 0.17795566502463053, 0, 0,
    0.032142857142857154, 0.66982758620689653, 0.29802955665024622, 0, 0,
    0, 0.51724137931034486, 0.48275862068965519, 0, 0,
    0, 0.3040229885057471, 0.67264367816091963, 0.023333333333333345, 0,
    0, 0.18620689655172409, 0.74522167487684721, 0.068571428571428589, 0,
    0, 0.014367816091954023, 0.68801313628899829, 0.29761904761904762, 0,
    0, 0, 0.54321428571428576, 0.45628571428571418, 0.00049999999999999643,
    0, 0, 0.1728571428571429, 0.66514285714285715, 0.16199999999999998,
    0, 0, 0.091428571428571387, 0.62057142857142855, 0.28800000000000009,
    0, 0, 0.00035714285714285459, 0.23914285714285699, 0.76050000000000006,
};
// clang-format on
// clang-format off
const std::vector<double> kBoundedLinear = {
    0.71111111111111103, 0.28888888888888886, 0, 0,
    0.53333333333333321, 0.46666666666666667, 0, 0,
    0.35555555555555546, 0.64444444444444438, 0, 0,
    0.24444444444444435, 0.75555555555555554, 0, 0,
    0.11111111111111101, 0.88888888888888884, 0, 0,
    0, 0.93749999999999978, 0.062500000000000194, 0,
    0, 0.78124999999999978, 0.21875000000000019, 0,
    0, 0.37499999999999978, 0.62500000000000011, 0,
    0, 0.18749999999999989, 0.8125, 0,
    0, 0, 0.7441860465116279, 0.25581395348837216,
    0, 0, 0.60465116279069753, 0.39534883720930253,
    0, 0, 0.25581395348837199, 0.74418604651162801,
};
// clang-format on
// clang-format off
const std::vector<double> kQuartileCubic = {
    0.99999999999982003, 1.8003616615540373e-13, 5.476172518656832e-27, 3.0475051714448454e-41, 0,
      0, 0,
    0.18283221132012575, 0.59458811142837498, 0.21117760672902131, 0.011402070522477801, 0, 0, 0,
    0.002467770911890264, 0.35425134569319328, 0.55206431921511301, 0.091216564179803394, 0, 0, 0,
    0, 0.15528762953231895, 0.63945050599865916, 0.20502851620139942, 0.00023334826762245783, 0, 0,
    0, 0.035753007652048453, 0.56433433136710343, 0.39074114067021515, 0.0091715203106330859, 0, 0,
    0, 0.00065157106815950645, 0.35703652164268312, 0.58669848136323233, 0.055613425925925164, 0, 0,
    0, 0, 0.2171770572263956, 0.65464848078450966, 0.1280273443184973, 0.00014711767059764533, 0,
    0, 0, 0.031836100668336947, 0.5226039482006789, 0.41049769093278854, 0.035062260198195604, 0,
    0, 0, 0.0064131683375103308, 0.38250607543527515, 0.51750567913755874, 0.093575077089655803, 0,
    0, 0, 0, 0.068079632071533405, 0.41813072986361677, 0.48986801024506549, 0.023921627819784127,
    0, 0, 0, 0.024810361542105579, 0.26225446185250589, 0.59418398977520004, 0.11875118683018832,
    0, 0, 0, 1.0303187458351285e-41, 2.140542213010301e-27, 1.1380726869376794e-13,
      0.9999999999998862,
};
// clang-format on
// clang-format off
const std::vector<double> kRangeFractionPower = {
    0.29999999999999999, 0.089999999999999997, 0, 0,
    1.1000000000000001, 1.2100000000000002, 0, 0,
    1.8999999999999999, 3.6099999999999999, 0, 0,
    2.3999999999999999, 5.7599999999999998, 0, 0,
    3, 9, 0.090000000000000163, 0,
    3.7000000000000002, 13.690000000000001, 1.0000000000000009, 0,
    4.2000000000000002, 17.640000000000001, 2.2500000000000013, 0,
    5.5, 30.25, 7.8400000000000016, 0.16000000000000028,
    6.0999999999999996, 37.209999999999994, 11.559999999999999, 1,
    7.7999999999999998, 60.839999999999996, 26.009999999999998, 7.2900000000000009,
    8.4000000000000004, 70.560000000000002, 32.490000000000009, 10.890000000000004,
    9.9000000000000004, 98.010000000000005, 51.840000000000018, 23.040000000000006,
};
// clang-format on

TEST(SplineBasis, KnotMethodsAndBoundsMatchR) {
  struct Case {
    const char* what;
    std::function<void(EffectStatementOptions&)> set;
    // A pointer to the reference table, so the case list does not copy it. The tables are
    // namespace-scope constants and outlive the cases.
    const std::vector<double>* expected;
  };
  // Explicit bounds move only the end knots; interior knots are still spaced over the data. In the
  // linear case they are 0.3 + 3.2 = 3.5 and 6.7, not thirds of -1 to 11, so x = 0.3 gives (3.5 -
  // 0.3) / 4.5 = 0.711. The boundary list with degree 2 uses its first two and last two entries as
  // boundary knots, leaving 3 and 6 inside and 2 + 2 + 1 = 5 columns. Three percentile knots are
  // the quartiles 2.15, 3.95 and 6.95.
  const std::vector<Case> cases = {
      {"listed knots, both bounds",
       [](auto& s) {
         s.knotMethod = 3, s.knotList = {2, 5, 8}, s.lowerBound = -3, s.upperBound = 12;
       },
       &kBoundedCubic},
      {"list with boundary knots",
       [](auto& s) { s.splineDegree = 2, s.knotMethod = 6, s.knotList = {-1, 0.2, 3, 6, 10, 11}; },
       &kListedBoundaryQuadratic},
      {"linear with bounds",
       [](auto& s) { s.splineDegree = 1, s.knotNumber = 2, s.lowerBound = -1, s.upperBound = 11; },
       &kBoundedLinear},
      {"percentile knots",
       [](auto& s) { s.knotMethod = 5, s.percentileCountForm = true, s.percentileCount = 3; },
       &kQuartileCubic},
      {"range fractions, truncated power without constant",
       [](auto& s) {
         // Fractions of the data range: 0.25 gives 0.3 + 0.25 * 9.6 = 2.7 and 0.5 gives 5.1, and
         // the columns follow ascending knots although the list is descending. At x = 5.5 the knot
         // columns are 2.8^2 = 7.84 and 0.4^2 = 0.16.
         s.splineDegree = 2, s.basis = 2, s.knotMethod = 4, s.knotList = {0.5, 0.25};
         // Drops the leading column of ones, leaving x, x^2 and the two knot columns.
         s.noConstant = true;
       },
       &kRangeFractionPower},
  };
  for (const Case& c : cases) {
    // expectNear reports only an entry number, so the trace is what names the failing case.
    SCOPED_TRACE(c.what);
    // Fresh options for each case, because a setter changes only the fields it names and the rest
    // must stay at their defaults.
    EffectStatementOptions options;
    options.name = "spl";
    options.kind = ConstructedKind::kSpline;
    c.set(options);
    expectNear(splineRows(options, nullptr), *c.expected, 1e-10);
  }
}

// The options themselves pass the set-up; it is the placing of knots against the data that fails,
// with return value 3. The status separates the cases: 112 for a knot outside the data, 0 for tied
// natural knots, where the return value and the message alone tell of the failure.
TEST(SplineKnots, KnotsOutsideTheDataFail) {
  struct Case {
    const char* what;
    std::function<void(EffectStatementOptions&)> set;
    int32_t message;
    int32_t status;
  };
  // The data below run from 1 to 3, so a listed knot at 11 is too high. In the cubic boundary list
  // the first three and last three entries are boundary knots and may lie outside; the fourth,
  // 0.1, is interior and below 1.
  const std::vector<Case> cases = {
      {"listed knot above the data",
       [](auto& s) {
         s.knotMethod = 3, s.knotList = {2, 11};
       },
       63, 112},
      {"interior boundary-list knot below the data",
       [](auto& s) { s.knotMethod = 6, s.knotList = {-3, -2, -1, 0.1, 5, 12, 13, 14}; }, 91, 112},
      {"natural spline on tied percentiles",
       [](auto& s) {
         // Four percentile knots on the tied sample all fall on 2, because only its first and last
         // of ten values differ from 2. A natural spline cannot be built from knots that coincide.
         s.naturalOrLagFlag = true, s.knotMethod = 5, s.percentileCountForm = true;
         s.percentileCount = 4;
       },
       89, 0},
  };
  // Keeps only the number of the latest message and ignores the set number and the inserted texts.
  // It starts at 0, so a case in which nothing is issued does not match its expected number.
  class Last : public ConstructedMessageSink {
   public:
    int32_t number = 0;
    void issue(int32_t, int32_t n, const std::vector<std::string>&) override { number = n; }
  };
  // The sample has many ties, so the natural spline's percentile knots repeat.
  const std::vector<double> tied = {1, 2, 2, 2, 2, 2, 2, 2, 2, 3};
  for (const Case& c : cases) {
    EffectStatementOptions options;
    options.name = "spl";
    options.kind = ConstructedKind::kSpline;
    c.set(options);
    int32_t status = 0;
    SplineSpec spec;
    // Fatal, because placing knots on a spec that was not set up would say nothing about the knot
    // checks.
    ASSERT_EQ(effSetUpSpline(spec, 1, false, options, nullptr, status), 0) << c.what;
    KnotVariableData data;
    // Centre 2 and half range 1 describe the tied sample's own range, 1 to 3; the two descriptions
    // of the data must agree.
    data.centre = 2.0;
    data.halfRange = 1.0;
    data.sorted = tied;
    data.name = "x";
    Last sink;
    EXPECT_EQ(effPlaceSplineKnots(spec, std::span<const KnotVariableData>(&data, 1), &sink, status),
              3)
        << c.what;
    EXPECT_EQ(sink.number, c.message) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
  }
}

// Each knot column is a difference of scaled cubes that becomes linear beyond the last knot. For
// knot 4 at x = 6.1 it is 2.1^3 / (8 - 4) - 0.1^3 / (8 - 6) = 2.31525 - 0.0005 = 2.31475. At x =
// 5.5 the second term is still 0, which leaves 1.5^3 / 4 = 0.84375.
TEST(SplineBasis, NaturalCubicMatchesTruncatedPowerConstruction) {
  EffectStatementOptions options;
  options.name = "spl";
  options.kind = ConstructedKind::kSpline;
  options.naturalOrLagFlag = true;
  options.knotMethod = 3;
  options.knotList = {8, 2, 6, 4};  // sorted by the set-up
  expectNear(splineRows(options, nullptr), kNaturalBasis, 1e-10);
}

TEST(SplineBasis, NaturalCubicColumnCounts) {
  // Constant and x, then K - 2 knot columns: none for two knots, one for three.
  for (const auto& [knots, columns] :
       std::vector<std::pair<std::vector<double>, int32_t>>{{{2, 5}, 2}, {{2, 5, 8}, 3}}) {
    EffectStatementOptions options;
    options.name = "spl";
    options.kind = ConstructedKind::kSpline;
    options.naturalOrLagFlag = true;
    options.knotMethod = 3;
    options.knotList = knots;
    std::vector<ConstructedEffect> records;
    const std::vector<double> rows = splineRows(options, &records);
    EXPECT_EQ(records[0].columnCount, columns);
    // Checks the width actually evaluated against the count the record reports: 12 rows give 24
    // values for two knots and 36 for three.
    EXPECT_EQ(rows.size(), kX.size() * columns);
  }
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
  // Centre and half range of 2 describe data from 0 to 4, so the listed knots lie inside. No
  // sample is given, since listed knots need no percentiles.
  KnotVariableData data;
  data.centre = 2.0;
  data.halfRange = 2.0;
  ASSERT_EQ(effPlaceSplineKnots(spec, std::span<const KnotVariableData>(&data, 1), nullptr, status),
            0);
  // Four powers of x and one column for each of the three knots, the repeated one included. This
  // is fatal because the block below has room for exactly seven values.
  ASSERT_EQ(spec.columnsPerVariable, 7);
  // One point below the knots, one between them, one exactly on the repeated knot and one beyond
  // it. At 2.0 both terms of that knot must still be 0; at 3.25 they are 1.25^3 = 1.953125 and
  // 1.25^2 = 1.5625.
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
  // clang-format off
  const double quartiles[] = {
    4.5, 8.25, 12, 15,
  };
  // clang-format on
  const double ps[] = {0.25, 0.5, 0.75, 1.0};
  // With n = 10, a fractional n * p takes the next value: 2.5 gives the third, 4.5. A whole n * p
  // averages two neighbours: 5 gives (7.5 + 9) / 2 = 8.25. At p = 1 there is no eleventh value, so
  // the largest, 15, is returned. Empty frequencies count each value once.
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(effPercentileKnot(ten, {}, ps[i]), quartiles[i]);
  const std::vector<double> values = {1, 2, 3, 5, 8};
  // Cumulative counts are 2, 3, 6, 7, 9. For p = 0.4 the position is 3.6, which first falls within
  // the count 6 and so gives 3; for p = 0.9 it is 8.1, which gives 8.
  const std::vector<double> frequencies = {2, 1, 3, 1, 2};
  // clang-format off
  const double weighted[] = {
    1, 3, 3, 8,
  };
  // clang-format on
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
  EXPECT_EQ(effSetUpPolynomial(options, continuous, spec, nullptr, status), 0);
  // The statistics go in between set-up and evaluation: the set-up decides whether location and
  // scale have entries, the callback fills them, and the evaluation uses them. Raw polynomials
  // pass no callback.
  if (statistics) statistics(spec);
  std::vector<double> rows;
  // Sized only after the set-up, which determines the number of terms.
  std::vector<double> basis(static_cast<size_t>(spec.termCount));
  for (size_t i = 0; i < kX.size(); ++i) {
    // The order x, z matches the variable indices 0 and 1 above and fixes the order of the terms.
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
  // Two variables up to total degree 3 give 2 + 3 + 4 = 9 terms; there is no constant column.
  // Within a degree the power of x falls, as in x^2, xz, z^2.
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
      // Summing deviations from the midrange must give the same moments as summing raw values. For
      // x the deviations sum to -6.9, so the mean is 5.1 - 6.9 / 12 = 4.525; the reference scale
      // divides the squares about that mean by n - 1 = 11.
      sums.centre = m == 0 ? 5.1 : 0.75;
      for (double value : v) {
        sums.sum += value - sums.centre;
        sums.sumSquares += (value - sums.centre) * (value - sums.centre);
      }
      const double n = static_cast<double>(v.size());
      // A failure here returns from the lambda only, and polynomialRows then goes on to evaluate
      // with the statistics as they stand.
      ASSERT_EQ(effPolynomialMoments(sums, n, n, s.standardization, &s.location[m], &s.scale[m]),
                0);
    }
  };
  expectNear(polynomialRows(options, spec, moments), kStandardizedPolynomial, 1e-12);

  // By the range: (x - 5.1) / 4.8 and (z - 0.75) / 3.25, the data's midranges and half ranges;
  // centring only leaves the scale out.
  options.statisticSource = 3;
  auto range = [](PolynomialSpec& s) {
    const double centre[] = {5.1, 0.75};
    const double half[] = {4.8, 3.25};
    for (int m = 0; m < 2; ++m) {
      double location = 0.0;
      double scale = 1.0;
      effPolynomialRange(centre[m], half[m], &location, &scale);
      // A vector is empty when its statistic is not part of the chosen standardization, as the
      // scale is under centring only. Writing to it without the check would run past its end.
      if (!s.location.empty()) s.location[m] = location;
      if (!s.scale.empty()) s.scale[m] = scale;
    }
  };
  std::vector<double> rows = polynomialRows(options, spec, range);
  // Degree 2 has five terms per row, so this is row 11, column 2: x^2 at the maximum 9.9, where
  // the standardized x is 1.
  EXPECT_NEAR(rows[5 * 11 + 2], std::pow((9.9 - 5.1) / 4.8, 2), 1e-14);
  // Row 5, column 3 is xz at x = 3.7 and z = -2.5: (-1) * (-1.4 / 4.8), about 0.2917.
  EXPECT_NEAR(rows[5 * 5 + 3], (-2.5 - 0.75) / 3.25 * (3.7 - 5.1) / 4.8, 1e-14);
  options.standardizeMethod = 1;
  // The same spec is set up again after runs that used a scale, so the product -3.25 * -1.4 = 4.55
  // also shows that no earlier scale is still applied.
  rows = polynomialRows(options, spec, range);
  EXPECT_NEAR(rows[5 * 5 + 3], (-2.5 - 0.75) * (3.7 - 5.1), 1e-13);
}

}  // namespace
}  // namespace limdep
