// The covariance part of the PARMS-parameter derivatives: per list of the derivative block, the
// STATE item's rule by kind (general, predefined, cycle, VARMA), the TREND item's table and the
// IRREG variance carried in the state.
#include <algorithm>
#include <cmath>

#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/derivatives/parm_deriv_parts.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/varma_covariance.h"
#include "runtime/trap_math.h"
#include "statespace/vector_kernels.h"

namespace ssm {

using namespace parmderiv;

namespace {

struct CovCall {
  const SspDerivValues& values;
  int32_t initial;
  double gap;
  double* target;
  SspContext& context;
  double* work;
};

// General item: the option's block (the initial covariance on an initial call) at its first
// state; scalar and diagonal values of a factor option are square roots of the variances.
void generalItem(const SspStateDecl& item, const SspDerivElementList& record, const CovCall& call) {
  const SspCovarianceSpec& spec = call.initial != 0 ? item.cov1 : item.cov;
  if (spec.form != kSspFormIdentity && spec.form != kSspFormDiagonal && spec.form != kSspFormFull)
    return;
  const SspCovOptionOrder shape =
      sspCovOptionOrder(item.width, item.a1Count, spec.rank, spec.order, call.initial != 0);
  const int32_t m = shape.order, rank = shape.rank;
  if (m <= 0) return;
  const bool factor = spec.asFactor != 0;
  double* packed = call.work + 3 * int64_t{m} * m;
  optionBlockDerivative(spec, m, factor ? rank : m, factor && spec.form != kSspFormFull, record,
                        call.values, packed, call.work);
  sspPackedInsertBlock(call.target, record.firstStateIndex, packed, m);
}

// Continuous-time cycle (one series): the variance v over the gap, v (rho^(2x) - 1) / (2 ln rho),
// or v x without damping; its initial value -v / (2 ln rho). Both states get the value.
void continuousCycle(const SspStateDecl& item, const SspDerivElementList& record,
                     const CovCall& call) {
  const double rho = valueOf(item.rhoSymbol, item.rhoValue);
  const bool fixedAtOne = item.dampingIsOne != 0 || (item.rhoFixed != 0 && rho == 1.0);
  const double v = optionValue(item.cov, 0);
  const double dv = record.count > 0 ? call.values.at(record.valueSymbols[0]) : 0.0;
  const double G = record.dampingFlag != 0 ? call.values.at(record.dampingLink) : 0.0;
  const double x = call.gap;
  double value = 0.0;
  if (call.initial != 0) {
    if (fixedAtOne) return;
    if (rho < 1.0) {
      const double l = std::log(rho);
      value = -dv / (2.0 * l) + G * v / (2.0 * rho * l * l);
    }
  } else if (fixedAtOne || rho >= 1.0) {
    value = x * dv;
  } else {
    const double l = std::log(rho);
    const double r2x = rtPow(rho, 2.0 * x);
    const double r2x1 = rtPow(rho, 2.0 * x - 1.0);
    value =
        -0.5 * (dv * (1.0 - r2x) / l - G * v * (2.0 * x * r2x1 / l + (1.0 - r2x) / (rho * l * l)));
  }
  const int32_t o = record.firstStateIndex;
  sspPackedAt(call.target, o, o) = value;
  sspPackedAt(call.target, o + 1, o + 1) = value;
}

// Discrete cycle: the disturbance covariance is the option's block on both halves; the initial
// covariance is that block over 1 - rho^2, whose derivative is dS / g + 2 rho G S / g^2 with
// g = 1 - rho^2 and G the damping's derivative.
void discreteCycle(const SspStateDecl& item, const SspDerivElementList& record,
                   const CovCall& call) {
  if (call.initial == 0) {
    sspItemCovFormDerivative(item.cov, call.values, 0, record, item, call.target, call.work);
    return;
  }
  const int32_t w = item.seriesCount;
  const int32_t o = record.firstStateIndex;
  if (w <= 0) return;
  // The builder writes the stationary Sigma / (1 - rho^2) for rho below 1 and nothing at 1 or
  // more (sspWritePredefinedCov): its derivative is zero there.
  const double rho = valueOf(item.rhoSymbol, item.rhoValue);
  if (!(rho < 1.0)) return;
  const double g = 1.0 - rho * rho;
  const int64_t size = int64_t{w} * (w + 1) / 2;
  if (record.dampingFlag == 0) {
    sspItemCovFormDerivative(item.cov, call.values, 0, record, item, call.target, call.work);
    for (int32_t half = 0; half < 2; ++half)
      for (int32_t i = 0; i < w; ++i)
        for (int32_t j = 0; j <= i; ++j)
          sspPackedAt(call.target, o + half * w + i, o + half * w + j) /= g;
    return;
  }
  // S is the block the system holds now; entries that do not depend on the parameter still move
  // with the damping.
  const double G = call.values.at(record.dampingLink);
  double* current = call.work;
  double* packed = current + size;
  double* scratch = packed + size;
  sspPackedSubBlock(current, o, call.context.model.disturbanceCov, w);
  if (record.count > 0) {
    const int32_t rank = item.cov.asFactor != 0 && item.cov.rank >= 1 ? item.cov.rank : w;
    optionBlockDerivative(item.cov, w, rank, false, record, call.values, packed, scratch);
  } else {
    std::fill(packed, packed + size, 0.0);
  }
  const double dampingScale = 2.0 * rho * G / (g * g);
  for (int64_t k = 0; k < size; ++k) packed[k] = packed[k] / g + dampingScale * current[k];
  sspPackedInsertBlock(call.target, o, packed, w);
  sspPackedInsertBlock(call.target, o + w, packed, w);
}

// VARMA: the innovation covariance's derivative at the block's first state; on an initial call,
// or with an MA part, the block's own covariance routine turns it into the derivative of the
// block's disturbance or stationary initial covariance.
int32_t varmaItem(const SspStateDecl& item, const SspDerivElementList& record,
                  const CovCall& call) {
  if (item.varma == nullptr) return 0;
  sspItemCovFormDerivative(item.cov, call.values, 0, record, item, call.target, call.work);
  const bool withMa = item.varma->subKind >= 3;
  if (call.initial == 0 && !withMa) return 0;
  const int32_t k = item.seriesCount, e = item.width;
  const int32_t o = record.firstStateIndex;
  const int64_t blockSize = int64_t{e} * (e + 1) / 2;
  double* innovation = call.work;
  double* outQ = innovation + int64_t{k} * (k + 1) / 2;
  double* outP0 = outQ + blockSize;
  if (call.context.model.varmaWork == nullptr) return 1;
  std::fill(outQ, outQ + 2 * blockSize, 0.0);
  sspPackedSubBlock(innovation, o, call.target, k);
  const int32_t status = sspVarmaBlockCovariance(*item.varma, call.initial, innovation, outQ, outP0,
                                                 call.context.model.varmaWork);
  if (status != 0) return status;
  sspPackedInsertBlock(call.target, o, call.initial != 0 ? outP0 : outQ, e);
  return 0;
}

int32_t stateItem(const SspDerivElementList& record, const CovCall& call) {
  const SspContext& c = call.context;
  if (record.declIndex < 0 || record.declIndex >= c.decls.stateDeclCount) return 0;
  const SspStateDecl& item = c.decls.stateDecls[record.declIndex];
  switch (item.kind) {
    case kSspStateGeneral:
      generalItem(item, record, call);
      return 0;
    case kSspStateCycle:
      if (item.continuousTime != 0)
        continuousCycle(item, record, call);
      else
        discreteCycle(item, record, call);
      return 0;
    case kSspStateVarma:
      return varmaItem(item, record, call);
    default:
      sspItemCovFormDerivative(item.cov, call.values, 0, record, item, call.target, call.work);
      return 0;
  }
}

// An IRREG variance carried in the state: its diagonal entry.
void irregItem(const SspDerivElementList& record, const CovCall& call) {
  const SspContext& c = call.context;
  if (record.declIndex < 0 || record.declIndex >= c.decls.irregDeclCount || record.count < 1)
    return;
  if (c.decls.irregDecls[record.declIndex].varianceSymbol == nullptr) return;
  const int32_t place = record.valueSymbols[0];
  if (!call.values.has(place)) return;
  sspPackedAt(call.target, record.firstStateIndex, record.firstStateIndex) = call.values.at(place);
}

// The carried rows of dQ over the gap: with w = z' dQ over the first L states, row d of a
// carried response gets w, w . z on its diagonal and w . z_m towards every later carried
// response m.
void carriedRows(const SspBlock& block, int32_t t, double* target, const SspContext& context) {
  const bool deplag = deplagCarried(context);
  if ((deplag ? block.lagCovRows : block.respCovRows) == 0) return;
  const int32_t L = context.model.baseStateDim;
  double* w = context.model.systemWork;
  int32_t k = 0;
  forEachCarried(context, t, deplag, [&](int32_t d, const double* z) {
    for (int32_t j = 0; j < L; ++j) {
      w[j] = 0.0;
      for (int32_t l = 0; l < L; ++l) w[j] += z[l] * sspPackedAt(target, l, j);
    }
    for (int32_t j = 0; j < L; ++j) sspPackedAt(target, d, j) = w[j];
    sspPackedAt(target, d, d) = ssnVecDot(w, z, L);
    int32_t later = 0;
    forEachCarried(context, t, deplag, [&](int32_t dm, const double* zm) {
      if (later++ > k) sspPackedAt(target, d, dm) = ssnVecDot(w, zm, L);
    });
    ++k;
  });
}

}  // namespace

int32_t sspParmCovDerivative(const SspBlock& block, int32_t t, double gap, int32_t initial,
                             double* target, SspContext& context) {
  if (context.model.stateDim <= 0 || target == nullptr || context.model.systemWork == nullptr)
    return 0;
  double* work = context.model.systemWork;
  if (initial == 0 && block.secondCovListCount > 0 && block.secondCovLists != nullptr) {
    const SspDerivValues values =
        fetchValues(block, block.secondCovDerivProgram, block.secondCovDerivKept, context);
    for (int32_t l = 0; l < block.secondCovListCount; ++l) {
      const SspDerivElementList& record = block.secondCovLists[l];
      if (record.declIndex < 0 || record.declIndex >= context.decls.stateDeclCount) continue;
      const SspStateDecl& item = context.decls.stateDecls[record.declIndex];
      sspItemCovFormDerivative(item.slopeCov, values, 1, record, item, target, work);
    }
  }
  const int32_t count = initial != 0 ? block.initCovListCount : block.covListCount;
  const SspDerivElementList* lists = initial != 0 ? block.initCovLists : block.covLists;
  const SspDerivValues values =
      initial != 0 ? fetchValues(block, block.initCovDerivProgram, block.initCovDerivKept, context)
                   : fetchValues(block, block.covDerivProgram, block.covDerivKept, context);
  const CovCall call{values, initial, gap, target, context, work};
  for (int32_t l = 0; l < count && lists != nullptr; ++l) {
    const SspDerivElementList& record = lists[l];
    switch (record.source) {
      case kSspDerivSourceState:
        if (const int32_t status = stateItem(record, call); status != 0) return status;
        break;
      case kSspDerivSourceTrend:
        trendDerivative(record, values, initial, gap, target, context);
        break;
      case kSspDerivSourceIrreg:
        irregItem(record, call);
        break;
      default:
        break;
    }
  }
  if (initial == 0) carriedRows(block, t, target, context);
  return 0;
}

}  // namespace ssm
