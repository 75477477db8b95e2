// The settings of one ARIMA candidate as the order selection reads them (the search settings,
// the fit settings and the outlier settings), and their copy, which takes the differencing and
// transform decided for the series and spreads the outlier significance over the observations.
#pragma once

#include <cstdint>

#include "diagnose/candidate_records.h"
#include "diagnose/order_search.h"
#include "diagnose/unit_root_front.h"

struct DiagCandidate {
  OrderSearchSettings search;
  OrderFitSettings fit;
  int32_t d = 0;
  int32_t seasonalD = 0;
  int32_t outlierMode = 2;
  int32_t maxOutliers = 0;
  double outlierSignificance = 0.05;  // per observation after dgsCopyCandidate
  double improvement = 0.0;
};

// Copies source into target (they may be one record), then: the outlier significance a becomes
// 1 - (1 - a)^(1/m) with m the fit length (on every call); d, D, the differencing list and the
// seasonal-residual flag come from the decision (without one d, D and the flag are 0 and the
// list stays); the transform is the given one, else the transform test's choice, NONE when the
// test left it unresolved (code 10).
void dgsCopyCandidate(DiagCandidate* target, const DiagCandidate& source,
                      const DifferencingDecision* decision, const DiagTransform* transform,
                      const DiagTransform& choice);
