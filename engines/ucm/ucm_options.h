// The UCM model object's own get-option codes (word 4) beside the framework's: the records a
// caller reads after a fit or a forecast. Header-only; the command line reads the estimates and
// the component tests through it.
#pragma once

#include <cstdint>

enum UcmOption : int32_t {
  // double: one statistic of fit (the object's statistic-of-fit code) over the fit span, the
  // holdout and the evaluation window; missing when the span is empty.
  kUcmOptionFitStatistic = 31,
  kUcmOptionHoldoutStatistic = 32,
  kUcmOptionEvaluationStatistic = 33,
  kUcmOptionDescription = 100,    // const UcmDescription*: prepare's copy, else the spec's
  kUcmOptionForecast = 101,       // const UcmForecast* (null before a forecast)
  kUcmOptionEstimates = 102,      // const UcmEstimates* (null before a fit): the parameters,
                                  // criteria and the components' significance tests
  kUcmOptionFitResult = 103,      // const UcmFitResult* (null before a fit): the residuals of
                                  // the fit span, likelihoods, criteria, counts and the search
  kUcmOptionSeriesSet = 104,      // const UcmSpan*: the series the engine is given (the fit span,
                                  // its design rows and the lead; zero before prepare)
  kUcmOptionScoreSnapshot = 105,  // const UcmScoreSnapshot*, built on first request after a
                                  // fit (-1 when it cannot be built, -4 before a fit)
  kUcmOptionModelKind = 106,      // int32 flags: 4 LOG, 2 seasonal, 0x20 trend (a slope or a
                                  // polynomial trend curve), 1 no season length to check against
  kUcmOptionSeasonsDetermined = 107,  // int32: 0 when a season of length 0 has no length to
                                      // take from the object, else 1
  kUcmOptionModelLabel = 108,         // fills the caller's UcmModelLabel (model_label.h); length 0
                                      // when the label cannot be built (the status is still 0)
  kUcmOptionSpanStart = 109,  // int64: series index of the forecast's first value; -1 before
  kUcmOptionLast = 109,       // codes above it are refused (-3)
};
