// The shared numeric cores of the STATE block writers.
#include "procs/statespace/model/state_block_values.h"

#include <bit>
#include <cmath>

#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/transition_entries.h"
#include "procs/statespace/statements/component_records.h"
#include "runtime/missing.h"
#include "runtime/trap_math.h"
#include "statespace/dense_algebra.h"
#include "statespace/season_block.h"
#include "statespace/sparse_rows.h"
#include "statespace/vector_kernels.h"

namespace ssm {

int32_t sspCovBlockOrder(int32_t kind, int32_t width, int32_t seriesCount) {
  if (kind == kSspStateGeneral) return width;
  return seriesCount >= 1 ? seriesCount : 1;
}

namespace {

// Index of element (i, i) in a lower triangle packed by rows: i = 2 gives 3 + 2 = 5.
int64_t diagonal(int32_t i) { return static_cast<int64_t>(i) * (i + 1) / 2 + i; }

}  // namespace

double sspAssignedTransitionValue(double value) {
  // Comparing bits singles out this one missing code; a value with any other bit pattern, another
  // missing code included, is returned unchanged.
  const bool marker = std::bit_cast<uint64_t>(value) ==
                      std::bit_cast<uint64_t>(rtMissingWithCode(kRtMissingCodeLetterA));
  return marker ? 0.0 : value;
}

void sspPlaceWColumns(const SspWColumnsShape& shape, SspValueAt value, const void* source,
                      double* matrix, int32_t rowLength, int32_t stateDim) {
  const int32_t g = shape.columns, first = shape.firstColumn;
  // The sum is widened to 64 bits so that a large first column cannot overflow and pass the test.
  if (matrix == nullptr || g <= 0 || first < 0 || int64_t{first} + g > rowLength) return;
  for (int32_t i = 0; i < shape.width && shape.firstState + i < stateDim; ++i) {
    double* row = matrix + static_cast<int64_t>(shape.firstState + i) * rowLength;
    if (shape.identity) {
      // Rows from g on have no diagonal element in these columns and keep what the matrix holds.
      if (i < g) row[first + i] = value(source, 0);
    } else if (shape.diagonal) {
      if (i < g && i < shape.available) row[first + i] = value(source, i);
    } else {
      for (int32_t j = 0; j < g; ++j) {
        // With g = 2, row 1 takes values 2 and 3. When fewer values are available, the remaining
        // entries are left as they were rather than zeroed.
        const int64_t k = static_cast<int64_t>(i) * g + j;
        if (k < shape.available) row[first + j] = value(source, static_cast<int32_t>(k));
      }
    }
  }
}

void sspPlaceGeneralTransition(const SspTransitionShape& shape, SspValueAt value,
                               const void* source, SparseRows* T, SparseRows* Tt) {
  const int32_t p = shape.first, m = shape.width, available = shape.available;
  const bool byList = shape.listed > 0 && shape.positions != nullptr;
  if (shape.form == kSspFormIdentity) {
    if (available < 1) return;
    const double v = value(source, 0);
    for (int32_t i = 0; i < m; ++i) sspSetTransitionPair(T, Tt, p + i, p + i, v);
  } else if (shape.form == kSspFormDiagonal) {
    if (byList) {
      for (int32_t k = 0; k < shape.listed; ++k) {
        // In the diagonal form a listed position is the state's index within the block, so e = 2
        // fills (p + 2, p + 2); in the full form below it is a row-major element.
        const int32_t e = shape.positions[k];
        if (e < available) sspSetTransitionPair(T, Tt, p + e, p + e, value(source, e));
      }
    } else {
      for (int32_t i = 0; i < m && i < available; ++i)
        sspSetTransitionPair(T, Tt, p + i, p + i, value(source, i));
    }
  } else if (byList) {
    for (int32_t k = 0; k < shape.listed; ++k) {
      // The position also selects the value: the source is read at e, not at k. With m = 3, e = 5
      // goes to row p + 1, column p + 2.
      const int32_t e = shape.positions[k];
      if (e < available) sspSetTransitionPair(T, Tt, p + e / m, p + e % m, value(source, e));
    }
  } else {
    for (int32_t e = 0; e < m * m && e < available; ++e)
      sspSetTransitionPair(T, Tt, p + e / m, p + e % m, value(source, e));
  }
}

void sspWriteGeneralTransition(const SspGeneralTransition& t, SspTransitionShape place,
                               SparseRows* T, SparseRows* Tt) {
  if (t.form == kSspFormNone || t.elementCount <= 0 || t.valuesFixed) return;
  // Symbols take precedence over stored numbers: a block with symbols but no reader writes
  // nothing, even when values are present.
  const bool fromSymbols = t.symbolCount > 0;
  if (fromSymbols ? t.symbolValue == nullptr : t.values == nullptr) return;
  place.form = t.form;
  place.available = fromSymbols ? t.symbolCount : t.elementCount;
  // The lambda captures nothing, so it converts to the plain function pointer SspValueAt; the
  // transition record reaches it through source.
  const auto valueAt = [](const void* source, int32_t index) {
    const auto& s = *static_cast<const SspGeneralTransition*>(source);
    return s.symbolCount > 0 ? sspAssignedTransitionValue(s.symbolValue(s.source, index))
                             : s.values[index];
  };
  sspPlaceGeneralTransition(place, valueAt, &t, T, Tt);
}

int64_t sspCovValueCount(const SspCovValues& cov, int32_t n, int32_t rank) {
  const int64_t order = n > 0 ? n : 0;
  if (cov.form == kSspFormIdentity) return 1;
  if (cov.form == kSspFormDiagonal) return order;
  if (cov.form != kSspFormFull) return 0;
  if (!cov.asFactor) return order * order;
  // A rank outside 1 to n counts as full rank. For n = 3 and rank 2, a factor by rows holds 6
  // values and its lower trapezoid 2 * 1 + 3 = 5.
  const int64_t r = rank >= 1 && rank <= n ? rank : order;
  return cov.byRows ? order * r : r * (order - r) + r * (r + 1) / 2;
}

bool sspCovBlockFromValues(const SspCovValues& cov, int32_t n, int32_t rank, bool squareFactor,
                           double* block, double* dense) {
  if (cov.values == nullptr || n < 1 || block == nullptr) return false;
  const int64_t packed = static_cast<int64_t>(n) * (n + 1) / 2;
  if (cov.form != kSspFormFull) {
    for (int64_t e = 0; e < packed; ++e) block[e] = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      const double v = cov.values[cov.form == kSspFormIdentity ? 0 : i];
      // Squaring turns a factor into a variance, so a factor value 3 gives 9; without squareFactor
      // the value is stored as given.
      block[diagonal(i)] = squareFactor && cov.asFactor ? v * v : v;
    }
    return true;
  }
  if (!cov.asFactor) {
    sspPackLowerRows(cov.values, block, n, n);
    return true;
  }
  // F F' of the n x r lower-trapezoidal factor; a factor given by rows keeps only its lower
  // trapezoid, packed into the block's room first.
  const int32_t r = rank >= 1 && rank <= n ? rank : n;
  const double* trapezoid = cov.values;
  // The trapezoid never needs more room than the packed triangle: for n = 3 and r = 2 it takes 5
  // of the 6 places.
  if (cov.byRows) {
    sspPackLowerRows(cov.values, block, n, r);
    trapezoid = block;
  }
  // The factor must be in dense before the product is formed, because trapezoid may point into
  // block, which the product overwrites. The other forms leave dense untouched.
  sspUnpackLowerRows(trapezoid, dense, n, r, true);
  ssnMatMulABtSquare(block, dense, dense, n, r);
  return true;
}

int32_t sspCovarianceCopyCount(int32_t kind, int32_t harmonicCount, const int32_t* harmonics,
                               int32_t seasonLength) {
  if (kind == kSspStateCycle) return 2;
  if (kind != kSspStateSeason || harmonicCount < 1 || harmonics == nullptr) return 1;
  // For season length 12 with harmonics 1 to 6 this gives 11: two for each of the first five and
  // one for the sixth.
  return static_cast<int32_t>(ssnTrigSeasonStates(seasonLength, {harmonicCount, harmonics}));
}

// The continuous-time cycle rescales block in place, so a caller must supply the option's original
// block for every call; passing the result back in would apply the gap twice.
void sspWritePredefinedCov(const SspPredefinedShape& d, double gap, int32_t initial, double* block,
                           double* initialBlock, double* Q, double* P0) {
  const bool cycle = d.kind == kSspStateCycle;
  const bool season = d.kind == kSspStateSeason;
  const int32_t k = d.seriesCount, p = d.first;
  if (k < 1 || Q == nullptr) return;
  const int32_t size = k * (k + 1) / 2;
  // White noise starts from its own stationary distribution: P0 is the disturbance block.
  bool withInitial = d.kind == kSspStateWhiteNoise;
  if (withInitial) ssnVecScale(initialBlock, block, size, 1.0);
  if (cycle && d.rho != nullptr) {
    const double rho = *d.rho;
    // Only a covariance option that is not a full matrix takes the continuous-time formulas, which
    // treat each diagonal element separately. A full matrix is handled by the branch below, where
    // the gap plays no part.
    if (d.fullForm == 0 && d.continuousTime != 0) {
      // Continuous time: the disturbance over the gap and the stationary variance of the damped
      // rotation; with rho >= 1 the disturbance grows linearly and no P0 is written.
      for (int32_t i = 0; i < k; ++i) {
        double& v = block[diagonal(i)];
        // The original variance is kept because v refers into block and is overwritten before the
        // initial variance is computed from it.
        const double variance = v;
        if (rho < 1.0) {
          const double twoLog = 2.0 * std::log(rho);
          // With rho = 0.5, variance 1 and gap 1, twoLog is about -1.386, the disturbance about
          // 0.541 and the stationary variance about 0.721. The two agree: 0.721 * (1 - 0.25) =
          // 0.541.
          v = variance * (rtPow(rho, 2.0 * gap) - 1.0) / twoLog;
          initialBlock[diagonal(i)] = -variance / twoLog;
        } else {
          // This is the limit of the formula above as rho approaches 1, where its division would
          // become 0 / 0.
          v = variance * gap;
        }
      }
      // The loop above set only the diagonal of the scratch block, so its other elements must be
      // cleared before it is inserted into P0.
      if (rho < 1.0)
        for (int32_t i = 0; i < k; ++i)
          for (int32_t j = 0; j < i; ++j)
            initialBlock[static_cast<int64_t>(i) * (i + 1) / 2 + j] = 0.0;
      withInitial = rho < 1.0;
    } else if (rho < 1.0) {
      // For rho = 0.8 the factor is 1 / 0.36, about 2.78. With rho >= 1 no stationary variance
      // exists, withInitial stays false and P0 is not touched.
      ssnVecScale(initialBlock, block, size, 1.0 / (1.0 - rho * rho));
      withInitial = true;
    }
  }
  const int32_t repetitions = season ? d.harmonicCount : 1;
  for (int32_t j = 0; j < repetitions; ++j) {
    // Each harmonic is given 2k states, so with k = 1 the third starts at p + 4. A single-copy
    // Nyquist harmonic takes only k, which fits this spacing only because it comes last.
    const int32_t start = p + 2 * j * k;
    sspPackedInsertBlock(Q, start, block, k);
    const bool single =
        season && d.harmonics != nullptr && ssnIsNyquistHarmonic(d.harmonics[j], d.seasonLength);
    if (cycle || (season && !single)) sspPackedInsertBlock(Q, start + k, block, k);
    // Random walk, local linear and season blocks never set withInitial, so their part of P0 is
    // left to other steps.
    if (initial != 0 && withInitial && P0 != nullptr) {
      sspPackedInsertBlock(P0, start, initialBlock, k);
      if (cycle) sspPackedInsertBlock(P0, start + k, initialBlock, k);
    }
  }
}

}  // namespace ssm
