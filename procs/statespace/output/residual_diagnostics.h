// The residual diagnostics of a BY group after the smoothing pass: for every response, in a
// subgroup named after it, the one-step-ahead residuals with their histogram and normal quantile
// plot (or one panel of both), the standardized residuals over time, and the same two outputs
// for the prediction errors (the leave-one-out errors of the additive-outlier estimates). The
// procedure delivers the series; the host's graph templates compute histograms, quantiles and
// the normality tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/shock_summaries.h"

namespace ssm {

// What the diagnostics read of a BY group, the same for both run paths. Every array holds value
// i of observation row o at o * responseCount + i, the rows in order (several rows of one time
// point one after the other): the per-value arrays of the smoothing pass are indexed by row, not
// by time point, as the OUT= data set's rows read them.
struct SspNormalityInput {
  void* manager = nullptr;
  int32_t responseCount = 0;
  int64_t rowCount = 0;
  const double* residual = nullptr;
  const double* predictedVariance = nullptr;
  const double* aoEstimate = nullptr;
  const double* aoVariance = nullptr;
  std::vector<std::string> responseNames;
  // The time column: with ID values, headed `idHeader` in format `idFormat`; else row numbers.
  const double* idValues = nullptr;
  std::string idHeader;
  std::string idFormat;
  int32_t idFormatWidth = 0;
  // The plot requests.
  bool plotsOff = false;
  bool residualNormality = false;
  bool stdResidual = false;
  bool outlierNormality = false;
  bool stdOutlier = false;
  bool unpack = false;  // a histogram and a QQ plot instead of each panel
  // The filter had not left its diffuse phase by the last time point.
  bool diffusePending = false;
};

// The writers both paths share; the context gives the subgroups and the log. The per-response
// writers: the residual table of response i with its plots, and the standardized residual table
// with its plot; 0 when done or not requested, 1 when message 2011 was issued (the filter was
// still diffuse at the last time point, or every value is missing), which stops both for the
// rest of the BY group.
void sspWritePredErrorNormality(SspContext& context, const SspNormalityInput& input);
int32_t sspWriteResidualNormality(SspContext& context, const SspNormalityInput& input, int32_t i);
int32_t sspWriteStdResiduals(SspContext& context, const SspNormalityInput& input, int32_t i);

// Whether the filter was still diffuse at the last of `timeCount` time points: no value of it has
// a prediction (its values valueOffsets[n - 1] .. valueOffsets[n] of `predicted`; null offsets:
// `responses` values per time point).
bool sspStillDiffuseAtEnd(int32_t timeCount, const int64_t* valueOffsets, int32_t responses,
                          const double* predicted);

// The plot requests of the step's options into `input` (both run paths).
void sspNormalityPlotRequests(const SspProcOptions& options, SspNormalityInput& input);

// The main path's BY group as the writers' input.
SspNormalityInput sspNormalityInput(const SspContext& context);

// The per-BY-group driver of both run paths: the residual and prediction-error outputs of every
// response, then the maximal-shock object and plot; called after the smoothing pass when the
// host draws graphs.
void sspTabPredErrorNormality(SspContext& context, const SspNormalityInput& input,
                              const SspShockSummaryInput& shocks);

}  // namespace ssm
