// Starting values of the parameters and the natural bounds of the parameters that the
// components create, set once per step after the system matrices are assembled. Both run paths
// start from them: the stored-model path's copy of the model takes them over.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/builtin_parms.h"

namespace ssm {

// PARMS parameters without a value get one from their bounds (also written to their program
// symbol); every component parameter gets the start and bounds of its kind (variances positive,
// damping factors and ARMA coefficients inside the unit interval, VARMA factors and angles within
// their ranges). Ends by copying parmValue into parmInitial.
void sspStartingValues(SspContext& context);

// The start of a PARMS parameter without a value, from its bounds (kSspNoBound: none).
double sspParmStartFromBounds(double lower, double upper);

// The rules that give a parameter its start by what it stands for, written through to its
// value, bounds and unit power (parameter_scaling.h; null unit: no unit array).
struct SspParmSlot {
  double* value;
  double* lower;
  double* upper;
  uint8_t* unit;
  void measured(uint8_t power) const;
  void set(double start, double low, double high) const;
};
// A variance (also of a scalar or diagonal covariance): 1 above the variance floor, in squared
// units of the data.
void sspVarianceStart(const SspParmSlot& p);
// The initial variance of a TREND state without diffuse start (NODIFFUSE): the same start and
// floor, measured by the responses' mean square (kSspUnitLevelSquared), since the state's mean
// starts at 0 and its variance must cover the level.
void sspInitialVarianceStart(const SspParmSlot& p);
// An entry of a covariance factor, in units of the data; a diagonal entry 1 above a small floor.
void sspFactorStart(const SspParmSlot& p, bool diagonal);
// A cycle's damping factor (0.9 within the floor and 0.9999) and its period (10, above two, or
// above 1e-4 in continuous time).
void sspCycleDampingStart(const SspParmSlot& p);
void sspCyclePeriodStart(const SspParmSlot& p, bool continuousTime);
// Parameter e of one side (AR or moving-average) of a VARMA block of k series, `both` when the
// block has both sides, `full` when this side is a full matrix (k factors, then two sets of
// k(k-1)/2 angles) rather than a diagonal one (k coefficients).
void sspVarmaStart(bool both, bool full, bool arSide, int32_t k, int32_t e, const SspParmSlot& p);
// Two full sides must not start with a common factor: where the AR start equals the MA start,
// the AR start is halved (the last one becomes 0). The first k entries of each side.
void sspSeparateVarmaStarts(const std::vector<double*>& ar, const std::vector<double*>& ma,
                            int32_t k);
// A TREND item's damping parameter by the trend's kind, and a coefficient of an ARMA trend
// (bounds only).
void sspTrendDampingStart(int32_t kind, const SspParmSlot& p);
void sspTrendArmaBounds(const SspParmSlot& p);

// What the start of a built-in parameter reads of the statement it belongs to, filled from the
// record of the statement.
struct SspBuiltinStartOwner {
  int32_t kind = -1;           // the STATE's kind (kSspState*) or the TREND's (kSspTrend*)
  int32_t seriesCount = 0;     // a VARMA block's series
  int32_t varmaShape = 0;      // a VARMA block's sub-kind (1 to 8; 0: none)
  bool covElement = false;     // an element of a covariance option, of form covForm
  int32_t covForm = kSspFormNone;
  bool cycleDamping = false;   // a cycle's damping, a cycle's period
  bool cyclePeriod = false;
  bool continuousTime = false;  // the cycle's
};
// A built-in parameter as its start sees it: its record (model/builtin_parms.h), its value and
// bounds, and its owner.
struct SspBuiltinStart {
  SspBuiltinParmPlace place;
  SspParmSlot slot;
  SspBuiltinStartOwner owner;
};
// The records of the built-in parameters: `count` of them over `stateBlocks` STATE blocks;
// record(k) fills the k-th (false: none there, left alone).
struct SspBuiltinStartRecords {
  void* user;
  int32_t count;
  int32_t stateBlocks;
  bool (*record)(void* user, int32_t k, SspBuiltinStart* out);
};
// The start and bounds of every built-in parameter by what it stands for (its owner, role and
// place): covariance elements, a cycle's damping and period, VARMA
// coefficients (two full sides then kept apart, sspSeparateVarmaStarts), a TREND's variances,
// damping and ARMA bounds, an irregular's variance. A general block's transition coefficients
// and the DEPLAG coefficients keep their values and bounds.
void sspBuiltinParmStarts(const SspBuiltinStartRecords& records);

}  // namespace ssm
