// The state vector layout of a step: which STATE, TREND, COMP and IRREG declarations the MODEL
// equations use, how many state elements, augmentation columns and element parameters each
// needs, how its matrices are classified, and where it sits in the state vector and the
// augmentation. Runs once per step, after the trial runs of the program.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {

// Lays out the model and writes the model part's totals and every declaration's place. 0, or -1
// after message 17 (two IRREG terms in one MODEL) or a failed shaping routine. Statement errors
// end the step with 3000 after their message.
int32_t sspLayoutStateVector(SspContext& context);

// Shapes one STATE declaration: usage, kind rules, classification of its matrices, its counts.
// 0, or -1 after messages 57 or 60; messages 215 and 216 end the step.
int32_t sspShapeStateDecl(SspStateDecl& decl, SspContext& context);

// Lists the transition elements of a STATE declaration that the program assigned (the symbols
// whose value no longer holds the marker .A): four arrays of `count` entries (positions row by
// row and column by column for the full form, symbol indices otherwise; two mark arrays left 0).
// Stores the count in the declaration and in *count; 0.
int32_t sspListFreeElements(SspStateDecl& decl, SspContext& context, int32_t* count);

// Shapes one TREND declaration: usage, value slots, counts and flags by kind, NODIFFUSE and
// CROSS=. 0, or -1 when one MODEL lists the trend twice; message 216 ends the step.
int32_t sspShapeTrendDecl(SspTrendDecl& decl, SspContext& context);

// Where the layout placed COMP declaration `index` (its block's width, diffuse count, first
// state and first column; whether it refers to a TREND and whether the block is used) and TREND
// declaration `index`.
SspPlacement sspLayoutCompPlacement(const SspContext& context, int32_t index);
SspPlacement sspLayoutTrendPlacement(const SspContext& context, int32_t index);

}  // namespace ssm
