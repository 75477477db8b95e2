// The ARIMA model records: deep copies of a small seasonal model with one transfer-function
// input, the layout of the fit-result record, and the out-of-memory exit at every allocation.
#include "engines/arima/arima_model.h"

#include <gtest/gtest.h>

#include "engines/arima/arima_status.h"
#include "runtime/missing.h"
#include "support/tracking_pool.h"

namespace {

// (1 - 0.5B)(1 - 0.3B^12) noise with MA 1 + 0.4B, differenced by (1 - B)(1 - B^12), LOG
// transform; one input delayed by 2 with numerator 1 - 0.2B - 0.1B^2 and denominator 1 - 0.6B.
struct SmallModel {
  // The records below hold pointers into this same object, so pass a SmallModel by reference: the
  // pointers in a member-wise copy would still lead to the source's arrays.
  int32_t differencingLags[2] = {1, 12};
  DifferenceList differencing{0, 2, differencingLags};
  int32_t arLags1[1] = {1};
  double arValues1[1] = {0.5};
  int32_t arLags12[1] = {12};
  double arValues12[1] = {0.3};
  LagFactor ar[2] = {{1, arLags1, arValues1}, {1, arLags12, arValues12}};
  int32_t maLags[1] = {1};
  // Coefficients are stored as they stand after a minus sign, 1 - cB, so the MA factor 1 + 0.4B is
  // held as -0.4, while the numerator 1 - 0.2B - 0.1B^2 is held as 0.2 and 0.1.
  double maValues[1] = {-0.4};
  LagFactor ma[1] = {{1, maLags, maValues}};
  ArimaDependentPart dependent{};

  int32_t inputLags[1] = {1};
  DifferenceList inputDifferencing{2, 1, inputLags};
  int32_t numLags[2] = {1, 2};
  double numValues[2] = {0.2, 0.1};
  LagFactor num[1] = {{2, numLags, numValues}};
  int32_t denLags[1] = {1};
  double denValues[1] = {0.6};
  LagFactor den[1] = {{1, denLags, denValues}};
  ArimaInputPart input{};
  // Gives the source model a non-null auxiliary pointer; without it the check that a copy has none
  // would prove nothing.
  int auxiliaryTarget = 0;
  ArimaModel model{};

  // mu, constValue and errorVariance get three different values, so a copy that mixed them up
  // would fail the comparison.
  SmallModel() {
    dependent.transform = {kArmTransformLog, kRtMissing, kArmInverseMean};
    dependent.differencing = &differencing;
    dependent.parmSet = 1;
    dependent.muGiven = 1;
    dependent.arGiven = 1;
    dependent.maGiven = 0;
    dependent.noIntercept = 0;
    dependent.mu = 2.5;
    dependent.constValue = 1.25;
    dependent.errorVariance = 0.75;
    dependent.arFactorCount = 2;
    dependent.arFactors = ar;
    dependent.maFactorCount = 1;
    dependent.maFactors = ma;
    input.transform = {kArmTransformSqrt, 1.0, kArmInverseNone};
    input.differencing = &inputDifferencing;
    input.flags[0] = 1;
    input.flags[1] = 1;
    input.scale = 3.0;
    input.numFactorCount = 1;
    input.numFactors = num;
    input.denFactorCount = 1;
    input.denFactors = den;
    model = {&dependent, 1, &input, &auxiliaryTarget};
  }
};

// The factor count is the caller's to check first. A wrong termCount ends only this helper, before
// the inner loop could read past the copy's arrays; the calling test goes on.
void expectSameFactors(const LagFactor* copy, const LagFactor* source, int32_t count) {
  for (int32_t f = 0; f < count; ++f) {
    ASSERT_EQ(copy[f].termCount, source[f].termCount);
    EXPECT_NE(copy[f].lags, source[f].lags);
    for (int32_t j = 0; j < source[f].termCount; ++j) {
      EXPECT_EQ(copy[f].lags[j], source[f].lags[j]);
      // Exact equality is right here because coefficients are copied, not recalculated.
      EXPECT_EQ(copy[f].coefficients[j], source[f].coefficients[j]);
    }
  }
}

TEST(ArimaModel, CopyIsDeepAndComplete) {
  SmallModel m;
  test_support::TrackingPool pool;
  ArimaModel* copy = nullptr;
  ASSERT_EQ(armCopyModel(pool.pool(), &m.model, &copy), kArmStatusOk);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->auxiliary, nullptr);
  const ArimaDependentPart& d = *copy->dependent;
  EXPECT_NE(&d, &m.dependent);
  EXPECT_EQ(d.transform.code, kArmTransformLog);
  EXPECT_TRUE(rtIsMissing(d.transform.parameter));
  EXPECT_EQ(d.transform.option, kArmInverseMean);
  EXPECT_EQ(d.parmSet, 1);
  EXPECT_EQ(d.muGiven, 1);
  EXPECT_EQ(d.arGiven, 1);
  EXPECT_EQ(d.maGiven, 0);
  EXPECT_EQ(d.noIntercept, 0);
  EXPECT_EQ(d.mu, 2.5);
  EXPECT_EQ(d.constValue, 1.25);
  EXPECT_EQ(d.errorVariance, 0.75);
  ASSERT_NE(d.differencing, &m.differencing);
  ASSERT_EQ(d.differencing->lagCount, 2);
  EXPECT_EQ(d.differencing->lags[1], 12);
  ASSERT_EQ(d.arFactorCount, 2);
  expectSameFactors(d.arFactors, m.ar, 2);
  // One list's factors share one lag array and one coefficient array.
  EXPECT_EQ(d.arFactors[1].lags, d.arFactors[0].lags + 1);
  // The first AR factor has one term, so the second factor's coefficient lies one place on, just
  // as its lag does.
  EXPECT_EQ(d.arFactors[1].coefficients, d.arFactors[0].coefficients + 1);
  ASSERT_EQ(d.maFactorCount, 1);
  expectSameFactors(d.maFactors, m.ma, 1);

  ASSERT_EQ(copy->inputCount, 1);
  const ArimaInputPart& in = copy->inputs[0];
  EXPECT_EQ(in.transform.code, kArmTransformSqrt);
  EXPECT_EQ(in.transform.parameter, 1.0);
  EXPECT_EQ(in.flags[0], 1);
  EXPECT_EQ(in.flags[1], 1);
  EXPECT_EQ(in.scale, 3.0);
  ASSERT_NE(in.differencing, &m.inputDifferencing);
  EXPECT_EQ(in.differencing->delay, 2);
  EXPECT_EQ(in.differencing->lags[0], 1);
  // The numerator is the one list here with a two-term factor, so this call is what checks that
  // terms after the first are copied.
  expectSameFactors(in.numFactors, m.num, 1);
  expectSameFactors(in.denFactors, m.den, 1);

  // Changing the copy leaves the source alone.
  copy->dependent->arFactors[0].coefficients[0] = 0.9;
  // ar[0] reads its coefficient from arValues1, so a copy sharing that array would show 0.9 here.
  EXPECT_EQ(m.arValues1[0], 0.5);
}

TEST(ArimaModel, CopyOfNullAndOfAModelWithoutInputs) {
  test_support::TrackingPool pool;
  ArimaModel* copy = reinterpret_cast<ArimaModel*>(&pool);  // any marker: must stay untouched
  ArimaModel* const marker = copy;
  // A null source counts as success and leaves the output pointer alone, so kArmStatusOk by itself
  // does not tell a caller that a copy was made.
  EXPECT_EQ(armCopyModel(pool.pool(), nullptr, &copy), kArmStatusOk);
  EXPECT_EQ(copy, marker);

  SmallModel m;
  // The inputs pointer stays set; the count alone says that there are none.
  m.model.inputCount = 0;
  m.dependent.differencing = nullptr;
  // maFactors still points to a factor here, yet the copy must hold null for an empty list rather
  // than the source's address.
  m.dependent.maFactorCount = 0;
  ASSERT_EQ(armCopyModel(pool.pool(), &m.model, &copy), kArmStatusOk);
  EXPECT_EQ(copy->inputCount, 0);
  EXPECT_EQ(copy->dependent->differencing, nullptr);
  EXPECT_EQ(copy->dependent->maFactorCount, 0);
  EXPECT_EQ(copy->dependent->maFactors, nullptr);
}

// A run without a limit first counts the allocations. With n of them, the budgets 0 to n - 1 each
// stop the same call at a different allocation; a budget of n would let it succeed, so the loops
// end before it.
TEST(ArimaModel, EveryFailedAllocationGivesOutOfMemory) {
  SmallModel m;
  test_support::TrackingPool probe;
  ArimaModel* copy = nullptr;
  ASSERT_EQ(armCopyModel(probe.pool(), &m.model, &copy), kArmStatusOk);
  ArimaFitResult* result = nullptr;
  // A second pool keeps the fit result's allocations out of the copy's count, as each loop needs
  // its own limit.
  test_support::TrackingPool probe2;
  // The loop below must pass the same length and count, or this number of allocations would not
  // apply to it. The parameter count is taken from the caller: 7 is accepted although the model
  // has 8 parameters.
  ASSERT_EQ(armCreateFitResult(probe2.pool(), &m.model, 10, 7, &result), kArmStatusOk);
  for (int budget = 0; budget < probe.allocations(); ++budget) {
    // A new pool for each budget, so that allocations of earlier rounds do not use it up.
    test_support::TrackingPool pool;
    pool.setBudget(budget);
    ArimaModel* failed = nullptr;
    EXPECT_EQ(armCopyModel(pool.pool(), &m.model, &failed), kArmStatusNoMemory) << budget;
  }
  for (int budget = 0; budget < probe2.allocations(); ++budget) {
    test_support::TrackingPool pool;
    pool.setBudget(budget);
    ArimaFitResult* failed = nullptr;
    EXPECT_EQ(armCreateFitResult(pool.pool(), &m.model, 10, 7, &failed), kArmStatusNoMemory)
        << budget;
  }
}

TEST(ArimaModel, FitResultLaysOutEstimatesForTheModel) {
  SmallModel m;
  test_support::TrackingPool pool;
  ArimaFitResult* result = nullptr;
  // Parameters: MU, AR 0.5, AR 0.3, MA, scale, NUM 2 terms, DEN 1 term = 8.
  const int32_t k = 8;
  ASSERT_EQ(armCreateFitResult(pool.pool(), &m.model, 20, k, &result), kArmStatusOk);
  const ArimaEstimates& e = *result->estimates;
  EXPECT_EQ(e.parameterCount, k);
  // The block holds estimates, errors, t values, p-values (k each), then k(k+1)/2 = 36 packed
  // covariances: 4·8 + 36 = 68 doubles.
  EXPECT_EQ(e.estimates, e.block);
  // With k = 8 the errors start at 8, the t values at 16, the p-values at 24 and the covariances
  // at 32.
  EXPECT_EQ(e.standardErrors, e.block + k);
  EXPECT_EQ(e.tValues, e.block + 2 * k);
  EXPECT_EQ(e.pValues, e.block + 3 * k);
  EXPECT_EQ(e.covariance, e.block + 4 * k);
  // The index is 36 - 1 = 35, which is block[32 + 35] = block[67], the last of the 68 doubles.
  e.covariance[k * (k + 1) / 2 - 1] = 1.0;  // the last packed entry is inside the block
  // Index k is one past the last parameter, so pivotSwept needs at least k + 1 = 9 entries.
  e.pivotSwept[k] = 1;
  ASSERT_NE(result->summary->residuals, nullptr);
  // The length passed was 20, so 19 is the last residual.
  result->summary->residuals[19] = 1.0;

  EXPECT_EQ(e.dependent.transform.code, kArmTransformLog);
  ASSERT_NE(e.dependent.differencing, nullptr);
  EXPECT_EQ(e.dependent.differencing->lags[1], 12);
  ASSERT_EQ(e.dependent.arFactorCount, 2);
  EXPECT_EQ(e.dependent.arFactors[0].termCount, 1);
  EXPECT_EQ(e.dependent.arFactors[1].termCount, 1);
  // Per list: lags then indexes in one block, coefficients then errors in another.
  EXPECT_EQ(e.dependent.arFactors[1].lags, e.dependent.arFactors[0].lags + 1);
  // The offset is the number of terms in the whole list, not in the factor: the AR list has 1 + 1
  // = 2, so the first factor's indexes start after both lags.
  EXPECT_EQ(e.dependent.arFactors[0].parameterIndexes, e.dependent.arFactors[0].lags + 2);
  EXPECT_EQ(e.dependent.arFactors[0].standardErrors, e.dependent.arFactors[0].coefficients + 2);
  ASSERT_EQ(e.dependent.maFactorCount, 1);
  EXPECT_EQ(e.dependent.maFactors[0].termCount, 1);

  ASSERT_EQ(e.inputCount, 1);
  EXPECT_EQ(e.inputs[0].transform.code, kArmTransformSqrt);
  EXPECT_EQ(e.inputs[0].differencing->delay, 2);
  ASSERT_EQ(e.inputs[0].numFactorCount, 1);
  EXPECT_EQ(e.inputs[0].numFactors[0].termCount, 2);
  ASSERT_EQ(e.inputs[0].denFactorCount, 1);
  EXPECT_EQ(e.inputs[0].denFactors[0].termCount, 1);

  // Negative counts are refused rather than sized.
  ArimaFitResult* refused = nullptr;
  // The status is the one a failed allocation gives, so a caller cannot tell the two apart by it.
  EXPECT_EQ(armCreateFitResult(pool.pool(), &m.model, -1, k, &refused), kArmStatusNoMemory);
  // For -2 the packed covariance size alone would be (-2)(-1)/2 = 1, a valid-looking number, so
  // the count itself has to be tested for its sign.
  EXPECT_EQ(armCreateFitResult(pool.pool(), &m.model, 5, -2, &refused), kArmStatusNoMemory);
}

}  // namespace
