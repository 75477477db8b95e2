// The STATE block fillers of the model assembly: each used block with state elements writes, at
// its first state index b, its transition rows, its blocks of Q and P0, its initial state and
// diffuse loading, and numbers the matrix elements that are estimated directly.
#pragma once

#include <cstdint>

#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {

// The place (row, column) within its block of each of a covariance option's `count` free
// elements in parameter order, as both run paths number them: the full form's lower trapezoid of
// `columns` columns row by row, the diagonal otherwise. visit(row, column) gives false to stop;
// false when a visit stopped.
template <class Visit>
bool sspForEachFreeCovElement(int32_t form, int32_t count, int32_t columns, Visit&& visit) {
  const int32_t k = columns >= 1 ? columns : 1;
  int32_t row = 0, column = 0;
  for (int32_t e = 0; e < count; ++e) {
    if (form != kSspFormFull) {
      if (!visit(e, e)) return false;
      continue;
    }
    if (!visit(row, column)) return false;
    if (++column > row || column >= k) ++row, column = 0;
  }
  return true;
}

// General block: T's element parameters and rows by form. 0, or 1 after message 236 (a
// missing value among the symbols of a fixed T other than the never-assigned marker, which
// stands for a zero).
int32_t sspFillGeneralTransition(SspAssembly& a, int32_t block, int32_t b);
// General block: COV into Q (which 0, role 1) or COV1 into P0 (which 1, role 2). 0, or 1 after
// message 236 (a missing value among the symbols of fixed values).
int32_t sspFillStateCovariance(SspAssembly& a, int32_t block, int32_t b, double* target,
                               int32_t which);
// Kinds 1 to 6: COV (and SLOPECOV of LL) into Q, and into P0 for WN and a stationary CYCLE.
// 0, or 1 after message 236.
int32_t sspFillSpecialStateCovariance(SspAssembly& a, int32_t block, int32_t b, double* Q,
                                      double* P0);
// VARMA block: its rows and its AR and MA coefficient parameters. 0.
int32_t sspFillVarmaStateRows(SspAssembly& a, int32_t block, int32_t b);
// The block's A0 values into the initial state at b, and its diffuse loading: the A1 loading
// (width rows of identityCount values) or identity columns from firstColumn. 0.
int32_t sspFillStateLoading(double* diffuseLoading, double* initialState, int32_t d, int32_t b,
                            int32_t firstColumn, int32_t width, int32_t identityCount,
                            const double* a1Loading, const double* a0Values);

// A block whose diffuse columns are its own (none given by W): a missing value on its P0
// diagonal from b becomes 0, its start being the diffuse part, as both run paths lay it out.
void sspZeroMissingInitialDiagonal(double* initialCov, int32_t b, int32_t width);

// The rows of the RW, LL, CYCLE and SEASON kinds at b.
void sspFillKindRows(SspAssembly& a, int32_t block, int32_t b);
// A CYCLE's damping and period: an element parameter each when neither a symbol nor a fixed
// value gives it (before the rows); afterwards sspCycleDefaults points a symbol-given damping or
// period at its symbol and replaces an unusable starting value.
void sspNumberCycleParms(SspAssembly& a, int32_t block, int32_t b);
void sspCycleDefaults(SspAssembly& a, int32_t block);
// The starting values of both run paths for a cycle's damping and period held by program
// symbols (null: not given by one): a missing damping becomes 0.9, a missing or non-positive
// period 10 + 3 b for the cycle's block number b.
void sspCycleSymbolStarts(double* rho, double* period, int32_t block);

// The whole contribution of one used STATE block with state elements at the running cursors,
// which the assembly's walk (model/layout_order.h) moves past it. 0, or a filler's nonzero
// result.
int32_t sspAssembleStateBlock(SspAssembly& a, int32_t block);

}  // namespace ssm
