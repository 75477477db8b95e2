// Which parts of the state-space system each parameter of a stored-model run reaches, and
// whether it makes them change over time: the derivative recursions of the filter form, per
// parameter and per time point, only the derivative blocks these flags ask for. Filled once per
// run, right after the layout, from the model part; nothing here allocates but the tables.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/run_layout.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// The reach flags of one built-in parameter (0 or 1 each).
struct SspBuiltinReach {
  int32_t transition;       // T: enters the transition
  int32_t disturbanceCov;   // Q
  int32_t initialCov;       // P*
  int32_t observationVar;   // the observation variance
  int32_t spacing;          // depends on the time spacing
  int32_t transitionDeriv;  // needs the per-time transition derivative
  int32_t perTime;          // needs per-time recomputation
};

// The marks and flags of one named parameter. The mark arrays hold one int32 per element,
// trend or irregular: the first marks from its covariance families that enter Q or P*, the
// second from the family that enters the observation side.
struct SspNamedReach {
  int32_t* elementMarks1;
  int32_t* trendMarks1;
  int32_t* irregMarks1;
  int32_t* elementMarks2;
  int32_t* trendMarks2;
  int32_t* irregMarks2;
  int32_t varies;         // reaches a time-varying transition
  int32_t perTime;        // its derivatives are formed at every time point
  int32_t lagDependence;  // reaches time-varying covariances or lagged responses
};

// What the model assembly knows and the run model does not carry.
struct SspReachInputs {
  int32_t perTime;  // the programming statements are evaluated at every time point
  int32_t laggedResponses;
  const SspLayoutIrregular* irregulars;  // the layout's irregular records (in-state flags)
};

struct SspReachTables {
  int32_t builtinCount;
  SspBuiltinReach* builtin;  // one per built-in parameter, by its number from 0
  int32_t namedCount;
  SspNamedReach* named;  // one per named parameter
};

// The zero-filled tables of the model's parameters from the run pool. 0, or -1.
int32_t sspNewReachTables(const SspModelPart& model, HostPool* pool, SspReachTables& tables);

// The reach flags of every built-in parameter, by the kind of its owner.
void sspBuiltinParmReach(const SspModelPart& model, const SspReachInputs& in,
                         SspReachTables& tables);
// The mark arrays of every named parameter from its covariance families; marks only accumulate.
void sspNamedParmMarks(const SspModelPart& model, SspReachTables& tables);
// The varies, per-time and lag-dependence flags of every named parameter.
void sspNamedParmFlags(const SspModelPart& model, const SspReachInputs& in,
                       SspReachTables& tables);

}  // namespace ssm
