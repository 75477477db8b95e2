// The outlier summary's selection (the additive outliers and structural breaks significant at
// the OUTLIER statement's ALPHA=, at most MAXNUM= and MAXPCT= percent of the observations, in
// increasing order of p value) and the dummy-regressor data set a distributed bootstrap reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tidemark/host/procedure_abi.h"

namespace ucm {

struct UcpOutlierCandidate {
  int32_t kind = 0;               // 0 additive outlier, else the break kind
  int32_t component = 0;          // break group (0 for additive outliers)
  int32_t time = 0;               // the observation
  std::vector<double> estimates;  // shift sizes
  std::vector<double> variances;  // their variances
  double statistic = 0;           // chi-square with estimates.size() degrees of freedom
};

struct UcpOutlierEntry {
  int32_t kind = 0, component = 0, time = 0;
  std::vector<double> estimates, stdErrs;  // a variance that is not positive: missing
  double statistic = 0;
  double pValue = 1.0;
};

// P(chi-square(dof) > statistic), or missing for a statistic or dof it cannot take.
double ucpChiSqPValue(double statistic, int32_t dof);
// min(ceil(observations * maxPct / 100), maxNum).
int32_t ucpOutlierCapacity(int32_t observations, double maxPct, int32_t maxNum);
// The candidates with p < alpha, the smallest p values first (ties: the earlier candidate),
// at most `capacity` of them.
std::vector<UcpOutlierEntry> ucpSelectOutliers(const std::vector<UcpOutlierCandidate>& candidates,
                                               int32_t capacity, double alpha);

// Creates the first free WORK._UCMDUMMY_i (i = 0 ... 99): the n regressor variables of the
// input data set (missing values) and _DUMMY_ = 10 ... 109 in 100 rows; a temporary member
// that the host deletes when the step ends. 0 and the member's name, 100 when no name is free,
// 101 when regressors are asked for without an input data set, else the host's status.
int32_t ucpAddDummyRegressors(ProcHost* host, ProcDataSet* input,
                              const std::vector<int32_t>& regressors, std::string& member);

}  // namespace ucm
