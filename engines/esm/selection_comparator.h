// The selection-statistic comparator that every selecting caller shares (the smoothing engine's
// candidate loop, the intermittent demand engine, the model manager, the diagnosis engine): for
// a statistic-of-fit code it says whether a candidate's value beats the best value so far,
// missing values included. Also the engine's default text encoding.
#pragma once

#include <cstdint>

// Selection-statistic codes by family; the better value is the smaller one except where noted.
enum EsmSelectionCode : int32_t {
  kEsmSelectSse = 1,
  kEsmSelectMse = 2,
  kEsmSelectRmse = 3,
  kEsmSelectUmse = 4,
  kEsmSelectUrmse = 5,
  kEsmSelectRsquare = 10,  // 10..13: larger is better
  kEsmSelectAdjRsq = 11,
  kEsmSelectAAdjRsq = 12,
  kEsmSelectRwRsq = 13,
  kEsmSelectAic = 20,  // AIC, SBC and AICC: a missing best value always gives way
  kEsmSelectSbc = 21,
  kEsmSelectApc = 22,
  kEsmSelectAicc = 23,
  kEsmSelectMinErr = 30,
  kEsmSelectMaxErr = 31,
  kEsmSelectMe = 32,  // smaller absolute value is better
  kEsmSelectMae = 33,
  // 40-45 percent errors, 50-55 symmetric percent errors, 60-65 relative errors,
  // 70-75 predictive percent errors, 80-85 scaled errors (MASE 85): all smaller is better.
};

// Results of esmBetterCandidate besides 1 (take the candidate) and 0 (keep the best).
inline constexpr int32_t kEsmBothMissing = -1;
inline constexpr int32_t kEsmUnknownSelectionCode = -99;

// 1 when `candidate` beats `best` under the statistic `code`, else 0. Missing values (any of
// the host's) come first: a missing best gives 1 for AIC, SBC and AICC whatever the candidate,
// and for every other code 1 against a present candidate and -1 against a missing one; a
// missing candidate against a present best gives 0. Then -99 for a code outside the 47 listed.
// Comparisons are strict, and values within 1e-12 of their size count as equal (the rounding of
// one model's statistic along two paths, whose last bits depend on the data's units), so a tie
// keeps the earlier candidate.
int32_t esmBetterCandidate(double best, double candidate, int32_t code);

// The encoding code the engine's text entries assume when their caller gives none: always 62,
// whatever the parser, text and length.
int32_t esmDefaultEncoding(const void* parser, const char16_t* text, int32_t length);
