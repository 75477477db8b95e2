// Records shared by the ARIMA-type diagnoses: the failure flags of candidate fits (set from
// ARIMA library codes), the transform triple, and the differencing lag lists built from the
// simple and seasonal difference orders.
#pragma once

#include <cstdint>
#include <vector>

#include "engines/arima/arima_model.h"

// Fifteen yes/no flags, the same fifteen that the ARIMA library keeps for a fit.
struct DiagFailureFlags {
  uint8_t flag[15] = {};
};

// A series transform: code (0 NONE, 1 LOG, 2 SQRT, 3 LOGIT, 4 BOXCOX, 10 AUTO unresolved),
// parameter and back-transform option. NONE is 0, 0, 2.
struct DiagTransform {
  int32_t code = 0;
  double parameter = 0.0;
  int32_t option = 2;
};

// A differencing lag list with its own storage; view() is the ARIMA library's form of it.
struct DiagLagList {
  int32_t delay = 0;
  std::vector<int32_t> lags;
  DifferenceList view() {
    return {delay, static_cast<int32_t>(lags.size()), lags.empty() ? nullptr : lags.data()};
  }
};

// Sets the flag of an ARIMA library code and returns the candidate's status: 1101 flag 0 and
// -991; 2101 flag 2 and -500; 2102 flag 4 and -500; 2103 and 2502 flag 5; 2104 flag 6; 2501
// flag 12; other codes no flag; 0 unless stated.
int32_t dgsArimaFailureCode(int32_t code, DiagFailureFlags* flags);

// Copies flags 0-6 and 11-14; flags 7-10 of the target stay.
void dgsCopyFailureFlags(const DiagFailureFlags& source, DiagFailureFlags* target);

// The status a result row reports for the first flag set (checked in the table's order): -991,
// -2, -70, -76, -6, -77, -8; 0 when none is set.
int32_t dgsFailureStatus(const DiagFailureFlags& flags);

// The differencing lags of simple order d and seasonal flag D at season s: [1, s] for d = 1 and
// D = 1; [1] for d = 1 alone; [1, 1] for d = 2 (the seasonal difference is then not applied);
// [s] for D = 1 alone; none otherwise. Returns 0, or -991 when memory fails.
int32_t dgsDifferenceList(int32_t d, int32_t seasonalD, int32_t season, DiagLagList* out);
