// Tests of the CLASS codings: the coded columns of the deviation and reference codings against
// R's contr.sum and contr.treatment, the orthogonal codings' matrices against R's contrasts
// (level_coding_reference.R beside this file), the polynomial and step closed forms, the size
// limit, the refusal of a coding without columns, and the Gram-Schmidt factor.
#include "procs/limdep/levels/class_coding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/tracking_pool.h"

namespace {

// A variable of n levels with the given coding and reference index; numeric when values are
// given (they are the levels' raw values).
struct CodedVariable {
  CodedVariable(int32_t kind, int32_t n, int32_t reference, std::vector<double> values = {})
      : raw(static_cast<size_t>(n)) {
    list.name = "grp";
    list.nameLength = 3;
    list.codingKind = kind;
    list.levelCount = n;
    list.referenceCode = reference;
    list.numeric = values.empty() ? 0 : 1;
    for (size_t i = 0; i < values.size(); ++i) raw[i].number = values[i];
    list.rawValues = raw.data();
  }
  // Row-major n x (n - 1) coded columns of every level, through effCodeClassLevel.
  std::vector<double> codedRows(double scale = 1) const {
    const int32_t n = list.levelCount;
    std::vector<double> rows(static_cast<size_t>(n) * (n - 1));
    for (int32_t level = 0; level < n; ++level)
      effCodeClassLevel(list, rows.data() + level * (n - 1), level, n - 1, scale);
    return rows;
  }
  std::vector<LevelRawValue> raw;
  ClassLevelList list{};
};

struct Messages {
  std::vector<std::pair<int32_t, std::string>> issued;
  LevelMessageSink sink{
      this, [](void* context, int32_t set, int32_t number, const char* argument, int32_t length) {
        EXPECT_EQ(set, kLevelMessageSet);
        static_cast<Messages*>(context)->issued.emplace_back(
            number, std::string(argument, static_cast<size_t>(length)));
      }};
};

void expectNear(const std::vector<double>& got, const std::vector<double>& want,
                const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << what << " #" << i;
}

// Values printed by level_coding_reference.R (R 4.x): row-major, rows = levels in level order.
const std::vector<double> kTreatment4Ref1 = {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1};
const std::vector<double> kSum4Ref1 = {1, 0, 0, -1, -1, -1, 0, 1, 0, 0, 0, 1};

TEST(LevelCoding, DeviationAndReferenceColumnsMatchRContrasts) {
  // With the reference last, our columns are R's contr.sum(4) and contr.treatment(4, base = 4)
  // (the non-reference levels in level order). With reference index 1 (R's level 2) they are
  // contr.treatment(4, base = 2) and contr.sum with its reference row moved to level 2.
  const std::vector<double> sumLast = {1, 0, 0, 0, 1, 0, 0, 0, 1, -1, -1, -1};
  const std::vector<double> treatmentLast = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  expectNear(CodedVariable(kCodingDeviation, 4, 3).codedRows(), sumLast, "contr.sum(4)");
  expectNear(CodedVariable(kCodingReference, 4, 3).codedRows(), treatmentLast,
             "contr.treatment(4, base = 4)");
  expectNear(CodedVariable(kCodingDeviation, 4, 1).codedRows(), kSum4Ref1, "sum, reference 2");
  expectNear(CodedVariable(kCodingReference, 4, 1).codedRows(), kTreatment4Ref1,
             "contr.treatment(4, base = 2)");
  // The scale value multiplies every written column.
  expectNear(CodedVariable(kCodingDeviation, 3, 1).codedRows(2.5), {2.5, 0, -2.5, -2.5, 0, 2.5},
             "scaled deviation");
}

TEST(LevelCoding, PolynomialStepAndBalancedStepClosedForms) {
  // Polynomial: x, x^2 of the level value (numeric) or of the level number L + 1.
  expectNear(CodedVariable(kCodingPolynomial, 3, 2, {0, 1, 2}).codedRows(), {0, 0, 1, 1, 2, 4},
             "polynomial of values 0, 1, 2");
  expectNear(CodedVariable(kCodingPolynomial, 3, 2).codedRows(), {1, 1, 2, 4, 3, 9},
             "polynomial of level numbers");
  expectNear(CodedVariable(kCodingStep, 3, 2).codedRows(), {0, 0, 1, 0, 1, 1}, "step");
  // Balanced step of 3 levels: b = sqrt(1.5 * 3 / 8) = 0.75.
  expectNear(CodedVariable(kCodingBalancedStep, 3, 2).codedRows(),
             {-0.75, -0.75, 0.75, -0.75, 0.75, 0.75}, "balanced step");
}

struct OrthogonalCase {
  const char* what;
  int32_t kind;
  int32_t n;
  int32_t reference;
  std::vector<double> values;  // numeric level values, or none
  std::vector<double> expected;
};

TEST(LevelCoding, OrthogonalCodingMatricesMatchR) {
  // From level_coding_reference.R: orth(M) = centred columns of M, QR with a positive diagonal,
  // times sqrt(n). Kind 10 (balanced step) centres to 2e times the step coding, so its
  // orthonormal columns are those of kind 8.
  const std::vector<double> orthStep4 = {-1.7320508075688774,
                                         0,
                                         0,
                                         0.57735026918962584,
                                         -1.6329931618554523,
                                         0,
                                         0.57735026918962584,
                                         0.81649658092772615,
                                         -1.4142135623730949,
                                         0.57735026918962584,
                                         0.81649658092772615,
                                         1.4142135623730949};
  const std::vector<OrthogonalCase> cases = {
      {"orth(contr.sum(4))",
       kCodingOrthDeviation,
       4,
       3,
       {},
       {1.4142135623730949, -0.81649658092772592, -0.57735026918962584, 0, 1.6329931618554516,
        -0.57735026918962584, 0, 0, 1.7320508075688776, -1.4142135623730949, -0.81649658092772603,
        -0.57735026918962595}},
      {"orth(sum with reference 2)",
       kCodingOrthDeviation,
       4,
       1,
       {},
       {1.4142135623730949, -0.81649658092772592, -0.57735026918962562, -1.4142135623730949,
        -0.81649658092772603, -0.57735026918962573, 0, 1.6329931618554518, -0.57735026918962584, 0,
        0, 1.7320508075688774}},
      {"reverse Helmert, reference last",
       kCodingOrthReference,
       4,
       3,
       {},
       {1.7320508075688774, 0, 0, -0.57735026918962584, 1.6329931618554523, 0, -0.57735026918962584,
        -0.81649658092772615, 1.4142135623730949, -0.57735026918962584, -0.81649658092772615,
        -1.4142135623730949}},
      {"orth(contr.treatment(4, base = 1))",
       kCodingOrthReference,
       4,
       0,
       {},
       {-0.57735026918962573, -0.81649658092772603, -1.4142135623730951, 1.7320508075688776, 0, 0,
        -0.57735026918962584, 1.6329931618554521, 0, -0.57735026918962584, -0.81649658092772603,
        1.4142135623730951}},
      {"contr.poly(4) * 2",
       kCodingOrthPolynomial,
       4,
       3,
       {},
       {-1.3416407864998738, 1, -0.44721359549995782, -0.44721359549995793, -1, 1.3416407864998736,
        0.44721359549995793, -1, -1.3416407864998738, 1.3416407864998738, 1, 0.44721359549995798}},
      {"contr.poly(4, scores = c(0, 1, 3, 7)) * 2",
       kCodingOrthPolynomial,
       4,
       3,
       {0, 1, 3, 7},
       {-1.0257552890643451, 1.0592542826647522, -0.90873893479530365, -0.65275336576821985,
        -0.21185085653295052, 1.5902931358917816, 0.09325048082403134, -1.5359187098638905,
        -0.79514656794589078, 1.5852581740085334, 0.6885152837320887, 0.11359236684941315}},
      {"negated reverse Helmert (step)", kCodingOrthStep, 4, 3, {}, orthStep4},
      {"balanced step as step", kCodingOrthBalancedStep, 4, 3, {}, orthStep4},
      {"negated reverse Helmert of 5",
       kCodingOrthStep,
       5,
       4,
       {},
       {-2,
        0,
        0,
        0,
        0.5,
        -1.9364916731037087,
        0,
        0,
        0.5,
        0.64549722436790291,
        -1.825741858350554,
        0,
        0.5,
        0.64549722436790291,
        0.91287092917527701,
        -1.5811388300841895,
        0.5,
        0.64549722436790291,
        0.91287092917527701,
        1.5811388300841895}},
  };
  for (const OrthogonalCase& c : cases) {
    test_support::TrackingPool pool;
    Messages messages;
    CodedVariable v(c.kind, c.n, c.reference, c.values);
    ASSERT_EQ(effBuildCodingMatrix(pool.pool(), &messages.sink, &v.list), 0) << c.what;
    ASSERT_NE(v.list.codingMatrix, nullptr) << c.what;
    const size_t entries = static_cast<size_t>(c.n) * (c.n - 1);
    expectNear(std::vector<double>(v.list.codingMatrix, v.list.codingMatrix + entries), c.expected,
               c.what);
    // The level's design columns are its matrix row times the scale value.
    expectNear(v.codedRows(), c.expected, c.what);
    EXPECT_EQ(pool.live(), 1) << c.what;  // only the matrix stays
    EXPECT_TRUE(messages.issued.empty());
  }
}

TEST(LevelCoding, DeviationOfThreeLevelsHasOrthogonalCentredColumns) {
  // Rows (1, 0), (0, 1), (-1, -1) before centring: after it, two orthogonal columns each summing
  // to 0 with squared length 3.
  test_support::TrackingPool pool;
  CodedVariable v(kCodingOrthDeviation, 3, 2);
  ASSERT_EQ(effBuildCodingMatrix(pool.pool(), nullptr, &v.list), 0);
  const double* m = v.list.codingMatrix;
  EXPECT_NEAR(m[0] + m[2] + m[4], 0, 1e-14);
  EXPECT_NEAR(m[1] + m[3] + m[5], 0, 1e-14);
  EXPECT_NEAR(m[0] * m[0] + m[2] * m[2] + m[4] * m[4], 3, 1e-13);
  EXPECT_NEAR(m[1] * m[1] + m[3] * m[3] + m[5] * m[5], 3, 1e-13);
  EXPECT_NEAR(m[0] * m[1] + m[2] * m[3] + m[4] * m[5], 0, 1e-14);
}

TEST(LevelCoding, CodingsWithoutMatrixOrColumnsAndTheSizeLimit) {
  test_support::TrackingPool pool;
  Messages messages;
  // Direct codings and a single level build no matrix.
  for (int32_t kind :
       {kCodingDeviation, kCodingReference, kCodingPolynomial, kCodingStep, kCodingBalancedStep}) {
    CodedVariable v(kind, 4, 3);
    EXPECT_EQ(effBuildCodingMatrix(pool.pool(), &messages.sink, &v.list), 0);
    EXPECT_EQ(v.list.codingMatrix, nullptr);
  }
  CodedVariable single(kCodingOrthPolynomial, 1, 0);
  EXPECT_EQ(effBuildCodingMatrix(pool.pool(), &messages.sink, &single.list), 0);
  EXPECT_EQ(single.list.codingMatrix, nullptr);
  EXPECT_EQ(pool.allocations(), 0);

  // A kind with no defined rows would give all-zero columns: it is refused, as are unknown kinds.
  for (int32_t kind : {static_cast<int32_t>(kCodingUnsettled), 11, -1}) {
    CodedVariable v(kind, 3, 2);
    EXPECT_EQ(effBuildCodingMatrix(pool.pool(), &messages.sink, &v.list), kLevelStatusDesignError);
    EXPECT_EQ(v.list.codingMatrix, nullptr);
  }
  CodedVariable oneLevelUnsettled(kCodingUnsettled, 1, 0);
  EXPECT_EQ(effBuildCodingMatrix(pool.pool(), &messages.sink, &oneLevelUnsettled.list), 0);
  ASSERT_EQ(messages.issued.size(), 3u);
  EXPECT_EQ(messages.issued[0],
            std::make_pair(int32_t{limdep::kLevelMsgCodingGivesNoColumns}, std::string("grp")));
  // An unknown kind's level writes zeros rather than reading a matrix it does not have.
  std::vector<double> columns(2, 7.0);
  CodedVariable unknown(kCodingUnsettled, 3, 2);
  effCodeClassLevel(unknown.list, columns.data(), 1, 2, 1.0);
  EXPECT_EQ(columns, (std::vector<double>{0, 0}));

  // 8 n (n - 1) bytes: 16384 levels fit 2^31 - 1, 16385 do not.
  EXPECT_TRUE(effCodingMatrixFits(16384));
  EXPECT_FALSE(effCodingMatrixFits(16385));
  messages.issued.clear();
  CodedVariable huge(kCodingOrthReference, 16385, 16384);
  EXPECT_EQ(effBuildCodingMatrix(pool.pool(), &messages.sink, &huge.list),
            kLevelStatusResourceFailure);
  ASSERT_EQ(messages.issued.size(), 1u);
  EXPECT_EQ(messages.issued[0].first, limdep::kLevelMsgCodingMatrixTooLarge);
  EXPECT_EQ(pool.allocations(), 0);

  // No memory: status 1016 and nothing kept.
  test_support::TrackingPool tight(nullptr, 1);
  CodedVariable starved(kCodingOrthStep, 4, 3);
  EXPECT_EQ(effBuildCodingMatrix(tight.pool(), nullptr, &starved.list), kLevelStatusNoMemory);
  EXPECT_EQ(starved.list.codingMatrix, nullptr);
  EXPECT_EQ(tight.live(), 0);
}

TEST(LevelCoding, GramSchmidtFactorReproducesCrossProductsAndFlagsDependence) {
  // Columns: random, a copy of column 0 (dependent), zero, random. X'X computed directly must
  // equal L L'; Q'Q is the identity on the independent columns and 0 elsewhere.
  const int64_t n = 6, p = 4;
  std::mt19937 random(7);
  std::normal_distribution<double> normal;
  std::vector<double> x(n * p);
  for (int64_t i = 0; i < n; ++i) {
    x[i * p + 0] = normal(random);
    x[i * p + 1] = x[i * p + 0];
    x[i * p + 2] = 0;
    x[i * p + 3] = normal(random);
  }
  std::vector<double> q(n * p), l(p * (p + 1) / 2);
  EXPECT_EQ(ldvOrthonormalizeColumns(n, p, x.data(), q.data(), l.data()), 2);
  const auto lAt = [&](int64_t r, int64_t c) { return c <= r ? l[r * (r + 1) / 2 + c] : 0.0; };
  for (int64_t a = 0; a < p; ++a) {
    for (int64_t b = 0; b < p; ++b) {
      double xtx = 0, llt = 0, qtq = 0;
      for (int64_t i = 0; i < n; ++i) {
        xtx += x[i * p + a] * x[i * p + b];
        qtq += q[i * p + a] * q[i * p + b];
      }
      for (int64_t k = 0; k < p; ++k) llt += lAt(a, k) * lAt(b, k);
      EXPECT_NEAR(xtx, llt, 1e-10) << a << "," << b;
      const bool independent = a == 0 || a == 3;
      EXPECT_NEAR(qtq, a == b && independent ? 1.0 : 0.0, 1e-12) << a << "," << b;
    }
  }
  EXPECT_EQ(lAt(1, 1), 0.0);
  EXPECT_EQ(lAt(2, 2), 0.0);
  EXPECT_EQ(lAt(3, 1), 0.0);
  // Scaled norm: no overflow for huge entries.
  const double big[2] = {3e200, 4e200};
  EXPECT_DOUBLE_EQ(ldvColumnNorm(2, 1, big), 5e200);
}

}  // namespace
