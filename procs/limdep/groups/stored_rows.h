// What a BY group keeps of each observation: the layout of the fixed-size observation row
// (design values, frequency, weight, response and limit-variable values, level codes), the
// checks of one observation's values with their per-group message limits, the limit
// classification of censored and truncated responses, and the group's frequency and weight sums.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/limdep/model/model_records.h"

namespace limdep {

struct ProcedureContext;

struct ObservationRowLayout {
  int32_t designCount = 0;
  int32_t responseCount = 0;
  int32_t responseValueCount = 0;  // responses that are not CLASS variables
  int32_t limitValueCount = 0;     // one per limit variable
  bool hasFrequency = false, hasWeight = false;
  int64_t frequencyOffset = 0, weightOffset = 0, valuesOffset = 0, levelsOffset = 0;
  int64_t valuesBytes = 0;
  int64_t rowSize = 0;  // doubles and level codes, rounded up to a multiple of 8 bytes
  // Per response (in response order): its index among the data values (-1 for a CLASS
  // response), and the indices of its lower and upper limit variables' values (-1: none).
  std::vector<int32_t> valueIndex, lowerLimitIndex, upperLimitIndex;
};

ObservationRowLayout ldvLayOutObservationRow(const ModelSetup& setup, int32_t designColumns);

// Exclusion flags of an observation; any nonzero word excludes it.
enum ObservationFlags : uint32_t {
  kObsInvalidWeight = 0x01,
  kObsDesignOutOfRange = 0x02,
  kObsValueOutOfRange = 0x04,
  kObsLimitsInverted = 0x10,
  kObsRandomFailed = 0x100,
  kObsNotEvaluated = 0x200,  // the model program leaves it out (missing values, unknown levels)
};

// What re-evaluates one observation of the group: fills `row` (the group's row layout) from the
// data source's current observation and gives its exclusion flags (0: it takes part).
struct ObservationEvaluator {
  void* context = nullptr;
  uint32_t (*evaluate)(void* context, double* row) = nullptr;
};

// Observation messages of a kind within a group: the first 19 in detail, a closing one at the
// 20th, none after.
struct ObservationMessageLimit {
  int32_t count = 0;
  // 1 for a detailed message, 2 for the closing one, 0 for none.
  int32_t next() {
    ++count;
    return count < 20 ? 1 : count == 20 ? 2 : 0;
  }
};

struct ObservationChecks {
  ProcedureContext* context = nullptr;
  const ObservationRowLayout* layout = nullptr;
  bool check = true;   // the checking pass: weights, frequencies and ranges
  bool report = true;  // messages for the values moved or refused
  // Per response (set-up order): the censored values below the lower and above the upper limit,
  // moved onto it; counted, not reported one by one (3964, 3965 at the end of the pass).
  std::vector<int64_t> belowLowerLimit, aboveUpperLimit;
  ObservationMessageLimit truncationMessages;  // 2040 / 2041
  ObservationMessageLimit limitOrderMessages;  // 2042 / 2043
  // Response values left unchecked (by data-value index, nonzero: skip): in sample-selection
  // models the outcomes that the observation does not select may be missing.
  const std::vector<uint8_t>* skipValues = nullptr;
};

// Checks the frequency, weight, design values and data values of one observation.
uint32_t ldvCheckObservationValues(const ObservationChecks& checks, const double* design,
                                   const double* frequency, const double* weight,
                                   const double* values, uint32_t flags);

// The screen of one equation's design values: `flags` with kObsDesignOutOfRange added when a
// regression parameter of the equation that is in the model (state 0) has, at its design column,
// a value that is not finite or exceeds `bound` in magnitude; otherwise `flags` unchanged.
uint32_t ldvCheckDesignValues(const EquationRecord& equation, const double* values, double bound,
                              uint32_t flags);

// -3 both limits present, -2 only the upper, -1 only the lower, 0 none; 1 when both are given
// as numbers and the lower is not below the upper. A limit variable's value counts as present
// unless missing.
int32_t ldvClassifyObservationLimits(const ResponseRecord& response, int32_t responseIndex,
                                     const ObservationRowLayout& layout, const double* values,
                                     double* upper, double* lower);

// Checks response `r`'s value: a censored value outside its limits is moved onto them (level
// code -2 at the lower, -1 at the upper limit); a truncated value outside its limits excludes the
// observation; inverted limits exclude it. A discrete response's level code is `levelIndex`.
uint32_t ldvCheckResponseValue(ObservationChecks& checks, ResponseRecord& response, int32_t r,
                               double* values, int32_t* levels, int32_t levelIndex, uint32_t flags);

// At the end of a group's checking pass (when `checks.report`): per censored response, one
// warning with the number of its values moved onto the lower limit (3964) and one with those
// moved onto the upper limit (3965).
void ldvReportCensoredMoves(ProcedureContext& context, const ModelSetup& setup,
                            const ObservationChecks& checks);

// Whether the row (the group's layout) holds a finite design or data value beyond the range that
// excludes an observation (its squares would overflow the cross products).
bool ldvRowHasHugeValue(const ObservationRowLayout& layout, const double* row);

// The kept observations' sums of a group.
struct GroupTotals {
  double frequencySum = 0, weightSum = 0, weightFrequencySum = 0;
  int64_t kept = 0, excluded = 0, excludedNegative = 0;
  // Counts a kept observation (null frequency or weight: 1) or an excluded one.
  void add(bool excludedObservation, const double* frequency, const double* weight);
};

// The group's sums at the end of the checking pass: 2084 when the weights, frequencies or their
// products sum to (almost) zero (1: the group fails); 2085 when observations with a negative
// frequency or weight were excluded.
int32_t ldvCheckGroupTotals(ProcedureContext& context, const GroupTotals& totals, bool hasFrequency,
                            bool hasWeight);

}  // namespace limdep
