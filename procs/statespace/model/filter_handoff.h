// The records through which the main run path hands the model to the filter, made once per
// step (the filter set-up record with its time-pattern, observation and input records, the
// filter system record with its work and parameter records, the filter work record), and the
// classification of the parameters by the derivative matrices they enter.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/observation_eval.h"
#include "procs/statespace/model/by_group_data.h"
#include "statespace/filter_records.h"

namespace ssm {

// The filter set-up record (`filterData`): the time-pattern, observation and input records of
// the data loader, in this order, then the filter's own data record.
struct SspFilterSetup {
  SspTimePattern* timePattern;
  SspObservationRecord* observations;
  SspInputRecord* inputs;
  FilterData filter;
};

// The parameter record of the filter system: the filter's gradient state over the p parameters
// (eight arrays of p doubles and the two per-parameter int arrays) and two arrays of p doubles
// of the model.
struct SspFilterParmRecord {
  FilterModelState state;
  double* parmWork[2];
};

// The filter system record (`filterSystem`): the filter's own system record (state and
// augmentation dimensions, sparse observation rows, the parameter record as its model state;
// null without parameters) and its work record.
struct SspFilterSystemRecord {
  FilterSystem system;
  FilterSystemStep* work;
  SspFilterParmRecord* parms;
};

// Points the filter's gradient state over p parameters into the arrays of either run path:
// `doubles` holds the eight arrays of p doubles (the collapsed and diffuse gradients, the
// gradient work, the diffuse and collapsed log-determinant terms, the diffuse and collapsed
// quadratic terms, the s2 terms, in this order), `ints` the active flags and the kinds (p each).
void sspPointModelState(FilterModelState& state, int32_t p, double* doubles, int32_t* ints);

// Makes the filter records, zero-filled from the step pool, and hangs them on the context
// (filterData, filterSystem, filterWork): the time-pattern, observation and input records carry
// the time-pattern pointer and the dimensions, the observation record also totalParmCount. 0.
int32_t sspAllocFilterRecords(SspContext& context);

// The records the per-observation evaluation fills, taken from the set-up record, with the
// number of COMP coefficients each PARMS parameter enters (from its derivative block).
SspFilterRecords sspFilterRecordsOf(const SspContext& context);
int32_t sspParmCompCoefCount(const SspContext& context, int32_t parm);

// What the classification reads of an element parameter, and how it marks one.
struct SspElementParmFacts {
  int32_t affectsTransition;
  int32_t affectsDisturbanceCov;
  int32_t affectsInitialCov;
  int32_t affectsIrregular;
  int32_t varyingModelTransition;
  int32_t perPointUpdate;
};
struct SspElementParmAccess {
  SspElementParmFacts (*facts)(const SspContext& context, int32_t index) = nullptr;
  void (*markTransition)(SspContext& context, int32_t index) = nullptr;  // transitionMarked = 1
};

// Sums up how the PARMS parameters (their SspBlocks) and the element parameters enter the
// model: the counts and flags of the derivative matrices, derivMode, and each block's
// perPointDerivative.
void sspClassifyParms(SspContext& context, const SspElementParmAccess& elements);

}  // namespace ssm
