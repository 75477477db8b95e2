// The derivative dT of the transition matrix by one PARMS parameter, which both run paths write
// afresh at every call, through the writer of dT's rows, from the parameter's dependent entries as
// each path keeps them: a programmed entry (a general block's T, a DEPLAG lag coefficient given
// by a program symbol) takes its value's derivative; the rate-state entry of each series of a
// TREND whose damping or rate depends on the parameter that derivative times the entry's own by
// the value (sspTrendRateEntryDerivative); the rows of a cycle whose damping or period depends on
// it the chain rule through its rotation pair (sspCycleRotationDerivative). The rows of the states
// that carry responses follow from these (sspCarriedDerivRows).
#pragma once

#include <cstdint>

#include "procs/statespace/derivatives/deriv_row_writer.h"

namespace ssm {

// A programmed entry of T: its place in T and its derivative's place among the parameter's
// transition derivatives (-1: the program keeps none, the entry's derivative is 0). A row of -1
// is no entry (the path could not place it).
struct SspParmTransitionEntry {
  int32_t row;
  int32_t column;
  int32_t place;
};

// A TREND item whose damping or rate depends on the parameter, at its current value (one value
// for every series: a program symbol gives it): `seriesCount` series of `per` states from state
// `first`, each with its rate state second.
struct SspParmRateTrend {
  int32_t kind;
  int32_t first;
  int32_t seriesCount;
  int32_t per;
  double rate;
  int32_t place;
};

// A cycle whose damping or period depends on the parameter, at its current values: `seriesCount`
// series from state `first`, and the places of the damping's and the period's derivatives (-1:
// the value does not depend on the parameter, or the program keeps no derivative of it).
struct SspParmCycle {
  int32_t first;
  int32_t seriesCount;
  double rho;
  double period;
  int32_t continuous;  // 1: continuous time over the spacing
  int32_t dampingPlace;
  int32_t periodPlace;
};

// One parameter's dependent transition entries as a run path keeps them: the derivative values
// after the latest run of the program (by place; a place without one reads 0), the spacing to the
// next time point, and the path's records through `source`. The programmed entries of one row
// come one after another, in column order.
struct SspParmTransitionView {
  const double* values;
  int32_t valueCount;
  double gap;
  int32_t entryCount;
  SspParmTransitionEntry (*entry)(const void* source, int32_t k);
  int32_t trendCount;
  SspParmRateTrend (*trend)(const void* source, int32_t k);
  int32_t cycleCount;
  SspParmCycle (*cycle)(const void* source, int32_t k);
  const void* source;
};

// The rows of dT by the parameter: the programmed entries, each series' rate-state entry of the
// TREND items, then the cycles' rotation rows (nothing for a cycle with a period of 0: it has no
// rotation to differentiate). The caller has cleared the writer.
void sspParmTransitionRows(const SspParmTransitionView& view, SspDerivRowWriter& rows);

}  // namespace ssm
