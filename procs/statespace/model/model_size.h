// Bounds on the sizes that the statements' numbers set: a season no longer than the data, and a
// state vector whose filter arrays fit in the memory the process may use. Both are checked
// before anything of the state's size is allocated.
#pragma once

#include <cstdint>
#include <string>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// The least memory, in bytes, that the filter and smoother keep for a state of dimension m with
// d diffuse elements over n time points: an m x (m + d) block per time point (the state
// covariance and the diffuse columns that the smoothing pass and the gradient read back).
// INT64_MAX when the product does not fit.
int64_t sspStateMemoryBytes(int64_t m, int64_t d, int64_t n);

// The step's checks after the statement handlers: a TYPE=SEASON block whose LENGTH exceeds the
// observations of the DATA= data set (no BY group can hold a whole season), or a DEPLAG lag that
// reaches past them (no observation has that lagged value), ends the step with its message.
void sspCheckLengthsAgainstData(SspContext& context);

// The step's check after the layout of the state vector: a model whose filter needs more memory
// over the data set's observations than `limitBytes` ends the step with its message.
void sspCheckStateMemory(SspContext& context, int64_t limitBytes);

// The arrays of a TYPE=VARMA block of w series and state width `width` (w, or 2w with an MA
// part) that grow as the fourth power: the Kronecker work of the stationary covariance
// (width^4 doubles and width^2 integers) and the covariance of the w x w coefficients with its
// work (w^2 (w^2 + 1) / 2 and w^4 doubles).
struct SspVarmaArrays {
  int64_t seriesCount = 0;
  int64_t width = 0;
  bool kronecker = false;
  bool stationary = false;
};

// Their bytes (INT64_MAX when the count overflows).
int64_t sspVarmaMemoryBytes(const SspVarmaArrays& arrays);

// The step's check before the arrays are made: more than `limitBytes` ends the step with its
// message.
void sspCheckVarmaMemory(ProcHost* host, const SspStateDecl& d, const SspVarmaArrays& arrays,
                         int64_t limitBytes);

// The BY group's check: a TYPE=SEASON block longer than the group's time points fails the group
// with its message (false).
bool sspSeasonsFitGroup(const SspContext& context, int32_t timePoints);

}  // namespace ssm
