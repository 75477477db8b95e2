// The main run path of the state space procedure: BY group by BY group, the data are loaded,
// the program runs per observation, the model is bound to the filter, and the parameters are
// estimated by maximum likelihood (or the model is evaluated at fixed values); then the output
// stages run. Each group runs under its own recovery point: a host error or a failed stage ends
// that group only. Also the reader of the parameter input data set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/step/front_end.h"

namespace ssm {

// The estimation and evaluation stages the driver calls per group, as a record so that a run
// can be driven with other stages (the likelihood's own are the defaults).
struct SspRunStages {
  int32_t (*engineSetup)(SspContext& context) = nullptr;
  int32_t (*optimize)(SspContext& context) = nullptr;
  int32_t (*evalAtFixedParms)(SspContext& context, double* value) = nullptr;
  int32_t (*prepareLikelihood)(SspContext& context, int32_t outputPass) = nullptr;
  int32_t (*systemAtTime)(int32_t t, double gap, int32_t initial, int32_t withTranspose,
                          SspContext& model) = nullptr;
  int32_t (*smoothingPass)(SspContext& context) = nullptr;  // the Diagnostics group's pass
};

SspRunStages sspDefaultRunStages();

// The first row of each BY group of the input data set and, last, the row count (one group of
// all rows without BY variables; none without data). Empty with *failed set when the host
// refuses the BY order.
std::vector<int64_t> sspByGroupStarts(SspContext& context, bool* failed);
// "x=1 y=a": the BY variables' values in the group that starts at `firstRow` (empty without
// BY variables), the text every table and graph of that group is headed by.
std::string sspByGroupText(const SspContext& context, int64_t firstRow);

// Runs every BY group. 0 after the last group; a failed group is reported by its messages only.
// Nonzero: the stageStatus of the group after which the BY-group pool could not be emptied, or
// 3000 when the BY groups cannot be formed.
int32_t sspRunPathA(SspContext& context, const SspAssemblySteps& steps);
int32_t sspRunPathWith(SspContext& context, const SspAssemblySteps& steps,
                       const SspRunStages& stages);

// Reads the first parmCount observations of the parameter input data set ("Parameter", with
// "Type" 0) into parmValue. 0; 1 when it has fewer observations, a missing value, another
// "Type", or a value outside the parameter's bounds (values stored before stay). The bounds of a
// variance are those of the BY group's data (parameter_scaling.h): the values are in its units.
int32_t sspReadParmDataSet(SspContext& context);
// The same for n parameters with their bounds, times `factors` when given, into `out` (both run
// paths); an infinite value is refused too.
int32_t sspReadParmValues(SspContext& context, int32_t n, const double* lower, const double* upper,
                          double* out, const double* factors = nullptr);

}  // namespace ssm
