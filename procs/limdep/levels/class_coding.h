// Codings of CLASS levels into design columns: the coding matrix of the orthogonal codings
// (centred and orthonormalised rows of the deviation, reference, polynomial, step and balanced
// step codings, scaled to squared column length n), the coded columns of one level for every
// coding kind, and the column orthonormalisation they are built with.
#pragma once

#include <cstdint>

#include "procs/limdep/levels/level_list.h"

// Whether the n x (n - 1) coding matrix of n levels fits the size the design allows
// (8 n (n - 1) bytes at most 2147483647).
bool effCodingMatrixFits(int64_t levelCount);

// Builds the variable's coding matrix after its levels are ordered and its reference index is
// resolved; clears it for the codings that need none (deviation, reference, polynomial, step,
// balanced step) and for fewer than 2 levels. Gives 0; 3000 after message (172, 406) for a
// coding kind with no defined columns (6, or outside 0..10); 1012 after message (172, 405) when
// the matrix is too large; 1016 when the pool has no memory.
int32_t effBuildCodingMatrix(HostPool* pool, const LevelMessageSink* messages,
                             ClassLevelList* variable);

// Writes the n coded columns of level `level` scaled by `value` into `destination` (the columns
// are cleared first). Deviation and reference codings use the reference index, polynomial and
// balanced step codings the closed forms, every other kind a row of the coding matrix (zeros
// when the variable has none).
void effCodeClassLevel(const ClassLevelList& variable, double* destination, int32_t level,
                       int32_t n, double value);

// Euclidean norm of column `column` of an n x p row-major matrix (stride p), scaled against
// overflow and underflow.
double ldvColumnNorm(int64_t n, int64_t p, const double* column);

// Modified Gram-Schmidt with column scaling: `work` (n x p, row-major) receives orthonormal
// columns spanning those of `data`, `factor` the packed lower triangle L (row by row,
// p (p + 1) / 2 doubles) with data'data = L L'. A column numerically dependent on the earlier
// ones becomes 0 in `work` and in L. Gives the number of dependent columns.
int32_t ldvOrthonormalizeColumns(int64_t n, int64_t p, const double* data, double* work,
                                 double* factor);
