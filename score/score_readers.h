// Readers of the score documents that are read element by element: stored forecasts (root
// ESMScore, IDMScore or EXTScore) and ARIMA(X) scores (root ARIMAXScore). Both give 0,
// kHostStatusNoMemory when no parser can be had, or kHostStatusInvalid when the document is
// malformed, truncated, of another kind, or holds an index, size or count it cannot hold.
#pragma once

#include <cstdint>
#include <string_view>

#include "score/score_records.h"
#include "spec/xml_support.h"

int32_t scReadStoredForecast(const XmlSupport* support, std::u16string_view text,
                             StoredScore& record);

// Beyond reading, the score must be usable: a response state; every stored history as long as
// the recursions read (noise and predictions covering the AR and MA degrees, the dependent's
// values covering its differencing, each input's values covering its differencing, delay and
// numerator, its past outputs covering its denominator); the whole packed state covariance
// where the forecast needs it; and one future-input entry per model input.
int32_t scReadArimaxScore(const XmlSupport* support, std::u16string_view text, ArimaScore& record);

// Reads a combination score (an XMLIS document with content "CSLScore"): modelInfo (depVar,
// modelName, modelLabel, lead, seMode), combineInfo (nSources, sourceScores, sourceWeights),
// with seMode 1 the root item estcorrMatrix, and the optional postAdjustData. Gives 0,
// kHostStatusNoMemory, or kHostStatusInvalid for a missing item, another type, a list shorter
// than its count, a count beyond its cap, or correlations that are no n by n matrix.
int32_t scReadCombinationScore(const XmlSupport* support, std::u16string_view text,
                               CombinationScore& record);

// The post-adjustment keyword's code (exact comparison ignoring trailing blanks); 0 for any
// other word.
int32_t scPostAdjustCode(std::u16string_view word);

struct UcmScore;

// Reads a UCM score (an XMLIS document with content "UCMScore") into `record`, which must stay
// in place afterwards (its description points into its own arrays). The final state is taken
// from ucmScoreInfo: finalStateInfo holds the m state values and, unless the item finalStateCov
// gives the covariance, the packed covariance after them; either way the whole triangle must be
// there. Gives 0, kHostStatusNoMemory, or kHostStatusInvalid for a missing item, another type, a
// list shorter than its count, a count beyond its cap, or a component the score cannot carry
// forward (dependent lags, an unresolved diffuse regression part).
int32_t scReadUcmScore(const XmlSupport* support, std::u16string_view text, UcmScore& record);
