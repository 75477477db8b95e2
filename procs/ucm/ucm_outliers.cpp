// Outlier summary selection and the dummy-regressor data set.
#include "procs/ucm/ucm_outliers.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/missing.h"
#include "statespace/special_functions.h"

namespace ucm {

// Turns chi-square statistics into p values, keeps the most significant candidates in a sorted
// list of bounded length, and writes the data set of dummy regressors. Each candidate gets its p
// value first, and a missing one drops it from the selection. The capacity is worked out
// separately and reaches the selection as an argument. The data set routine shares no state with
// the rest and reports through its status.
double ucpChiSqPValue(double statistic, int32_t dof) {
  if (rtIsMissing(statistic) || !std::isfinite(statistic) || statistic < 0 || dof < 1)
    return kRtMissing;
  double lower = 0, upper = 0, density = 0;
  if (ssnIncompleteGamma(statistic / 2, dof / 2.0, &lower, &upper, &density) != kSsnGammaOk)
    return kRtMissing;
  return upper;
}

int32_t ucpOutlierCapacity(int32_t observations, double maxPct, int32_t maxNum) {
  // The share is rounded up before the cap: 150 observations at 1 percent give 1.5, hence 2, which
  // a maxNum of 5 leaves alone, while 1000 observations give 10 and are cut to 5.
  const double byShare = std::ceil(observations * maxPct / 100.0);
  return static_cast<int32_t>(std::max(0.0, std::min(byShare, static_cast<double>(maxNum))));
}

std::vector<UcpOutlierEntry> ucpSelectOutliers(const std::vector<UcpOutlierCandidate>& candidates,
                                               int32_t capacity, double alpha) {
  // The list starts full of placeholders with p value 1, so an insertion can drop the last entry
  // and keep the length at the capacity; unused placeholders are removed at the end. With capacity
  // 0 the insertion point is always the end and nothing is kept.
  std::vector<UcpOutlierEntry> entries(static_cast<size_t>(std::max(capacity, 0)));
  for (const UcpOutlierCandidate& candidate : candidates) {
    const double p =
        ucpChiSqPValue(candidate.statistic, static_cast<int32_t>(candidate.estimates.size()));
    if (rtIsMissing(p) || !(p < alpha)) continue;
    UcpOutlierEntry entry{candidate.kind,
                          candidate.component,
                          candidate.time,
                          candidate.estimates,
                          {},
                          candidate.statistic,
                          p};
    for (double variance : candidate.variances)
      entry.stdErrs.push_back(variance > 0 ? std::sqrt(variance) : kRtMissing);
    // Insert after every entry with a p value not above the candidate's (so that of two
    // equal p values the earlier candidate stays first); the last entry falls off the end.
    const auto at = std::upper_bound(
        entries.begin(), entries.end(), p,
        [](double value, const UcpOutlierEntry& slot) { return value < slot.pValue; });
    if (at == entries.end()) continue;
    entries.insert(at, std::move(entry));
    entries.pop_back();
  }
  while (!entries.empty() && entries.back().pValue >= 1.0) entries.pop_back();
  return entries;
}

int32_t ucpAddDummyRegressors(ProcHost* host, ProcDataSet* input,
                              const std::vector<int32_t>& regressors, std::string& member) {
  if (!regressors.empty() && input == nullptr) return 101;
  std::vector<std::string> names;
  for (int32_t variable : regressors) names.emplace_back(host->variableName(input, variable));
  // The definitions point into the strings of names, so that vector must be complete before the
  // first c_str() is taken; growing it later could move the strings.
  std::vector<ProcColumnDef> columns;
  for (const std::string& name : names) columns.push_back({name.c_str(), kProcVarNumeric});
  columns.push_back({"_DUMMY_", kProcVarNumeric});
  ProcOutputDataSet* out = nullptr;
  for (int i = 0; i < 100 && out == nullptr; ++i) {
    member = "WORK._UCMDUMMY_" + std::to_string(i);
    const ProcWord word{member.c_str(), 0, 0, 0, 0};
    const int32_t status = host->createOutput(host, &word, columns.data(),
                                              static_cast<int32_t>(columns.size()), 1, &out);
    // A name already taken moves the search on to the next number; another failure goes straight
    // back to the caller.
    if (status != 0 && status != kProcStatusMemberExists) return status;
  }
  if (out == nullptr) {
    member.clear();
    return 100;
  }
  std::vector<double> row(columns.size(), kRtMissing);
  for (int k = 0; k < 100; ++k) {
    row.back() = 10 + k;
    if (const int32_t status = host->putRow(out, row.data(), nullptr); status != 0) return status;
  }
  return host->closeOutput(host, out, 1);
}

}  // namespace ucm
