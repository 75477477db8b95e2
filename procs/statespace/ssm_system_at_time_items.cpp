// The single-block parts of sspSystemAtTime: a general block's transition values, a general
// block's covariance blocks, and the covariance blocks of the predefined kinds (WN, RW, LL,
// CYCLE, SEASON) for a time gap, with the damping of a cycle in discrete or continuous time.
#include <bit>
#include <cmath>

#include "procs/statespace/ssm_matrix_routines.h"
#include "procs/statespace/ssm_symbols.h"
#include "procs/statespace/ssm_system_at_time.h"
#include "runtime/missing.h"
#include "runtime/trap_math.h"
#include "statespace/dense_algebra.h"
#include "statespace/sparse_rows.h"
#include "statespace/vector_kernels.h"

namespace ssm {
namespace {

bool present(const SspCovarianceSpec& spec) {
  return spec.elementCount > 0 && spec.form != kSspFormNone;
}

bool hasValues(const SspCovarianceSpec& spec) {
  return spec.symbols.count > 0 || spec.values != nullptr;
}

// The program leaves a transition element it never assigns at the trial runs' marker: that
// element is a structural zero, not a missing value.
double transitionValue(double value) {
  const bool marker = std::bit_cast<uint64_t>(value) ==
                      std::bit_cast<uint64_t>(rtMissingWithCode(kRtMissingCodeLetterA));
  return marker ? 0.0 : value;
}

// Diagonal value i of a scalar or diagonal option (one value for the scalar form).
double diagonalValue(const SspCovarianceSpec& spec, int32_t i) {
  const int32_t index = spec.form == kSspFormIdentity ? 0 : i;
  if (spec.symbols.count > 0) return *spec.symbols.items[index]->value;
  return spec.values[index];
}

}  // namespace

bool sspCovBlockFromSpec(const SspCovarianceSpec& spec, int32_t n, int32_t rank,
                         bool squareFactor, double* block, double* values, double* dense) {
  if (!hasValues(spec) || n < 1 || block == nullptr) return false;
  const int64_t packed = static_cast<int64_t>(n) * (n + 1) / 2;
  if (spec.form != kSspFormFull) {
    for (int64_t e = 0; e < packed; ++e) block[e] = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      const double v = diagonalValue(spec, i);
      block[static_cast<int64_t>(i) * (i + 1) / 2 + i] =
          squareFactor && spec.asFactor != 0 ? v * v : v;
    }
    return true;
  }
  if (spec.asFactor == 0) {
    if (spec.symbols.count > 0)
      sspGatherItemValues(spec.symbols.items, block, n, n);
    else
      sspPackLowerRows(spec.values, block, n, n);
    return true;
  }
  // L L' of the n x r lower-trapezoidal factor.
  const int32_t r = rank >= 1 && rank <= n ? rank : n;
  const double* trapezoid = spec.values;
  if (spec.symbols.count > 0) {
    sspGatherItemValues(spec.symbols.items, values, n, r);
    trapezoid = values;
  }
  sspUnpackLowerRows(trapezoid, dense, n, r, true);
  ssnMatMulABtSquare(block, dense, dense, n, r);
  return true;
}

void sspItemTransition(const SspStateDecl& item, int32_t withTranspose, SspContext& model) {
  const SspStateDecl& d = item;
  if (d.tForm == kSspFormNone || d.tElementCount <= 0 || d.tValuesFixed != 0) return;
  const bool fromSymbols = d.tSymbols.count > 0;
  if (!fromSymbols && d.tValues == nullptr) return;
  const auto value = [&](int32_t index) {
    return fromSymbols ? transitionValue(*d.tSymbols.items[index]->value) : d.tValues[index];
  };
  const int32_t p = d.firstStateIndex, m = d.width;
  const int32_t available = fromSymbols ? d.tSymbols.count : d.tElementCount;
  const int32_t listed = d.listedTransitionCount;
  const int32_t* positions = d.listedTransitionPositions[0];
  const bool byList = listed > 0 && positions != nullptr;
  if (d.tForm == kSspFormIdentity) {
    const double v = value(0);
    for (int32_t i = 0; i < m; ++i) sspSetTransitionValue(model, p + i, p + i, v, withTranspose);
  } else if (d.tForm == kSspFormDiagonal) {
    if (byList) {
      for (int32_t k = 0; k < listed; ++k)
        if (positions[k] < available)
          sspSetTransitionValue(model, p + positions[k], p + positions[k], value(positions[k]),
                                withTranspose);
    } else {
      for (int32_t i = 0; i < m && i < available; ++i)
        sspSetTransitionValue(model, p + i, p + i, value(i), withTranspose);
    }
  } else if (byList) {
    for (int32_t k = 0; k < listed; ++k) {
      const int32_t e = positions[k];
      if (e < available) sspSetTransitionValue(model, p + e / m, p + e % m, value(e), withTranspose);
    }
  } else {
    for (int32_t e = 0; e < m * m && e < available; ++e)
      sspSetTransitionValue(model, p + e / m, p + e % m, value(e), withTranspose);
  }
}

void sspItemCovBlock(const SspStateDecl& item, int32_t initial, SspContext& model, double* work) {
  const SspStateDecl& d = item;
  const SspCovarianceSpec& spec = initial != 0 ? d.cov1 : d.cov;
  if (!present(spec) || spec.valuesFixed != 0 || work == nullptr) return;
  double* target = initial != 0 ? model.initialCov : model.disturbanceCov;
  if (target == nullptr) return;
  // A VARMA block's innovation covariance has the series count as its order.
  int32_t n = d.kind == kSspStateVarma ? d.seriesCount : d.width;
  int32_t rank = spec.rank >= 1 ? spec.rank : n;
  if (initial != 0) {
    // The initial covariance of a block with A1 columns covers only its non-diffuse part.
    rank = spec.order >= 1 ? spec.order : n;
    if (d.a1Count > 0) n = rank;
  }
  const int64_t square = static_cast<int64_t>(n) * n;
  double* values = work;
  double* dense = work + square;
  double* block = work + 2 * square;
  if (!sspCovBlockFromSpec(spec, n, rank, true, block, values, dense)) return;
  sspPackedInsertBlock(target, d.firstStateIndex, block, n);
}

void sspItemCovAtGap(const SspStateDecl& item, double gap, int32_t initial, SspContext& model) {
  const SspStateDecl& d = item;
  SspContext& c = model;
  const bool ll = d.kind == kSspStateLocalLinear;
  const bool cycle = d.kind == kSspStateCycle;
  const bool season = d.kind == kSspStateSeason;
  const bool alwaysRefresh = cycle || d.continuousTime != 0;
  const SspCovarianceSpec& cov = d.cov;
  if (!present(cov) && !ll) return;
  // A fixed covariance stays as assembled, except a cycle's, whose initial part follows rho.
  if (cov.valuesFixed != 0 && d.covariancesConstant != 0 && !ll && !alwaysRefresh) return;
  if (initial == 0 && d.covariancesConstant != 0 && !alwaysRefresh) return;
  const int32_t k = d.seriesCount, p = d.firstStateIndex;
  const int64_t square = static_cast<int64_t>(k) * k;
  double* values = sspSystemScratch(c, 0);
  double* dense = values != nullptr ? values + square : nullptr;
  double* block = sspSystemScratch(c, 1);
  double* initialBlock = sspSystemScratch(c, 2);
  if (values == nullptr || k < 1) return;
  const int32_t rank = cov.rank >= 1 ? cov.rank : k;

  if (present(cov) && hasValues(cov) &&
      sspCovBlockFromSpec(cov, k, rank, false, block, values, dense)) {
    const int32_t size = k * (k + 1) / 2;
    // White noise starts from its own stationary distribution: P0 is the disturbance block.
    bool withInitial = d.kind == kSspStateWhiteNoise;
    if (withInitial) ssnVecScale(initialBlock, block, size, 1.0);
    if (cycle && d.rhoValue != nullptr) {
      const double rho = *d.rhoValue;
      if (cov.form != kSspFormFull && d.continuousTime != 0) {
        // Continuous time: the disturbance over the gap and the stationary variance of the
        // damped rotation; with rho >= 1 the disturbance grows linearly and no P0 is written.
        for (int32_t i = 0; i < k; ++i) {
          double& v = block[static_cast<int64_t>(i) * (i + 1) / 2 + i];
          const double variance = v;
          if (rho < 1.0) {
            const double twoLog = 2.0 * std::log(rho);
            v = variance * (rtPow(rho, 2.0 * gap) - 1.0) / twoLog;
            initialBlock[static_cast<int64_t>(i) * (i + 1) / 2 + i] = -variance / twoLog;
          } else {
            v = variance * gap;
          }
        }
        if (rho < 1.0)
          for (int32_t i = 0; i < k; ++i)
            for (int32_t j = 0; j < i; ++j)
              initialBlock[static_cast<int64_t>(i) * (i + 1) / 2 + j] = 0.0;
        withInitial = rho < 1.0;
      } else if (rho < 1.0) {
        ssnVecScale(initialBlock, block, size, 1.0 / (1.0 - rho * rho));
        withInitial = true;
      }
    }
    const int32_t repetitions = season ? d.harmonicCount : 1;
    for (int32_t j = 0; j < repetitions; ++j) {
      const int32_t start = p + 2 * j * k;
      sspPackedInsertBlock(c.disturbanceCov, start, block, k);
      const bool single = season && d.seasonLength % 2 == 0 && d.harmonics != nullptr &&
                          2 * d.harmonics[j] == d.seasonLength;
      if (cycle || (season && !single)) sspPackedInsertBlock(c.disturbanceCov, start + k, block, k);
      if (initial != 0 && withInitial && c.initialCov != nullptr) {
        sspPackedInsertBlock(c.initialCov, start, initialBlock, k);
        if (cycle) sspPackedInsertBlock(c.initialCov, start + k, initialBlock, k);
      }
    }
  }
  if (!ll) return;
  const SspCovarianceSpec& slope = d.slopeCov;
  if (!present(slope) || slope.valuesFixed != 0) return;
  const int32_t slopeRank = slope.rank >= 1 ? slope.rank : k;
  if (sspCovBlockFromSpec(slope, k, slopeRank, false, block, values, dense))
    sspPackedInsertBlock(c.disturbanceCov, p + k, block, k);
}

}  // namespace ssm
