// The one failure convention of the ARMA recursions: for each form, a request it cannot run gives
// its failure status, the missing value in every sum of the exact forms, and the outputs the
// status documents (untouched, written up to the failing position, or written on the series
// positions and not on the leads).
#include "engines/arima/arma_recursion_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "engines/arima/conditional_recursion.h"
#include "engines/arima/exact_recursion.h"
#include "runtime/missing.h"

namespace {

constexpr double kUntouched = -99.0;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int32_t kLead = 2;

enum class Form { kFast, kCore, kConditional };
const char* const kFormNames[] = {"fast", "core", "conditional"};

// What is wrong with a request besides its series and model.
enum class Defect {
  kNone,
  kNegativeLength,
  kNegativeLead,
  kNoSeries,
  kNoWork,
  kNoMainOutput,      // the innovations, standardized values or residuals
  kNoForecastOut,     // the fast form's forecasts, with a lead
  kNoVarianceOutput,  // the conditional recursion's ratios
  kTermsWithoutArrays,
};
const char* const kDefectNames[] = {"none",         "negative length", "negative lead",
                                    "no series",    "no work",         "no main output",
                                    "no forecasts", "no ratios",       "terms without arrays"};

struct FailureCase {
  Form form;
  std::vector<double> w;
  std::vector<double> ar;  // AR coefficients at lags 1, 2, ...
  Defect defect;
  ArmaRecursionStatus status;
  // Leading positions of the outputs (series positions, then leads) that the run writes; the
  // rest keep their fill.
  size_t written;
};

// The outputs of a run laid out as series positions then leads: the innovations, standardized
// values or residuals in `out`; sqrt(F_t) and psi weights, variance ratios in `variance`.
struct Outcome {
  ArmaRecursionStatus status;
  ExactRecursionResult sums;
  std::vector<double> out, variance;
};

Outcome run(const FailureCase& c) {
  const auto n = static_cast<int32_t>(c.w.size());
  Outcome o{ArmaRecursionStatus::kOk,
            {},
            std::vector<double>(n + kLead, kUntouched),
            std::vector<double>(n + kLead, kUntouched)};
  std::vector<double> w = c.w, ar = c.ar;
  std::vector<int32_t> lags;
  for (size_t l = 1; l <= ar.size(); ++l) lags.push_back(static_cast<int32_t>(l));
  LagFactor arView{static_cast<int32_t>(ar.size()), lags.data(), ar.data()};
  if (c.defect == Defect::kTermsWithoutArrays) arView.coefficients = nullptr;
  std::vector<double> work(armExactRecursionWorkDoubles(static_cast<int32_t>(ar.size()), 0));

  const int32_t length = c.defect == Defect::kNegativeLength ? -2 : n;
  const int32_t lead = c.defect == Defect::kNegativeLead ? -1 : kLead;
  double* series = c.defect == Defect::kNoSeries ? nullptr : w.data();
  double* workArea = c.defect == Defect::kNoWork ? nullptr : work.data();
  double* out = c.defect == Defect::kNoMainOutput ? nullptr : o.out.data();
  const ExactRecursionInput input{
      .series = series, .length = length, .ar = arView, .lead = lead, .work = workArea};
  switch (c.form) {
    case Form::kFast:
      o.sums = armFastRecursion(
          {.input = input,
           .standardizedInnovationOut = out,
           .forecastOut = c.defect == Defect::kNoForecastOut ? nullptr : o.out.data() + n,
           .predictionStdDevRatio = o.variance.data(),
           .psiWeightOut = o.variance.data() + n});
      o.status = o.sums.status;
      break;
    case Form::kCore:
      o.sums = armCoreRecursion(
          {.input = input, .standardizedOut = out, .predictionVarianceRatio = o.variance.data()});
      o.status = o.sums.status;
      break;
    case Form::kConditional:
      o.status = armConditionalRecursion(
          {.series = series,
           .length = length,
           .ar = arView,
           .lead = lead,
           .residualOut = out,
           .predictionVarianceRatio =
               c.defect == Defect::kNoVarianceOutput ? nullptr : o.variance.data()});
      break;
  }
  EXPECT_EQ(0, std::memcmp(w.data(), c.w.data(), w.size() * sizeof(double)))
      << "the series is read only";
  return o;
}

TEST(ArmaRecursionRecords, EveryFormReportsItsFailuresByStatus) {
  const std::vector<double> w = {0.8, -0.3, 1.1, 0.4, -0.9};
  const std::vector<double> ar05 = {0.5};
  // AR(1) 1.2: gamma_0 = 1 / (1 - 1.44) < 0, no stationary start.
  const std::vector<double> explosive = {1.2};
  // AR(2) 3, -1.5 solves the autocovariance equations with gamma_0 = 2.5 / 1.375 > 0 although
  // it is not stationary. python3, the Kalman filter of the state (w_t, w_(t+1|t)) from that
  // covariance: F_0 = gamma_0, then F_1 = -0.8, so only position 0 is written.
  const std::vector<double> notStationaryAr2 = {3.0, -1.5};
  // 1e200 sqrt(0.75) squared overflows the masked form's sum of squares.
  const std::vector<double> huge(5, 1e200);
  std::vector<double> gap = w, infinite = w;
  gap[2] = kRtMissing;
  infinite[2] = kInfinity;
  using S = ArmaRecursionStatus;
  std::vector<FailureCase> cases = {
      {Form::kFast, w, explosive, Defect::kNone, S::kNoStationaryStart, 0},
      {Form::kFast, gap, ar05, Defect::kNone, S::kSeriesNotUsable, 0},
      {Form::kFast, infinite, ar05, Defect::kNone, S::kSeriesNotUsable, 0},
      {Form::kFast, w, ar05, Defect::kNoWork, S::kBadRequest, 0},
      {Form::kFast, w, ar05, Defect::kNoForecastOut, S::kBadRequest, 0},
      {Form::kCore, w, explosive, Defect::kNone, S::kNoStationaryStart, 0},
      {Form::kCore, w, notStationaryAr2, Defect::kNone, S::kVarianceNotPositive, 1},
      {Form::kCore, huge, ar05, Defect::kNone, S::kSumNotFinite, 5},
      {Form::kCore, w, ar05, Defect::kNoWork, S::kBadRequest, 0},
      {Form::kConditional, w, ar05, Defect::kNoVarianceOutput, S::kBadRequest, 0},
  };
  // Requests that no form can run.
  for (Form form : {Form::kFast, Form::kCore, Form::kConditional}) {
    for (Defect defect : {Defect::kNegativeLength, Defect::kNegativeLead, Defect::kNoSeries,
                          Defect::kNoMainOutput, Defect::kTermsWithoutArrays}) {
      cases.push_back({form, w, ar05, defect, S::kBadRequest, 0});
    }
  }
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(testing::Message() << kFormNames[static_cast<int>(c.form)] << ", "
                                    << kDefectNames[static_cast<int>(c.defect)]);
    const Outcome o = run(c);
    EXPECT_EQ(o.status, c.status);
    if (c.form != Form::kConditional) {
      EXPECT_TRUE(rtIsMissing(o.sums.sse));
      EXPECT_TRUE(rtIsMissing(o.sums.sumLogF));
      EXPECT_TRUE(rtIsMissing(o.sums.loglik));
    }
    for (size_t k = 0; k < o.out.size(); ++k) {
      const bool written = k < c.written;
      EXPECT_EQ(o.out[k] != kUntouched, written) << k;
      if (c.defect != Defect::kNoVarianceOutput) {
        EXPECT_EQ(o.variance[k] != kUntouched, written) << k;
      }
    }
  }
}

TEST(ArmaRecursionRecords, SoundRequestsRunWithTheSameInputs) {
  // The failing cases above change one thing each: the same series and models run.
  const std::vector<double> w = {0.8, -0.3, 1.1, 0.4, -0.9};
  for (Form form : {Form::kFast, Form::kCore, Form::kConditional}) {
    SCOPED_TRACE(kFormNames[static_cast<int>(form)]);
    const Outcome o = run({form, w, {0.5}, Defect::kNone, ArmaRecursionStatus::kOk, 0});
    EXPECT_EQ(o.status, ArmaRecursionStatus::kOk);
    for (double v : o.out) EXPECT_NE(v, kUntouched);
  }
}

}  // namespace
