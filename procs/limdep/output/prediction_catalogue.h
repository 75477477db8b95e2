// The prediction statistics the maximum-likelihood plots can show: their keyword texts, which
// plot kind requests each, for which response kinds each exists, how the rows of one equation
// are labelled, and the exclusion lists that keep an equation's graphs off the other equations'
// rows of the shared per-statistic data object.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "procs/limdep/output/observation_predictions.h"

namespace limdep {

// The keyword text of an OUTPUT keyword code ("Pred", "Xbeta", ..., "Te2").
const char* ldvPredictionKeywordText(int32_t keyword);
// The plot kind that requests a keyword's statistic.
int32_t ldvPlotKindOfKeyword(int32_t keyword);

// Per keyword code, the number of plotted regressors for which the keyword applies to an
// equation: all of them or none. `levels` is the response's level count (Mills of a discrete
// response needs fewer than 3).
using KeywordCounts = std::array<int32_t, kOutKeywordCount>;
KeywordCounts ldvPredictionCounts(int32_t responseKind, int32_t levels, int32_t plotted);

// The row group label of an equation's rows of a keyword ("P_" + name, "TE1" + name, ...).
std::string ldvPredictionGroupLabel(int32_t keyword, const std::string& equation);
// The label of category k (from 1) of MARGINAL or PROBALL rows: "k" or "equation.k" for a
// response of two or more categories; "Level" or "equation.Level" for the marginal effect of
// any other response.
std::string ldvPredictionCategoryLabel(int32_t keyword, bool oneEquation,
                                       const std::string& equation, int32_t category,
                                       int32_t categories);

// Per equation and keyword, the labels of the other equations' rows, each followed by a blank.
class PredictionExclusions {
 public:
  explicit PredictionExclusions(size_t equations) : lists_(equations) {}
  // A label of equation `owner` is excluded from every other equation's graphs.
  void add(size_t owner, int32_t keyword, const std::string& label);
  const std::string& of(size_t equation, int32_t keyword) const;

 private:
  std::vector<std::array<std::string, kOutKeywordCount>> lists_;
};

}  // namespace limdep
