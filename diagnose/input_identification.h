// Identification of how an input series enters a model of the dependent series: the delay by
// prewhitening (an ARIMA model identified and fitted to the input filters both series, and the
// first lag at which their cross-correlation is significant is the delay), and the numerator and
// denominator orders of a rational transfer function by the linear transfer function method (the
// impulse weights of a long free-form distributed lag compared with those of each rational fit
// of a grid of orders).
#pragma once

#include <cstdint>
#include <vector>

#include "diagnose/candidate_records.h"
#include "diagnose/cross_correlation.h"
#include "diagnose/order_passes.h"
#include "diagnose/order_search.h"
#include "tidemark/host/abi.h"

struct InputIdentificationSettings {
  int64_t n = 0;                // length of the dependent and input series
  DiagTransform transform;      // of the dependent
  DiagLagList differencing;     // of the dependent
  int32_t criterionSwitch = 0;  // 1: AIC, otherwise SBC
  // The family's noise model for the final transfer-function fit.
  int32_t p = 0;
  int32_t q = 0;
  int32_t seasonalP = 0;
  int32_t seasonalQ = 0;
  int32_t season = 1;
  int32_t noIntercept = 0;
  // Delay.
  int32_t presetDelay = -1;  // 0 or more: taken as the delay without identification
  double delaySignificance = 0.05;
  int32_t delayMaxLag = 10;  // lags 0 .. this - 1 are tested
  // Grid of rational transfer functions.
  int32_t numeratorMin = 0;
  int32_t numeratorMax = 2;
  int32_t denominatorMin = 0;
  int32_t denominatorMax = 2;
  int32_t freeFormLags = 14;  // longest free-form distributed lag tried
  // The input's own order search (ranges, method, season); its differencing and transform come
  // from the entry.
  OrderSearchSettings inputSearch;
  OrderFitSettings inputFit;
};

// One input candidate.
struct InputEntry {
  DiagTransform transform;   // of the input
  DiagLagList differencing;  // of the input
  int32_t delay = -1;        // -1: no significant lag
  int32_t denominator = 0;
  int32_t numerator = 0;
  double criterion = 0.0;
};

// The two prewhitened series by position of the original series (missing where they have no
// value), as the delay step correlates them.
struct Prewhitened {
  std::vector<double> input;
  std::vector<double> dependent;
};

// Statuses besides those of the order selection and dgsArimaFailureCode.
enum : int32_t {
  kDgsInputNoOverlap = -2,  // no position where both prewhitened series have values
  kDgsInputCcfFailed = -19,
  kDgsInputModelRejected = -85,  // the input's own fit is unstable, not converged or singular
  kDgsInputNoFreeForm = -86,     // no free-form distributed lag with a lag could be fitted
  kDgsInputFinalRejected = -76,  // the final transfer-function fit is not clean
  kDgsInputBadArguments = -992,  // lengths that do not match, ranges that are empty or too
                                 // large for the series
  kDgsInputConstant = -70,       // the input has no variation
};

// Finds the entry's delay; x and y hold settings.n values. The workspace is grown as needed;
// with `prewhitened` the filtered series are kept. 0 or a negative status.
int32_t dgsIdentifyInputDelay(HostPool* scratch, const InputIdentificationSettings& settings,
                              const double* y, const double* x, InputEntry* entry,
                              CrossCorrelationWorkspace* workspace, Prewhitened* prewhitened);

// Finds the entry's denominator and numerator orders for its delay and records the criterion of
// the final fit with the noise model. 0 or a negative status.
int32_t dgsIdentifyTransferOrders(HostPool* scratch, const InputIdentificationSettings& settings,
                                  const double* y, const double* x, InputEntry* entry);
