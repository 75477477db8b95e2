// The gradient filter: analytic derivatives of the diffuse log likelihood by a derivative
// filter per parameter element that follows the main filter step by step (the score of a
// state space model computed forward, as in Koopman and Shephard 1992, extended to the
// augmented diffuse filter and its collapse).
#include "statespace/gradient_filter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/missing.h"
#include "statespace/block_transition.h"
#include "statespace/dense_algebra.h"
#include "statespace/diffuse_pin.h"
#include "statespace/diffuse_residual.h"
#include "statespace/filter_pass_support.h"
#include "statespace/packed_rows.h"
#include "statespace/packed_symmetric.h"
#include "statespace/vector_kernels.h"

// The pass that calls these hooks keeps the exception flags once around itself, so their
// in-place scaled additions take the checked kernels (no flag test around each call).

using ssn_detail::addOuters;
using ssn_detail::addTo;
using ssn_detail::packedSize;
using ssn_detail::withStateOrder;

namespace {

// out = dP Z_i' (through the fast path, or the product with the stored observation row; the
// element's dP and dK are arrays of their own, apart from the rows).
void covarianceTimesRow(const FilterStepData* step, int32_t series, const double* dP, double* out) {
  const int32_t a = step->a;
  if (a == 0) return;
  if (const ObservationOps* fast = step->observationOps; fast != nullptr)
    fast->covarianceColumn(fast, series, dP, out);
  else
    ssnCovarianceTimesRow(step, dP, step->rows + int64_t{series} * a, out);
}

// The derivative of the collapse at the collapse step: the terms d log det S = tr(S^- dS) and
// d(-s'S^- s) = beta' dS beta + 2 ds'beta, and the derivative state moved to the collapsed
// state x + A beta, P + A S^- A'. When the likelihood took the rotations' residual, its
// derivative stands for the rotated rows' dq and the sums' term (diffuse_residual.h).
// `ASinv` is A S^- (a by b), the same for every element.
void collapseTerms(ElementFilterRecord& e, const FilterStateRecord* updated,
                   const FilterTotals* totals, const DiffuseResidualRotation* rotation,
                   int32_t element, const double* ASinv, double* work) {
  const int32_t a = updated->a;
  const int32_t b = updated->b;
  const double* Sinv = updated->betaCovariance;
  const double* beta = updated->betaHat;
  const double* A = updated->A;
  const double logDetTerm = ssnPackedTraceProduct(Sinv, e.dS, b);
  double quadratic = 0.0;
  if (rotation != nullptr && rotation->taken() && rotation->derivativeHolds(element)) {
    quadratic = rotation->residualDerivative(element);
  } else {
    ssnPackedQuadraticForm(e.dS, b, beta, 1, &quadratic, nullptr, 0);
    quadratic += 2.0 * ssnVecDot(e.ds, beta, b);
    if (rotation != nullptr && (rotation->active() || rotation->abandoned()))
      quadratic += rotation->rotatedRowsTerm(element);
  }
  e.diffuseLogDet += logDetTerm;
  e.diffuseQuadratic += quadratic;
  e.diffuseTotal += logDetTerm + quadratic;

  const int64_t m = std::max(a, b);
  double* dBeta = work;       // b
  double* vector = work + m;  // max(a, b)
  double* M1 = work + 2 * m;  // a by b
  double* M2 = M1 + m * m;    // a by b
  double* M3 = M2 + m * m;    // a by a, or packed a
  // d beta = -S^- (dS beta + ds).
  ssnSymTimesMatT(vector, e.dS, beta, b, 1);
  ssnVecAddChecked(vector, e.ds, b);
  ssnSymTimesMatT(dBeta, Sinv, vector, b, 1);
  ssnVecScale(dBeta, dBeta, b, -1.0);
  if (a > 0) {
    // dx += dA beta + A d beta.
    ssnMatMul(vector, e.dA, beta, a, b, 1);
    ssnVecAddChecked(e.dx, vector, a);
    ssnMatMul(vector, A, dBeta, a, b, 1);
    ssnVecAddChecked(e.dx, vector, a);
    // dP += -A S^- dS S^- A' + dA S^- A' + A S^- dA'.
    ssnPackedSandwich(M3, ASinv, e.dS, ASinv, a, b);
    ssnAxpyContiguousChecked(e.dP, M3, static_cast<int32_t>(packedSize(a)), -1.0);
    ssnMatTimesSym(M2, e.dA, Sinv, a, b);
    ssnMatMulABt(M3, M2, A, a, b, a);
    ssnPackedAddSymmetric(e.dP, M3, a);
  }
  if (e.secondAugmentation && totals->s2Flag && e.dS2 != nullptr) {
    e.s2Term = ssnPackedTraceProduct(totals->S2Work, e.dS2, b);
    e.diffuseTotal -= e.s2Term;
  }
  if (updated->cross == nullptr) return;
  // A pass that carries beta-hat on (its regression effects may act after the collapse): the
  // spent diffuse derivatives become those of beta-hat (ds), of its covariance S^- (dS:
  // -S^- dS S^-) and of the cross covariance A S^- (dA: dA S^- + A dS^-).
  for (int32_t i = 0; i < b; ++i) ssnUnpackSymRow(M1 + int64_t{i} * b, Sinv, i, b);
  ssnPackedSandwich(M3, M1, e.dS, M1, b, b);
  ssnVecScale(M3, M3, static_cast<int32_t>(packedSize(b)), -1.0);
  if (a > 0) {
    ssnMatTimesSym(M2, e.dA, Sinv, a, b);
    ssnMatTimesSym(M1, A, M3, a, b);
    ssnVecAdd(e.dA, M2, M1, a * b);
  }
  std::copy(M3, M3 + packedSize(b), e.dS);
  std::copy(dBeta, dBeta + b, e.ds);
}

// The derivative of an observation that fixed a combination of the diffuse effects (series k,
// `item` the element's derivative observation rows or null): the derivatives of its error and
// diffuse row from those of the predicted state, then of the substitution.
void pinStep(ElementFilterRecord& e, const FilterStepData* step, const FilterStepOutputs* outputs,
             int32_t k, const DerivativeItemOutputs* item, double* work) {
  const int32_t a = step->a;
  const int32_t b = step->b;
  const double* record = outputs->pinRecords + k * ssnPinRecordSize(a, b);
  if (record[0] < 0.0) return;
  double* dE = e.dE + int64_t{k} * b;
  double* column = work;  // a values of scratch, then 2b + a for the substitution
  double dv = -ssnObsRowDot(step, k, e.dx);
  ssnObsRowTimesMatrix(step, k, e.dA, dE, column);
  ssnVecScale(dE, dE, b, -1.0);
  if (item != nullptr) {
    dv -= item->prediction[k];
    if (item->diffuseRows != nullptr)
      ssnAxpyContiguousChecked(dE, item->diffuseRows + int64_t{k} * b, b, -1.0);
  }
  double logDet = 0.0;
  double quadratic = 0.0;
  ssnPinDerivative(&e, a, b, outputs->diffuseRows + int64_t{k} * b, outputs->errors[k], dE, dv,
                   record, &logDet, &quadratic, work + a);
  e.diffuseLogDet += logDet;
  e.diffuseQuadratic += quadratic;
  e.diffuseTotal += logDet + quadratic;
}

// After the collapse, in a pass that carries beta-hat: C' = T C + W S^-, so
// dC' = T dC + dT C + W dS^-; with W the state also moves by W beta-hat and P by
// W S^- W' + T C W' + W C'T', whose derivatives follow (W itself has no derivative here).
void crossTransition(FilterModelState* /*state*/, const StateSpaceSystemOps* ops,
                     const StateBlockOps* element, const FilterSystemStep* step,
                     const FilterStateRecord* updated, const ElementFilterRecord& c,
                     ElementFilterRecord& n, int32_t j, int32_t kind, double* work) {
  const int32_t a = updated->a;
  const int32_t b = updated->b;
  ops->transitionTimesColumns(ops, c.dA, b, n.dA);
  if (kind != 0 && element != nullptr)
    element->derivativeTimesColumns(element, j, updated->cross, b, n.dA, 1);
  const double* W = step->regression;
  if (W == nullptr) return;
  double* product = work;  // a values, then a by a
  ssnMatMul(product, W, c.ds, a, b, 1);
  ssnVecAddChecked(n.dx, product, a);
  ssnPackedSandwich(product, W, c.dS, W, a, b);
  ssnVecAddChecked(n.dP, product, static_cast<int32_t>(packedSize(a)));
  ssnMatMulABt(product, n.dA, W, a, b, a);
  ssnPackedAddSymmetric(n.dP, product, a);
  ssnMatTimesSym(product, W, c.dS, a, b);
  ssnVecAddChecked(n.dA, product, a * b);
}

}  // namespace

void ssnGradientStep(FilterModelState* state, const FilterStepData* step,
                     const FilterStepOutputs* outputs, FilterStateRecord* updated,
                     FilterTotals* totals, double varianceTolerance, double* work,
                     int32_t /*collapsed*/, int32_t stepsSinceCollapse) {
  const int32_t a = updated->a;
  const int32_t b = updated->b;
  const int32_t p = step->seriesCount;
  const bool diffuseBranch = b >= 1 && stepsSinceCollapse <= 1;
  const int64_t m = std::max({a, b, 1});
  double* column = work;          // a: gathered columns and the sparse product's scratch
  double* dSecond = work + m;     // b
  double* dCross = work + 2 * m;  // b (the collapse terms use the work from here on later)
  const bool carriesBeta = b >= 1 && !diffuseBranch && updated->cross != nullptr;
  // Rows that the rotations of the diffuse sums took (diffuse_residual.h): their dq goes to the
  // rotations' derivative, which the collapse takes or hands back.
  DiffuseResidualRotation* rotation = diffuseBranch ? outputs->residualRotation : nullptr;
  // The collapse step's A S^- (a by b), formed once for every element's terms, past the room
  // that the observation terms (up to 7m: a pin's scratch from 3m) and the collapse terms (from
  // 2m, 2m + 3m^2) take: the last m^2 of the 4m^2 + 4m doubles of `work`.
  const bool collapses = b >= 1 && stepsSinceCollapse == 1;
  double* ASinv = work + 4 * m + 3 * m * m;
  if (collapses && a > 0) ssnMatTimesSym(ASinv, updated->A, updated->betaCovariance, a, b);
  for (int32_t j = 0; j < state->elementCount; ++j) {
    if (state->elementActive != nullptr && state->elementActive[j] != 1) continue;
    ElementFilterRecord& e = state->currentRecords[j];
    e.diffuseTotal = e.collapsedTotal = 0.0;
    e.diffuseLogDet = e.collapsedLogDet = 0.0;
    e.diffuseQuadratic = e.collapsedQuadratic = 0.0;
    e.s2Term = 0.0;
    const double* dH =
        state->noiseVarianceDerivatives != nullptr ? state->noiseVarianceDerivatives[j] : nullptr;
    const bool item = step->derivativeRows != nullptr && step->derivativeOutputs != nullptr &&
                      j < step->derivativeItemCount && step->derivativeRows[j] != nullptr;
    const bool second = e.secondAugmentation && totals->s2Flag && e.dA2 != nullptr;

    for (int32_t k = 0; k < p; ++k) {
      const double v = outputs->errors[k];
      const double F = outputs->errorVariances[k];
      if (rtIsMissing(v)) continue;
      if (!(F >= varianceTolerance)) {
        if (diffuseBranch && outputs->pinRecords != nullptr)
          pinStep(e, step, outputs, k, item ? &step->derivativeOutputs[j] : nullptr, work + 3 * m);
        continue;
      }
      const double* K = outputs->gains + int64_t{k} * a;
      double* dK = e.dK + int64_t{k} * a;
      // With the state order as a constant, the dot products' loops unroll.
      double dv = 0.0;
      double dF = 0.0;
      withStateOrder(step->a, [&](auto order) {
        dv = -ssnObsRowDot(step, k, e.dx, order);
        covarianceTimesRow(step, k, e.dP, dK);
        dF = ssnObsRowDot(step, k, dK, order);
      });
      if (item) {
        const DerivativeItemOutputs& o = step->derivativeOutputs[j];
        dv -= o.prediction[k];
        dF += o.varianceTerm[k];
        ssnVecAddChecked(dK, o.covariance + int64_t{k} * a, a);
      }
      if (dH != nullptr) dF += dH[k];
      // After the collapse, a pass that carries beta-hat on updates it with g = C'Z' (C the
      // cross covariance of the state and beta-hat). Regressor rows add X beta-hat to the
      // prediction, X S^- X' + 2 X C'Z' to its variance, S^- X' to g and C X' to the gain.
      // The derivatives come from those of beta-hat (ds), S^- (dS) and C (dA).
      const double* X =
          carriesBeta && step->regressors != nullptr ? step->regressors + int64_t{k} * b : nullptr;
      if (carriesBeta) ssnObsRowTimesMatrix(step, k, e.dA, dCross, column);
      if (X != nullptr) {
        double quadratic = 0.0;
        ssnPackedQuadraticForm(e.dS, b, X, 1, &quadratic, nullptr, 0);
        dF += quadratic + 2.0 * ssnVecDot(X, dCross, b);
        dv -= ssnVecDot(X, e.ds, b);
        ssnSymTimesMatT(dSecond, e.dS, X, b, 1);
        ssnVecAddChecked(dCross, dSecond, b);
        if (a > 0) {
          ssnMatMul(column, e.dA, X, a, b, 1);
          ssnVecAddChecked(dK, column, a);
        }
      }

      const double f = 1.0 / F;
      const double gainScale = (dv - v * dF * f) * f;
      if (carriesBeta) {
        // beta-hat += g v / F, S^- -= g g' / F, C -= K g' / F.
        const double* g = outputs->crossRows + int64_t{k} * b;
        ssnAxpyContiguousChecked(e.ds, dCross, b, v * f);
        ssnAxpyContiguousChecked(e.ds, g, b, gainScale);
        ssnPackedRank2ThenRank1(e.dS, dCross, g, -f, g, dF * f * f, b);
        addOuters(e.dA, a, b, {{-f, dK, g}, {-f, K, dCross}, {dF * f * f, K, g}});
      }
      if (a > 0) {
        // dP, dK and the gains are arrays of their own, so the update needs no overlap test;
        // with the state order as a constant the loops unroll.
        withStateOrder(a, [&](auto order) {
          ssnAxpyTwiceContiguousChecked(e.dx, dK, v * f, K, gainScale, order);
          ssn_detail::addRank2ThenRank1Rows(e.dP, dK, K, -f, K, dF * f * f, order);
        });
      }
      const double logDetTerm = dF * f;
      const double quadratic = 2.0 * v * dv * f - v * v * dF * f * f;
      if (diffuseBranch) {
        // An observation whose error took the place of a diffuse column (diffuse_pin.h) adds
        // no v^2/F and no cross products: the substitution's derivative follows the update's.
        const double* record = outputs->pinRecords != nullptr
                                   ? outputs->pinRecords + k * ssnPinRecordSize(a, b)
                                   : nullptr;
        const bool substituted = record != nullptr && record[0] >= 0.0;
        const bool rotated = rotation != nullptr && rotation->rotated(step->time, k);
        if (rotated && rotation->startedAt(step->time, k)) rotation->startDerivative(j, e.dS, e.ds);
        e.diffuseLogDet += logDetTerm;
        e.diffuseTotal += logDetTerm;
        if (!substituted && !rotated) {
          e.diffuseQuadratic += quadratic;
          e.diffuseTotal += quadratic;
        }
        const double* E = outputs->diffuseRows + int64_t{k} * b;
        double* dE = e.dE + int64_t{k} * b;
        ssnObsRowTimesMatrix(step, k, e.dA, dE, column);
        ssnVecScale(dE, dE, b, -1.0);
        if (item && step->derivativeOutputs[j].diffuseRows != nullptr)
          ssnAxpyContiguousChecked(dE, step->derivativeOutputs[j].diffuseRows + int64_t{k} * b, b,
                                   -1.0);
        if (rotated) rotation->addDerivative(j, E, v, F, dE, dv, dF, quadratic);
        addOuters(e.dA, a, b, {{f, dK, E}, {f, K, dE}, {-f * f * dF, K, E}});
        if (substituted) {
          double pinLogDet = 0.0;
          double pinQuadratic = 0.0;
          ssnSubstituteDerivative(&e, a, b, E, v, F, dE, dv, dF, record, &pinLogDet, &pinQuadratic,
                                  work + 3 * m);
          e.diffuseLogDet += pinLogDet;
          e.diffuseQuadratic += pinQuadratic;
          e.diffuseTotal += pinLogDet + pinQuadratic;
        } else {
          ssnPackedRank2ThenRank1(e.dS, dE, E, f, E, -f * f * dF, b);
          ssnAxpyContiguousChecked(e.ds, E, b, gainScale);
          ssnAxpyContiguousChecked(e.ds, dE, b, v * f);
        }
      } else {
        e.collapsedLogDet += logDetTerm;
        e.collapsedQuadratic += quadratic;
        e.collapsedTotal += logDetTerm + quadratic;
      }
      if (second) {
        ssnObsRowTimesMatrix(step, k, e.dA2, dSecond, column);
        if (item && step->derivativeOutputs[j].secondRows != nullptr)
          ssnVecAddChecked(dSecond, step->derivativeOutputs[j].secondRows + int64_t{k} * b, b);
        ssnPackedRank2Update(e.dS2, dSecond, outputs->secondRows + int64_t{k} * b, b, 1.0, 1,
                             nullptr);
      }
    }
    if (collapses) collapseTerms(e, updated, totals, rotation, j, ASinv, work + 2 * m);

    addTo(state->collapsedGradient, j, e.collapsedTotal);
    addTo(state->diffuseGradient, j, e.diffuseTotal);
    addTo(state->diffuseLogDetTerms, j, e.diffuseLogDet);
    addTo(state->collapsedLogDetTerms, j, e.collapsedLogDet);
    addTo(state->diffuseQuadraticTerms, j, e.diffuseQuadratic);
    addTo(state->collapsedQuadraticTerms, j, e.collapsedQuadratic);
    if (second) addTo(state->s2Terms, j, e.s2Term);
    if (dH != nullptr) state->noiseVarianceDerivatives[j] = dH + p;
  }
}

void ssnGradientTransition(FilterModelState* state, const StateSpaceSystemOps* ops,
                           FilterSystemStep* step, const FilterStateRecord* updated, double* work,
                           int32_t collapsed) {
  const int32_t a = updated->a;
  const int32_t b = updated->b;
  if (a == 0) return;
  const StateBlockOps* element = state->elementOps;
  const bool elementsVary =
      element != nullptr && element->elementVarying && element->elementAtTime != nullptr;
  // Every element's T dP T' in passes over T of up to kBatch elements at a time, when the
  // system forms them so and no element's system changes before its own products (each dP is
  // an array of its own: the order of the elements' products does not matter).
  constexpr int32_t kBatch = 8;
  const bool batched = ops->propagateCovariances != nullptr && !elementsVary;
  if (batched) {
    const double* from[kBatch];
    double* to[kBatch];
    int32_t count = 0;
    for (int32_t j = 0; j < state->elementCount; ++j) {
      if (state->elementActive != nullptr && state->elementActive[j] != 1) continue;
      from[count] = state->currentRecords[j].dP;
      to[count++] = state->previousRecords[j].dP;
      if (count == kBatch) {
        ops->propagateCovariances(ops, from, to, count, 0);
        count = 0;
      }
    }
    if (count > 0) ops->propagateCovariances(ops, from, to, count, 0);
  }
  for (int32_t j = 0; j < state->elementCount; ++j) {
    if (state->elementActive != nullptr && state->elementActive[j] != 1) continue;
    const ElementFilterRecord& c = state->currentRecords[j];
    ElementFilterRecord& n = state->previousRecords[j];
    const int32_t kind = state->elementKinds != nullptr ? state->elementKinds[j] : 2;
    if (elementsVary) element->elementAtTime(element, j, step);
    ssnTransitionTimesVector(ops, c.dx, n.dx);
    if (!batched) ops->propagateCovariance(ops, c.dP, n.dP, 0);
    if (kind != 0 && element != nullptr) {
      element->derivativeTimesColumns(element, j, updated->x, 1, n.dx, 1);
      element->firstDerivativeProduct(element, j, updated->P, n.dP, 1);
      element->secondDerivativeProduct(element, j, updated->P, n.dP, 1);
    }
    if (kind != 1 && element != nullptr) element->addDerivativeCovariance(element, j, n.dP, n.dP);
    if (b < 1) continue;
    if (collapsed) {
      if (updated->cross != nullptr)
        crossTransition(state, ops, element, step, updated, c, n, j, kind, work);
      continue;
    }
    ops->transitionTimesColumns(ops, c.dA, b, n.dA);
    if (kind != 0 && element != nullptr)
      element->derivativeTimesColumns(element, j, updated->A, b, n.dA, 1);
    if (element != nullptr && element->addDerivativeRegression != nullptr)
      element->addDerivativeRegression(element, j, n.dA, n.dA);
    if (c.secondAugmentation && n.dA2 != nullptr && updated->A2 != nullptr) {
      ops->transitionTimesColumns(ops, c.dA2, b, n.dA2);
      if (kind != 0 && element != nullptr)
        element->derivativeTimesColumns(element, j, updated->A2, b, n.dA2, 1);
      if (element != nullptr && element->addDerivativeRegression != nullptr)
        element->addDerivativeRegression(element, j, n.dA2, n.dA2);
    }
  }
}

void ssnElementSwap(FilterModelState* state) {
  std::swap(state->currentRecords, state->previousRecords);
}

bool ssnDerivativeCovariancesSettled(const FilterModelState* state, int32_t a, double relative,
                                     double floor) {
  const int64_t count = packedSize(a);
  for (int32_t j = 0; j < state->elementCount; ++j) {
    if (state->elementActive != nullptr && state->elementActive[j] != 1) continue;
    const double* now = state->currentRecords[j].dP;
    const double* before = state->previousRecords[j].dP;
    double change = 0.0;
    double largest = 0.0;
    for (int64_t k = 0; k < count; ++k) {
      if (!std::isfinite(now[k])) return false;
      change = std::max(change, std::fabs(now[k] - before[k]));
      largest = std::max(largest, std::fabs(now[k]));
    }
    if (change > relative * std::max(largest, floor)) return false;
  }
  return true;
}

void ssnGradientSteadyStart(FilterModelState* state, int32_t a, int32_t p) {
  const int64_t count = int64_t{p} * a;
  for (int32_t j = 0; j < state->elementCount; ++j) {
    if (state->elementActive != nullptr && state->elementActive[j] != 1) continue;
    const double* last = state->previousRecords[j].dK;
    std::copy(last, last + count, state->currentRecords[j].dK);
  }
}

void ssnGradientSteadyStep(FilterModelState* state, const FilterStepData* step,
                           const FilterStepOutputs* outputs, double varianceTolerance) {
  withStateOrder(step->a, [&](auto a) {
    const int32_t p = step->seriesCount;
    for (int32_t j = 0; j < state->elementCount; ++j) {
      if (state->elementActive != nullptr && state->elementActive[j] != 1) continue;
      ElementFilterRecord& e = state->currentRecords[j];
      const double* dH =
          state->noiseVarianceDerivatives != nullptr ? state->noiseVarianceDerivatives[j] : nullptr;
      double logDet = 0.0;
      double quadraticSum = 0.0;
      for (int32_t k = 0; k < p; ++k) {
        const double F = outputs->errorVariances[k];
        if (!(F >= varianceTolerance)) continue;
        const double v = outputs->errors[k];
        const double* K = outputs->gains + int64_t{k} * a;
        const double* dK = e.dK + int64_t{k} * a;
        const double dv = -ssnObsRowDot(step, k, e.dx, a);
        double dF = ssnObsRowDot(step, k, dK, a);
        if (dH != nullptr) dF += dH[k];
        const double f = 1.0 / F;
        const double gainScale = (dv - v * dF * f) * f;
        if (a > 0) ssnAxpyTwiceContiguousChecked(e.dx, dK, v * f, K, gainScale, a);
        logDet += dF * f;
        quadraticSum += 2.0 * v * dv * f - v * v * dF * f * f;
      }
      addTo(state->collapsedGradient, j, logDet + quadraticSum);
      addTo(state->collapsedLogDetTerms, j, logDet);
      addTo(state->collapsedQuadraticTerms, j, quadraticSum);
      if (dH != nullptr) state->noiseVarianceDerivatives[j] = dH + p;
    }
  });
}

void ssnGradientSteadyTransition(FilterModelState* state, const StateSpaceSystemOps* ops,
                                 const FilterStateRecord* updated, double* work) {
  if (updated->a == 0) return;
  withStateOrder(updated->a, [&](auto a) {
    const StateBlockOps* element = state->elementOps;
    for (int32_t j = 0; j < state->elementCount; ++j) {
      if (state->elementActive != nullptr && state->elementActive[j] != 1) continue;
      ElementFilterRecord& e = state->currentRecords[j];
      const int32_t kind = state->elementKinds != nullptr ? state->elementKinds[j] : 2;
      ssnTransitionTimesVector(ops, e.dx, work);
      if (kind != 0 && element != nullptr)
        element->derivativeTimesColumns(element, j, updated->x, 1, work, 1);
      for (int32_t r = 0; r < a; ++r) e.dx[r] = work[r];
    }
  });
}

bool ssnGradientIncrementStart(const FilterModelState* state, int32_t a, const double* y, double m,
                               int32_t pivot, const double* saved, double relative, double floor,
                               double* dy, double* dm) {
  const int64_t count = packedSize(a);
  int32_t slot = 0;
  for (int32_t j = 0; j < state->elementCount; ++j) {
    if (state->elementActive != nullptr && state->elementActive[j] != 1) continue;
    const double* now = state->currentRecords[j].dP;
    const double* before = saved + slot * count;
    double* d = dy + int64_t{slot} * a;
    ++slot;
    // Column `pivot` of the increment D gives dm = D(pivot, pivot) and dy.
    const auto increment = [&](int32_t r, int32_t c) {
      const int64_t k =
          r >= c ? ssn_detail::packedRowStart(r) + c : ssn_detail::packedRowStart(c) + r;
      return now[k] - before[k];
    };
    const double dmj = increment(pivot, pivot);
    dm[slot - 1] = dmj;
    for (int32_t r = 0; r < a; ++r)
      d[r] = r == pivot ? 0.0 : (increment(r, pivot) - dmj * y[r]) / m;
    double residual = 0.0;
    double largest = 0.0;
    int64_t k = 0;
    for (int32_t r = 0; r < a; ++r) {
      for (int32_t c = 0; c <= r; ++c, ++k) {
        if (!std::isfinite(now[k])) return false;
        const double form = dmj * y[r] * y[c] + m * (d[r] * y[c] + y[r] * d[c]);
        residual = std::max(residual, std::fabs(now[k] - before[k] - form));
        largest = std::max(largest, std::fabs(now[k] - before[k]));
      }
    }
    if (!(residual <= relative * std::max(largest, floor))) return false;
  }
  return true;
}

void ssnGradientIncrementAdvance(FilterModelState* state, const StateSpaceSystemOps* ops,
                                 const FilterStepData* step, const GradientIncrementStep& s,
                                 double* dy, double* dm, double* work) {
  withStateOrder(step->a, [&](auto a) {
    const StateBlockOps* element = state->elementOps;
    const double m = s.m;
    const double u = s.u;
    const double F = s.varianceBefore;
    const double F1 = s.varianceAfter;
    double* dw = work;
    int32_t slot = 0;
    for (int32_t j = 0; j < state->elementCount; ++j) {
      if (state->elementActive != nullptr && state->elementActive[j] != 1) continue;
      ElementFilterRecord& e = state->currentRecords[j];
      double* d = dy + int64_t{slot} * a;
      double& dmj = dm[slot];
      ++slot;
      const double* dH =
          state->noiseVarianceDerivatives != nullptr ? state->noiseVarianceDerivatives[j] : nullptr;
      // dF of this step, as its data step formed it.
      double dF = ssnObsRowDot(step, 0, e.dK, a);
      if (dH != nullptr) dF += dH[0];
      const double du = ssnObsRowDot(step, 0, d, a);
      // dP (its own array) += m (dy y' + y dy') + dm y y'.
      if (s.addIncrement != 0) ssn_detail::addRank2ThenRank1Rows(e.dP, d, s.y, m, s.y, dmj, a);
      // dg' = dg + m u dy + (dm u + m du) y, and dF' from it.
      const double yScale = dmj * u + m * du;
      const double dF1 = dF + 2.0 * m * u * du + dmj * u * u;
      // dw = dy - (u / F') dg' - (du / F' - u dF' / F'^2) g'; dy' = T dw + dT w.
      const double f1 = 1.0 / F1;
      const double gScale = du * f1 - u * dF1 * f1 * f1;
      {
        // The vectors are distinct arrays: told so, the loops need no overlap tests.
        double* __restrict dg = e.dK;
        double* __restrict out = dw;
        const double* __restrict dyj = d;
        const double* __restrict yv = s.y;
        const double* __restrict g = s.gainAfter;
        for (int32_t r = 0; r < a; ++r) dg[r] += m * u * dyj[r] + yScale * yv[r];
        for (int32_t r = 0; r < a; ++r) out[r] = dyj[r] - u * f1 * dg[r] - gScale * g[r];
      }
      ssnTransitionTimesVector(ops, dw, d);
      const int32_t kind = state->elementKinds != nullptr ? state->elementKinds[j] : 2;
      if (kind != 0 && element != nullptr)
        element->derivativeTimesColumns(element, j, s.w, 1, d, 1);
      const double f = 1.0 / F;
      dmj += (2.0 * m * dmj * u * u + 2.0 * m * m * u * du) * f - m * m * u * u * dF * f * f;
    }
  });
}
