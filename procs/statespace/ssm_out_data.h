// The tables that describe the input of the state space procedure: the DataSet factoid written
// once per step, and per BY group the time index (IdInformation) and the responses
// (ResponseInfo).
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_context.h"

namespace ssm {

// The DataSet factoid: the input data set's name and, when it has one, its label.
void sspTabDataSet(SspContext& context);
// IdInformation of the BY group: the ID variable (or the observation number), its first and
// last value, the number of distinct values, the largest spacing and the kind of spacing. 0.
int32_t sspTabIdInformation(SspContext& context);
// ResponseInfo of the BY group: counts and statistics of every response. 0, or -1 (with a
// message) when no response has a non-missing value.
int32_t sspTabResponseInfo(SspContext& context);

// Decimals of the MaxDelta cell for a largest ID spacing m.
int32_t sspMaxDeltaDecimals(double m);
// The message that names the ID's kind of spacing.
struct SspIdSpacing {
  int32_t kind;  // idContinuous: 0 regular, one value per time point; 1 regular, several; 2 other
  double minSpacing, maxSpacing;
  int32_t perPoint;   // values at the fullest time point
  int32_t responses;  // values at a time point with one observation (the MODEL count)
};
int32_t sspIdTypeMessage(const SspIdSpacing& spacing);

}  // namespace ssm
