// The numeric cores of the STATE block writers that both run paths share: a general block's
// transition values placed into T (and its transposed copy), the packed covariance block of a
// covariance option from values already at hand, and the disturbance and initial covariance
// blocks of the predefined kinds (white noise, random walk, local linear, cycle, season) for a
// time gap. The callers read the values (from program symbols or stored numbers); these cores
// only place them, so the main path and the stored-model path compute the same matrices.
#pragma once

#include <cstdint>

struct SparseRows;

namespace ssm {

// Where a general block's transition values go: form (identity, diagonal or full), the block's
// first state and width, the number of values available, and the optional list of positions
// (row-major element positions within the block) the values fill.
struct SspTransitionShape {
  int32_t form = 0;
  int32_t first = 0;
  int32_t width = 0;
  int32_t available = 0;
  int32_t listed = 0;
  const int32_t* positions = nullptr;
};
// Value `index` of the block's values.
using SspValueAt = double (*)(const void* source, int32_t index);

// A transition value as the program left it: an element the program never assigns stays at the
// trial runs' marker (.A), a structural zero rather than a missing value.
double sspAssignedTransitionValue(double value);

// Writes the values into the stored entries of T and, when Tt is not null, of the transposed
// copy; positions the patterns do not store are left alone.
void sspPlaceGeneralTransition(const SspTransitionShape& shape, SspValueAt value,
                               const void* source, SparseRows* T, SparseRows* Tt);

// A general block's transition values as a build reads them: its form and element count,
// whether the layout wrote them, its symbols (their count and the reader of a symbol's current
// value, null when they cannot be read) or else its stored numbers.
struct SspGeneralTransition {
  int32_t form = 0;
  int32_t elementCount = 0;
  bool valuesFixed = false;
  int32_t symbolCount = 0;
  const double* values = nullptr;
  SspValueAt symbolValue = nullptr;
  const void* source = nullptr;  // the reader's
};
// Where either path's record of a general block places its values (the records name the
// fields alike); the form and the count of values come with the values.
template <class Block>
SspTransitionShape sspTransitionPlaceOf(const Block& d) {
  return {0, d.firstStateIndex,       d.width,
          0, d.listedTransitionCount, d.listedTransitionPositions[0]};
}
// Writes a moving transition into `place` (sspPlaceGeneralTransition): the symbols' current
// values, an element the program never assigned a structural zero (sspAssignedTransitionValue),
// else the stored numbers. Nothing for a block without a form or elements, with values the
// layout wrote, with symbols that cannot be read or without numbers.
void sspWriteGeneralTransition(const SspGeneralTransition& transition, SspTransitionShape place,
                               SparseRows* T, SparseRows* Tt);

// A block's W= columns in its rows of the state-by-augmentation matrix: `columns` of them from
// the block's first W column, the `available` values one value times the identity, one value a
// row on the diagonal, or `columns` values a row (row by row).
struct SspWColumnsShape {
  int32_t firstState = 0;
  int32_t width = 0;
  int32_t firstColumn = 0;
  int32_t columns = 0;
  bool identity = false;
  bool diagonal = false;
  int32_t available = 0;
};
// Writes the values into `matrix` (stateDim rows of rowLength values, row-major); nothing when
// the columns do not fit a row, and no row past stateDim.
void sspPlaceWColumns(const SspWColumnsShape& shape, SspValueAt value, const void* source,
                      double* matrix, int32_t rowLength, int32_t stateDim);
// The shape of either path's record of a STATE block (the records name the W= fields alike).
template <class Block>
SspWColumnsShape sspWColumnsShapeOf(const Block& d) {
  return {
      d.firstStateIndex, d.width,          d.firstAugmentationColumn + d.diffuseCount - d.wColumns,
      d.wColumns,        d.wIdentity != 0, d.wDiagonal != 0,
      d.wSymbols.count};
}

// A covariance option's values as the caller read them: `values` holds one value (scalar form),
// n values (diagonal form), the n x n matrix by rows (full form), or the factor: an n x rank
// matrix by rows when `byRows` is set (values of program symbols), else its row-packed lower
// trapezoid (stored numbers).
struct SspCovValues {
  int32_t form = 0;
  bool asFactor = false;
  bool byRows = false;
  const double* values = nullptr;
};
// The number of values an option of order n holds as sspCovBlockFromValues reads them (the
// values themselves are not looked at): one (scalar form), n (diagonal), n x n (full), n x rank
// for a factor by rows, its lower trapezoid otherwise; 0 without a form.
int64_t sspCovValueCount(const SspCovValues& cov, int32_t n, int32_t rank);
// The packed block of order n: scalar and diagonal values on the diagonal (squared when
// `squareFactor` is set and the option is a factor), the lower triangle of a full matrix, or
// F F' for a factor of `rank` columns. `dense` is scratch of n * rank doubles. False, writing
// nothing, without values or with n < 1.
bool sspCovBlockFromValues(const SspCovValues& cov, int32_t n, int32_t rank, bool squareFactor,
                           double* block, double* dense);

// The order of a STATE block's covariance options: the width of a general block, the series
// count (at least 1) of a predefined kind.
int32_t sspCovBlockOrder(int32_t kind, int32_t width, int32_t seriesCount);

// The order and the factor's rank of a STATE block's covariance option as its block is written,
// from the block's order (a VARMA block's innovation covariance: the series count; else the
// width): the initial covariance of a block with A1 columns covers only its non-diffuse part, of
// the option's own order.
struct SspCovOptionOrder {
  int32_t order;
  int32_t rank;
};
inline SspCovOptionOrder sspCovOptionOrder(int32_t blockOrder, int32_t a1Count, int32_t specRank,
                                           int32_t specOrder, bool initial) {
  if (!initial) return {blockOrder, specRank >= 1 ? specRank : blockOrder};
  const int32_t rank = specOrder >= 1 ? specOrder : blockOrder;
  return {a1Count > 0 ? rank : blockOrder, rank};
}

// A predefined block as its covariance writer needs it.
struct SspPredefinedShape {
  int32_t kind = 0;         // SspStateKind 1 to 5
  int32_t seriesCount = 1;  // k: the order of one covariance block
  int32_t first = 0;        // its first state
  int32_t fullForm = 0;     // the covariance option is a full matrix
  int32_t continuousTime = 0;
  const double* rho = nullptr;  // a cycle's damping; null without one
  int32_t seasonLength = 0;
  int32_t harmonicCount = 0;
  const int32_t* harmonics = nullptr;
};
// The number of copies of a STATE block's covariance along its states, one after another with
// the block's order apart: both halves of a cycle, two per season harmonic but one for the
// Nyquist harmonic of an even season length (the last, harmonics ascending), one otherwise.
int32_t sspCovarianceCopyCount(int32_t kind, int32_t harmonicCount, const int32_t* harmonics,
                               int32_t seasonLength);

// Writes the block of order k (the disturbance covariance of the gap, as built from the option)
// into Q at each repetition (both halves of a cycle and of each season harmonic but the single
// one of an even season length) and, when `initial` is set, the stationary initial block into
// P0: white noise's own block, a damped cycle's block / (1 - rho^2), or in continuous time
// -v / (2 ln rho) with the disturbance v (rho^(2 gap) - 1) / (2 ln rho) (v gap when rho >= 1).
// `block` is rewritten for the gap; `initialBlock` is scratch of k(k+1)/2 doubles.
void sspWritePredefinedCov(const SspPredefinedShape& shape, double gap, int32_t initial,
                           double* block, double* initialBlock, double* Q, double* P0);

}  // namespace ssm
