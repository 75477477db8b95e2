// The filter tests' model library and harness: dense time-invariant models behind the system,
// element and observation operation tables, and the records of one run with callbacks that
// collect the filter's and the smoother's outputs per time point.
#include "statespace/test_models.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>

#include "runtime/missing.h"
#include "statespace/dense_algebra.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_likelihood.h"
#include "statespace/gradient_filter.h"
#include "statespace/packed_symmetric.h"
#include "statespace/smoother.h"
#include "support/example_data.h"

namespace ssntest {
namespace {

// Size of the packed triangle of an n by n symmetric matrix, and also the offset at which row n
// starts, so diagonal element i sits at packedSize(i) + i: for i = 2 that is 3 + 2 = 5, the last
// of the 6 values of a 3 by 3 matrix. The arithmetic is 64-bit so that large orders do not
// overflow an int32_t.
int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

// Off-diagonal places stay zero: {level, slope} becomes {level, 0, slope}, because element 1 lands
// at 1 + 1 = 2.
std::vector<double> packedDiagonal(const std::vector<double>& diagonal) {
  const int64_t a = static_cast<int64_t>(diagonal.size());
  std::vector<double> packed(static_cast<size_t>(packedSize(a)), 0.0);
  for (int64_t i = 0; i < a; ++i) packed[static_cast<size_t>(packedSize(i) + i)] = diagonal[i];
  return packed;
}

std::vector<double> identity(int32_t a) {
  std::vector<double> m(static_cast<size_t>(a) * a, 0.0);
  for (int32_t i = 0; i < a; ++i) m[static_cast<size_t>(i) * a + i] = 1.0;
  return m;
}

// Shapes the per-parameter arrays of a model with `k` parameters.
void sizeParameters(Model& m, int32_t k) {
  // An empty array stands for a zero derivative, which the element callbacks and passStart test
  // with empty(). Call this before filling any derivative, since assign replaces what is there. In
  // these models a parameter that enters T gets kind 1 afterwards; the others keep kind 0.
  m.dT.assign(k, {});
  m.dQ.assign(k, {});
  m.dH.assign(k, {});
  m.dP0.assign(k, {});
  m.kinds.assign(k, 0);
}

// A fully diffuse start: x0 = 0, P0 = 0, A0 = I.
void diffuseStart(Model& m) {
  // Reads m.a, so the order must be set first. A0 gets a columns, which fits only models with b
  // equal to a.
  m.x0.assign(m.a, 0.0);
  m.P0.assign(static_cast<size_t>(packedSize(m.a)), 0.0);
  m.A0 = identity(m.a);
}

}  // namespace

// The order of params fixes the index of the derivative arrays: 0 is the irregular variance, which
// enters H alone, and 1 is the level variance, which enters Q alone. Both enter linearly with
// factor one, hence derivatives of 1.
Model localLevel(double irregular, double level) {
  Model m;
  m.a = 1;
  m.b = 1;
  m.T = {1.0};
  m.Q = {level};
  m.Z = {1.0};
  m.H = {irregular};
  diffuseStart(m);
  m.params = {irregular, level};
  sizeParameters(m, 2);
  m.dH[0] = {1.0};
  m.dQ[1] = {1.0};
  return m;
}

// State 0 is the level and state 1 the slope that T adds to it. Q is diagonal, so each variance
// derivative is a packed diagonal with a single 1: {1, 0, 0} for the level and {0, 0, 1} for the
// slope.
Model localLinearTrend(double irregular, double level, double slope) {
  Model m;
  m.a = 2;
  m.b = 2;
  m.T = {1.0, 1.0, 0.0, 1.0};
  m.Q = packedDiagonal({level, slope});
  m.Z = {1.0, 0.0};
  m.H = {irregular};
  diffuseStart(m);
  m.params = {irregular, level, slope};
  sizeParameters(m, 3);
  m.dH[0] = {1.0};
  m.dQ[1] = packedDiagonal({1.0, 0.0});
  m.dQ[2] = packedDiagonal({0.0, 1.0});
  return m;
}

// Two series load on one state, so Z has two rows of one column and H holds one variance per
// series. The derivative arrays of H have the same length p, with a 1 at the series the parameter
// belongs to.
Model commonLevel(double h1, double h2, double level) {
  Model m;
  m.a = 1;
  m.b = 1;
  m.p = 2;
  m.T = {1.0};
  m.Q = {level};
  m.Z = {1.0, 1.0};
  m.H = {h1, h2};
  diffuseStart(m);
  m.params = {h1, h2, level};
  sizeParameters(m, 3);
  m.dH[0] = {1.0, 0.0};
  m.dH[1] = {0.0, 1.0};
  m.dQ[2] = {1.0};
  return m;
}

// Both rows of Z select state 0, and the second series has zero noise variance, so it observes
// that state exactly. phi multiplies the slope inside T, which makes it the one parameter here
// with a transition derivative: a single 1 at row 0, column 1, and kind 1.
Model scaledSlopePair(double h1, double slope, double phi) {
  Model m;
  m.a = 2;
  m.b = 2;
  m.p = 2;
  m.T = {1.0, phi, 0.0, 1.0};
  m.Q = packedDiagonal({0.0, slope});
  m.Z = {1.0, 0.0, 1.0, 0.0};
  m.H = {h1, 0.0};
  diffuseStart(m);
  m.params = {h1, slope, phi};
  sizeParameters(m, 3);
  m.dH[0] = {1.0, 0.0};
  m.dQ[1] = packedDiagonal({0.0, 1.0});
  m.dT[2] = {0.0, 1.0, 0.0, 0.0};
  m.kinds[2] = 1;
  return m;
}

// Level and slope take states 0 and 1 and the seasonal takes period - 1 more in either form, so a
// = period + 1; period 12 gives 13 states.
Model basicStructural(int32_t period, Season season, double irregular, double level, double slope,
                      double seasonal) {
  Model m;
  const int32_t a = period + 1;
  m.a = a;
  m.b = a;
  m.T.assign(static_cast<size_t>(a) * a, 0.0);
  auto T = [&](int32_t i, int32_t j) -> double& { return m.T[static_cast<size_t>(i) * a + j]; };
  T(0, 0) = T(0, 1) = T(1, 1) = 1.0;
  m.Z.assign(a, 0.0);
  m.Z[0] = 1.0;
  std::vector<double> seasonalStates(a, 0.0);
  if (season == Season::Dummy) {
    // gamma_t+1 = -(gamma_t + ... + gamma_t-s+2) + omega.
    for (int32_t j = 2; j < a; ++j) T(2, j) = -1.0;
    // The rows below shift the seasonal effects down by one place, so states 3 and up are copies
    // of earlier effects and get no disturbance. Only state 2 is observed and disturbed.
    for (int32_t i = 3; i < a; ++i) T(i, i - 1) = 1.0;
    m.Z[2] = 1.0;
    seasonalStates[2] = 1.0;
  } else {
    // Harmonics j = 1 .. s/2 at frequencies 2 pi j / s: a rotation per harmonic, one state at
    // the Nyquist frequency of an even period; every seasonal state has the same variance.
    int32_t state = 2;
    // For period 12, harmonics 1 to 5 fill states 2 to 11 in pairs and harmonic 6 takes state 12
    // alone. An odd period never meets 2 * j == period: 7 gives three pairs in states 2 to 7. In
    // both cases the last state filled is a - 1.
    for (int32_t j = 1; 2 * j <= period; ++j) {
      const double lambda = 2.0 * std::numbers::pi * j / period;
      m.Z[state] = 1.0;
      if (2 * j == period) {
        T(state, state) = std::cos(lambda);
        seasonalStates[state] = 1.0;
        state += 1;
      } else {
        T(state, state) = std::cos(lambda);
        T(state, state + 1) = std::sin(lambda);
        T(state + 1, state) = -std::sin(lambda);
        T(state + 1, state + 1) = std::cos(lambda);
        seasonalStates[state] = seasonalStates[state + 1] = 1.0;
        state += 2;
      }
    }
  }
  std::vector<double> diagonal(a, 0.0);
  diagonal[0] = level;
  diagonal[1] = slope;
  // seasonalStates is a 0/1 mask of the disturbed states. Since Q is the mask times the variance,
  // the same mask serves unscaled as the derivative dQ[3].
  for (int32_t i = 2; i < a; ++i) diagonal[i] = seasonal * seasonalStates[i];
  m.Q = packedDiagonal(diagonal);
  m.H = {irregular};
  diffuseStart(m);
  m.params = {irregular, level, slope, seasonal};
  sizeParameters(m, 4);
  m.dH[0] = {1.0};
  std::vector<double> unit(a, 0.0);
  unit[0] = 1.0;
  m.dQ[1] = packedDiagonal(unit);
  unit[0] = 0.0;
  unit[1] = 1.0;
  m.dQ[2] = packedDiagonal(unit);
  m.dQ[3] = packedDiagonal(seasonalStates);
  return m;
}

// Starts from the stationary distribution rather than a diffuse one, so b is 0 and A0 stays empty.
// This needs |phi| < 1, or P0 is not a positive finite variance.
Model autoregressive(double phi, double innovation, double irregular) {
  Model m;
  m.a = 1;
  m.b = 0;
  m.T = {phi};
  m.Q = {innovation};
  m.Z = {1.0};
  m.H = {irregular};
  m.x0 = {0.0};
  const double oneMinus = 1.0 - phi * phi;
  // With phi = 0.5 and innovation = 3, oneMinus is 0.75 and P0 is 4. The start depends on two
  // parameters, so both need a dP0: 3 * 2 * 0.5 / 0.5625 = 5.33 for phi and 1 / 0.75 = 1.33 for
  // the innovation variance.
  m.P0 = {innovation / oneMinus};
  m.params = {phi, innovation, irregular};
  sizeParameters(m, 3);
  m.dT[0] = {1.0};
  m.dP0[0] = {innovation * 2.0 * phi / (oneMinus * oneMinus)};
  m.kinds[0] = 1;
  m.dQ[1] = {1.0};
  m.dP0[1] = {1.0 / oneMinus};
  m.dH[2] = {1.0};
  return m;
}

// The functions ending in At take the parameters as one vector in the order of Model::params, so a
// caller can perturb entry j and compare with derivative j. They index without checking the
// length.
Model localLevelAt(const std::vector<double>& q) { return localLevel(q[0], q[1]); }
Model localLinearTrendAt(const std::vector<double>& q) {
  return localLinearTrend(q[0], q[1], q[2]);
}
Model commonLevelAt(const std::vector<double>& q) { return commonLevel(q[0], q[1], q[2]); }
Model scaledSlopePairAt(const std::vector<double>& q) { return scaledSlopePair(q[0], q[1], q[2]); }
Model dummyStructuralAt(const std::vector<double>& q) {
  return basicStructural(12, Season::Dummy, q[0], q[1], q[2], q[3]);
}
Model trigStructuralAt(const std::vector<double>& q) {
  return basicStructural(12, Season::Trigonometric, q[0], q[1], q[2], q[3]);
}
Model autoregressiveAt(const std::vector<double>& q) { return autoregressive(q[0], q[1], q[2]); }

std::vector<double> readSeries(const std::string& file, bool logged) {
  return test_support::exampleSeries(file, logged);
}

// --- Harness -------------------------------------------------------------------------------

FilterHarness& FilterHarness::of(const StateSpaceSystemOps* ops) {
  // Recovers the harness from the table pointer the filter passes back. The cast holds only while
  // ops lies at the very start of SystemTable; the two overloads below need the same of their
  // tables.
  return *reinterpret_cast<const SystemTable*>(ops)->owner;
}
FilterHarness& FilterHarness::of(const StateBlockOps* ops) {
  return *reinterpret_cast<const ElementTable*>(ops)->owner;
}
FilterHarness& FilterHarness::of(const ObservationOps* ops) {
  return *reinterpret_cast<const ObservationTable*>(ops)->owner;
}

// With add_ zero the old contents of out are not read, so the buffer may be uninitialised.
void FilterHarness::accumulate(double* out, const double* add, int64_t count, int32_t add_) {
  for (int64_t i = 0; i < count; ++i) out[i] = add_ ? out[i] + add[i] : add[i];
}

// Computes T times the a by k matrix in. The call counter is raised before the choice between
// sparse and dense, so both ways count alike.
void FilterHarness::transitionTimes(const StateSpaceSystemOps* ops, const double* in, int32_t k,
                                    double* out) {
  FilterHarness& h = of(ops);
  ++h.transitionCalls;
  if (h.options_.sparseTransition != 0) {
    ssnSparseMulBlock(out, &h.sparseT_, in, k, 0);
    return;
  }
  ssnMatMul(out, h.model_.T.data(), in, h.model_.a, h.model_.a, k);
}

// Computes T P T' in packed form. The dense product goes through scratch2_ first, because
// accumulate must still find the old contents of out when add is set; the sparse routine takes the
// flag itself.
void FilterHarness::propagate(const StateSpaceSystemOps* ops, const double* P, double* out,
                              int32_t add) {
  FilterHarness& h = of(ops);
  ++h.transitionCalls;
  const int32_t a = h.model_.a;
  if (h.options_.sparseTransition != 0) {
    ssnPackedAddPairs(out, P, a, h.pairs_.data(), static_cast<int32_t>(h.pairs_.size()), add);
    return;
  }
  ssnPackedSandwich(h.scratch2_.data(), h.model_.T.data(), P, h.model_.T.data(), a, a);
  h.accumulate(out, h.scratch2_.data(), packedSize(a), add);
}

// The same form as propagate with T' in place of T, giving T' N T. Tt_ and transposedPairs_ must
// therefore describe the same transition as model_.T.
void FilterHarness::propagateTransposed(const StateSpaceSystemOps* ops, const double* N,
                                        double* out, int32_t add) {
  FilterHarness& h = of(ops);
  ++h.transitionCalls;
  const int32_t a = h.model_.a;
  if (h.options_.sparseTransition != 0) {
    ssnPackedAddPairs(out, N, a, h.transposedPairs_.data(),
                      static_cast<int32_t>(h.transposedPairs_.size()), add);
    return;
  }
  ssnPackedSandwich(h.scratch2_.data(), h.Tt_.data(), N, h.Tt_.data(), a, a);
  h.accumulate(out, h.scratch2_.data(), packedSize(a), add);
}

void FilterHarness::transposedTimes(const StateSpaceSystemOps* ops, const double* in, int32_t k,
                                    double* out) {
  FilterHarness& h = of(ops);
  ++h.transitionCalls;
  if (h.options_.sparseTransition != 0) {
    ssnSparseTransposeMul(out, &h.sparseT_, in, k, 0);
    return;
  }
  ssnMatMul(out, h.Tt_.data(), in, h.model_.a, h.model_.a, k);
}

// Each element is read before its place is written, so in and out may be the same array.
void FilterHarness::addQ(const StateSpaceSystemOps* ops, const double* in, double* out) {
  FilterHarness& h = of(ops);
  for (size_t i = 0; i < h.model_.Q.size(); ++i) out[i] = in[i] + h.model_.Q[i];
}

// Hands out the model's own storage, not a copy, so the pointer is good only as long as the
// harness lives.
const double* FilterHarness::getQ(const StateSpaceSystemOps* ops) {
  return of(ops).model_.Q.data();
}

// Odd times use 0.9 times the original T and even times T itself. The factor is applied to baseT_
// and not to the current T, so repeated calls do not compound it, and the result depends on the
// time alone whatever order the times are visited in.
void FilterHarness::setTime(const StateSpaceSystemOps* ops, FilterSystemStep* step, int32_t) {
  FilterHarness& h = of(ops);
  ++h.setTimeCalls;
  // A staying system leaves T as it is, but the call has been counted above, so a test can see how
  // often it was asked.
  if (h.options_.staying != RunOptions::Staying::kVaries &&
      h.options_.staying != RunOptions::Staying::kVariesAsked)
    return;
  const int32_t a = h.model_.a;
  const double scale = step->time % 2 == 1 ? 0.9 : 1.0;
  for (int32_t i = 0; i < a; ++i)
    for (int32_t j = 0; j < a; ++j) {
      const double v = h.baseT_[static_cast<size_t>(i) * a + j] * scale;
      h.model_.T[static_cast<size_t>(i) * a + j] = v;
      h.Tt_[static_cast<size_t>(j) * a + i] = v;
    }
  // The sparse rows hold copies of the values and must follow each change of T. Scaling by 0.9 or
  // 1 keeps the nonzero pattern, so only the values need renewing.
  if (h.options_.sparseTransition != 0) h.setSparseValues();
}

// The rows of T's nonzeros (by ascending column), T' from them as ssnNewSparseRows makes it,
// and the pair lists of (T, T) and (T', T').
void FilterHarness::buildSparseTransition() {
  const int32_t a = model_.a;
  sparseSlots_[0].assign(static_cast<size_t>(a), SparseRowSlot{nullptr, 0});
  sparseSlots_[1].assign(static_cast<size_t>(a), SparseRowSlot{nullptr, 0});
  sparseEntries_[0].clear();
  for (int32_t i = 0; i < a; ++i)
    for (int32_t j = 0; j < a; ++j)
      if (model_.T[static_cast<size_t>(i) * a + j] != 0.0)
        sparseEntries_[0].push_back(SparseEntry{j, model_.T[static_cast<size_t>(i) * a + j]});
  // The transpose has as many nonzeros as T, so its storage can be sized before it is filled.
  sparseEntries_[1].assign(sparseEntries_[0].size(), SparseEntry{0, 0.0});
  // Row pointers are set only now that the entries are complete; taken during the push_back loop
  // they could dangle after a reallocation.
  SparseEntry* next = sparseEntries_[0].data();
  for (int32_t i = 0; i < a; ++i) {
    SparseRowSlot& slot = sparseSlots_[0][static_cast<size_t>(i)];
    slot.first = next;
    // The comparison adds 0 or 1 per column. A row without nonzeros keeps count 0 and its pointer
    // rests where the next row begins.
    for (int32_t j = 0; j < a; ++j) slot.count += model_.T[static_cast<size_t>(i) * a + j] != 0.0;
    next += slot.count;
  }
  const auto entries = static_cast<int32_t>(sparseEntries_[0].size());
  sparseT_ = SparseRows{a, a, entries, sparseSlots_[0].data(), sparseEntries_[0].data()};
  sparseTt_ = SparseRows{a, a, entries, sparseSlots_[1].data(), sparseEntries_[1].data()};
  SparseRows* target = &sparseTt_;
  // The target already points at sparseTt_ with its own slots and entries, so the transpose is
  // written into the harness's storage. A failure is kept in allocStatus_, as a constructor step
  // has no return value.
  if (ssnNewSparseRows(nullptr, &target, &sparseT_) != kSparseOk) allocStatus_ = kSsnInconsistent;
  int32_t written = 0;
  // The count returned for the two patterns sizes the list before ssnSparsePairList fills it, and
  // its size is then passed as the capacity.
  pairs_.assign(static_cast<size_t>(ssnSparseSamePattern(&sparseT_, &sparseT_)), {});
  ssnSparsePairList(&sparseT_, &sparseT_, pairs_.data(), &written,
                    static_cast<int32_t>(pairs_.size()));
  transposedPairs_.assign(static_cast<size_t>(ssnSparseSamePattern(&sparseTt_, &sparseTt_)), {});
  ssnSparsePairList(&sparseTt_, &sparseTt_, transposedPairs_.data(), &written,
                    static_cast<int32_t>(transposedPairs_.size()));
}

// The entries' values from the model's T of the time (the pattern stays).
void FilterHarness::setSparseValues() {
  const int32_t a = model_.a;
  for (int32_t i = 0; i < a; ++i) {
    // Values are overwritten in place through the row table; slots, columns and pair lists are
    // left as built.
    const SparseRowSlot& row = sparseT_.rowTable[i];
    for (int32_t e = 0; e < row.count; ++e)
      row.first[e].value = model_.T[static_cast<size_t>(i) * a + row.first[e].column];
    // Row i of T' is column i of T, so an entry with column c takes T(c, i).
    const SparseRowSlot& column = sparseTt_.rowTable[i];
    for (int32_t e = 0; e < column.count; ++e)
      column.first[e].value = model_.T[static_cast<size_t>(column.first[e].column) * a + i];
  }
}

// The table's products of order 1 are ssnMatMul's 0 + t x and ssnPackedSandwich's
// 0 + t (0 + P t) added to the output: the scalar forms, up to the sign of a zero.
void FilterHarness::stayingSystem(const StateSpaceSystemOps* ops, StayingSystem* out) {
  FilterHarness& h = of(ops);
  *out = StayingSystem{};
  // Varying modes get the zeroed description back, so stays is 0 and T has to be set for each
  // time.
  if (h.options_.staying != RunOptions::Staying::kStays) return;
  out->stays = 1;
  // Order 1 is tested first, so a one-state model is described as scalar even when the sparse
  // transition is on. A larger dense model sets stays alone, with neither scalar nor sparse.
  if (h.model_.a == 1) {
    out->scalar = 1;
    out->transition = h.model_.T[0];
    out->disturbanceCovariance = h.model_.Q.data();
  } else if (h.options_.sparseTransition != 0) {
    out->sparse = 1;
    out->transitionRows = &h.sparseT_;
    out->transposedRows = &h.sparseTt_;
    out->pairs = h.pairs_.data();
    out->pairCount = static_cast<int32_t>(h.pairs_.size());
    out->transposedPairs = h.transposedPairs_.data();
    out->transposedPairCount = static_cast<int32_t>(h.transposedPairs_.size());
    out->disturbanceCovariance = h.model_.Q.data();
  }
}

// Computes dT_j times in. An empty dT means zero, yet without add the output must still be
// cleared, as the caller expects a product there. scratch_ holds a * max(a, b, 1) values, so k
// must not exceed that maximum.
void FilterHarness::derivativeTimes(const StateBlockOps* ops, int32_t j, const double* in,
                                    int32_t k, double* out, int32_t add) {
  FilterHarness& h = of(ops);
  const int32_t a = h.model_.a;
  const int64_t count = int64_t{a} * k;
  if (h.model_.dT[j].empty()) {
    if (!add) std::memset(out, 0, sizeof(double) * count);
    return;
  }
  ssnMatMul(h.scratch_.data(), h.model_.dT[j].data(), in, a, a, k);
  h.accumulate(out, h.scratch_.data(), count, add);
}

// One half of the product rule for the derivative of T P T': dT_j P T'. Neither half is symmetric
// in general; their sum with secondProduct is, and only the sum is a covariance derivative.
void FilterHarness::firstProduct(const StateBlockOps* ops, int32_t j, const double* P, double* out,
                                 int32_t add) {
  FilterHarness& h = of(ops);
  const int32_t a = h.model_.a;
  if (h.model_.dT[j].empty()) {
    if (!add) std::memset(out, 0, sizeof(double) * packedSize(a));
    return;
  }
  ssnPackedSandwich(h.scratch2_.data(), h.model_.dT[j].data(), P, h.model_.T.data(), a, a);
  h.accumulate(out, h.scratch2_.data(), packedSize(a), add);
}

void FilterHarness::secondProduct(const StateBlockOps* ops, int32_t j, const double* P, double* out,
                                  int32_t add) {
  FilterHarness& h = of(ops);
  const int32_t a = h.model_.a;
  if (h.model_.dT[j].empty()) {
    if (!add) std::memset(out, 0, sizeof(double) * packedSize(a));
    return;
  }
  ssnPackedSandwich(h.scratch2_.data(), h.model_.T.data(), P, h.model_.dT[j].data(), a, a);
  h.accumulate(out, h.scratch2_.data(), packedSize(a), add);
}

// There is no add flag here: out is always in plus the derivative, so a parameter without dQ still
// needs the copy of in.
void FilterHarness::addDerivativeQ(const StateBlockOps* ops, int32_t j, const double* in,
                                   double* out) {
  FilterHarness& h = of(ops);
  const std::vector<double>& dQ = h.model_.dQ[j];
  for (int64_t i = 0; i < packedSize(h.model_.a); ++i)
    out[i] = in[i] + (dQ.empty() ? 0.0 : dQ[static_cast<size_t>(i)]);
}

namespace {
// The state element that row `series` of Z selects.
int32_t selectedElement(const Model& m, int32_t series) {
  // Returns the first nonzero column and ignores its value, so these operations equal a product
  // with Z only for rows holding a single 1. A seasonal model's row has several and does not
  // qualify. A zero row falls back to element 0.
  for (int32_t i = 0; i < m.a; ++i)
    if (m.Z[static_cast<size_t>(series) * m.a + i] != 0.0) return i;
  return 0;
}
}  // namespace

void FilterHarness::selectPrediction(const ObservationOps* ops, int32_t series, const double* x,
                                     int32_t, double* out) {
  *out = x[selectedElement(of(ops).model_, series)];
}

double FilterHarness::selectVariance(const ObservationOps* ops, int32_t series, const double* P) {
  const int32_t i = selectedElement(of(ops).model_, series);
  // Z P Z' for a selecting row is just the diagonal element i of P.
  return P[packedSize(i) + i];
}

void FilterHarness::selectColumn(const ObservationOps* ops, int32_t series, const double* P,
                                 double* out) {
  const FilterHarness& h = of(ops);
  // P is symmetric, so unpacking row i gives column i, which is P Z' for a selecting row.
  ssnUnpackSymRow(out, P, selectedElement(h.model_, series), h.model_.a);
}

void FilterHarness::passStart(FilterModelState* state) {
  // The state pointer is taken back to its GradientState, which requires state to be the first
  // member there.
  FilterHarness& h = *reinterpret_cast<GradientState*>(state)->owner;
  const Model& m = h.model_;
  const int32_t k = state->elementCount;
  // Both record arrays are cleared so a second pass does not start from the derivatives of the
  // first. dS and ds are shared between the arrays, so they are simply cleared twice.
  for (ElementFilterRecord* array : {state->currentRecords, state->previousRecords}) {
    for (int32_t j = 0; j < k; ++j) {
      ElementFilterRecord& e = array[j];
      std::memset(e.dx, 0, sizeof(double) * m.a);
      std::memset(e.dP, 0, sizeof(double) * packedSize(m.a));
      if (m.b > 0) {
        std::memset(e.dA, 0, sizeof(double) * m.a * m.b);
        std::memset(e.dS, 0, sizeof(double) * packedSize(m.b));
        std::memset(e.ds, 0, sizeof(double) * m.b);
      }
    }
  }
  // After the clearing, the derivative of the initial covariance goes into the current records
  // only. Parameters without a noise derivative get a null pointer.
  for (int32_t j = 0; j < k; ++j) {
    if (!m.dP0[j].empty())
      std::memcpy(state->currentRecords[j].dP, m.dP0[j].data(), sizeof(double) * m.dP0[j].size());
    h.noiseDerivativePointers_[j] =
        h.noiseDerivatives_[j].empty() ? nullptr : h.noiseDerivatives_[j].data();
  }
  // The sums are refilled in place, not resized, because the model state holds pointers to their
  // storage.
  for (std::vector<double>* v : {&h.collapsedGradient_, &h.diffuseGradient_, &h.logDetTerms_[0],
                                 &h.logDetTerms_[1], &h.quadraticTerms_[0], &h.quadraticTerms_[1]})
    std::fill(v->begin(), v->end(), 0.0);
}

void FilterHarness::onPreStep(FilterRun* run, const FilterStepData*, FilterStateRecord* record,
                              int32_t) {
  FilterHarness& h = *static_cast<FilterHarness*>(run->userContext);
  // Copies are taken with a length of a for the state and the packed size for P.
  h.predictedX.emplace_back(record->x, record->x + h.model_.a);
  h.predictedP.emplace_back(record->P, record->P + packedSize(h.model_.a));
}

void FilterHarness::onPrediction(FilterRun* run, const FilterStepData* step,
                                 const FilterStepOutputs* out, int32_t) {
  FilterHarness& h = *static_cast<FilterHarness*>(run->userContext);
  // Steps without series add nothing and only entry 0 is kept of the others, so an index into
  // these vectors is not the time once a step has been skipped.
  if (step->seriesCount < 1) return;
  h.predictions.push_back(out->predictions[0]);
  h.predictionVariances.push_back(out->variances[0]);
  h.errors.push_back(out->errors[0]);
  h.errorVariances.push_back(out->errorVariances[0]);
}

void FilterHarness::onEnd(FilterRun* run, const FilterStateRecord* record, const FilterStateRecord*,
                          int32_t collapsed) {
  FilterHarness& h = *static_cast<FilterHarness*>(run->userContext);
  h.finalX.assign(record->x, record->x + h.model_.a);
  h.endCollapsed = collapsed;
}

void FilterHarness::onSmoothed(FilterRun* run, const SmootherStoredState*, const SmootherCumulants*,
                               const SmoothedStateRecord* s) {
  FilterHarness& h = *static_cast<FilterHarness*>(run->userContext);
  const int32_t a = h.model_.a;
  // The time is not among the arguments; smootherPreStep has stored it in smootherTime_
  // beforehand. The vectors indexed by it were sized by smooth().
  const size_t t = static_cast<size_t>(h.smootherTime_);
  if (h.run.smoothedState) {
    h.smoothedX[t].assign(s->x, s->x + a);
    h.smoothedV[t].assign(s->V, s->V + packedSize(a));
  }
  // The lag covariance is not symmetric, so it is copied in full as a * a values, unlike the
  // packed V.
  if (s->lagCovariance != nullptr)
    h.smoothedLag[t].assign(s->lagCovariance, s->lagCovariance + a * a);
  h.eta[t].assign(s->stateDisturbances->eta, s->stateDisturbances->eta + a);
  h.etaCovariance[t].assign(s->stateDisturbances->covariance,
                            s->stateDisturbances->covariance + packedSize(a));
}

void FilterHarness::onDisturbances(FilterRun* run, const ObservationDisturbances* d) {
  FilterHarness& h = *static_cast<FilterHarness*>(run->userContext);
  const size_t t = static_cast<size_t>(h.smootherTime_);
  h.noise[t].assign(d->noise, d->noise + d->seriesCount);
  h.noiseVariance[t].assign(d->noiseVariance, d->noiseVariance + d->seriesCount);
}

// Wires the model, tables, callbacks and workspace together. The structures hold pointers to
// members of this object and to the storage of its vectors, so a harness must stay at its address
// and those vectors must not be resized afterwards. Errors are left in allocStatus_ and not
// thrown.
FilterHarness::FilterHarness(HostServices* host, const Model& model, const std::vector<double>& y,
                             RunOptions options)
    : model_(model), y_(y), options_(options) {
  const int32_t a = model_.a;
  const int32_t b = model_.b;
  // y holds p values per time, so 10 values of a two-series model are 5 times. This must be taken
  // before y_ is lengthened by the forecast steps.
  n_ = static_cast<int32_t>(y_.size() / model_.p);
  Tt_.assign(static_cast<size_t>(a) * a, 0.0);
  for (int32_t i = 0; i < a; ++i)
    for (int32_t j = 0; j < a; ++j)
      Tt_[static_cast<size_t>(j) * a + i] = model_.T[static_cast<size_t>(i) * a + j];
  // Large enough for a product of an a by a matrix with up to max(a, b, 1) columns.
  scratch_.assign(static_cast<size_t>(a) * std::max({a, b, 1}), 0.0);
  scratch2_.assign(static_cast<size_t>(packedSize(a)) + 1, 0.0);
  // Forecast steps read no observations, but the series must be there to point at.
  y_.resize(static_cast<size_t>(n_ + options.h) * model_.p, kRtMissing);

  const char zeros[24] = {};
  pool_ = host->createPool(host, zeros, nullptr, "filter-test");
  layout.n = n_;
  layout.h = options.h;
  layout.constantCount = model_.p;
  allocStatus_ = ssnAllocFilterWorkspace(pool_, &layout, a, b, options.mode, options.fileStore,
                                         options.blockCount, &workspace_);

  systemTable_.owner = this;
  StateSpaceSystemOps& ops = systemTable_.ops;
  ops.transitionTimesColumns = transitionTimes;
  ops.propagateCovariance = propagate;
  ops.propagateTransposed = propagateTransposed;
  ops.transposedTimesColumns = transposedTimes;
  ops.addDisturbanceCovariance = addQ;
  ops.disturbanceCovariance = getQ;
  // Keeps the unscaled transition, since setTime overwrites model_.T.
  baseT_ = model_.T;
  if (options.sparseTransition != 0) buildSparseTransition();
  if (options.staying != RunOptions::Staying::kNone) {
    ops.timeVarying = 1;
    ops.setTime = setTime;
    // With kVariesAsked, setTime changes T just as with kVaries, but the stayingSystem entry is
    // not filled in.
    if (options.staying == RunOptions::Staying::kStays ||
        options.staying == RunOptions::Staying::kVaries)
      ops.stayingSystem = stayingSystem;
  }
  if (options.blockTransition != 0) {
    // Blocks of two where a state and the next are coupled, else of one; anything outside the
    // blocks must be zero.
    const auto at = [&](int32_t i, int32_t j) { return model_.T[static_cast<size_t>(i) * a + j]; };
    std::vector<char> inBlock(static_cast<size_t>(a) * a, 0);
    for (int32_t i = 0; i < a;) {
      // A local linear trend gives one block {0, 2} with values 1, 1, 0, 1. A trigonometric season
      // of period 12 gives six blocks of two and one of one for state 12.
      const int32_t size = i + 1 < a && (at(i, i + 1) != 0.0 || at(i + 1, i) != 0.0) ? 2 : 1;
      blockLayout_.insert(blockLayout_.end(), {i, size});
      for (int32_t r = i; r < i + size; ++r)
        for (int32_t c = i; c < i + size; ++c) {
          inBlock[static_cast<size_t>(r) * a + c] = 1;
          blockValues_.push_back(at(r, c));
        }
      // Pads a single value to four, so block number q starts at blockValues_[4 * q] whatever the
      // sizes before it.
      if (size == 1) blockValues_.insert(blockValues_.end(), {0.0, 0.0, 0.0});
      i += size;
    }
    // The dummy season of period 12 fails here: its row 2 has -1 in columns 2 to 12, while its
    // block covers only columns 2 and 3.
    for (int32_t r = 0; r < a; ++r)
      for (int32_t c = 0; c < a; ++c)
        if (!inBlock[static_cast<size_t>(r) * a + c] && at(r, c) != 0.0)
          allocStatus_ = kSsnInconsistent;
    // The pointers are taken after the last insert, as growing the vectors could move their
    // storage.
    blocks_ = {static_cast<int32_t>(blockLayout_.size() / 2), blockLayout_.data(),
               blockValues_.data()};
    ops.blocks = &blocks_;
  }
  observationTable_.owner = this;
  observationTable_.ops.prediction = selectPrediction;
  observationTable_.ops.variance = selectVariance;
  observationTable_.ops.covarianceColumn = selectColumn;

  system.stateDimension = a;
  system.diffuseCount = b;
  system.ops = &systemTable_.ops;
  system.sparseObservationRows = options.sparseRows;
  system.observationOps = options.observationOps ? &observationTable_.ops : nullptr;

  // Taken after the resize above, so the pointer covers the forecast steps too.
  observations.y = y_.data();
  observations.noiseVariances = model_.H.data();
  observations.rows = model_.Z.data();
  data.stateDimension = a;
  data.diffuseCount = b;
  data.layout = &layout;
  data.observations = &observations;
  data.system = &systemData;
  data.initialState = model_.x0.data();
  data.initialCovariance = model_.P0.data();
  data.initialDiffuse = b > 0 ? model_.A0.data() : nullptr;

  run.tolerance = options.tolerance;
  run.collapseWhileFiltering = options.collapseWhileFiltering;
  run.workspace = workspace_;
  run.userContext = this;
  run.preStep = onPreStep;
  run.predictionOutput = onPrediction;
  run.endOfData = onEnd;
  run.keepSmoothingErrors = 1;
  // onSmoothed reads this flag back and skips the smoothed state and its covariance when it is 0.
  run.smoothedState = options.mode >= kWorkspaceStates ? 1 : 0;
  run.smoothedDisturbances = 1;
  run.lagOneProducts = options.lagOne;
  run.smootherOutput = onSmoothed;
  run.disturbanceOutput = onDisturbances;
  // Runs ahead of the output callbacks and leaves them the time to store under. The lambda
  // captures nothing, so it converts to a plain function pointer and reaches the harness through
  // userContext.
  run.smootherPreStep = [](FilterRun* r, int32_t t, const double*, const double*, double,
                           const SmootherCumulants*) {
    static_cast<FilterHarness*>(r->userContext)->smootherTime_ = t;
  };

  if (options.gradient) {
    const int32_t k = static_cast<int32_t>(model_.params.size());
    ElementFilterRecord* records = nullptr;
    // One allocation serves both arrays of k + 1 records: with k = 3 the current ones are 0 to 3
    // and the previous ones 4 to 7. On failure the constructor leaves before gradientRun is set.
    if (ssnAllocRunRecords(pool_, a, b, model_.p, 0, 2 * (k + 1), &records) != kSsnOk) {
      allocStatus_ = kSsnNoElementRecords;
      return;
    }
    for (int32_t j = 0; j < k; ++j) {  // S derivatives are shared by the two arrays
      records[k + 1 + j].dS = records[j].dS;
      records[k + 1 + j].ds = records[j].ds;
    }
    active_ = options.activeElements;
    // An empty list activates each of the k parameters. A shorter list is padded with zeros, so
    // {0, 1} with k = 3 becomes {0, 1, 0}.
    active_.resize(size_t(k), options.activeElements.empty() ? 1 : 0);
    for (auto* v : {&collapsedGradient_, &diffuseGradient_, &logDetTerms_[0], &logDetTerms_[1],
                    &quadraticTerms_[0], &quadraticTerms_[1]})
      v->assign(k, 0.0);
    noiseDerivatives_.assign(k, {});
    noiseDerivativePointers_.assign(k, nullptr);
    for (int32_t j = 0; j < k; ++j) {
      if (model_.dH[j].empty()) continue;
      // The model's dH is constant, but the derivative array is laid out by time, so its p values
      // are repeated n_ times: 10 values for two series over 5 times. The forecast steps are not
      // covered.
      for (int32_t t = 0; t < n_; ++t)
        noiseDerivatives_[j].insert(noiseDerivatives_[j].end(), model_.dH[j].begin(),
                                    model_.dH[j].end());
    }
    elementTable_.owner = this;
    elementTable_.ops.derivativeTimesColumns = derivativeTimes;
    elementTable_.ops.firstDerivativeProduct = firstProduct;
    elementTable_.ops.secondDerivativeProduct = secondProduct;
    elementTable_.ops.addDerivativeCovariance = addDerivativeQ;
    gradientState_.owner = this;
    FilterModelState& s = gradientState_.state;
    s.elementCount = k;
    s.elementActive = active_.data();
    s.elementKinds = model_.kinds.data();
    // Index 0 of the term arrays belongs to the diffuse part and index 1 to the collapsed part.
    s.collapsedGradient = collapsedGradient_.data();
    s.diffuseGradient = diffuseGradient_.data();
    s.diffuseLogDetTerms = logDetTerms_[0].data();
    s.collapsedLogDetTerms = logDetTerms_[1].data();
    s.diffuseQuadraticTerms = quadraticTerms_[0].data();
    s.collapsedQuadraticTerms = quadraticTerms_[1].data();
    s.noiseVarianceDerivatives = noiseDerivativePointers_.data();
    s.elementOps = &elementTable_.ops;
    s.currentRecords = records;
    s.previousRecords = records + k + 1;
    s.gradientStep = ssnGradientStep;
    s.elementTransition = ssnGradientTransition;
    s.elementSwap = ssnElementSwap;
    s.passStart = passStart;
    system.modelState = &s;
    run.gradientRun = 1;
  }
}

// The run store is closed first, because the workspace it belongs to was allocated from the pool.
// The null tests cover a constructor whose allocations failed.
FilterHarness::~FilterHarness() {
  if (workspace_ != nullptr) ssnCloseRunStore(workspace_);
  if (pool_ != nullptr) pool_->release(pool_);
}

// The callbacks append to these vectors, so without the clearing a second run would follow the
// first in the same record.
int32_t FilterHarness::filter() {
  predictedX.clear();
  predictedP.clear();
  predictions.clear();
  predictionVariances.clear();
  errors.clear();
  errorVariances.clear();
  return ssnDiffuseFilter(&system, &data, &run);
}

// Call after filter(), whose stored results the backward pass works from. The outputs get one
// empty slot per observed time, and a slot stays empty if its callback does not fill it.
int32_t FilterHarness::smooth() {
  for (auto* v :
       {&smoothedX, &smoothedV, &smoothedLag, &eta, &etaCovariance, &noise, &noiseVariance})
    v->assign(n_, {});
  return ssnSmoother(&system, &data, &run);
}

// Evaluates the totals left in the workspace by the latest filter run. The status code is dropped,
// so only the value reaches the caller.
double FilterHarness::deviance() const {
  int32_t code = 0;
  return ssnProfileLogLikelihood(&workspace_->totals, kDevianceDiffuse, 0, 0, &code);
}

// The derivative is accumulated in two parts, for the diffuse and the collapsed stretch, and their
// sum is the whole. Without the gradient option the arrays are empty and so is the result.
std::vector<double> FilterHarness::gradient() const {
  std::vector<double> g(collapsedGradient_.size());
  for (size_t j = 0; j < g.size(); ++j) g[j] = collapsedGradient_[j] + diffuseGradient_[j];
  return g;
}

}  // namespace ssntest
