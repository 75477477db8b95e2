// System entries of the predefined STATE elements against closed forms: the cycle's rotation
// rho (cos, sin) of 2 pi / period and its stationary initial covariance Sigma / (1 - rho^2), the
// seasonal harmonics cos and sin of 2 pi j / s with the Nyquist harmonic's -1, the level and
// slope rows of a local linear trend, and the parameters the builders number.
#include "procs/statespace/stored/element_entries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/missing.h"
#include "statespace/sparse_rows.h"

namespace {

using namespace ssm;

// The system storage of `a` states with room for `entries` entries of T.
struct System {
  // The byte count of the sparse block is turned into doubles with one added, since dividing by 8
  // rounds down. Every vector starts at zero, so an entry that a builder leaves alone reads as 0
  // in the tests.
  explicit System(int32_t a, int32_t entries = 64, int32_t diffuse = 0)
      : block(static_cast<size_t>(ssnSparseRowsBlockBytes(a, entries)) / 8 + 1),
        q(static_cast<size_t>(a) * (a + 1) / 2),
        p(q.size()),
        a1(static_cast<size_t>(a)),
        loading(static_cast<size_t>(a) * diffuse) {
    // The record owns nothing: its pointers lead into this object's vectors. Resizing a vector
    // would leave them dangling, and a copied System would still write to the storage of the one
    // it was copied from.
    record.stateDim = a;
    record.diffuseCount = diffuse;
    record.transition = ssnLayoutSparseRows(block.data(), a, a, entries);
    record.disturbanceCov = q.data();
    record.initialCov = p.data();
    record.initialState = a1.data();
    // Without diffuse elements the loading vector is empty, so the record gets an explicit null
    // and does not depend on what data() returns for an empty vector.
    record.diffuseLoading = diffuse > 0 ? loading.data() : nullptr;
  }
  // The dense value of T(i, j) (0 where no entry is stored); counts the stored entries.
  double t(int32_t i, int32_t j) const {
    const SparseRowSlot& row = record.transition->rowTable[i];
    // The first entry in column j wins, and an entry stored as 0 looks the same as no entry at
    // all. Tests that care about the pattern therefore check rowCount as well.
    for (int32_t k = 0; k < row.count; ++k)
      if (row.first[k].column == j) return row.first[k].value;
    return 0;
  }
  int32_t rowCount(int32_t i) const { return record.transition->rowTable[i].count; }
  // Reads a packed lower triangle stored by rows, swapping the indices above the diagonal. For
  // example (2, 1) is at 2 * 3 / 2 + 1 = 4, and (1, 2) reads that same element.
  double packed(const std::vector<double>& m, int32_t i, int32_t j) const {
    return i >= j ? m[static_cast<size_t>(i * (i + 1) / 2 + j)]
                  : m[static_cast<size_t>(j * (j + 1) / 2 + i)];
  }
  // The declaration order matters: members are initialised in this order, and p takes its length
  // from q.size(), so q has to come before p.
  std::vector<double> block, q, p, a1, loading;
  SspRunSystem record{};
};

// One known value stands for the whole diagonal, however many states the block has, and
// valuesFixed keeps it from being numbered as a parameter. The spec borrows the pointer, so the
// caller's variable must outlive every builder call that uses it.
SspMatrixSpec constantDiagonal(double* value) {
  SspMatrixSpec spec{};
  spec.form = kSspFormIdentity;
  spec.elementCount = 1;
  spec.values = value;
  spec.valuesFixed = 1;
  return spec;
}

// The block starts at state 1 of 3, so state 0 belongs to no element and its transition row must
// stay empty; a builder that ignored the first state would fail here. With damping, period and
// variance all known, k stays 0 and rhoParm is -1, the mark for no parameter.
TEST(SsmElementEntriesTest, CycleWithConstantDampingAndPeriod) {
  double variance = 2.0;
  SspElement cycle{};
  cycle.kind = kSspStateCycle;
  cycle.seriesCount = 1;
  cycle.rhoValue = 0.95;
  cycle.rhoFixed = 1;
  cycle.periodValue = 12;
  cycle.periodFixed = 1;
  cycle.cov = constantDiagonal(&variance);
  SspModelPart model{};
  model.stateRecords = &cycle;
  model.stateCount = 1;
  System s(3);
  int32_t k = 0;
  ASSERT_EQ(sspElementTransition(0, 1, s.record, k, model), 0);
  ASSERT_EQ(sspElementCovariance(0, 1, s.record, k, model), 0);
  EXPECT_EQ(k, 0);
  EXPECT_EQ(cycle.rhoParm, -1);
  // The angle is 2 pi / 12 = pi / 6. The sine is positive above the diagonal and negative below
  // it, so a transposed rotation would fail the checks.
  const double c = 0.95 * std::cos(M_PI / 6), sn = 0.95 * std::sin(M_PI / 6);
  EXPECT_NEAR(s.t(1, 1), c, 1e-15);
  EXPECT_NEAR(s.t(1, 2), sn, 1e-15);
  EXPECT_NEAR(s.t(2, 1), -sn, 1e-15);
  EXPECT_NEAR(s.t(2, 2), c, 1e-15);
  EXPECT_EQ(s.rowCount(0), 0);
  EXPECT_EQ(s.packed(s.q, 1, 1), 2.0);
  EXPECT_EQ(s.packed(s.q, 2, 2), 2.0);
  // The damping squared is 0.95 * 0.95 = 0.9025, so each stationary variance is 2 / 0.0975, about
  // 20.51. The two cycle states are uncorrelated, which keeps the off-diagonal element at 0.
  EXPECT_NEAR(s.packed(s.p, 1, 1), 2.0 / (1 - 0.9025), 1e-12);
  EXPECT_NEAR(s.packed(s.p, 2, 2), 2.0 / (1 - 0.9025), 1e-12);
  EXPECT_EQ(s.packed(s.p, 2, 1), 0.0);
}

// The damping is missing and rhoFixed is left at 0, so the cycle has to claim a parameter.
// Numbering runs over named parameters first: k starts at 1, rhoParm becomes 1, and the matching
// unnamed record is 1 - 1 = 0.
TEST(SsmElementEntriesTest, CycleWithParameterDampingLeavesValuesForTheBuilder) {
  double variance = 1.0;
  SspElement cycle{};
  cycle.kind = kSspStateCycle;
  cycle.seriesCount = 1;
  cycle.rhoValue = kRtMissing;
  cycle.periodValue = 12;
  cycle.periodFixed = 1;
  cycle.cov = constantDiagonal(&variance);
  SspBuiltinParm records[2] = {};
  SspModelPart model{};
  model.stateRecords = &cycle;
  model.stateCount = 1;
  model.namedParmCount = 1;
  model.unnamedParmCount = 2;
  model.unnamedParmRecords = records;
  System s(2);
  int32_t k = 1;  // after the one named parameter
  ASSERT_EQ(sspElementTransition(0, 0, s.record, k, model), 0);
  ASSERT_EQ(sspElementCovariance(0, 0, s.record, k, model), 0);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(cycle.rhoParm, 1);
  EXPECT_EQ(cycle.periodParm, -1);
  EXPECT_EQ(records[0].place.parmClass, 2);
  EXPECT_EQ(records[0].place.owner, 0);
  EXPECT_EQ(s.t(0, 0), 1.0);  // the pattern: cos part 1, sin part 0
  EXPECT_EQ(s.t(0, 1), 0.0);
  EXPECT_EQ(s.rowCount(0), 2);
  EXPECT_EQ(s.packed(s.p, 0, 0), 0.0);  // no stationary variance without a known damping
  // The disturbance variance is known, so Q is filled even though P* has to wait for the damping.
  EXPECT_EQ(s.packed(s.q, 1, 1), 1.0);
}

TEST(SsmElementEntriesTest, SeasonalHarmonicsWithNyquist) {
  double variance = 0.5;
  int32_t harmonics[6] = {1, 2, 3, 4, 5, 6};
  SspElement season{};
  season.kind = kSspStateSeason;
  season.seriesCount = 1;
  season.seasonLength = 12;
  season.harmonicCount = 6;
  season.harmonics = harmonics;
  season.cov = constantDiagonal(&variance);
  SspModelPart model{};
  model.stateRecords = &season;
  model.stateCount = 1;
  // Harmonics 1 to 5 take two states each and harmonic 6 takes one, which makes 11. Harmonic j
  // starts at state 2 * (j - 1), so harmonic 5 uses states 8 and 9 and the Nyquist harmonic state
  // 10.
  System s(11);
  int32_t k = 0;
  ASSERT_EQ(sspElementTransition(0, 0, s.record, k, model), 0);
  ASSERT_EQ(sspElementCovariance(0, 0, s.record, k, model), 0);
  for (int32_t j = 1; j <= 5; ++j) {
    const int32_t at = 2 * (j - 1);
    const double lambda = 2 * M_PI * j / 12;
    EXPECT_NEAR(s.t(at, at), std::cos(lambda), 1e-15) << j;
    EXPECT_NEAR(s.t(at, at + 1), std::sin(lambda), 1e-15) << j;
    EXPECT_NEAR(s.t(at + 1, at), -std::sin(lambda), 1e-15) << j;
    EXPECT_EQ(s.packed(s.q, at, at), 0.5);
    EXPECT_EQ(s.packed(s.q, at + 1, at + 1), 0.5);
  }
  // Harmonic 6 of 12 is the Nyquist harmonic: one state with -1.
  EXPECT_EQ(s.rowCount(10), 1);
  // The comparison is exact, and the row holds a single entry: at angle pi the sine part vanishes,
  // so no second state is needed.
  EXPECT_EQ(s.t(10, 10), -1.0);
  EXPECT_EQ(s.packed(s.q, 10, 10), 0.5);
}

TEST(SsmElementEntriesTest, WhiteNoiseAndLocalLinear) {
  double values[3] = {1.0, 0.3, 2.0};  // a full 2 x 2 factor's lower part is not used here
  SspElement blocks[2] = {};
  blocks[0].kind = kSspStateWhiteNoise;
  blocks[0].seriesCount = 2;
  blocks[0].cov.form = kSspFormDiagonal;
  blocks[0].cov.elementCount = 2;
  blocks[0].cov.values = values;
  blocks[0].cov.valuesFixed = 1;
  double level = 4.0, slope = 0.25;
  blocks[1].kind = kSspStateLocalLinear;
  blocks[1].seriesCount = 1;
  blocks[1].cov = constantDiagonal(&level);
  blocks[1].slopeCov = constantDiagonal(&slope);
  SspModelPart model{};
  model.stateRecords = blocks;
  model.stateCount = 2;
  System s(4);
  int32_t k = 0;
  // The first state 2 * g fits because both blocks have two states: two white noise series of one
  // state each, then one trend with a level and a slope. The same k is passed through all calls,
  // transition before covariance for each block.
  for (int32_t g = 0; g < 2; ++g) {
    ASSERT_EQ(sspElementTransition(g, 2 * g, s.record, k, model), 0);
    ASSERT_EQ(sspElementCovariance(g, 2 * g, s.record, k, model), 0);
  }
  // White noise: no transition rows; P* equals Q on its block.
  EXPECT_EQ(s.rowCount(0) + s.rowCount(1), 0);
  EXPECT_EQ(s.packed(s.q, 0, 0), 1.0);
  EXPECT_EQ(s.packed(s.q, 1, 1), 0.3);
  EXPECT_EQ(s.packed(s.p, 0, 0), 1.0);
  EXPECT_EQ(s.packed(s.p, 1, 1), 0.3);
  // Local linear: level row (1, 1), slope row (1); the slope variance at the slope state.
  EXPECT_EQ(s.t(2, 2), 1.0);
  EXPECT_EQ(s.t(2, 3), 1.0);
  EXPECT_EQ(s.rowCount(3), 1);
  EXPECT_EQ(s.t(3, 3), 1.0);
  EXPECT_EQ(s.packed(s.q, 2, 2), 4.0);
  EXPECT_EQ(s.packed(s.q, 3, 3), 0.25);
  // A trend with unit roots has no finite stationary variance, so P* stays at 0 here, unlike the
  // white noise block above.
  EXPECT_EQ(s.packed(s.p, 2, 2), 0.0);
}

TEST(SsmElementEntriesTest, CovarianceParametersAndFullFactor) {
  // A 2 x 2 full factor F = [1 0; 0.5 2]: Sigma = F F' = [1 0.5; 0.5 4.25].
  double factor[4] = {1.0, 0.0, 0.5, 2.0};
  SspElement blocks[2] = {};
  blocks[0].kind = kSspStateRandomWalk;
  blocks[0].seriesCount = 2;
  blocks[0].cov.form = kSspFormFull;
  blocks[0].cov.asFactor = 1;
  blocks[0].cov.rank = 2;
  blocks[0].cov.elementCount = 4;
  blocks[0].cov.values = factor;
  blocks[0].cov.valuesFixed = 1;
  // An estimated full covariance of rank 2 over 2 series: 3 parameters along the trapezoid.
  blocks[1].kind = kSspStateRandomWalk;
  blocks[1].seriesCount = 2;
  blocks[1].cov.form = kSspFormFull;
  blocks[1].cov.rank = 2;
  blocks[1].cov.freeElements = 3;
  // The second block gives no values, so it takes three parameters: a 2 x 2 factor has nothing
  // above its diagonal, which leaves 4 - 1 = 3 free elements.
  double parms[3] = {0, 0, 0};
  SspBuiltinParm records[3] = {};
  SspModelPart model{};
  model.stateRecords = blocks;
  model.stateCount = 2;
  model.unnamedParmCount = 3;
  model.unnamedParmRecords = records;
  model.parmValues = parms;
  System s(4);
  int32_t k = 0;
  for (int32_t g = 0; g < 2; ++g) {
    ASSERT_EQ(sspElementTransition(g, 2 * g, s.record, k, model), 0);
    ASSERT_EQ(sspElementCovariance(g, 2 * g, s.record, k, model), 0);
  }
  // The last element is 0.5 * 0.5 + 2 * 2 = 4.25. All these numbers are exact in binary, so no
  // tolerance is needed.
  EXPECT_EQ(s.packed(s.q, 0, 0), 1.0);
  EXPECT_EQ(s.packed(s.q, 1, 0), 0.5);
  EXPECT_EQ(s.packed(s.q, 1, 1), 4.25);
  EXPECT_EQ(k, 3);
  // This compares addresses: the spec must point into the model's own parameter array, so that
  // values written there later are seen through the spec. The offset is 0 because the constant
  // first block claimed no parameters.
  EXPECT_EQ(blocks[1].cov.values, parms);
  EXPECT_EQ(blocks[1].cov.firstElementParameter, 0);
  // The lower triangle is walked by rows, (0, 0), (1, 0), (1, 1), and shifted by the block's first
  // state 2. The places are thus positions in the whole system, not in the block.
  const int32_t expected[3][2] = {{2, 2}, {3, 2}, {3, 3}};
  for (int32_t p = 0; p < 3; ++p) {
    EXPECT_EQ(records[p].place.role, 1);
    EXPECT_EQ(records[p].place.row, expected[p][0]) << p;
    EXPECT_EQ(records[p].place.column, expected[p][1]) << p;
  }
  // No room for a further parameter.
  blocks[1].cov.values = nullptr;
  // With its pointer cleared the block asks for three parameters again, but k is already 3, equal
  // to unnamedParmCount, so no record is left for them.
  EXPECT_EQ(sspElementCovariance(1, 2, s.record, k, model), kSspEntriesNoRoom);
}

TEST(SsmElementEntriesTest, InitialStateAndDiffuseLoadings) {
  System s(3, 8, 2);
  const double mean[2] = {5, 6};
  // A null loading block stands for the identity: states 1 and 2 load diffuse columns 0 and 1. The
  // loading matrix is stored by rows with two columns, so the ones land at 1 * 2 + 0 = 2 and 2 * 2
  // + 1 = 5.
  ASSERT_EQ(sspElementInitialState(s.record, 1, 0, 2, 2, nullptr, mean), 0);
  EXPECT_EQ(s.a1, (std::vector<double>{0, 5, 6}));
  EXPECT_EQ(s.loading, (std::vector<double>{0, 0, 1, 0, 0, 1}));
  const double block[2] = {0.5, -0.5};  // a 2 x 1 loading block at column 1
  ASSERT_EQ(sspElementInitialState(s.record, 0, 1, 2, 1, block, nullptr), 0);
  EXPECT_EQ(s.loading[1], 0.5);
  EXPECT_EQ(s.loading[3], -0.5);
  // Two columns from column 1 would end at 3 of 2, and two rows from state 2 at 4 of 3, so the
  // block overruns the matrix both ways.
  EXPECT_EQ(sspElementInitialState(s.record, 2, 1, 2, 2, nullptr, nullptr), kSspEntriesNoRoom);
}

TEST(SsmElementEntriesTest, TransitionStorageTooSmallIsRefused) {
  SspElement walk{};
  walk.kind = kSspStateRandomWalk;
  walk.seriesCount = 3;
  SspModelPart model{};
  model.stateRecords = &walk;
  model.stateCount = 1;
  // A random walk of three series needs three diagonal entries, one more than the room given here.
  System s(3, 2);
  int32_t k = 0;
  EXPECT_EQ(sspElementTransition(0, 0, s.record, k, model), kSspEntriesNoRoom);
  walk.kind = kSspStateVarma;
  EXPECT_EQ(sspElementTransition(0, 0, s.record, k, model), kSspEntriesUnsupported);
}

}  // namespace

namespace {

using namespace ssm;

// The model keeps the address of the caller's block, hence the reference parameter. Tests can go
// on changing the block between calls, and the next call sees the change.
SspModelPart oneBlock(SspElement& block) {
  SspModelPart model{};
  model.stateRecords = &block;
  model.stateCount = 1;
  return model;
}

TEST(SsmGeneralElementTest, TransitionByForm) {
  SspElement block{};
  block.width = 2;
  SspModelPart model = oneBlock(block);
  int32_t k = 0;
  {
    System s(3);  // no transition: its rows stay empty
    ASSERT_EQ(sspGeneralTransition(0, 1, s.record, k, model), 0);
    EXPECT_EQ(s.rowCount(1) + s.rowCount(2), 0);
  }
  {
    // A full constant transition: a zero entry is left out, a missing one is kept.
    double values[4] = {0.5, 0.0, kRtMissing, 1.0};
    block.transition.form = kSspFormFull;
    block.transition.elementCount = 4;
    block.transition.values = values;
    block.transition.valuesFixed = 1;
    System s(2);
    ASSERT_EQ(sspGeneralTransition(0, 0, s.record, k, model), 0);
    EXPECT_EQ(s.rowCount(0), 1);
    EXPECT_EQ(s.t(0, 0), 0.5);
    ASSERT_EQ(s.rowCount(1), 2);
    EXPECT_TRUE(rtIsMissing(s.t(1, 0)));
    EXPECT_EQ(s.t(1, 1), 1.0);
    block.transition.elementCount = 3;  // too few values for the form
    EXPECT_EQ(sspGeneralTransition(0, 0, s.record, k, model), kSspEntriesShortValues);
  }
  {
    // A sparse pattern of linear positions 1 and 2: entries (0, 1) and (1, 0) at 1.0.
    int32_t positions[2] = {1, 2};
    // Starting from an empty spec also drops the pointer to the values of the previous scope,
    // which no longer exist.
    block.transition = SspMatrixSpec{};
    block.transition.form = kSspFormFull;
    block.transition.elementCount = 2;
    block.listedTransitionCount = 2;
    block.listedTransitionPositions[0] = positions;
    System s(2);
    ASSERT_EQ(sspGeneralTransition(0, 0, s.record, k, model), 0);
    EXPECT_EQ(s.rowCount(0), 1);
    EXPECT_EQ(s.t(0, 1), 1.0);
    EXPECT_EQ(s.rowCount(1), 1);
    EXPECT_EQ(s.t(1, 0), 1.0);
    // The positions array ends with this scope, so the block must let go of it before the next
    // case.
    block.listedTransitionCount = 0;
    block.listedTransitionPositions[0] = nullptr;
  }
  {
    // A diagonal whose two elements the program assigns: its listed positions are element
    // indices, one entry (placeholder 0) on each of the two rows.
    int32_t positions[2] = {0, 1};
    block.transition = SspMatrixSpec{};
    block.transition.form = kSspFormDiagonal;
    block.transition.elementCount = 2;
    block.listedTransitionCount = 2;
    block.listedTransitionPositions[0] = positions;
    System s(3);
    ASSERT_EQ(sspGeneralTransition(0, 1, s.record, k, model), 0);
    // Position 1 shows the difference from the full form: as an element index it means (1, 1),
    // shifted to (2, 2), while as a linear position it would mean (0, 1) and land in row 1.
    ASSERT_EQ(s.rowCount(1), 1);
    EXPECT_EQ(s.record.transition->rowTable[1].first[0].column, 1);
    ASSERT_EQ(s.rowCount(2), 1);
    EXPECT_EQ(s.record.transition->rowTable[2].first[0].column, 2);
    block.listedTransitionCount = 0;
    block.listedTransitionPositions[0] = nullptr;
  }
  {
    // Estimated full transition: four parameters walking the matrix by rows, a dense pattern.
    double parms[4] = {};
    SspBuiltinParm records[4] = {};
    model.parmValues = parms;
    model.unnamedParmRecords = records;
    model.unnamedParmCount = 4;
    block.transition = SspMatrixSpec{};
    block.transition.form = kSspFormFull;
    block.transition.elementCount = 4;
    block.transition.freeElements = 4;
    System s(3);
    k = 0;
    ASSERT_EQ(sspGeneralTransition(0, 1, s.record, k, model), 0);
    EXPECT_EQ(k, 4);
    EXPECT_EQ(block.transition.values, parms);
    // Parameter p sits at row 1 + p / 2 and column 1 + p % 2, so parameter 2 is at (2, 1).
    const int32_t expected[4][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
    for (int32_t p = 0; p < 4; ++p) {
      EXPECT_EQ(records[p].place.parmClass, 1);
      EXPECT_EQ(records[p].place.row, expected[p][0]);
      EXPECT_EQ(records[p].place.column, expected[p][1]);
    }
    // All four entries are stored although the parameters are 0 now: a constant zero may be left
    // out, but an estimated element needs its place for later values.
    EXPECT_EQ(s.rowCount(1), 2);
    EXPECT_EQ(s.rowCount(2), 2);
  }
}

TEST(SsmGeneralElementTest, CovarianceBlocksIntoQAndPStar) {
  double diagonal[2] = {2.0, 3.0};
  SspElement block{};
  block.width = 2;
  block.cov1.form = kSspFormDiagonal;
  block.cov1.elementCount = 2;
  block.cov1.values = diagonal;
  block.cov1.valuesFixed = 1;
  block.cov.form = kSspFormDiagonal;
  block.cov.elementCount = 2;
  block.cov.freeElements = 2;
  double parms[2] = {};
  SspBuiltinParm records[2] = {};
  SspModelPart model = oneBlock(block);
  model.parmValues = parms;
  model.unnamedParmRecords = records;
  model.unnamedParmCount = 2;
  System s(3);
  int32_t k = 0;
  // The fourth argument picks the source: 1 reads cov1, here for P*, and 0 reads cov, here for Q.
  // The constant diagonal claims no parameters, so the two estimated variances below get numbers 0
  // and 1.
  ASSERT_EQ(sspElementCovBlock(0, 1, s.record.initialCov, 1, k, model), 0);
  EXPECT_EQ(s.packed(s.p, 1, 1), 2.0);
  EXPECT_EQ(s.packed(s.p, 2, 2), 3.0);
  EXPECT_EQ(s.packed(s.p, 2, 1), 0.0);
  ASSERT_EQ(sspElementCovBlock(0, 1, s.record.disturbanceCov, 0, k, model), 0);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(records[0].place.role, 1);
  EXPECT_EQ(records[1].place.row, 2);
  EXPECT_EQ(records[1].place.column, 2);
  EXPECT_EQ(s.packed(s.q, 1, 1), 0.0);  // estimated: left for the system builder
}

}  // namespace

namespace {

using namespace ssm;

TEST(SsmArmaElementTest, DiagonalArWithFullMovingAverage) {
  // Type 6 over two series: shift rows, then the estimated AR diagonal at rows 2 and 3, then
  // the 2 x 2 moving-average coefficients.
  SspArmaSpec arma{};
  arma.spec.subKind = 6;
  arma.spec.q = 1;
  SspElement block{};
  block.kind = kSspStateVarma;
  block.seriesCount = 2;
  block.arma = &arma;
  SspBuiltinParm records[6] = {};
  SspModelPart model{};
  model.stateRecords = &block;
  model.stateCount = 1;
  model.unnamedParmRecords = records;
  model.unnamedParmCount = 6;
  System s(4);
  int32_t k = 0;
  ASSERT_EQ(sspElementTransition(0, 0, s.record, k, model), 0);
  EXPECT_EQ(s.t(0, 2), 1.0);
  EXPECT_EQ(s.t(1, 3), 1.0);
  // The count is what proves that the AR entry exists, because t returns 0 for a missing entry
  // too. The stored 0 holds the place of the estimated coefficient.
  EXPECT_EQ(s.rowCount(2), 1);
  EXPECT_EQ(s.t(2, 2), 0.0);
  // Two AR diagonal elements take numbers 0 and 1, and the four moving-average coefficients take 2
  // to 5. Records 1 and 5 checked below are therefore the last of each group.
  EXPECT_EQ(k, 6);
  EXPECT_EQ(arma.spec.arFirstParm, 0);
  EXPECT_EQ(arma.spec.maFirstParm, 2);
  EXPECT_EQ(records[1].place.parmClass, 2);
  EXPECT_EQ(records[1].place.role, 4);
  EXPECT_EQ(records[1].place.row, 2);
  EXPECT_EQ(records[5].place.parmClass, 0);
  EXPECT_EQ(records[5].place.role, 5);
}

TEST(SsmArmaElementTest, FullArWithGivenCoefficients) {
  double ar[4] = {0.5, 0.1, -0.2, 0.3};
  SspArmaSpec arma{};
  arma.spec.subKind = 1;
  arma.spec.arValuesGiven = 1;
  arma.spec.arValues = ar;
  SspElement block{};
  block.kind = kSspStateVarma;
  block.seriesCount = 2;
  block.arma = &arma;
  SspModelPart model{};
  model.stateRecords = &block;
  model.stateCount = 1;
  System s(3);
  int32_t k = 0;
  // The given coefficients are read by rows and placed from state 1 on. The model has no parameter
  // records, and none are needed, so k stays 0.
  ASSERT_EQ(sspElementTransition(0, 1, s.record, k, model), 0);
  EXPECT_EQ(k, 0);
  EXPECT_EQ(s.t(1, 1), 0.5);
  EXPECT_EQ(s.t(1, 2), 0.1);
  EXPECT_EQ(s.t(2, 1), -0.2);
  EXPECT_EQ(s.t(2, 2), 0.3);
  arma.spec.subKind = 9;  // no such type
  EXPECT_EQ(sspElementTransition(0, 1, s.record, k, model), kSspEntriesUnsupported);
}

}  // namespace
