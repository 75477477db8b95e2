// Checks and measures of the names the statements declare: declared names that clash with each
// other or with program variables, data sets of the step that are the same data set, the widest
// names and labels the output tables must hold, and a variable's name and label in counted,
// blank-padded buffers.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// A counted name (32 characters) and a counted label (256 characters), blank-padded.
struct SspNameBuffer {
  int16_t length;
  char text[32];
};
struct SspLabelBuffer {
  int16_t length;
  char text[256];
};

// Two declared names (PARMS, EVAL, TREND, STATE, COMP, IRREG) that are the same, or a program
// variable named like a declared name: message 87 and the end of the step. Two of the step's
// data sets that are the same data set: message 89, and the step goes on. Returns 0.
int32_t sspCheckNameClashes(SspContext& context);

// The widest component, parameter, response and regressor names and the widest response and
// regressor labels.
void sspMeasureNames(SspContext& context);

// The name and label of variable `variable` (1-based) of `data` into the buffers given.
void sspColumnNameAndLabel(ProcHost* host, ProcDataSet* data, int32_t variable, SspNameBuffer* name,
                           SspLabelBuffer* label);

}  // namespace ssm
