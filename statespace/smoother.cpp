// The augmented smoother (de Jong 1991; univariate treatment of the series, Koopman and Durbin
// 2000): backward over the stored per-observation results and predicted states of the last
// forward pass, with the diffuse effects entering through the final beta-hat and P_beta.
#include "statespace/smoother.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "runtime/missing.h"
#include "statespace/dense_algebra.h"
#include "statespace/diffuse_pin.h"
#include "statespace/filter_pass_support.h"
#include "statespace/filter_workspace.h"
#include "statespace/fp_guard.h"
#include "statespace/packed_rows.h"
#include "statespace/packed_symmetric.h"
#include "statespace/pass_deadline.h"
#include "statespace/small_kernels.h"
#include "statespace/staying_transition.h"
#include "statespace/vector_kernels.h"

using ssn_detail::addOuter;
using ssn_detail::clearValues;
using ssn_detail::copyValues;
using ssn_detail::packedSize;

namespace {

// Scratch of one smoother step, carved from the workspace's work block (6 m^2 + 8 m).
struct SmootherScratch {
  double* vecA;      // a
  double* vecB;      // b
  double* vecB2;     // b
  double* block[6];  // m by m each
};

SmootherScratch carveScratch(double* work, int64_t m) {
  SmootherScratch s{};
  s.vecA = work;
  s.vecB = work + m;
  s.vecB2 = work + 2 * m;
  for (int k = 0; k < 6; ++k) s.block[k] = work + 4 * m + k * m * m;
  return s;
}

// The inputs (their bits) and the results of the side of a smoother observation step that
// depends on N, K, F and Z alone (BackwardPass::scalarDiffuseRun).
struct CumulantSide {
  uint64_t N = 0, K = 0, F = 0, Z = 0;
  bool valid = false;
  double c = 0.0, D = 0.0, NUpdated = 0.0;
};

constexpr uint64_t kNegativeZero = uint64_t{1} << 63;

// An observation's update of the cumulant N (packed, order a) with the gain column K = P Z' of
// the filter, c = 1/F and the row Z: NK = N K, D = c + c^2 K'NK and N += D Z'Z - c (NK Z + Z'NK').
// Returns D; NK is left in `NK`. With the order as a constant (below the checked loop limit of
// small_kernels.h) the products are those of the general kernels, in the same order.
template <class Order>
[[gnu::always_inline]] inline double cumulantUpdate(double* N, double* NK, const double* Z,
                                                    const double* K, double c, Order a) {
  if constexpr (ssn_detail::kConstantOrder<Order>) {
    ssn_detail::symTimesVector(NK, N, K, a);
  } else {
    ssnSymTimesMatT(NK, N, K, a, 1);
  }
  const double D = c + c * c * ssnVecDot(K, NK, a);
  if constexpr (ssn_detail::kConstantOrder<Order>) {
    ssn_detail::addRank1Rows(N, Z, a, D);
    ssn_detail::addRank2Rows(N, NK, Z, a, -c);
  } else {
    ssnPackedRank1Update(N, N, Z, a, D, 0, nullptr);
    ssnPackedRank2Update(N, NK, Z, a, -c, 1, nullptr);
  }
  return D;
}

class BackwardPass {
 public:
  BackwardPass(const FilterSystem* system, FilterData* data, FilterRun* run)
      : system_(*system),
        data_(*data),
        run_(*run),
        w_(*run->workspace),
        a_(system->stateDimension),
        b_(system->diffuseCount),
        n_(data->layout->n),
        unit_(ssnVarianceUnit(run)),
        tauE_(ssnVarianceTolerance(run->tolerance)),
        tauF_(tauE_ * unit_),
        tauS_(ssnSingularityTolerance(run->tolerance)),
        keepErrors_(run->keepSmoothingErrors != 0 || run->smootherGradientRun != 0),
        smoothDisturbances_(run->smoothedDisturbances != 0 || run->smootherGradientRun != 0),
        gradient_(run->smootherGradientRun != 0),
        lagOne_(run->lagOneProducts != 0 && w_.mode == kWorkspaceLagOne),
        scratch_(carveScratch(w_.work, std::max({a_, b_, 1}))) {}

  int32_t run();

 private:
  void setUp();
  void observationStep(int32_t p);
  template <class Order, class Count>
  void observationStepOf(Count p, Order a);
  // With the diffuse count b as a constant too where it equals the order.
  template <class Order, class Count, class Diffuse>
  void observationStepWith(Count p, Order a, Diffuse b);
  int32_t fetchStored(int32_t t);
  void pointAtStored(const double* record);
  void smoothState();
  void smoothDisturbances();
  template <class Order>
  void smoothDisturbancesOf(Order a);
  template <class Order, class Diffuse>
  void smoothDisturbancesWith(Order a, Diffuse b);
  void enterDiffusePart();
  void stepBack(int32_t t);
  void placeSystem(int32_t time);
  void beginStep(int32_t t, int32_t p);
  void handOut();
  // The steps of a staying order-1 system with one series at every time point in a loop of
  // their own: whether the pass may run them so (records in memory, observations placed by
  // offset, no lag-one products), and the loop, whose steps are run()'s in the same order with
  // the order and the series count as constants and the observations moved by one.
  bool scalarRunEligible() const;
  int32_t scalarRun();
  void moveObservationsBack();
  // scalarRun with one diffuse column and no per-step outputs but the disturbances' hooks: the
  // cumulants r, N and R held in values, each product and sum that of observationStepOf,
  // smoothDisturbancesOf and stepBack for that case.
  bool scalarDiffuseRunEligible() const;
  int32_t scalarDiffuseRun();

  const FilterSystem& system_;
  FilterData& data_;
  FilterRun& run_;
  FilterWorkspace& w_;
  const int32_t a_, b_, n_;
  // The data's variance unit; the tolerance of diffuse rows (no unit), of variances (in the
  // unit) and the singularity tolerance.
  const double unit_, tauE_, tauF_, tauS_;
  const bool keepErrors_, smoothDisturbances_, gradient_, lagOne_;
  SmootherScratch scratch_;

  FilterStepData step_{};
  FilterSystemStep systemStep_{};
  int current_ = 0;  // which copy of r, N and R is current
  // The diffuse rows E, the stored A and the cumulant R are zero after the collapse: the
  // b-column terms are skipped there.
  bool diffusePart_ = false;
  int64_t offset_ = 0;       // observations before the current time
  int64_t bufferStart_ = 0;  // file store: first time held in the store buffer
  const double* v_ = nullptr;
  const double* F_ = nullptr;
  const double* K_ = nullptr;
  const double* E_ = nullptr;
  SmootherStoredState stored_{};
  SmootherCumulants cumulants_{};
  SmoothedStateRecord smoothed_{};
  ObservationDisturbances observation_{};
  StateDisturbances disturbance_{};
  const double* storedLagCovariance_ = nullptr;
  const double* storedLagDiffuse_ = nullptr;
  StayingSystem staying_{};  // what the system table said after the last setTime
  PassDeadline deadline_;    // the run's time limit, read after so much work
};

void BackwardPass::placeSystem(int32_t time) {
  if (data_.advanceSystemData != nullptr)
    data_.advanceSystemData(&data_, time, 0, &systemStep_);
  else
    ssnPlaceSystemStep(&data_, time, &systemStep_);
  const StateSpaceSystemOps* ops = system_.ops;
  if (ops->timeVarying == 0 || staying_.stays != 0) return;
  ops->setTime(ops, &systemStep_, 1);
  if (ops->stayingSystem != nullptr) ops->stayingSystem(ops, &staying_);
}

void BackwardPass::setUp() {
  step_ = FilterStepData{};
  offset_ = w_.observationSlots;
  ssnPlaceObservations(&system_, &data_, offset_, &step_);
  if (data_.fillStepData != nullptr) data_.fillStepData(&data_, 0, &step_, data_.layout);
  systemStep_ = FilterSystemStep{};
  ssnPlaceSystemStep(&data_, 0, &systemStep_);
  if (data_.fillSystemStep != nullptr) data_.fillSystemStep(&data_, 1, &systemStep_);
  // At time t the system holds the transition from t - 1, whose T' moves the cumulants back.
  if (n_ >= 2) placeSystem(n_ - 2);
  if (gradient_ && system_.modelState->smootherStart != nullptr)
    system_.modelState->smootherStart(system_.modelState, &run_);

  current_ = 0;
  clearValues(w_.r[0], a_);
  clearValues(w_.N[0], packedSize(a_));
  clearValues(w_.R[0], int64_t{a_} * b_);
  bufferStart_ = n_;

  stored_ = SmootherStoredState{};
  stored_.a = a_;
  stored_.b = b_;
  stored_.betaHat = w_.betaHat;
  stored_.betaCovariance = w_.betaCovariance;
  cumulants_ = SmootherCumulants{};
  cumulants_.a = a_;
  cumulants_.b = b_;
  observation_ = ObservationDisturbances{};
  observation_.b = b_;
  observation_.u = w_.u;
  observation_.D = w_.D;
  observation_.noise = w_.noise;
  observation_.noiseVariance = w_.noiseVariance;
  disturbance_ = StateDisturbances{};
  disturbance_.a = a_;
  disturbance_.b = b_;
  disturbance_.eta = w_.eta;
  disturbance_.covariance = w_.etaCovariance;
  smoothed_ = SmoothedStateRecord{};
  smoothed_.a = a_;
  smoothed_.b = b_;
  smoothed_.x = w_.smoothedX;
  smoothed_.V = w_.smoothedV;
  smoothed_.betaHat = w_.betaHat;
  smoothed_.betaCovariance = w_.betaCovariance;
  smoothed_.cross = w_.smoothedCross;
  smoothed_.lagCovariance = lagOne_ ? w_.smoothedLag : nullptr;
  smoothed_.observationDisturbances = &observation_;
  smoothed_.stateDisturbances = &disturbance_;
}

// The series of one time point, last to first: the smoothing error u = (v - K'r)/F and its
// variance D update r and N; the diffuse rows update R. With the state order as a constant for
// the small orders (withStateOrder): the products are those of the general kernels, in the
// same order.
void BackwardPass::observationStep(int32_t p) {
  ssn_detail::withStateOrder(a_, [&](auto a) { observationStepOf(p, a); });
}

template <class Order, class Count>
void BackwardPass::observationStepOf(Count p, Order a) {
  if constexpr (ssn_detail::kConstantOrder<Order>) {
    if (b_ == a) return observationStepWith(p, a, a);
  }
  observationStepWith(p, a, b_);
}

template <class Order, class Count, class Diffuse>
void BackwardPass::observationStepWith(Count p, Order a, Diffuse b) {
  using ssn_detail::addScaledShort;
  // The orders taken as constants are all below the checked loop limit (small_kernels.h).
  constexpr bool kShort = ssn_detail::kConstantOrder<Order>;
  double* r = w_.r[current_];
  double* N = w_.N[current_];
  double* R = w_.R[current_];
  double* NK = scratch_.vecA;
  double* e = scratch_.vecB;
  double* KR = scratch_.vecB2;
  for (int32_t i = p - 1; i >= 0; --i) {
    const double H = step_.noiseVariances != nullptr ? step_.noiseVariances[i] : 0.0;
    const double v = v_[i];
    const double F = F_[i];
    if (rtIsMissing(v) || !(F >= tauF_)) {
      // Given beta an observation that fixed diffuse effects is exact and moves nothing; the
      // estimate goes back to the coordinates of the diffuse columns before it.
      if (diffusePart_ && w_.pinnedObservations > 0 && !rtIsMissing(v)) {
        const double* E = E_ + int64_t{i} * b;
        const int32_t column = ssnPinnedColumn(E, b, tauE_);
        if (column >= 0)
          ssnUnpinEstimate(b, E, v, column, w_.betaHat, w_.betaCovariance, scratch_.vecB);
      }
      if (keepErrors_) {
        w_.u[i] = 0.0;
        w_.D[i] = 0.0;
        w_.noise[i] = 0.0;
        w_.noiseVariance[i] = H;
      }
      continue;
    }
    const double* Z = step_.rows + int64_t{i} * a;
    const double* K = K_ + int64_t{i} * a;
    const double c = 1.0 / F;
    double u = c * (v - ssnVecDot(K, r, a));
    double D = cumulantUpdate(N, NK, Z, K, c, a);
    if constexpr (kShort) {
      addScaledShort(r, Z, a, u, [&] { ssnAxpyContiguous(r, Z, a, u); });
    } else {
      ssnAxpyContiguous(r, Z, a, u);
    }
    if (diffusePart_) {
      const double* E = E_ + int64_t{i} * b;
      if constexpr (kShort) {
        ssn_detail::rowTimesMatrix(KR, K, R, a, b);
      } else {
        ssnMatMul(KR, K, R, 1, a, b);
      }
      for (int32_t j = 0; j < b; ++j) e[j] = c * (E[j] - KR[j]);
      if (keepErrors_) {
        u += ssnVecDot(e, w_.betaHat, b);
        D -= ssn_detail::packedQuadratic(w_.betaCovariance, b, e);
      }
      addOuter(R, a, b, 1.0, Z, e);
    }
    if (keepErrors_) {
      w_.u[i] = u;
      w_.D[i] = D;
      const bool noise = !gradient_ && H > 0.0;
      w_.noise[i] = noise ? H * u : 0.0;
      w_.noiseVariance[i] = noise ? H * (1.0 - D * H) : 0.0;
    }
  }
}

// The stored predicted record of time t: from memory, or from the file a block at a time.
int32_t BackwardPass::fetchStored(int32_t t) {
  const double* record;
  if (w_.fileStore) {
    if (t < bufferStart_) {
      const int64_t first = std::max<int64_t>(0, int64_t{t} - w_.blockCount + 1);
      if (ssnStoreRead(&w_, first, t - first + 1) != kSsnOk) return kSsnStoreFailed;
      bufferStart_ = first;
    }
    record = w_.store + (t - bufferStart_) * w_.recordSize;
  } else {
    record = ssnStoreRecord(&w_, t);
  }
  pointAtStored(record);
  return kSsnOk;
}

void BackwardPass::pointAtStored(const double* record) {
  stored_.x = record;
  stored_.P = record + a_;
  stored_.A = stored_.P + packedSize(a_);
  storedLagCovariance_ = lagOne_ ? stored_.A + int64_t{a_} * b_ : nullptr;
  storedLagDiffuse_ = lagOne_ ? storedLagCovariance_ + int64_t{a_} * a_ : nullptr;
}

// x-hat = x + P r + G beta-hat and V = P - P N P + G P_beta G' with G = A + P R; with the lag-one
// products also the smoothed covariance of x_{t-1} and x_t.
void BackwardPass::smoothState() {
  const int32_t a = a_;
  const int32_t b = b_;
  const int32_t packedA = static_cast<int32_t>(packedSize(a));
  const double* r = w_.r[current_];
  const double* N = w_.N[current_];
  const double* R = w_.R[current_];
  double* G = scratch_.block[0];
  double* t1 = scratch_.block[1];
  double* t2 = scratch_.block[2];
  double* t3 = scratch_.block[3];
  double* t4 = scratch_.block[4];

  ssnSymTimesMatT(scratch_.vecA, stored_.P, r, a, 1);
  ssnVecAdd(smoothed_.x, stored_.x, scratch_.vecA, a);
  ssnSymSandwichPacked(t1, stored_.P, N, stored_.P, a);
  ssnVecAxpy(smoothed_.V, stored_.P, t1, packedA, -1.0);
  if (diffusePart_) {
    ssnSymTimesMat(G, stored_.P, R, a, b);
    ssnVecAdd(G, G, stored_.A, a * b);
    ssnMatMul(scratch_.vecA, G, w_.betaHat, a, b, 1);
    ssnVecAdd(smoothed_.x, smoothed_.x, scratch_.vecA, a);
    ssnPackedSandwich(t1, G, w_.betaCovariance, G, a, b);
    ssnVecAdd(smoothed_.V, smoothed_.V, t1, packedA);
    ssnMatTimesSym(smoothed_.cross, G, w_.betaCovariance, a, b);
  } else {
    clearValues(smoothed_.cross, int64_t{a} * b);
  }
  if (!lagOne_) return;
  // L - L N P + (A- + L R) P_beta G', L = P T' of the previous update, A- its diffuse columns.
  const double* L = storedLagCovariance_;
  ssnSymTimesSym(t1, N, stored_.P, a);
  ssnMatMul(t2, L, t1, a, a, a);
  ssnVecAxpy(smoothed_.lagCovariance, L, t2, a * a, -1.0);
  if (diffusePart_) {
    ssnMatMul(t3, L, R, a, a, b);
    ssnVecAdd(t3, t3, storedLagDiffuse_, a * b);
    ssnMatTimesSym(t4, t3, w_.betaCovariance, a, b);
    ssnMatMulABt(t1, t4, G, a, b, a);
    ssnVecAdd(smoothed_.lagCovariance, smoothed_.lagCovariance, t1, a * a);
  }
}

// eta-hat = Q r* and its covariance Q - Q N* Q, with r* = r + R beta-hat, N* = N - R P_beta R'.
void BackwardPass::smoothDisturbances() {
  ssn_detail::withStateOrder(a_, [&](auto a) { smoothDisturbancesOf(a); });
}

// With the state order as a constant for the small orders: the products and sums of the
// general kernels, in the same order.
template <class Order>
void BackwardPass::smoothDisturbancesOf(Order a) {
  if constexpr (ssn_detail::kConstantOrder<Order>) {
    if (b_ == a) return smoothDisturbancesWith(a, a);
  }
  smoothDisturbancesWith(a, b_);
}

template <class Order, class Diffuse>
void BackwardPass::smoothDisturbancesWith(Order a, Diffuse b) {
  constexpr bool kConstant = ssn_detail::kConstantOrder<Order>;
  const int32_t packedA = static_cast<int32_t>(packedSize(a));
  const double* r = w_.r[current_];
  const double* N = w_.N[current_];
  const double* R = w_.R[current_];
  double* rStar = scratch_.block[1];
  double* NStar = scratch_.block[2];
  double* t1 = scratch_.block[3];
  ssn_detail::copyShort(rStar, r, a);
  if constexpr (kConstant) {
    constexpr int32_t kPacked = Order::value * (Order::value + 1) / 2;
    ssn_detail::copyShort(NStar, N, std::integral_constant<int32_t, kPacked>{});
  } else {
    copyValues(NStar, N, packedA);
  }
  if (diffusePart_) {
    if constexpr (kConstant) {
      ssn_detail::matrixTimesVector(scratch_.vecA, R, w_.betaHat, a, b);
      ssn_detail::packedSandwich(t1, R, w_.betaCovariance, R, a, b);
    } else {
      ssnMatMul(scratch_.vecA, R, w_.betaHat, a, b_, 1);
      ssnPackedSandwich(t1, R, w_.betaCovariance, R, a, b_);
    }
    if (a == 1) {
      // The kernels' one sum each (in place, an order below 3), without their calls.
      rStar[0] += scratch_.vecA[0];
      NStar[0] += -1.0 * t1[0];
    } else if constexpr (kConstant) {
      // The same sums by the checked kernels: a scale of 1 or -1 gives the BLAS's bits, and a
      // sum that is not finite takes the guarded call, which raises what it raised.
      constexpr std::integral_constant<int32_t, Order::value*(Order::value + 1) / 2> kPackedA;
      ssn_detail::addScaledShort(rStar, scratch_.vecA, a, 1.0,
                                 [&] { ssnVecAdd(rStar, rStar, scratch_.vecA, a); });
      ssn_detail::addScaledShort(NStar, t1, kPackedA, -1.0,
                                 [&] { ssnVecAxpy(NStar, NStar, t1, packedA, -1.0); });
    } else {
      ssnVecAdd(rStar, rStar, scratch_.vecA, a);
      ssnVecAxpy(NStar, NStar, t1, packedA, -1.0);
    }
  }
  smoothed_.scoreCumulant = rStar;
  smoothed_.scoreCumulantVariance = NStar;
  if (gradient_) return;
  const double* Q = system_.ops->disturbanceCovariance(system_.ops);
  if constexpr (kConstant) {
    ssn_detail::symTimesVector(w_.eta, Q, rStar, a);
  } else {
    ssnSymTimesMatT(w_.eta, Q, rStar, a, 1);
  }
  ssnSymSandwichPacked(t1, Q, NStar, Q, a);
  ssnVecAxpy(w_.etaCovariance, Q, t1, packedA, -1.0);
}

// At the collapse time the cumulants of the collapsed part (prior x + A beta-hat, P + A S^-1 A'
// at the collapse) become those of the diffuse part, conditional on beta (prior x + A beta, P):
// N = N_c + N_c A M^- A'N_c with M = S - A'N_c A (Woodbury), R = -N A, and r = r_c - R beta-hat,
// which keeps the smoothed means of the collapsed part and makes the variances exact.
void BackwardPass::enterDiffusePart() {
  const int32_t a = a_;
  const int32_t b = b_;
  double* N = w_.N[current_];
  double* R = w_.R[current_];
  const double* A = w_.collapseDiffuse;
  double* NA = scratch_.block[1];
  double* full = scratch_.block[2];
  double* M = scratch_.block[3];
  double* Minv = scratch_.block[4];
  double* product = scratch_.block[5];
  ssnSymTimesMat(NA, N, A, a, b);
  ssnMatMulAtB(full, A, NA, b, a, b);
  int64_t k = 0;
  for (int32_t i = 0; i < b; ++i)
    for (int32_t j = 0; j <= i; ++j, ++k) M[k] = w_.totals.S[k] - full[int64_t{i} * b + j];
  ssnSymFactorRank(M, b, Minv, nullptr, nullptr, nullptr, tauS_, scratch_.vecB, w_.pivotFlags,
                   unit_);
  ssnPackedSandwich(product, NA, Minv, NA, a, b);
  ssnVecAdd(N, N, product, static_cast<int32_t>(packedSize(a)));
  ssnSymTimesMat(R, N, A, a, b);
  ssnVecScale(R, R, a * b, -1.0);
  ssnMatMul(scratch_.vecA, R, w_.betaHat, a, b, 1);
  ssnVecAxpy(w_.r[current_], w_.r[current_], scratch_.vecA, a, -1.0);
}

// r <- T'r, N <- T'N T and R <- T'R into the other copies, then the system moves back a time.
void BackwardPass::stepBack(int32_t t) {
  const int previous = 1 - current_;
  if (a_ == 1 && staying_.stays != 0 && staying_.scalar != 0) {
    // The order-1 T = t of a staying system: the system table's scalar forms of the products.
    const double t = staying_.transition;
    w_.r[previous][0] = 0.0 + t * w_.r[current_][0];
    w_.N[previous][0] = 0.0;
    w_.N[previous][0] += w_.N[current_][0] * t * t;
    if (b_ > 0) {
      if (diffusePart_)
        for (int32_t j = 0; j < b_; ++j) w_.R[previous][j] = 0.0 + t * w_.R[current_][j];
      else
        clearValues(w_.R[previous], b_);
    }
  } else if (a_ >= 2 && staying_.stays != 0 && staying_.sparse != 0 &&
             staying_.transposedRows->rows == a_) {
    // A staying system's sparse rows and pair lists: the table's products formed in place.
    ssn_detail::withStateOrder(a_, [&](auto a) {
      const SparseRows& T = *staying_.transposedRows;
      ssn_detail::sparseRowsTransposedTimes(w_.r[previous], T, w_.r[current_], a,
                                            std::integral_constant<int32_t, 1>{});
      ssn_detail::addPairProducts(w_.N[previous], w_.N[current_], staying_.transposedPairs,
                                  staying_.transposedPairCount, false, a);
      if (b_ > 0) {
        const auto R = [&](auto b) {
          if (diffusePart_)
            ssn_detail::sparseRowsTransposedTimes(w_.R[previous], T, w_.R[current_], a, b);
          else
            ssn_detail::clearShort(a, w_.R[previous], int64_t{a} * b);
        };
        if (b_ == a)
          R(a);
        else
          R(b_);
      }
    });
  } else if (a_ > 0) {
    const StateSpaceSystemOps* ops = system_.ops;
    ops->transposedTimesColumns(ops, w_.r[current_], 1, w_.r[previous]);
    ops->propagateTransposed(ops, w_.N[current_], w_.N[previous], 0);
    if (b_ > 0) {
      if (diffusePart_)
        ops->transposedTimesColumns(ops, w_.R[current_], b_, w_.R[previous]);
      else
        clearValues(w_.R[previous], int64_t{a_} * b_);
    }
  }
  if (t >= 2) placeSystem(t - 2);
  current_ = previous;
}

// The step records of time t (p series, observations placed): the per-observation results,
// the cumulants for the pre-step hook, and the diffuse part, entered at the collapse time.
void BackwardPass::beginStep(int32_t t, int32_t p) {
  step_.seriesCount = p;
  step_.time = t;
  v_ = w_.errors + offset_;
  F_ = w_.errorVariances + offset_;
  K_ = w_.gains + offset_ * a_;
  E_ = w_.diffuseRows + offset_ * b_;
  cumulants_.r = w_.r[current_];
  cumulants_.N = w_.N[current_];
  cumulants_.R = w_.R[current_];
  cumulants_.rPrevious = w_.r[1 - current_];
  cumulants_.NPrevious = w_.N[1 - current_];
  cumulants_.RPrevious = w_.R[1 - current_];
  if (run_.smootherPreStep != nullptr)
    run_.smootherPreStep(&run_, t, w_.betaHat, w_.betaCovariance, tauS_, &cumulants_);

  diffusePart_ = b_ > 0 && (w_.stillDiffuse || t <= w_.totals.collapseIndex);
  if (b_ > 0 && a_ > 0 && !w_.stillDiffuse && t == w_.totals.collapseIndex) enterDiffusePart();
}

// The step's results to the model's smoothing hook and to the run's output.
void BackwardPass::handOut() {
  if (gradient_ && system_.modelState->smootherGradient != nullptr)
    system_.modelState->smootherGradient(system_.modelState, system_.ops, &systemStep_, &smoothed_,
                                         w_.work);
  if (run_.smootherOutput != nullptr) run_.smootherOutput(&run_, &stored_, &cumulants_, &smoothed_);
}

bool BackwardPass::scalarRunEligible() const {
  const FilterObsLayout* layout = data_.layout;
  const FilterObsData* obs = data_.observations;
  return a_ == 1 && staying_.stays != 0 && staying_.scalar != 0 && !lagOne_ && !w_.fileStore &&
         layout->varyingCounts == 0 && layout->constantCount == 1 &&
         data_.fillStepData == nullptr && data_.advanceObservations == nullptr && obs != nullptr &&
         obs->y != nullptr && obs->rows != nullptr &&
         (obs->rowsVary == 0 || obs->derivativeRowsWork == nullptr ||
          obs->derivativeRows == nullptr || obs->derivativeItemCount == 0);
}

// The observation of the time point at offset_, where ssnPlaceObservations would place it (the
// other fields of the step record do not depend on the offset).
void BackwardPass::moveObservationsBack() {
  const FilterObsData* obs = data_.observations;
  step_.y = obs->y + offset_;
  if (obs->rowsVary != 0) step_.rows = obs->rows + offset_;
  if (obs->noiseVaries != 0 && obs->noiseVariances != nullptr)
    step_.noiseVariances = obs->noiseVariances + offset_;
  if (obs->regressors != nullptr) step_.regressors = obs->regressors + offset_ * b_;
  if (obs->offsets != nullptr) step_.offsets = obs->offsets + offset_;
}

int32_t BackwardPass::scalarRun() {
  const std::integral_constant<int32_t, 1> one;
  const bool keepsStates = w_.mode >= kWorkspaceStates;
  for (int32_t t = n_ - 1; t >= 0; --t) {
    --offset_;
    moveObservationsBack();
    beginStep(t, 1);
    observationStepOf(one, one);
    observation_.seriesCount = 1;
    if (run_.disturbanceOutput != nullptr) run_.disturbanceOutput(&run_, &observation_);

    if (keepsStates) {
      pointAtStored(ssnStoreRecord(&w_, t));
      if (run_.smoothedState != 0) smoothState();
    }
    if (smoothDisturbances_) smoothDisturbancesOf(one);
    handOut();
    if (t > 0) stepBack(t);
  }
  return kSsnOk;
}

bool BackwardPass::scalarDiffuseRunEligible() const {
  return b_ == 1 && run_.smootherPreStep == nullptr && run_.smootherOutput == nullptr &&
         (w_.mode < kWorkspaceStates || run_.smoothedState == 0) &&
         data_.fillSystemStep == nullptr && data_.advanceSystemData == nullptr;
}

int32_t BackwardPass::scalarDiffuseRun() {
  using ssn_detail::addScaledShort;
  const std::integral_constant<int32_t, 1> one;
  const bool keepsStates = w_.mode >= kWorkspaceStates;
  const bool collapsed = !w_.stillDiffuse;
  const double tr = staying_.transition;
  double r = w_.r[current_][0], N = w_.N[current_][0], R = w_.R[current_][0];
  // The cumulants into the current copies (before the steps that read them there) and back.
  auto store = [&] {
    w_.r[current_][0] = r;
    w_.N[current_][0] = N;
    w_.R[current_][0] = R;
  };
  auto load = [&] {
    r = w_.r[current_][0];
    N = w_.N[current_][0];
    R = w_.R[current_][0];
  };
  double* rStar = scratch_.block[1];
  double* NStar = scratch_.block[2];
  const FilterSystemData* sys = data_.system;
  const bool systemDataVaries =
      sys != nullptr &&
      (sys->valuesVary != 0 || sys->interceptVaries != 0 || sys->regressionVaries != 0);
  // The side of an observation step that depends on N, K, F and Z alone (1 / F, D, N after
  // the step and the N its step back gives): the last few results, each with its inputs, bit
  // for bit. For a staying system with constant gains N reaches a fixed point (or a cycle of a
  // few values) some tens of steps back from the end, and its steps then take the results
  // again instead of the division and the chain of products that N carries.
  constexpr int32_t kSides = 4;
  CumulantSide sides[kSides];
  int32_t nextSide = 0;
  auto cumulantSide = [&](double Nin, double K, double F, double Z) -> const CumulantSide& {
    const uint64_t bits[4] = {std::bit_cast<uint64_t>(Nin), std::bit_cast<uint64_t>(K),
                              std::bit_cast<uint64_t>(F), std::bit_cast<uint64_t>(Z)};
    for (const CumulantSide& side : sides)
      if (side.valid && side.N == bits[0] && side.K == bits[1] && side.F == bits[2] &&
          side.Z == bits[3])
        return side;
    CumulantSide& side = sides[nextSide];
    nextSide = (nextSide + 1) % kSides;
    side.N = bits[0];
    side.K = bits[1];
    side.F = bits[2];
    side.Z = bits[3];
    side.c = 1.0 / F;
    double NK = 0.0;
    side.NUpdated = Nin;
    side.D = cumulantUpdate(&side.NUpdated, &NK, &Z, &K, side.c, one);
    side.valid = true;
    return side;
  };
  // Whether the diffuse cumulant R is exactly zero through the step: R enters as +0 and the
  // step's diffuse row E is 0, so e = c (E - K R) is a zero, and every diffuse term of the step
  // (e beta-hat, e' P_beta e, Z e, R beta-hat, R P_beta R) is a zero added to a value that is
  // not -0, for finite K, c, Z, transition and diffuse estimates: the values stay as they are,
  // and R stays +0 (0 + t (+0)).
  const bool finiteTransition = std::isfinite(tr);
  bool zeroDiffuse = false;
  // The model's smoothing hook for a block of steps (smootherGradientSteps) takes the steps a
  // block at a time, each with the values the step hook would have had (u, D, the noise and its
  // variance, r*, N*, the time of the system step), in the order of the steps: no run output is
  // called in between, and of the records the hook sees only those values change from step to
  // step (the system data do not vary; an unpinned estimate, which changes the diffuse estimates
  // it sees, and the start of the diffuse part first hand the block over).
  FilterModelState* model = system_.modelState;
  const bool blockHook = gradient_ && model != nullptr && model->smootherGradient != nullptr &&
                         model->smootherGradientSteps != nullptr &&
                         run_.smootherOutput == nullptr && run_.disturbanceOutput == nullptr &&
                         smoothDisturbances_ && !systemDataVaries && observation_.u != nullptr &&
                         observation_.D != nullptr && observation_.noise != nullptr &&
                         observation_.noiseVariance != nullptr;
  constexpr int32_t kHookBlock = 256;
  SmoothedScoreStep hookSteps[kHookBlock];
  int32_t hookCount = 0;
  auto handBlockOut = [&] {
    if (hookCount == 0) return;
    model->smootherGradientSteps(model, system_.ops, &systemStep_, &smoothed_, hookSteps,
                                 hookCount);
    hookCount = 0;
  };
  // The steps of the unit form once everything but r has settled: N at its fixed point or in
  // a cycle of kept values (the kept results of each give the next), the diffuse cumulant R
  // zero through the steps, K, F and a row of 1 the kept ones, the model's hook taking blocks.
  // A step then takes the kept 1 / F, D and N, moves r as the loop below does and hands its
  // values to the block; it runs from t (down to 1, the last step is the loop's) while the
  // steps stay so, and leaves the values as the loop would.
  const FilterObsData* obs = data_.observations;
  auto settledSteps = [&](int32_t& t) {
    if (!blockHook || !keepErrors_ || t < 1 || std::bit_cast<uint64_t>(R) != 0 ||
        std::bit_cast<uint64_t>(r) == kNegativeZero || !finiteTransition ||
        !std::isfinite(w_.betaHat[0]) || !std::isfinite(w_.betaCovariance[0]))
      return;
    if (!(w_.stillDiffuse || t <= w_.totals.collapseIndex) ||
        (collapsed && t == w_.totals.collapseIndex))
      return;
    // The kept side of N as it stands (N's cycle of a few values are all kept).
    auto sideOf = [&](double Nin) -> const CumulantSide* {
      for (const CumulantSide& side : sides)
        if (side.valid && side.N == std::bit_cast<uint64_t>(Nin) &&
            side.Z == std::bit_cast<uint64_t>(1.0) && std::isfinite(side.c))
          return &side;
      return nullptr;
    };
    static constexpr double kUnitRow = 1.0;
    double u = 0.0, D = 0.0;
    int32_t done = 0;
    for (; t >= 1; --t, ++done) {
      const CumulantSide* side = sideOf(N);
      if (side == nullptr) break;
      const int64_t at = offset_ - 1;
      const double v = w_.errors[at];
      const double F = w_.errorVariances[at];
      if (rtIsMissing(v) || !(F >= tauF_)) break;
      const double K = w_.gains[at];
      const double Z = obs->rowsVary != 0 ? obs->rows[at] : step_.rows[0];
      if (std::bit_cast<uint64_t>(F) != side->F || std::bit_cast<uint64_t>(K) != side->K ||
          std::bit_cast<uint64_t>(Z) != side->Z || !(w_.diffuseRows[at] == 0.0) ||
          !std::isfinite(K))
        break;
      const double uStep = side->c * (v - ssnVecDot(&K, &r, 1));
      if (std::bit_cast<uint64_t>(uStep) == kNegativeZero) break;
      u = uStep;
      D = side->D;
      const double NUpdated = side->NUpdated;
      addScaledShort(&r, &kUnitRow, one, u, [&] {
        double sum = r, row = kUnitRow;
        ssnAxpyContiguous(&sum, &row, 1, u);
        r = sum;
      });
      // The noise of a gradient pass is 0; r* = r and N* = N with R zero.
      hookSteps[hookCount] = {u, D, 0.0, 0.0, r, NUpdated, systemStep_.time};
      if (++hookCount == kHookBlock) handBlockOut();
      // stepBack: 0 + 1 r is r but for r = -0, N is 0 + 1 1 N, R stays +0.
      if (r == 0.0) r = 0.0 + r;
      N = 0.0 + NUpdated;
      current_ = 1 - current_;
      if (t >= 2) systemStep_.time = t - 2;
      offset_ = at;
    }
    if (done == 0) return;
    w_.u[0] = u;
    w_.D[0] = D;
    w_.noise[0] = 0.0;
    w_.noiseVariance[0] = 0.0;
  };
  // The steps, with the transition 1 as a constant (`unit`).
  auto steps = [&](auto unit) {
    for (int32_t t = n_ - 1; t >= 0; --t) {
      if constexpr (decltype(unit)::value) settledSteps(t);
      --offset_;
      moveObservationsBack();
      step_.seriesCount = 1;
      step_.time = t;
      zeroDiffuse = false;
      diffusePart_ = w_.stillDiffuse || t <= w_.totals.collapseIndex;
      if (collapsed && t == w_.totals.collapseIndex) {
        handBlockOut();
        store();
        enterDiffusePart();
        load();
      }

      // observationStepOf for the one series.
      const double H = step_.noiseVariances != nullptr ? step_.noiseVariances[0] : 0.0;
      const double v = w_.errors[offset_];
      const double F = w_.errorVariances[offset_];
      if (rtIsMissing(v) || !(F >= tauF_)) {
        if (diffusePart_ && w_.pinnedObservations > 0 && !rtIsMissing(v)) {
          const double* E = w_.diffuseRows + offset_;
          const int32_t column = ssnPinnedColumn(E, 1, tauE_);
          if (column >= 0) {
            handBlockOut();
            ssnUnpinEstimate(1, E, v, column, w_.betaHat, w_.betaCovariance, scratch_.vecB);
          }
        }
        if (keepErrors_) {
          w_.u[0] = 0.0;
          w_.D[0] = 0.0;
          w_.noise[0] = 0.0;
          w_.noiseVariance[0] = H;
        }
      } else {
        const double Z = step_.rows[0];
        const double K = w_.gains[offset_];
        const CumulantSide& side = cumulantSide(N, K, F, Z);
        const double c = side.c;
        double u = c * (v - ssnVecDot(&K, &r, 1));
        double D = side.D;
        // The guarded kernel of a sum that is not finite works on copies, so that r stays out
        // of memory.
        if (unit && Z == 1.0) {
          // u Z of a row value 1 is u.
          static constexpr double kUnitRow = 1.0;
          addScaledShort(&r, &kUnitRow, one, u, [&] {
            double sum = r, row = kUnitRow;
            ssnAxpyContiguous(&sum, &row, 1, u);
            r = sum;
          });
        } else {
          addScaledShort(&r, &Z, one, u, [&] {
            double sum = r, row = Z;
            ssnAxpyContiguous(&sum, &row, 1, u);
            r = sum;
          });
        }
        N = side.NUpdated;
        zeroDiffuse = diffusePart_ && std::bit_cast<uint64_t>(R) == 0 &&
                      w_.diffuseRows[offset_] == 0.0 && std::isfinite(K) && std::isfinite(c) &&
                      std::isfinite(Z) && finiteTransition && std::isfinite(w_.betaHat[0]) &&
                      std::isfinite(w_.betaCovariance[0]) &&
                      std::bit_cast<uint64_t>(u) != kNegativeZero &&
                      std::bit_cast<uint64_t>(r) != kNegativeZero;
        if (diffusePart_ && !zeroDiffuse) {
          const double E = w_.diffuseRows[offset_];
          double KR = 0.0;
          ssn_detail::rowTimesMatrix(&KR, &K, &R, one, 1);
          const double e = c * (E - KR);
          if (keepErrors_) {
            u += ssnVecDot(&e, w_.betaHat, 1);
            D -= ssn_detail::packedQuadratic(w_.betaCovariance, 1, &e);
          }
          addOuter(&R, 1, 1, 1.0, &Z, &e);
        }
        if (keepErrors_) {
          w_.u[0] = u;
          w_.D[0] = D;
          const bool noise = !gradient_ && H > 0.0;
          w_.noise[0] = noise ? H * u : 0.0;
          w_.noiseVariance[0] = noise ? H * (1.0 - D * H) : 0.0;
        }
      }
      observation_.seriesCount = 1;
      if (run_.disturbanceOutput != nullptr) run_.disturbanceOutput(&run_, &observation_);
      if (keepsStates) pointAtStored(ssnStoreRecord(&w_, t));

      if (smoothDisturbances_) {
        // smoothDisturbancesOf for order 1.
        double rS = r, NS = N;
        if (diffusePart_ && !zeroDiffuse) {
          double Rb = 0.0, RPR = 0.0;
          ssn_detail::matrixTimesVector(&Rb, &R, w_.betaHat, one, 1);
          ssn_detail::packedSandwich(&RPR, &R, w_.betaCovariance, &R, one, 1);
          rS += Rb;
          NS += -1.0 * RPR;
        }
        rStar[0] = rS;
        NStar[0] = NS;
        smoothed_.scoreCumulant = rStar;
        smoothed_.scoreCumulantVariance = NStar;
        if (!gradient_) {
          const double* Q = system_.ops->disturbanceCovariance(system_.ops);
          double* t1 = scratch_.block[3];
          ssn_detail::symTimesVector(w_.eta, Q, rStar, one);
          ssnSymSandwichPacked(t1, Q, NStar, Q, 1);
          ssnVecAxpy(w_.etaCovariance, Q, t1, 1, -1.0);
        }
      }
      if (blockHook) {
        hookSteps[hookCount] = {observation_.u[0],
                                observation_.D[0],
                                observation_.noise[0],
                                observation_.noiseVariance[0],
                                rStar[0],
                                NStar[0],
                                systemStep_.time};
        if (++hookCount == kHookBlock) handBlockOut();
      } else {
        handOut();  // the model's smoothing hook (no run output in this loop)
      }
      if (t == 0) break;
      // stepBack for the order-1 T = t.
      if constexpr (decltype(unit)::value) {
        // 0 + 1 r is r but for r = -0.
        if (r == 0.0) r = 0.0 + r;
      } else {
        r = 0.0 + tr * r;
      }
      const double NPrevious = 0.0;
      N = NPrevious + N * tr * tr;
      R = diffusePart_ && !zeroDiffuse ? 0.0 + tr * R : 0.0;
      current_ = 1 - current_;
      // placeSystem(t - 2) for a system that stays: ssnPlaceSystemStep moves only the time when
      // none of the system data varies.
      if (t >= 2) {
        if (systemDataVaries)
          ssnPlaceSystemStep(&data_, t - 2, &systemStep_);
        else
          systemStep_.time = t - 2;
      }
    }
  };
  if (tr == 1.0)
    steps(std::true_type{});
  else
    steps(std::false_type{});
  handBlockOut();
  store();
  return kSsnOk;
}

int32_t BackwardPass::run() {
  setUp();
  // The runs of a 1 x 1 system cost a few operations a step: only the general steps are timed.
  if (scalarRunEligible()) return scalarDiffuseRunEligible() ? scalarDiffuseRun() : scalarRun();
  deadline_ = PassDeadline(run_.deadline, PassDeadline::stepWork(a_, b_, 0));
  for (int32_t t = n_ - 1; t >= 0; --t) {
    if (deadline_.passedAfterStep()) return kSsnPastDeadline;
    const int32_t p = ssnSeriesCount(data_.layout, t);
    offset_ -= p;
    if (data_.advanceObservations == nullptr)
      ssnPlaceObservations(&system_, &data_, offset_, &step_);
    else if (t < n_ - 1)
      data_.advanceObservations(&data_, t, 0, &step_);
    beginStep(t, p);
    observationStep(p);
    observation_.seriesCount = p;
    if (run_.disturbanceOutput != nullptr) run_.disturbanceOutput(&run_, &observation_);

    if (w_.mode >= kWorkspaceStates) {
      if (fetchStored(t) != kSsnOk) return kSsnStoreFailed;
      if (run_.smoothedState != 0) smoothState();
    }
    if (smoothDisturbances_) smoothDisturbances();
    handOut();
    if (t > 0) stepBack(t);
  }
  return kSsnOk;
}

}  // namespace

int32_t ssnSmoother(const FilterSystem* system, FilterData* data, FilterRun* run) {
  if (const int32_t status = ssnCheckPassRecords(system, data, run); status != kSsnOk)
    return status;
  const FilterWorkspace& w = *run->workspace;
  if (w.mode < kWorkspaceObservations || !w.passComplete) return kSsnNothingStored;
  if (run->smoothedState != 0 && w.mode < kWorkspaceStates) return kSsnNothingStored;
  const int32_t a = system->stateDimension;
  const StateSpaceSystemOps* ops = system->ops;
  if (a > 0 && data->fillStepData == nullptr &&
      (data->observations == nullptr || data->observations->rows == nullptr))
    return kSsnInconsistent;  // the smoother always needs the observation rows
  if (a > 0 && data->layout->n >= 2 &&
      (ops->transposedTimesColumns == nullptr || ops->propagateTransposed == nullptr))
    return kSsnInconsistent;
  if (a > 0 && (run->smoothedDisturbances != 0) && ops->disturbanceCovariance == nullptr)
    return kSsnInconsistent;
  const bool regression =
      (data->observations != nullptr && data->observations->regressors != nullptr) ||
      (data->system != nullptr && data->system->regression != nullptr);
  if (system->diffuseCount > 0 && regression && !w.stillDiffuse &&
      w.totals.collapseIndex < data->layout->n - 1)
    return kSsnRegressionAfterCollapse;
  BackwardPass pass(system, data, run);
  // The caller's exception flags are kept once for the whole pass, as the filter keeps them:
  // the checked kernels of the pass and of its hooks leave their flags to this scope.
  const FpFlagScope flags;
  return pass.run();
}

double ssnSmootherCumulantStep(double* N, const double* Z, const double* K, double F, int32_t a,
                               double* work) {
  double D = 0.0;
  ssn_detail::withStateOrder(
      a, [&](auto order) { D = cumulantUpdate(N, work, Z, K, 1.0 / F, order); });
  return D;
}
