#include "statespace/collapsed_adjoint.h"

#include <algorithm>
#include <cstring>

#include "runtime/missing.h"
#include "statespace/adjoint_support.h"
#include "statespace/block_transition.h"
#include "statespace/filter_pass_support.h"
#include "statespace/fp_guard.h"
#include "statespace/packed_rows.h"
#include "statespace/vector_kernels.h"

using ssn_detail::copyValues;
using ssn_detail::elementIsActive;
using ssn_detail::packedRowStart;
using ssn_detail::packedSize;
using ssn_detail::withStateOrder;

namespace {

// How far ahead the backward recursions ask for the tape's records.
constexpr int32_t kPrefetchSteps = 4;

// The co-states of the two functionals of dP sit side by side: every array below of "pairs"
// holds at 2i the value for the quadratic terms and at 2i + 1 that for the log-determinant terms.
// Each matrix operation of a backward step treats the two alike, so its loops take both at once.
//
// What finish works in, in this order: four values per active element (its two sums, and the
// element and slot of each that has a noise-variance derivative); nine vectors of the
// state's order (lambda, lambda(t|t), a column of P or of dT, T times it, a unit vector, the
// columns of dT that some element reaches, the weights of dK, two for the increment's backward
// advance); dQ_j and the marks of the entries of Q that some element's dQ reaches (packed), and
// their list (two values each); the increment's co-states of both functionals (two vectors and
// an a by a matrix each); three vectors of pairs (g, Lambda K, the column that the increment's
// start adds to Lambda); two a by a matrices of pairs (Lambda; the sums of Lambda T P) and two of
// values (the sum of lambda x'; where dT reaches); a packed matrix of pairs (the sums of Lambda
// over the entries dQ reaches).
int64_t scratchSize(int64_t a, int64_t elements) {
  const int64_t packed = a * (a + 1) / 2;
  return 4 * elements + 9 * a + 4 * packed + 2 * (2 * a + a * a) + 6 * a + 4 * a * a + 2 * a * a +
         2 * packed;
}

int64_t packedIndex(int32_t r, int32_t c) {
  return r >= c ? packedRowStart(r) + c : packedRowStart(c) + r;
}

// A pair of values, one per functional: its arithmetic is that of two doubles side by side, so a
// loop over pairs does the operations of the two scalar loops in one instruction each, with the
// same results.
using Pair = double __attribute__((vector_size(16)));

Pair loadPair(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void storePair(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// L (a by a pairs, symmetric) += (g z' + z g') / 2 + w z z', g a vector of pairs, w a pair.
template <class Order>
void addSymmetricUpdate(double* __restrict L, const double* __restrict g,
                        const double* __restrict z, const double* w, Order a) {
  const Pair wPair = loadPair(w);
  for (int32_t r = 0; r < a; ++r) {
    const Pair halfG = 0.5 * loadPair(g + 2 * r);
    const double halfZ = 0.5 * z[r];
    const Pair wz = wPair * z[r];
    double* row = L + 2 * int64_t{r} * a;
    for (int32_t c = 0; c < a; ++c)
      storePair(row + 2 * c,
                loadPair(row + 2 * c) + (halfG * z[c] + halfZ * loadPair(g + 2 * c) + wz * z[c]));
  }
}

// Row r of L times v, L a by a pairs.
template <class Order>
Pair pairRowTimesVector(const double* __restrict L, int32_t r, const double* __restrict v,
                        Order a) {
  const double* row = L + 2 * int64_t{r} * a;
  Pair sum = {0.0, 0.0};
  for (int32_t c = 0; c < a; ++c) sum += loadPair(row + 2 * c) * v[c];
  return sum;
}

// out (pairs) = L K, L a by a pairs.
template <class Order>
void pairsTimesVector(const double* __restrict L, const double* __restrict K,
                      double* __restrict out, Order a) {
  for (int32_t r = 0; r < a; ++r) storePair(out + 2 * r, pairRowTimesVector(L, r, K, a));
}

// L (a by a pairs) = T' L T in place, T block diagonal: the rows of each block, then its columns.
template <class Order>
void transposeSandwich(const BlockDiagonalTransition& T, double* L, Order a) {
  const int64_t width = 2 * int64_t{a};  // doubles of a row
  for (int32_t I = 0; I < T.count; ++I) {
    const double* t = T.values + 4 * int64_t{I};
    double* r0 = L + T.layout[2 * I] * width;
    if (T.layout[2 * I + 1] == 1) {
      for (int64_t c = 0; c < width; ++c) r0[c] *= t[0];
      continue;
    }
    double* r1 = r0 + width;
    for (int64_t c = 0; c < width; ++c) {
      const double u = r0[c];
      const double w = r1[c];
      r0[c] = t[0] * u + t[2] * w;
      r1[c] = t[1] * u + t[3] * w;
    }
  }
  for (int32_t I = 0; I < T.count; ++I) {
    const double* t = T.values + 4 * int64_t{I};
    const int64_t j0 = 2 * int64_t{T.layout[2 * I]};
    if (T.layout[2 * I + 1] == 1) {
      for (int32_t r = 0; r < a; ++r) {
        L[r * width + j0] *= t[0];
        L[r * width + j0 + 1] *= t[0];
      }
      continue;
    }
    for (int32_t r = 0; r < a; ++r) {
      double* pair = L + r * width + j0;  // columns j0 and j0 + 1, both functionals
      const double uq = pair[0];
      const double ul = pair[1];
      const double wq = pair[2];
      const double wl = pair[3];
      pair[0] = uq * t[0] + wq * t[2];
      pair[1] = ul * t[0] + wl * t[2];
      pair[2] = uq * t[1] + wq * t[3];
      pair[3] = ul * t[1] + wl * t[3];
    }
  }
}

// <L, P> for both functionals (L a by a pairs, P packed, both symmetric): out[0] and out[1].
template <class Order>
void pairedInner(const double* L, const double* P, Order a, double* out) {
  double q = 0.0;
  double l = 0.0;
  int64_t k = 0;
  for (int32_t r = 0; r < a; ++r) {
    const double* row = L + 2 * int64_t{r} * a;
    for (int32_t c = 0; c < r; ++c, ++k) {
      q += 2.0 * row[2 * c] * P[k];
      l += 2.0 * row[2 * c + 1] * P[k];
    }
    q += row[2 * r] * P[k];
    l += row[2 * r + 1] * P[k];
    ++k;
  }
  out[0] = q;
  out[1] = l;
}

}  // namespace

bool CollapsedAdjoint::start(FilterWorkspace* workspace, const FilterModelState* model, int32_t a,
                             int32_t steps) {
  active_ = false;
  a_ = a;
  elements_ = 0;
  for (int32_t j = 0; j < model->elementCount; ++j) elements_ += elementIsActive(model, j) ? 1 : 0;
  if (steps <= 0 || a <= 0) return false;
  const int64_t need = int64_t{steps} * recordSize() + scratchSize(a, elements_);
  const int64_t whole =
      int64_t{std::max(workspace->n, steps)} * recordSize() + scratchSize(a, model->elementCount);
  records_ = ssnAdjointTape(workspace, need, whole);
  if (records_ == nullptr) return false;
  scratch_ = records_ + int64_t{steps} * recordSize();
  steps_ = 0;
  active_ = true;
  return true;
}

double* CollapsedAdjoint::record(const FilterStepOutputs* outputs, const double* updatedState,
                                 double varianceTolerance, bool full) {
  const double v = outputs->errors[0];
  const double F = outputs->errorVariances[0];
  const bool informative = !rtIsMissing(v) && F >= varianceTolerance;
  double* r = records_ + steps_ * recordSize();
  r[0] = full ? 1.0 : 0.0;
  r[1] = informative ? v : 0.0;
  r[2] = informative ? 1.0 / F : 0.0;
  r[3] = r[4] = r[5] = r[6] = 0.0;
  double* gains = r + gainsAt();
  withStateOrder(a_, [&](auto a) {
    const double* K = outputs->gains;
    for (int32_t i = 0; i < a; ++i) gains[i] = informative ? K[i] : 0.0;
    for (int32_t i = 0; i < a; ++i) gains[a + i] = updatedState[i];
  });
  ++steps_;
  return r;
}

void CollapsedAdjoint::recordFull(const FilterStepOutputs* outputs,
                                  const FilterStateRecord* updated, double varianceTolerance) {
  double* r = record(outputs, updated->x, varianceTolerance, true);
  copyValues(r + gainsAt() + 2 * int64_t{a_}, updated->P, packedSize(a_));
}

void CollapsedAdjoint::recordSteady(const FilterStepOutputs* outputs, const double* updatedState,
                                    double varianceTolerance) {
  record(outputs, updatedState, varianceTolerance, false);
}

void CollapsedAdjoint::recordIncrementStart(int32_t pivot) {
  double* r = records_ + (steps_ - 1) * recordSize();
  r[5] = 1.0;
  r[6] = pivot;
}

void CollapsedAdjoint::recordIncrement(const GradientIncrementStep& s) {
  double* r = records_ + (steps_ - 1) * recordSize();
  r[3] = 1.0;
  r[4] = s.addIncrement != 0 ? 1.0 : 0.0;
  ssn_detail::writeAdvance(r + kAdvance, s, a_);
}

void CollapsedAdjoint::finish(FilterModelState* model, const StateSpaceSystemOps* ops,
                              const FilterStepData* step) {
  active_ = false;
  const int32_t k = elements_;
  const int32_t count = model->elementCount;
  const StateBlockOps* element = model->elementOps;
  const double** noise = model->noiseVarianceDerivatives;
  const auto hasNoise = [&](int32_t j) { return noise != nullptr && noise[j] != nullptr; };
  const auto kindOf = [&](int32_t j) {
    return model->elementKinds != nullptr ? model->elementKinds[j] : 2;
  };
  double* quadratic = scratch_;  // per active element
  double* logDet = quadratic + k;
  std::fill(scratch_, scratch_ + scratchSize(a_, k), 0.0);

  // The recursions' overflow or invalid operation is reported as the forward recursions'
  // checked additions would report theirs.
  ssnFpGuarded([&] {
    withStateOrder(a_, [&](auto a) {
      const int64_t aa = int64_t{a} * a;
      const int64_t packed = packedSize(a);
      double* noiseElements = logDet + k;  // (element, slot) of each with a dH
      double* lambda = noiseElements + 2 * k;
      double* lambdaUpdated = lambda + a;
      double* column = lambdaUpdated + a;  // a column of P(t|t), then of dT_j
      double* product = column + a;        // T times that column of P(t|t)
      double* unit = product + a;
      double* columns = unit + a;  // the columns of dT that some element reaches
      double* A = columns + a;     // the weights of dK in a steady step's quadratic terms
      double* dw = A + a;          // the increment's backward advance works in these two
      double* Gt = dw + a;
      double* dQ = Gt + a;               // packed
      double* qMarks = dQ + packed;      // 1 where some element's dQ reaches (packed)
      double* qReach = qMarks + packed;  // those entries as (row, column)
      // The co-states of the increment's derivatives and of the dK that steady steps keep.
      ssn_detail::CoState q{qReach + 2 * packed, nullptr, nullptr, 0.0};
      q.G = q.D + a;
      q.Mw = q.G + a;
      ssn_detail::CoState l{q.Mw + aa, nullptr, nullptr, 0.0};
      l.G = l.D + a;
      l.Mw = l.G + a;
      double* g = l.Mw + aa;             // pairs
      double* LK = g + 2 * a;            // pairs: Lambda(t|t) K
      double* startColumn = LK + 2 * a;  // pairs: what the increment's start adds to Lambda
      double* L = startColumn + 2 * a;   // pairs: Lambda
      double* M = L + 2 * aa;            // pairs: sums of Lambda(t+1) T P(t|t), where dT reaches
      double* Mx = M + 2 * aa;           // the sum of lambda(t+1) x(t|t)'
      double* tReach = Mx + aa;          // 1 where some element's dT has an entry
      double* S = tReach + aa;           // packed pairs: sums of Lambda(t+1), where dQ reaches
      const double* z = step->rows;
      const BlockDiagonalTransition& T = *ops->blocks;

      // The entries of dT and of dQ that any element reaches: only those sums are formed.
      ssn_detail::TransitionReach reach;
      ssn_detail::findTransitionReach(model, a, unit, column, &reach);
      for (int32_t i = 0; i < reach.count(); ++i)
        tReach[int64_t{reach.rows[size_t(i)]} * a + reach.columns[size_t(i)]] = 1.0;
      int32_t columnCount = 0;
      int32_t qCount = 0;
      if (element != nullptr) {
        for (int32_t j = 0; j < count; ++j) {
          if (!elementIsActive(model, j)) continue;
          if (kindOf(j) != 1) {
            std::fill(dQ, dQ + packed, 0.0);
            element->addDerivativeCovariance(element, j, dQ, dQ);
            for (int64_t i = 0; i < packed; ++i)
              if (dQ[i] != 0.0) qMarks[i] = 1.0;
          }
        }
        for (int32_t c = 0; c < a; ++c) {
          bool any = false;
          for (int32_t r = 0; r < a; ++r) any = any || tReach[int64_t{r} * a + c] != 0.0;
          if (any) columns[columnCount++] = c;
        }
        for (int32_t r = 0; r < a; ++r)
          for (int32_t c = 0; c <= r; ++c)
            if (qMarks[packedRowStart(r) + c] != 0.0) {
              qReach[2 * qCount] = r;
              qReach[2 * qCount + 1] = c;
              ++qCount;
            }
      }

      // An added increment m (dy y' + y dy') + dm y y': 2 m Lambda y into the co-states of dy,
      // y' Lambda y into those of dm, for both functionals at once.
      const auto addIncrementTerms = [&](const double* advance) {
        const double m = advance[0];
        const double* y = advance + 4;
        Pair forms = {0.0, 0.0};
        for (int32_t r = 0; r < a; ++r) {
          const Pair ly = pairRowTimesVector(L, r, y, a);
          q.D[r] += 2.0 * m * ly[0];
          l.D[r] += 2.0 * m * ly[1];
          forms += y[r] * ly;
        }
        q.mm += forms[0];
        l.mm += forms[1];
      };
      // The elements whose noise variance moves, and their slots among the active ones.
      int32_t noisy = 0;
      for (int32_t j = 0, s = 0; j < count; ++j) {
        if (!elementIsActive(model, j)) continue;
        if (hasNoise(j)) {
          noiseElements[2 * noisy] = j;
          noiseElements[2 * noisy + 1] = s;
          ++noisy;
        }
        ++s;
      }

      const int64_t size = recordSize();
      for (int32_t t = steps_ - 1; t >= 0; --t) {
        const double* values = records_ + t * size;
        if (t >= kPrefetchSteps) {
          const double* next = values - kPrefetchSteps * size;
          for (int64_t i = 0; i < size; i += 8) __builtin_prefetch(next + i);
        }
        const bool full = values[0] != 0.0;
        const double v = values[1];
        const double f = values[2];
        const bool advances = values[3] != 0.0;
        const bool addsIncrement = values[4] != 0.0;
        const bool incrementStarts = values[5] != 0.0;
        const double* advance = values + kAdvance;
        const double* K = values + gainsAt();
        const double* x = K + a;
        const double* P = x + a;
        // The transition to t + 1 (none after the last data step).
        if (t == steps_ - 1) {
          std::fill(lambdaUpdated, lambdaUpdated + a, 0.0);
        } else {
          // Mx meets dT alone: only its reached entries are summed.
          ssn_detail::addReachedOuter(Mx, lambda, x, reach, a);
          ssnBlockTransitionTransposeTimesVector(T, lambda, lambdaUpdated);
        }
        const double c = v * f;
        const double kw = f != 0.0 ? ssnVecDot(K, lambdaUpdated, a) : 0.0;
        double weight[2] = {0.0, 0.0};  // of dF (and dH): quadratic, log-determinant terms
        if (!full) {
          // A steady step keeps dK, or passes it on through the increment's advance.
          for (int32_t r = 0; r < a; ++r) A[r] = c * lambdaUpdated[r];
          const double quadraticWeight = -c * c - c * f * kw;
          if (advances) {
            weight[0] = ssn_detail::backThroughAdvance(advance, T, z, a, reach, A,
                                                       quadraticWeight, q, dw, Gt);
            weight[1] =
                ssn_detail::backThroughAdvance(advance, T, z, a, reach, nullptr, f, l, dw, Gt);
            if (addsIncrement) addIncrementTerms(advance);
          } else {
            weight[0] = ssn_detail::fixedGains(z, a, A, quadraticWeight, q);
            weight[1] = ssn_detail::fixedGains(z, a, nullptr, f, l);
          }
        } else {
          // The increment's first advance after this step, then its start: dy and dm from
          // dP(t+1) - dP(t), whose co-state goes into Lambda(t+1) here and out of Lambda(t).
          if (advances) {
            weight[0] =
                ssn_detail::backThroughAdvance(advance, T, z, a, reach, nullptr, 0.0, q, dw, Gt);
            weight[1] =
                ssn_detail::backThroughAdvance(advance, T, z, a, reach, nullptr, 0.0, l, dw, Gt);
          }
          int32_t pivot = -1;
          if (incrementStarts) {
            pivot = static_cast<int32_t>(values[6]);
            const double m = advance[0];
            const double* y = advance + 4;
            double sumQ = 0.0;
            double sumL = 0.0;
            for (int32_t r = 0; r < a; ++r) {
              if (r == pivot) continue;
              startColumn[2 * r] = q.D[r] / (2.0 * m);
              startColumn[2 * r + 1] = l.D[r] / (2.0 * m);
              sumQ += q.D[r] * y[r] / m;
              sumL += l.D[r] * y[r] / m;
            }
            startColumn[2 * pivot] = q.mm - sumQ;
            startColumn[2 * pivot + 1] = l.mm - sumL;
            for (int32_t r = 0; r < a; ++r) {
              for (int32_t i = 0; i < 2; ++i) {
                const double add = startColumn[2 * r + i];
                L[2 * (int64_t{r} * a + pivot) + i] += add;
                if (r != pivot) L[2 * (int64_t{pivot} * a + r) + i] += add;
              }
            }
            std::fill(q.D, q.D + a, 0.0);
            std::fill(l.D, l.D + a, 0.0);
            q.mm = l.mm = 0.0;
          }
          if (t != steps_ - 1) {
            for (int32_t i = 0; i < columnCount; ++i) {
              const auto col = static_cast<int32_t>(columns[i]);
              for (int32_t r = 0; r < a; ++r) column[r] = P[packedIndex(r, col)];
              ssn_detail::blockTimesVector<false>(T, column, product);
              for (int32_t r = 0; r < a; ++r) {
                const int64_t at = int64_t{r} * a + col;
                if (tReach[at] == 0.0) continue;
                storePair(M + 2 * at, loadPair(M + 2 * at) + pairRowTimesVector(L, r, product, a));
              }
            }
            for (int32_t i = 0; i < qCount; ++i) {
              const auto r = static_cast<int32_t>(qReach[2 * i]);
              const auto col = static_cast<int32_t>(qReach[2 * i + 1]);
              const double* pair = L + 2 * (int64_t{r} * a + col);
              S[2 * (packedRowStart(r) + col)] += pair[0];
              S[2 * (packedRowStart(r) + col) + 1] += pair[1];
            }
            transposeSandwich(T, L, a);
          }
          if (f != 0.0) {
            pairsTimesVector(L, K, LK, a);
            double kLKq = 0.0;
            double kLKl = 0.0;
            for (int32_t r = 0; r < a; ++r) {
              kLKq += K[r] * LK[2 * r];
              kLKl += K[r] * LK[2 * r + 1];
            }
            const double ownWeight[2] = {f * f * kLKq - c * f * kw - c * c, f * f * kLKl + f};
            for (int32_t r = 0; r < a; ++r) {
              g[2 * r] = q.G[r] + c * lambdaUpdated[r] - 2.0 * f * LK[2 * r];
              g[2 * r + 1] = l.G[r] - 2.0 * f * LK[2 * r + 1];
            }
            addSymmetricUpdate(L, g, z, ownWeight, a);
            weight[0] += ownWeight[0];
            weight[1] += ownWeight[1];
          }
          std::fill(q.G, q.G + a, 0.0);
          std::fill(l.G, l.G + a, 0.0);
          if (incrementStarts) {
            for (int32_t r = 0; r < a; ++r) {
              for (int32_t i = 0; i < 2; ++i) {
                const double add = startColumn[2 * r + i];
                L[2 * (int64_t{r} * a + pivot) + i] -= add;
                if (r != pivot) L[2 * (int64_t{pivot} * a + r) + i] -= add;
              }
            }
          }
        }
        const double scale = f * kw + 2.0 * c;
        for (int32_t r = 0; r < a; ++r) lambda[r] = lambdaUpdated[r] - scale * z[r];
        for (int32_t i = 0; i < noisy; ++i) {
          const double h = noise[static_cast<int32_t>(noiseElements[2 * i])][t];
          const auto s = static_cast<int32_t>(noiseElements[2 * i + 1]);
          quadratic[s] += weight[0] * h;
          logDet[s] += weight[1] * h;
        }
      }

      for (int32_t j = 0, s = 0; j < count; ++j) {
        if (!elementIsActive(model, j)) continue;
        const ElementFilterRecord& e = model->currentRecords[j];
        double atStart[2];
        pairedInner(L, e.dP, a, atStart);
        quadratic[s] += ssnVecDot(lambda, e.dx, a) + atStart[0];
        logDet[s] += atStart[1];
        const int32_t kind = kindOf(j);
        if (kind != 0 && element != nullptr) {
          for (int32_t col = 0; col < a; ++col) {
            ssn_detail::transitionDerivativeColumn(element, j, col, a, unit, column);
            for (int32_t r = 0; r < a; ++r) {
              const int64_t at = int64_t{r} * a + col;
              quadratic[s] += column[r] * (Mx[at] + 2.0 * M[2 * at] + q.Mw[at]);
              logDet[s] += column[r] * (2.0 * M[2 * at + 1] + l.Mw[at]);
            }
          }
        }
        if (kind != 1 && element != nullptr) {
          std::fill(dQ, dQ + packed, 0.0);
          element->addDerivativeCovariance(element, j, dQ, dQ);
          for (int32_t i = 0; i < qCount; ++i) {
            const auto r = static_cast<int32_t>(qReach[2 * i]);
            const auto col = static_cast<int32_t>(qReach[2 * i + 1]);
            const int64_t at = packedRowStart(r) + col;
            const double times = r == col ? 1.0 : 2.0;
            quadratic[s] += times * S[2 * at] * dQ[at];
            logDet[s] += times * S[2 * at + 1] * dQ[at];
          }
        }
        ++s;
      }
    });
  });

  // The noise-variance derivatives move past the run, one step a data step, as the forward
  // steps would have moved them.
  for (int32_t j = 0, s = 0; j < count; ++j) {
    if (!elementIsActive(model, j)) continue;
    ssn_detail::addCollapsedTerms(model, j, logDet[s], quadratic[s]);
    if (hasNoise(j)) noise[j] += steps_;
    ++s;
  }
}
