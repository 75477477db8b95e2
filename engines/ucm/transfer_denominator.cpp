// The denominator blocks of transfer-function inputs: the dense denominator, the item's design
// columns for it, and the blocks of the work model that follow the estimation's coefficients.
#include "engines/ucm/transfer_denominator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engines/ucm/ucm_status.h"
#include "interval/serial_correlation.h"
#include "runtime/numeric_limits.h"
#include "statespace/arma_moments.h"
#include "statespace/pool_slices.h"

using ssn_detail::allocateZeroed;

namespace {

// Turns each transfer input with a denominator into regression columns for the current
// coefficients, and rewrites them when the coefficients move. Setup builds one block per such
// item, holding pointers into the design's arrays. An update maps free parameters to factor
// coefficients, multiplies the factors into one dense polynomial, reruns the recursion over the
// raw inputs and copies the result into the design and any time-varying loadings. Setup must run
// first, and parameter indices must be assigned after it, since it resets them to -1. Storing
// estimates and placing known start values read the same blocks.
UcmInputItem* itemsOf(const uv_ucm& u) { return static_cast<UcmInputItem*>(u.transferInputs); }

// The block's coefficients in the item's order: nonseasonal, then seasonal.
void blockCoefficients(const UcmArmaBlock& b, double* out) {
  // The offset runs on across factors, so out needs room for p + P values; with p = 2 and P = 1
  // the seasonal coefficient lands at out[2].
  int32_t at = 0;
  for (int32_t f = 0; f < b.factorCount; ++f) {
    std::memcpy(out + at, b.factors[f].coefficients, sizeof(double) * b.factors[f].termCount);
    at += b.factors[f].termCount;
  }
}

// Fills just the orders, season length and input count, which is what the denominator and column
// functions below read. The other fields stay zero, so the result cannot stand in for a
// description item.
UcmInputItem blockItem(const UcmArmaBlock& b) {
  UcmInputItem item{};
  item.inputCount = b.inputCount;
  item.arOrder = b.arOrder;
  item.seasonalArOrder = b.seasonalArOrder;
  item.seasonLength = b.season;
  return item;
}

// The recursion starts from the raw inputs and not from earlier results, so repeated refills do
// not accumulate. If it fails, the design columns and loadings keep their previous values, while
// effectColumns may be partly overwritten.
int32_t refillBlock(WorkModel& m, UcmArmaBlock& b) {
  const UcmInputItem item = blockItem(b);
  blockCoefficients(b, b.work);
  ucmTransferDenseDenominator(item, b.work, b.dense);
  if (int32_t st = ucmFillTransferItemColumns(item, b.dense, b.raw, b.rawStride, b.rows,
                                              b.effectColumns, b.effectStride);
      st != 0)
    return st;
  const int32_t width = b.inputCount + b.order;
  // Loadings that do not vary give 0 here and are left alone; otherwise the smaller row count
  // keeps the copy inside both arrays.
  const int32_t loadingRows = m.loadingVaries ? std::min(m.loadingRows, b.rows) : 0;
  for (int32_t t = 0; t < b.rows; ++t) {
    const double* from = b.effectColumns + int64_t{t} * b.effectStride;
    std::memcpy(b.designColumns + int64_t{t} * b.designStride, from, sizeof(double) * width);
    if (t < loadingRows)
      std::memcpy(m.obsLoading + int64_t{t} * m.stateDim + b.firstState, from,
                  sizeof(double) * width);
  }
  return 0;
}

}  // namespace

int32_t ucmTransferDenominatorOrder(const UcmInputItem& item) {
  // Formed in 64 bits so the product cannot wrap before the range test. For example, p = 1, P = 1
  // and s = 12 give 13.
  const int64_t r = item.arOrder + int64_t{item.seasonalArOrder} * item.seasonLength;
  return r > 0 && r < (int64_t{1} << 30) ? static_cast<int32_t>(r) : 0;
}

int32_t ucmTransferItemColumns(const UcmInputItem& item) {
  return item.inputCount + ucmTransferDenominatorOrder(item);
}

void ucmTransferDenseDenominator(const UcmInputItem& item, const double* coefficients,
                                 double* phi) {
  // (1 - sum a_i B^i)(1 - sum A_k B^(s k)) = 1 - sum phi_l B^l.
  const int32_t p = item.arOrder;
  const int32_t P = item.seasonalArOrder;
  const int32_t s = item.seasonLength;
  // The terms below are added in, and phi is reused from one update to the next, so old values
  // must be cleared.
  std::fill(phi, phi + ucmTransferDenominatorOrder(item), 0.0);
  for (int32_t i = 1; i <= p; ++i) phi[i - 1] += coefficients[i - 1];
  // With p = P = 1, s = 4, a = 0.5 and A = 0.2 this gives phi[0] = 0.5, phi[3] = 0.2 and phi[4] =
  // -0.1. Terms are accumulated because lags can coincide when p >= s.
  for (int32_t k = 1; k <= P; ++k) {
    const double A = coefficients[p + k - 1];
    phi[s * k - 1] += A;
    for (int32_t i = 1; i <= p; ++i) phi[s * k + i - 1] -= coefficients[i - 1] * A;
  }
}

int32_t ucmFillTransferItemColumns(const UcmInputItem& item, const double* phi, const double* raw,
                                   int32_t rawStride, int32_t rows, double* out,
                                   int32_t outStride) {
  const int32_t n = item.inputCount;
  const int32_t r = ucmTransferDenominatorOrder(item);
  auto at = [&](int64_t t, int32_t column) -> double& { return out[t * outStride + column]; };
  for (int64_t t = 0; t < rows; ++t) {
    const double* in = raw + t * rawStride;
    // Without a denominator phi is not read and the magnitude test is not applied.
    if (r == 0) {
      std::copy(in, in + n, &at(t, 0));
      continue;
    }
    // Inputs through 1 / a(B) from zero: z(0) = 0 (the start value holds x(0)).
    for (int32_t j = 0; j < n; ++j) {
      double v = 0.0;
      if (t > 0) {
        v = in[j];
        // Stopping at i < t leaves out row 0, which is zero anyway. With phi[0] = 0.5 and inputs
        // 9, 4, 2 the column becomes 0, 4, 4.
        for (int32_t i = 1; i <= r && i < t; ++i) v += phi[i - 1] * at(t - i, j);
      }
      // Written as a negated comparison so that NaN fails too, not just values that have grown too
      // large.
      if (!(std::fabs(v) <= kRtSqrtLargestRounded)) return kUcmLagFilterFailed;
      at(t, j) = v;
    }
    // Start-value responses: h_k(-m) = 1 when m = k (m = 0..r-1), then the recursion.
    for (int32_t k = 0; k < r; ++k) {
      double v = t == 0 && k == 0 ? 1.0 : 0.0;
      if (t > 0) {
        for (int32_t i = 1; i <= r; ++i) {
          const int64_t before = t - i;
          // Times before row 0 are not stored, so their values come from the unit start itself.
          // With r = 2 and k = 1, row 0 is 0, row 1 is phi[1] and row 2 is phi[0] * phi[1].
          const double h = before >= 0 ? at(before, n + k) : (-before == k ? 1.0 : 0.0);
          v += phi[i - 1] * h;
        }
      }
      if (!(std::fabs(v) <= kRtSqrtLargestRounded)) return kUcmLagFilterFailed;
      at(t, n + k) = v;
    }
  }
  return 0;
}

int32_t ucmSetupTransferBlocks(const uv_ucm& u, UcmRegressionDesign& design, HostPool* pool,
                               WorkModel& m) {
  // Cleared before the early returns, so a model without denominators has no blocks and the loops
  // over them do nothing.
  m.armaBlockCount = 0;
  m.armaBlocks = nullptr;
  if (u.transferInputCount <= 0 || u.transferInputs == nullptr) return 0;
  int32_t count = 0;
  for (int32_t i = 0; i < u.transferInputCount; ++i)
    count += ucmTransferDenominatorOrder(itemsOf(u)[i]) > 0 ? 1 : 0;
  if (count == 0) return 0;
  m.armaBlocks = allocateZeroed<UcmArmaBlock>(pool, count);
  if (m.armaBlocks == nullptr) return kUcmNoMemory;
  const int32_t F = design.fixedColumns;
  const int32_t T = design.transferColumnCount;
  // These offsets differ: raw counts input columns, column counts design columns including start
  // values. After an item with 2 inputs and r = 1 they stand at 2 and 3. Items without a
  // denominator must advance them as well.
  int32_t raw = 0;
  int32_t column = 0;
  for (int32_t i = 0; i < u.transferInputCount; ++i) {
    const UcmInputItem& item = itemsOf(u)[i];
    const int32_t r = ucmTransferDenominatorOrder(item);
    if (r > 0) {
      UcmArmaBlock& b = m.armaBlocks[m.armaBlockCount++];
      b.arOrder = item.arOrder;
      b.seasonalArOrder = item.seasonalArOrder;
      b.season = item.seasonLength;
      b.free = item.denominatorFixed ? 0 : 1;
      b.factorCount = (item.arOrder > 0 ? 1 : 0) + (item.seasonalArOrder > 0 ? 1 : 0);
      b.factors = allocateZeroed<FactorPolynomial>(pool, b.factorCount);
      b.dense = allocateZeroed<double>(pool, r);
      b.work = allocateZeroed<double>(pool, int64_t{item.arOrder} + item.seasonalArOrder + 1);
      if (b.factors == nullptr || b.dense == nullptr || b.work == nullptr) return kUcmNoMemory;
      int32_t next = 0;
      for (int32_t f = 0; f < b.factorCount; ++f) {
        // With p = 0 the first and only factor is the seasonal one, so the factor's position alone
        // does not tell its kind.
        const bool seasonal = f == 1 || item.arOrder == 0;
        FactorPolynomial& factor = b.factors[f];
        factor.termCount = seasonal ? item.seasonalArOrder : item.arOrder;
        factor.lags = allocateZeroed<int32_t>(pool, factor.termCount);
        factor.coefficients = allocateZeroed<double>(pool, factor.termCount);
        if (factor.lags == nullptr || factor.coefficients == nullptr) return kUcmNoMemory;
        for (int32_t j = 0; j < factor.termCount; ++j) {
          factor.lags[j] = seasonal ? (j + 1) * item.seasonLength : j + 1;
          factor.coefficients[j] = item.denominator[next++];
        }
      }
      b.item = i;
      b.order = r;
      b.inputCount = item.inputCount;
      b.rows = design.rows;
      // The block points into the design's arrays without copying them, so they must stay in place
      // as long as updates run.
      b.raw = design.transferInputs + raw;
      b.rawStride = design.transferInputWidth;
      b.designColumns = design.fixedDesign + (F - T + column);
      b.designStride = F;
      b.effectColumns = design.transferValues + column;
      b.effectStride = T;
      b.firstState = m.firstInputState + m.stateInputCount + (F - T + column);
      // A negative index means no parameter range is assigned; the update then keeps the
      // coefficients taken from the item.
      b.arIndex = b.seasonalArIndex = -1;
      b.startKnown = item.startLevelGiven ? 1 : 0;
      b.startLevel = item.startLevel;
      // Known start values are not diffuse, so both counts drop by r. ucmKnownTransferStarts
      // clears the indicators of the same r states, and the two must agree.
      if (b.startKnown) {
        m.diffuseCount -= r;
        m.layoutDiffuseCount -= r;
      }
    }
    raw += item.inputCount;
    column += ucmTransferItemColumns(item);
  }
  return 0;
}

int32_t ucmUpdateTransferBlocks(WorkModel& m) {
  for (int32_t k = 0; k < m.armaBlockCount; ++k) {
    UcmArmaBlock& b = m.armaBlocks[k];
    if (b.free) {
      for (int32_t f = 0; f < b.factorCount; ++f) {
        const int32_t first = f == 0 && b.arOrder > 0 ? b.arIndex : b.seasonalArIndex;
        FactorPolynomial& factor = b.factors[f];
        // A factor without a range inside the parameter vector keeps its present coefficients.
        if (first < 0 || first + factor.termCount > m.paramCount) continue;
        ivlPacfToAr(m.freeParams + first, factor.termCount, factor.coefficients, m.workVector);
        std::memcpy(m.modelParams + first, factor.coefficients, sizeof(double) * factor.termCount);
      }
    }
    // Fixed blocks are refilled too, from unchanged coefficients. A failure returns at once,
    // leaving later blocks as they were.
    if (int32_t st = refillBlock(m, b); st != 0) return st;
  }
  return 0;
}

void ucmStoreTransferDenominators(const WorkModel& m, uv_ucm& u) {
  if (u.transferInputs == nullptr) return;
  for (int32_t k = 0; k < m.armaBlockCount; ++k) {
    const UcmArmaBlock& b = m.armaBlocks[k];
    if (b.item < 0 || b.item >= u.transferInputCount) continue;
    UcmInputItem& item = itemsOf(u)[b.item];
    if (item.denominator == nullptr) continue;
    blockCoefficients(b, item.denominator);
    item.denominatorGiven = 1;  // later builds start from these values
  }
}

void ucmKnownTransferStarts(const WorkModel& m, double* initialState, double* initialDiffuse) {
  for (int32_t k = 0; k < m.armaBlockCount; ++k) {
    const UcmArmaBlock& b = m.armaBlocks[k];
    if (!b.startKnown) continue;
    for (int32_t j = 0; j < b.order; ++j) {
      // The start-value states follow the block's input states, and all r of them receive the same
      // level.
      const int32_t state = b.firstState + b.inputCount + j;
      if (initialState != nullptr) initialState[state] = b.startLevel;
      // This is the diagonal entry of a packed triangle: state 3 is at 3 * 4 / 2 + 3 = 9.
      if (initialDiffuse != nullptr) initialDiffuse[int64_t{state} * (state + 1) / 2 + state] = 0.0;
    }
  }
}

bool ucmHasFreeTransferDenominator(const WorkModel& m) {
  for (int32_t k = 0; k < m.armaBlockCount; ++k)
    if (m.armaBlocks[k].free) return true;
  return false;
}
