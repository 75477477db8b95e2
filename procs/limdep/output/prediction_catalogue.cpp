// The catalogue of prediction statistics for the plots.
#include "procs/limdep/output/prediction_catalogue.h"

#include "procs/limdep/model/model_records.h"
#include "procs/limdep/output/plot_requests.h"

namespace limdep {
namespace {

// Holds the fixed facts about each prediction statistic in one table indexed by keyword code, and
// derives applicability, row labels and exclusion lists from them. The entries must stay in the
// order of the keyword codes, since lookups index the table directly. The group and category
// labels made here are the texts the plot data rows carry, and PredictionExclusions collects those
// same texts, so both sides must use the same label functions to match.
struct KeywordEntry {
  const char* text;
  int32_t plotKind;
  const char* prefix;  // of the row group label
};

// By keyword code. MARGINAL and PROBALL label their rows by category instead.
constexpr KeywordEntry kKeywords[kOutKeywordCount] = {
    {"Pred", kPlotKindPred, "P_"},           {"Xbeta", kPlotKindXbeta, "Xbeta_"},
    {"Margn", kPlotKindMargn, ""},           {"Resid", kPlotKindResid, "Resid_"},
    {"Prob", kPlotKindProb, "Prob_"},        {"ErrStd", kPlotKindErrStd, "ErrStd_"},
    {"Expct", kPlotKindExpct, "Expct_"},     {"CExpct", kPlotKindCExpct, "Cexpct_"},
    {"Mills", kPlotKindMills, "Mills_"},     {"ProbAll", kPlotKindProbAll, ""},
    {"Te1", kPlotKindTe1, "TE1"},            {"Te2", kPlotKindTe2, "TE2"}};

bool valid(int32_t keyword) { return keyword >= 0 && keyword < kOutKeywordCount; }

}  // namespace

const char* ldvPredictionKeywordText(int32_t keyword) {
  return valid(keyword) ? kKeywords[keyword].text : "";
}

// Check for -1 before using the result as an index: PlotRequestFlags::statistic(-1) would read
// slot 0, the unpack request.
int32_t ldvPlotKindOfKeyword(int32_t keyword) {
  return valid(keyword) ? kKeywords[keyword].plotKind : -1;
}

KeywordCounts ldvPredictionCounts(int32_t responseKind, int32_t levels, int32_t plotted) {
  KeywordCounts counts{};
  if (plotted <= 0) return counts;
  const bool discrete = responseKind == kResponseDiscrete;
  const bool limited = responseKind == kResponseCensored || responseKind == kResponseTruncated;
  // ErrStd is counted for any response kind; whether the model has HETERO parameters is decided in
  // the request flags instead. A binary response with 3 plotted regressors gets 3 for Pred, Xbeta,
  // Margn, ErrStd, Prob, ProbAll and Mills, and 0 elsewhere.
  for (int32_t k : {kOutPredicted, kOutXbeta, kOutMarginal, kOutErrStd}) counts[k] = plotted;
  if (!discrete) counts[kOutResidual] = counts[kOutExpected] = plotted;
  if (discrete) counts[kOutProb] = counts[kOutProbAll] = plotted;
  if ((discrete && levels < 3) || limited) counts[kOutMills] = plotted;
  if (limited) counts[kOutConditional] = plotted;
  if (responseKind == kResponseFrontier) counts[kOutTe1] = counts[kOutTe2] = plotted;
  return counts;
}

std::string ldvPredictionGroupLabel(int32_t keyword, const std::string& equation) {
  return valid(keyword) ? kKeywords[keyword].prefix + equation : equation;
}

std::string ldvPredictionCategoryLabel(int32_t keyword, bool oneEquation,
                                       const std::string& equation, int32_t category,
                                       int32_t categories) {
  const std::string item = keyword == kOutMarginal && categories < 2 ? std::string("Level")
                                                                      : std::to_string(category);
  return oneEquation ? item : equation + "." + item;
}

void PredictionExclusions::add(size_t owner, int32_t keyword, const std::string& label) {
  if (!valid(keyword)) return;
  // With three equations, a label "P_y" owned by equation 1 is added as "P_y " to lists 0 and 2.
  // Repeated labels are appended again, not merged.
  for (size_t e = 0; e < lists_.size(); ++e)
    if (e != owner) lists_[e][static_cast<size_t>(keyword)].append(label).push_back(' ');
}

// The reference points into the lists, so it must not outlive this object, and a later add can
// change the text behind it.
const std::string& PredictionExclusions::of(size_t equation, int32_t keyword) const {
  static const std::string kNone;
  if (equation >= lists_.size() || !valid(keyword)) return kNone;
  return lists_[equation][static_cast<size_t>(keyword)];
}

}  // namespace limdep
