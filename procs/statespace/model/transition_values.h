// The transition values of the STATE kinds whose transition moves with parameters or with the
// spacing, written into a laid-out transition matrix and its transposed copy: the rotation of a
// cycle and the AR rows of a VARMA block. The main path and the stored-model path lay out the
// same sparsity patterns, so both write through these routines.
#pragma once

#include <cstdint>

#include "procs/statespace/statements/component_records.h"

struct SparseRows;

namespace ssm {

// A cycle's damping and period and whether they follow the spacing (continuous time).
struct SspCycleRotation {
  double rho = 0.0;
  double period = 0.0;
  double gap = 1.0;
  int32_t continuous = 0;
};

// Each of the `series` rotations [R C, R S; -R S, R C] of a cycle whose states begin at
// `first` (cosine states first, then the sine states), with R = rho^gap and the angle
// 2 pi gap / period in continuous time, else R = rho and the angle 2 pi / period. Both
// matrices are written (the transposed copy may be null): the cycle's transposed rows are not
// the plain transposed places.
void sspWriteCycleRotation(const SspCycleRotation& cycle, int32_t first, int32_t series,
                           SparseRows* transition, SparseRows* transposed);

// The AR rows of a VARMA block whose states begin at `first`, from the block transition the
// last sspArmaTransitionPart left in `spec`; with the transposed copy (not null) also its
// columns. Nothing for a block without AR coefficients to place (no AR part, given or
// identity coefficients).
void sspWriteVarmaTransition(const SspVarmaSpec& spec, int32_t first, SparseRows* transition,
                             SparseRows* transposed);

// A VARMA block at the coefficient values: its transition part (sspArmaTransitionPart, `work` of
// sspVarmaWorkDoubles(spec) doubles), then its AR rows. 0, or 1 with nothing written when the
// values lie outside the parametrization's domain (a factor not inside (-1, 1), a value that is
// not finite) or there is no work area.
int32_t sspVarmaTransitionAt(SspVarmaSpec& spec, const double* values, double* work, int32_t first,
                             SparseRows* transition, SparseRows* transposed);

}  // namespace ssm
