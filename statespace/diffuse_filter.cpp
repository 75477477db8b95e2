// The augmented diffuse Kalman filter (de Jong 1991; univariate treatment of the series): the
// forward pass, the filter step of one time point, the augmented transition and the
// identification test with the collapse. All buffers come from the workspace.
#include "statespace/diffuse_filter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "runtime/missing.h"
#include "statespace/block_transition.h"
#include "statespace/collapsed_adjoint.h"
#include "statespace/dense_algebra.h"
#include "statespace/diffuse_pin.h"
#include "statespace/diffuse_residual.h"
#include "statespace/filter_pass_support.h"
#include "statespace/filter_workspace.h"
#include "statespace/fp_guard.h"
#include "statespace/gradient_filter.h"
#include "statespace/packed_rows.h"
#include "statespace/packed_symmetric.h"
#include "statespace/pass_deadline.h"
#include "statespace/small_kernels.h"
#include "statespace/staying_transition.h"
#include "statespace/steady_adjoint.h"
#include "statespace/vector_kernels.h"

using ssn_detail::addOuter;
using ssn_detail::clearValues;
using ssn_detail::copyValues;
using ssn_detail::packedSize;

namespace {

const double kMissingError = std::bit_cast<double>(kSsnMissingBits);
constexpr uint64_t kNegativeZero = uint64_t{1} << 63;

// The records and settings of one time point of the filter, as ssnFilterStep takes them
// (diffuse_filter.h says what each one is).
struct FilterStepCall {
  FilterRun* run;
  const FilterStepData* step;
  const FilterStateRecord* current;
  FilterStateRecord* updated;
  FilterStepOutputs* outputs;
  FilterTotals* totals;
  double varianceTolerance;
  int32_t callPerSeries;
  int32_t predictMissing;
  double* work;
  int32_t fixedCovariance;
  int32_t collapsed;
  int32_t dataStep;
};

// An observation's error replaces a diffuse column when the squares of its diffuse row (over
// the columns not yet replaced) reach this multiple of its proper variance F.
constexpr double kSubstitutionRatio = 10.0;
// An observation's error also replaces a diffuse column, in a pass without the rotations of the
// diffuse residual, when its v^2/F reaches this ratio (in the run's unit of v^2/F): the sums' difference q - s'S^- s then
// keeps less than 2^-19 of that term before the conditioning of S, which such an observation's
// weight 1/F sets, amplifies the loss (diffuse_residual.h).
constexpr double kSubstitutionErrorRatio = 0x1p33;

// The derivative items of a gradient run for series i: dZ x, P dZ', 2 Z P dZ', dZ A, dZ A2.
void deriveItems(const FilterStepData* step, int32_t series, const FilterStateRecord* record,
                 double* work) {
  const int32_t a = step->a;
  const int32_t b = step->b;
  for (int32_t j = 0; j < step->derivativeItemCount; ++j) {
    const double* rows = step->derivativeRows[j];
    if (rows == nullptr) continue;
    const double* dZ = rows + int64_t{series} * a;
    DerivativeItemOutputs& o = step->derivativeOutputs[j];
    if (o.prediction != nullptr) o.prediction[series] = a > 0 ? ssnVecDot(dZ, record->x, a) : 0.0;
    double* column = o.covariance != nullptr ? o.covariance + int64_t{series} * a : work;
    ssnCovarianceTimesRow(step, record->P, dZ, column);
    if (o.varianceTerm != nullptr)
      o.varianceTerm[series] = 2.0 * ssnObsRowDot(step, series, column);
    if (b >= 1 && a > 0) {
      if (o.diffuseRows != nullptr)
        ssnMatMul(o.diffuseRows + int64_t{series} * b, dZ, record->A, 1, a, b);
      if (o.secondRows != nullptr && record->secondAugmentation && record->A2 != nullptr)
        ssnMatMul(o.secondRows + int64_t{series} * b, dZ, record->A2, 1, a, b);
    }
  }
}

// Points a state record at one record of the per-step store.
void pointAtStore(FilterStateRecord& record, double* slot, int32_t a, int32_t b, bool lagOne) {
  record.x = slot;
  record.P = slot + a;
  record.A = record.P + packedSize(a);
  record.lagOne = lagOne ? 1 : 0;
  if (lagOne) {
    record.lagCovariance = record.A + int64_t{a} * b;
    record.lagDiffuse = record.lagCovariance + int64_t{a} * a;
  } else {
    record.lagCovariance = nullptr;
    record.lagDiffuse = nullptr;
  }
}

// A diffuse column entry that has shrunk into the subnormal range is set to 0. It is 0 to every
// sum it enters (its products lie some 300 orders of magnitude below the sums), but arithmetic
// on subnormal numbers costs about a hundred times that on normal ones, and a column that shrinks
// by A + K (-A) at each step never reaches 0: at the smallest subnormal, K A rounds to 0 for
// K < 1/2, so a long series computed on subnormals from there to its end (the local level of
// 10^5 values spent 87 % of its fit there).
void dropSubnormalDiffuse(double* A, int64_t n) { ssn_detail::clearSubnormals(A, n); }

// After the collapse, the regression-to-state matrix W (a by b) feeds beta-hat into the moved
// state: x += W beta-hat, P += W P_beta W' + T C W' + W C' T', C += W P_beta, with TC = T C
// the moved cross covariance and `product` a by a values of scratch.
void addRegressionToState(const double* W, const FilterStateRecord* updated,
                          FilterStateRecord* next, const double* TC, double* product) {
  const int32_t a = updated->a;
  const int32_t b = updated->b;
  ssnMatMul(product, W, updated->betaHat, a, b, 1);
  ssnVecAdd(next->x, next->x, product, a);
  ssnPackedSandwich(product, W, updated->betaCovariance, W, a, b);
  ssnVecAdd(next->P, next->P, product, static_cast<int32_t>(packedSize(a)));
  ssnMatMulABt(product, TC, W, a, b, a);
  ssnPackedAddSymmetric(next->P, product, a);
  ssnMatTimesSym(product, W, updated->betaCovariance, a, b);
  ssnVecAdd(next->cross, next->cross, product, static_cast<int32_t>(int64_t{a} * b));
}

// State of the diffuse bookkeeping of one pass.
struct CollapseState {
  bool collapsed = false;
  bool seenIdentified = false;
  bool lastTestDone = false;
  int32_t qualifyingSteps = 0;
  int32_t stepsSinceCollapse = 0;
};

class ForwardPass {
 public:
  ForwardPass(const FilterSystem* system, FilterData* data, FilterRun* run)
      : system_(*system),
        data_(*data),
        run_(*run),
        w_(*run->workspace),
        a_(system->stateDimension),
        b_(system->diffuseCount),
        n_(data->layout->n),
        h_(data->layout->h),
        unit_(ssnVarianceUnit(run)),
        errorUnit_(ssnErrorUnit(run)),
        tauS_(ssnSingularityTolerance(run->tolerance)),
        tauF_(ssnVarianceTolerance(run->tolerance) * unit_),
        lagOne_(run->lagOneProducts != 0 && w_.mode == kWorkspaceLagOne),
        secondAug_(run->secondAugmentation != 0 && b_ > 0),
        keepsStates_(w_.mode >= kWorkspaceStates),
        likelihoodOnly_(likelihoodOnly()) {}

  int32_t run();

 private:
  // The steady state: in a likelihood-only pass of a time-invariant system after the collapse,
  // the predicted covariance converges to the fixed point of its recursion, around which it
  // then only moves by rounding. Once 64 steps in a row with every series observed have
  // changed no element by more than 2^-50 of the largest one, further steps with every series
  // observed update the state alone, with the gains and variances of the last full step (left
  // in the step outputs): the likelihood differs from the full recursion's by rounding. A gap
  // ends the steady state; the last data step always runs in full. In a gradient pass the
  // derivatives dP of the covariance converge with it (they follow a linear recursion driven
  // by the same contraction); the steady state then also waits for every element's dP to
  // settle, after which the derivative filters move dx alone with the last full step's dK. A
  // run with `fullRecursion` set never takes the steady state.
  bool steadyEligible() const {
    const FilterObsData* obs = data_.observations;
    return likelihoodOnly_ && run_.fullRecursion == 0 && system_.ops->timeVarying == 0 &&
           system_.fixedCovariance == 0 && (run_.gradientRun == 0 || gradientSteadyEligible()) &&
           obs != nullptr && obs->rowsVary == 0 && obs->noiseVaries == 0 &&
           obs->derivativeItemCount == 0 && data_.layout->varyingCounts == 0 &&
           data_.advanceObservations == nullptr && data_.fillStepData == nullptr;
  }
  // A gradient pass whose derivative filters are this library's own, over derivatives of T
  // and Q that do not change with time.
  bool gradientSteadyEligible() const {
    const FilterModelState* model = system_.modelState;
    return run_.gradientRun == 1 && model != nullptr && model->gradientStep == ssnGradientStep &&
           model->elementTransition == ssnGradientTransition &&
           model->elementSwap == ssnElementSwap &&
           (model->elementOps == nullptr || model->elementOps->elementVarying == 0);
  }
  static constexpr int32_t kSettledSteps = 64;
  static constexpr double kSettledChange = 0x1p-50;
  // The derivatives carry the rounding of their own recursion on top of P's: they settle to a
  // looser relative change. A dK off by this much moves the gradient by as little. A dP that
  // is all rounding noise (its parameter barely moves P) is measured against this fraction of
  // P's largest element instead: its changes then stay below 2^-48 of P.
  static constexpr double kSettledDerivativeChange = 0x1p-36;
  static constexpr double kDerivativeFloor = 0x1p-12;
  // The increment state's rank tests, relative to the increments themselves.
  static constexpr double kIncrementRank = 0x1p-30;
  static constexpr double kIncrementDerivativeRank = 0x1p-26;
  // Its tests cost a share of a full step: they are made only while this many steps remain.
  static constexpr int32_t kIncrementHorizon = 1000;
  // The shortest closing run of steady steps whose derivatives the adjoint carries.
  // Over a shorter run the forward recursions cost little beside the rest of the pass, and they
  // keep their own rounding: the searches of short series on flat likelihoods follow it.
  static constexpr int32_t kAdjointSteps = 1000;
  double largestElement(const double* P) const;
  bool covarianceSettled(const double* before, const double* after) const;
  bool allObserved(int32_t p) const;
  // Whether series i of the step fixed a combination of the diffuse effects.
  bool pinned(int32_t i, int32_t collapsed) const {
    return collapsed == 0 && outputs_.pinRecords != nullptr &&
           outputs_.pinRecords[i * ssnPinRecordSize(a_, b_)] >= 0.0;
  }
  // The increment state (gradient_filter.h): after the collapse of a time-invariant system whose
  // predicted covariance keeps moving (a variance at or near zero), once 64 full steps in a row
  // with every series observed have an increment P(t+1) - P(t) of rank one (the rest within
  // 2^-30 of the increment and within 2^-50 of sqrt(P_ii P_jj)) and every element's dP an
  // increment of the matching form, and the increment would not die away before the end of the
  // data at its present rate, the steps run as steady steps whose gain, variance and increment
  // (and their derivatives) follow the rank-one recursion, with P and dP carried by adding the
  // increments. Only a single series a step, in a gradient pass whose steady state is eligible.
  bool incrementEligible(int32_t p, bool observed) const {
    return run_.gradientRun == 1 && p == 1 && a_ > 0 && state_.collapsed && observed &&
           steadyEligible();
  }
  bool rankOneIncrement(const double* before, const double* after);
  bool incrementSettlesInTime(int32_t t, const double* P) const;
  void saveDerivativeCovariances();
  void advanceIncrement(bool addIncrement);
  bool incrementSpent() const;
  int32_t steadyStep(int32_t p);
  // Whether the steady steps from t0 on run up to the last data step (a single series, every
  // later value observed) and may leave the elements' derivatives to the adjoint
  // (steady_adjoint.h).
  bool adjointFrom(int32_t t0);
  // Whether the derivatives of every step from this one on (the first after the collapse's) may
  // be left to the adjoint of the collapsed run (collapsed_adjoint.h): a single series with
  // explicit rows and a block-diagonal T, and enough elements for its backward recursions to
  // cost less than their forward ones. A backward step costs about what the forward steps of
  // four elements cost, or of six once the state is longer than eight (the orders that the
  // loops took as constants when the balance was measured; filter_pass_support.h).
  bool collapsedAdjointFrom() const;
  static constexpr int32_t kCollapsedAdjointElements = 4;
  static constexpr int32_t kCollapsedAdjointElementsLarge = 6;
  static constexpr int32_t kConstantOrders = 8;
  void moveState(const double* K, double c);
  void steadyTransition();
  // A steady step's derivatives, and their transition when the forward recursions carry them.
  void steadyDerivativeStep();
  void steadyDerivativeTransition();
  // The increment's advance after a steady step (when the steady steps carry it).
  void steadyIncrementStep();
  // Steady steps in a loop of their own: whether a pass may run them so (one series a step, its
  // observations and system data placed by offset, nothing kept of a step), and the run of them
  // from time t, which returns the first time it leaves to the general loop.
  bool steadyRunEligible() const;
  int32_t steadyRun(int32_t t);
  // After a run of steps in a loop of their own up to time t: the records and step data as the
  // general loop would have left them at time t.
  void resumeGeneralLoop(int32_t t);

  // The system moves on to the next time point (setTime) unless it stays for the rest of the
  // pass; then the order-1 transition of a staying system by its scalar forms, when the pass
  // carries nothing else the transition would have to move (scalarTransitionEligible).
  void moveSystem();
  bool scalarTransitionEligible() const;
  void scalarTransition();
  // The transition of a staying system that hands over its sparse rows and pair lists
  // (StayingSystem::sparse): ssnApplyTransitionAug's products formed in place, with the state
  // order as a constant for the small orders. No lag-one products, second augmentation or
  // block form of T.
  bool sparseTransitionEligible() const;
  template <class Order>
  void sparseTransitionOf(Order a);
  template <class Order, class Diffuse>
  void sparseTransitionWith(Order a, Diffuse b);
  // The steps of a staying order-1 system in a loop of their own: whether a pass may run them
  // so (one series a step, placed by offset; no derivatives, file store or regression rows;
  // the step hooks are called where the general loop calls them), and the run of them from
  // time t up to the last data step, which it leaves to the general loop. Each step is the
  // general loop's, without the work that the conditions make idle.
  bool scalarRunEligible() const;
  int32_t scalarRun(int32_t t);
  // A step of the run before the collapse with its one value observed and a proper variance:
  // filterStepOf's products and sums for that case, on the state held in values. Gives the
  // informative count, or -1 (nothing written that filterStepOf does not write again) when the
  // step is another case.
  int32_t scalarStep();
  // The steps of scalarRun before the collapse with one diffuse column, each with its value
  // observed and a proper variance, on the state, the column and the diffuse sums held in
  // values: scalarStep's products and sums, the bookkeeping that a pass collapsing only at the
  // end does not do before its last step, and scalarTransition's. Whether a pass may run them
  // so, and the run of them from time t, which returns the first time it leaves to scalarRun
  // with the records as scalarRun would have left them.
  bool scalarDiffuseRunEligible() const;
  int32_t scalarDiffuseRun(int32_t t);

  void setUp();
  void setUpRecords();
  const FilterResumeState* resumeStart() const {
    return run_.resume != nullptr ? run_.resume->start : nullptr;
  }
  // The time point before which a resumed pass stops (n: after the last data time), or -1 for
  // the full pass.
  int32_t stopTime() const {
    const FilterResume* r = run_.resume;
    return r != nullptr && r->stopTime >= 0 && r->stopTime <= n_ ? r->stopTime : -1;
  }
  void resumeFrom(const FilterResumeState& start);
  void saveState(FilterResumeState& out) const;
  void bookkeeping(int32_t t, int32_t informative);
  bool identificationTest();
  bool identified() const;
  void collapse(int32_t t);
  void collapseInto(double* x, double* P, double* cross);
  void factorSecondAugmentation();
  void endOfData();
  int32_t storeStep(int32_t t);
  void advanceData(int32_t t, int32_t p);
  int32_t stopEarly();

  const FilterSystem& system_;
  FilterData& data_;
  FilterRun& run_;
  FilterWorkspace& w_;
  const int32_t a_, b_, n_, h_;
  // The unit of the data's variances, the singularity tolerance and the variance tolerance in
  // that unit.
  const double unit_, errorUnit_, tauS_, tauF_;
  const bool lagOne_, secondAug_, keepsStates_;
  // A pass whose only product is the likelihood and its derivatives: no regression rows, no
  // regression-to-state matrix, nothing kept for the smoother, no output hooks. After the
  // collapse the diffuse effects live in the state, so the spent diffuse columns and the cross
  // covariance with beta-hat (which only the smoother and the outputs read) are not carried:
  // the records then have no cross covariance.
  const bool likelihoodOnly_;
  bool steady_ = false;
  const double* steadyCovariance_ = nullptr;  // the predicted covariance the steady steps keep
  double steadyLogVariance_ = 0.0;            // log F of a single series in the steady state
  int32_t settledSteps_ = 0;    // full steps in a row whose covariance moved only by rounding
  bool increment_ = false;      // the steady steps carry the rank-one increment
  int32_t incrementSteps_ = 0;  // full steps in a row whose increment had the rank-one form
  double incrementM_ = 0.0;     // m of the increment m y y'
  double previousM_ = 0.0;      // m of the step before
  int32_t incrementPivot_ = 0;  // the element of y that is 1
  std::vector<double> incrementY_, incrementW_, incrementP_, incrementDy_, incrementDm_;
  std::vector<double> savedDerivatives_;  // each active element's predicted dP of the step
  int32_t incrementAge_ = 0;              // steps since the increment state was entered
  SteadyAdjoint adjoint_;                 // the closing steady steps' derivatives, when it runs
  DiffuseResidualRotation residual_;      // the pre-collapse residual by rotations, when started
  CollapsedAdjoint collapsedAdjoint_;     // the derivatives of the run after the collapse
  int32_t observedFrom_ = -1;             // every value from here on observed (-1: not known)
  bool likelihoodOnly() const {
    const FilterObsData* obs = data_.observations;
    const FilterSystemData* sys = data_.system;
    return w_.mode == kWorkspaceLikelihood && b_ > 0 && !lagOne_ && !secondAug_ &&
           (obs == nullptr || obs->regressors == nullptr) &&
           (sys == nullptr || sys->regression == nullptr) && run_.endOfData == nullptr &&
           run_.predictionOutput == nullptr && run_.perSeries == nullptr &&
           run_.preStep == nullptr && run_.smootherGradientRun == 0 && run_.resume == nullptr;
  }

  FilterStepData step_{};
  FilterSystemStep systemStep_{};
  FilterStepOutputs outputs_{};
  FilterStateRecord current_{}, updated_{}, next_{};
  CollapseState state_;
  int64_t observationOffset_ = 0;  // observations before the current time (default moves)
  int64_t pendingRecords_ = 0;     // records of the file store's block not yet written
  int32_t leading_ = 0;
  int32_t idleUninformed_ = 0;  // idle columns that the last identification test found at 0
  int64_t countedBefore_ = 0;   // informative observations counted before a resumed pass
  int32_t idle_ = 0;            // diffuse columns that the model never loads (set by setUp)
  StayingSystem staying_{};     // what the system table said after the last setTime
  PassDeadline deadline_;       // the run's time limit, read after so much work
};

template <class Order>
int32_t filterStepOf(const FilterStepCall& call, Order a);

void ForwardPass::moveSystem() {
  const StateSpaceSystemOps* ops = system_.ops;
  if (ops->timeVarying == 0 || staying_.stays != 0) return;
  ops->setTime(ops, &systemStep_, 0);
  if (ops->stayingSystem != nullptr) ops->stayingSystem(ops, &staying_);
}

bool ForwardPass::scalarTransitionEligible() const {
  const FilterSystemData* sys = data_.system;
  return staying_.stays != 0 && staying_.scalar != 0 && a_ == 1 && !lagOne_ && !secondAug_ &&
         system_.fixedCovariance == 0 && system_.ops->blocks == nullptr &&
         (sys == nullptr || sys->regression == nullptr);
}

// ssnApplyTransitionAug for the order-1 T = t of a staying system, with the scalar forms the
// system table gives its products by (StayingSystem): the same products and sums, without the
// table's calls. No lag-one products, second augmentation or regression-to-state matrix.
void ForwardPass::scalarTransition() {
  const double t = staying_.transition;
  next_.x[0] = 0.0 + t * updated_.x[0];
  if (systemStep_.intercept != nullptr) ssnVecAdd(next_.x, next_.x, systemStep_.intercept, 1);
  next_.P[0] = staying_.disturbanceCovariance[0];
  next_.P[0] += updated_.P[0] * t * t;
  if (b_ < 1) return;
  if (!state_.collapsed) {
    for (int32_t j = 0; j < b_; ++j) next_.A[j] = 0.0 + t * updated_.A[j];
    return;
  }
  if (updated_.cross == nullptr) return;
  clearValues(next_.A, b_);
  // The records share one cross covariance: T C overwrites it column by column.
  for (int32_t j = 0; j < b_; ++j) next_.cross[j] = 0.0 + t * updated_.cross[j];
}

bool ForwardPass::sparseTransitionEligible() const {
  return staying_.stays != 0 && staying_.sparse != 0 && a_ >= 2 && !lagOne_ && !secondAug_ &&
         system_.ops->blocks == nullptr && staying_.transitionRows->rows == a_;
}

template <class Order>
void ForwardPass::sparseTransitionOf(Order a) {
  if constexpr (ssn_detail::kConstantOrder<Order>) {
    if (b_ == a) return sparseTransitionWith(a, a);
  }
  sparseTransitionWith(a, b_);
}

template <class Order, class Diffuse>
void ForwardPass::sparseTransitionWith(Order a, Diffuse b) {
  using ssn_detail::sparseRowsTimes;
  const SparseRows& T = *staying_.transitionRows;
  const int64_t ab = int64_t{a} * b;
  const std::integral_constant<int32_t, 1> one;
  const double* W = b > 0 ? systemStep_.regression : nullptr;
  sparseRowsTimes(next_.x, T, updated_.x, a, one);
  if (systemStep_.intercept != nullptr) ssnVecAdd(next_.x, next_.x, systemStep_.intercept, a);
  if (system_.fixedCovariance == 0) {
    ssn_detail::copyShort(next_.P, staying_.disturbanceCovariance, packedSize(a));
    ssn_detail::addPairProducts(next_.P, updated_.P, staying_.pairs, staying_.pairCount, true, a);
  } else {
    ssn_detail::copyFor(a, next_.P, updated_.P, packedSize(a));
  }
  if (b < 1) return;
  if (!state_.collapsed) {
    sparseRowsTimes(next_.A, T, updated_.A, a, b);
    if (W != nullptr) ssnVecAdd(next_.A, next_.A, W, static_cast<int32_t>(ab));
    return;
  }
  // Collapsed: as ssnApplyTransitionAug (the records share one cross covariance).
  if (updated_.cross == nullptr) return;
  ssn_detail::clearShort(a, next_.A, ab);
  double* TC = w_.work;  // a by b
  sparseRowsTimes(TC, T, updated_.cross, a, b);
  ssn_detail::copyFor(a, next_.cross, TC, ab);
  if (W != nullptr) addRegressionToState(W, &updated_, &next_, TC, w_.work + ab);
}

void ForwardPass::setUp() {
  const FilterModelState* model = system_.modelState;
  const int32_t derivatives =
      run_.gradientRun == 1 && model != nullptr ? 2 * model->elementCount : 0;
  deadline_ = PassDeadline(run_.deadline, PassDeadline::stepWork(a_, b_, derivatives));
  // Step data and system step: through the data's callbacks, or placed at the first time.
  step_ = FilterStepData{};
  ssnPlaceObservations(&system_, &data_, 0, &step_);
  if (data_.fillStepData != nullptr) data_.fillStepData(&data_, 1, &step_, data_.layout);
  systemStep_ = FilterSystemStep{};
  ssnPlaceSystemStep(&data_, 0, &systemStep_);
  if (data_.fillSystemStep != nullptr) data_.fillSystemStep(&data_, 1, &systemStep_);

  // Step outputs point at the workspace's per-observation arrays.
  outputs_ = FilterStepOutputs{};
  outputs_.a = a_;
  outputs_.b = b_;
  outputs_.predictions = w_.predictions;
  outputs_.variances = w_.variances;
  outputs_.errors = w_.errors;
  outputs_.errorVariances = w_.errorVariances;
  outputs_.gains = w_.gains;
  outputs_.diffuseRows = w_.diffuseRows;
  outputs_.crossRows = w_.crossRows;
  outputs_.secondRows = w_.secondRows;
  // Observations of zero variance fix diffuse effects by substitution, which rewrites the
  // diffuse columns; regressor rows X and a regression-to-state matrix W would have to follow
  // it, so passes with them (and with the second augmentation) leave such observations out.
  const FilterObsData* obs = data_.observations;
  const FilterSystemData* sys = data_.system;
  const bool substitutes = b_ > 0 && !secondAug_ &&
                           (obs == nullptr || obs->regressors == nullptr) &&
                           (sys == nullptr || sys->regression == nullptr);
  outputs_.pinRecords = substitutes ? w_.pinRecords : nullptr;
  // A pass whose only product is the likelihood also substitutes the diffuse effects by the
  // errors of observations with a proper variance (diffuse_pin.h): the plain update loses the
  // likelihood to rounding when that variance is tiny next to the diffuse part. The smoother
  // and the outputs read the plain update's records, so the other passes keep it.
  const bool substitutesProper =
      substitutes && likelihoodOnly_ && system_.fixedCovariance == 0 && a_ > 0;
  outputs_.substitutedColumns = substitutesProper ? w_.substitutedColumns : nullptr;
  if (substitutesProper) std::fill(w_.substitutedColumns, w_.substitutedColumns + b_, char{0});
  // The other passes keep the plain sums, and rotate the rows of observations whose variance is
  // tiny next to their diffuse part into the square-root form of the sums (diffuse_residual.h).
  outputs_.residualRotation = b_ > 0 && !secondAug_ && !substitutesProper ? &residual_ : nullptr;
  if (run_.gradientRun == 1 && system_.modelState != nullptr)
    residual_.setElementCount(system_.modelState->elementCount);

  // Totals.
  FilterTotals& totals = w_.totals;
  double* s = totals.s;
  double* S = totals.S;
  double* S2 = totals.S2;
  double* S2Work = totals.S2Work;
  totals = FilterTotals{};
  totals.s = s;
  totals.S = S;
  totals.S2 = S2;
  totals.S2Work = S2Work;
  totals.a = a_;
  totals.b = b_;
  if (b_ > 0) {
    clearValues(s, b_);
    clearValues(S, packedSize(b_));
    totals.s2Flag = secondAug_ ? 1 : 0;
    if (secondAug_) clearValues(S2, packedSize(b_));
    totals.collapseIndex = n_ - 1;
  }

  setUpRecords();

  if (run_.gradientRun == 1 || run_.smootherGradientRun != 0) {
    FilterModelState* model = system_.modelState;
    model->secondAugmentation = run_.secondAugmentation;
    if (model->passStart != nullptr) model->passStart(model);
  }
  state_ = CollapseState{};
  state_.collapsed = b_ == 0;
  w_.stillDiffuse = b_ > 0 ? 1 : 0;
  const FilterResumeState* start = resumeStart();
  if (start != nullptr && b_ > 0 && start->diffuse == 0) {
    // The diffuse part collapsed before this pass: its effects are in the state already.
    state_.collapsed = true;
    state_.seenIdentified = true;
    state_.stepsSinceCollapse = 2;
    w_.stillDiffuse = 0;
    totals.collapseIndex = 0;
  }
  w_.informativeCount = 0;
  idle_ = 0;
  if (system_.idleColumns != nullptr)
    for (int32_t j = 0; j < b_; ++j) idle_ += system_.idleColumns[j] != 0;
  // A pass resumed from a diffuse state goes on after observations that S holds: each added at
  // most one to its rank, so they count as many as the identification needs.
  countedBefore_ = start != nullptr && b_ > 0 && start->diffuse != 0 ? b_ - idle_ : 0;
  w_.observationSlots = 0;
  w_.singularObservations = 0;
  w_.pinnedObservations = 0;
  w_.projectionPresent = 0;
  w_.passComplete = 0;
  w_.finalDeficiency = 0;
  w_.steadySteps = 0;
  w_.adjointSteps = 0;
}

void ForwardPass::setUpRecords() {
  for (FilterStateRecord* r : {&current_, &updated_, &next_}) {
    *r = FilterStateRecord{};
    r->a = a_;
    r->b = b_;
    r->betaHat = w_.betaHat;
    r->betaCovariance = w_.betaCovariance;
    r->cross = likelihoodOnly_ ? nullptr : w_.cross;
    r->secondAugmentation = secondAug_ ? 1 : 0;
    for (int k = 0; k < 4; ++k) r->work[k] = w_.work;
  }
  pointAtStore(current_, ssnStoreRecord(&w_, 0), a_, b_, lagOne_);
  current_.A2 = w_.predictedA2[0];
  updated_.x = w_.updatedX;
  updated_.P = w_.updatedP;
  updated_.A = w_.updatedA;
  updated_.lagOne = lagOne_ ? 1 : 0;
  updated_.lagCovariance = lagOne_ ? w_.updatedLagCovariance : nullptr;
  updated_.lagDiffuse = lagOne_ ? w_.updatedLagDiffuse : nullptr;
  updated_.A2 = w_.updatedA2;

  // The initial conditions go into the first predicted record.
  if (data_.initialState != nullptr)
    copyValues(current_.x, data_.initialState, a_);
  else
    clearValues(current_.x, a_);
  if (data_.initialCovariance != nullptr)
    copyValues(current_.P, data_.initialCovariance, packedSize(a_));
  else
    clearValues(current_.P, packedSize(a_));
  if (lagOne_) {
    for (int32_t i = 0; i < a_; ++i)
      ssnUnpackSymRow(current_.lagCovariance + int64_t{i} * a_, current_.P, i, a_);
  }
  if (b_ > 0) {
    const int64_t ab = int64_t{a_} * b_;
    copyValues(current_.A, data_.initialDiffuse, ab);
    if (lagOne_) copyValues(current_.lagDiffuse, data_.initialDiffuse, ab);
    if (secondAug_) copyValues(current_.A2, data_.initialDiffuse, ab);
    clearValues(w_.betaHat, b_);
    clearValues(w_.betaCovariance, packedSize(b_));
    clearValues(w_.cross, ab);
  }
  if (const FilterResumeState* start = resumeStart()) resumeFrom(*start);
}

// The first predicted record from a saved state (dimensions checked by ssnDiffuseFilter).
void ForwardPass::resumeFrom(const FilterResumeState& start) {
  copyValues(current_.x, start.x, a_);
  copyValues(current_.P, start.P, packedSize(a_));
  if (b_ <= 0) return;
  const int64_t ab = int64_t{a_} * b_;
  if (start.diffuse != 0) {
    copyValues(current_.A, start.columns, ab);
    copyValues(w_.totals.s, start.s, b_);
    copyValues(w_.totals.S, start.S, packedSize(b_));
  } else {
    clearValues(current_.A, ab);
    copyValues(w_.cross, start.columns, ab);
    copyValues(w_.betaHat, start.betaHat, b_);
    copyValues(w_.betaCovariance, start.betaCovariance, packedSize(b_));
  }
}

// The predicted record of the current time with the diffuse part into a saved state.
void ForwardPass::saveState(FilterResumeState& out) const {
  out.diffuse = state_.collapsed || b_ <= 0 ? 0 : 1;
  copyValues(out.x, current_.x, a_);
  copyValues(out.P, current_.P, packedSize(a_));
  if (b_ <= 0) return;
  const int64_t ab = int64_t{a_} * b_;
  copyValues(out.columns, state_.collapsed ? w_.cross : current_.A, ab);
  copyValues(out.betaHat, w_.betaHat, b_);
  copyValues(out.betaCovariance, w_.betaCovariance, packedSize(b_));
  copyValues(out.s, w_.totals.s, b_);
  copyValues(out.S, w_.totals.S, packedSize(b_));
}

bool ForwardPass::identificationTest() {
  FilterTotals& totals = w_.totals;
  ssnCollapseDiffuse(b_, totals.S, totals.s, tauS_, w_.pivotFlags, w_.betaHat, w_.betaCovariance,
                     &totals.logDetS, &totals.diffuseAdjustment, &totals.deficiency, &leading_,
                     w_.work, unit_);
  // An idle column's row of S is exactly 0 (S is positive semi-definite): each such column
  // takes exactly one from the rank, whatever the others hold.
  idleUninformed_ = 0;
  if (system_.idleColumns != nullptr)
    for (int32_t j = 0; j < b_; ++j)
      idleUninformed_ += system_.idleColumns[j] != 0 && totals.S[packedSize(j) + j] == 0.0;
  return identified();
}

bool ForwardPass::identified() const {
  return w_.totals.deficiency == idleUninformed_ ||
         (system_.partialCollapse != 0 && leading_ >= system_.leadingColumns);
}

// The collapse: the diffuse part becomes the estimate beta-hat with covariance S^-, carried by
// the state x + A beta-hat, P + A S^- A' and the cross covariance C = A S^-.
void ForwardPass::collapse(int32_t t) {
  w_.stillDiffuse = 0;
  // The idle columns stay out of the diffuse elements that the likelihood counts.
  w_.totals.deficiency = w_.totals.deficiency == idleUninformed_ ? idleUninformed_ : 0;
  state_.seenIdentified = true;
  state_.collapsed = true;
  // The rotations' residual in place of the sums' difference, which it equals but for the
  // rounding that the difference loses (diffuse_residual.h).
  FilterTotals& totals = w_.totals;
  if (residual_.active() && totals.deficiency == 0 &&
      totals.diffuseAdjustment != kSsnFailedAdjustment) {
    totals.sumSquaresBefore = residual_.take();
    totals.diffuseAdjustment = 0.0;
  }
  const int64_t ab = int64_t{a_} * b_;
  copyValues(w_.collapseDiffuse, updated_.A, ab);
  if (a_ > 0)
    collapseInto(updated_.x, updated_.P, w_.cross);
  else
    clearValues(w_.cross, ab);
  w_.totals.collapseIndex = t;
}

// x += A beta-hat, cross = A S^- and P += A S^- A' with the updated record's A and the last
// identification test's beta-hat and S^- (a > 0).
void ForwardPass::collapseInto(double* x, double* P, double* cross) {
  const double* A = updated_.A;
  ssnMatMul(w_.work, A, w_.betaHat, a_, b_, 1);
  ssnVecAdd(x, x, w_.work, a_);
  ssnMatTimesSym(cross, A, w_.betaCovariance, a_, b_);
  ssnMatMulABtSquare(w_.work, cross, A, a_, b_);
  ssnVecAdd(P, P, w_.work, static_cast<int32_t>(packedSize(a_)));
}

void ForwardPass::factorSecondAugmentation() {
  FilterTotals& totals = w_.totals;
  double logDet = 0.0;
  int32_t rank = 0;
  ssnSymFactorRank(totals.S2, b_, totals.S2Work, &logDet, &rank, nullptr, tauS_, w_.work,
                   w_.pivotFlags);
  totals.logDetS2 = logDet;
}

// The diffuse bookkeeping after the data step at time t (b >= 1).
void ForwardPass::bookkeeping(int32_t t, int32_t informative) {
  bool reachFive = state_.collapsed;
  if (!reachFive) {
    if (informative > 0 && t < n_ - 1 && run_.collapseWhileFiltering != 0) {
      const int64_t threshold = std::max(system_.minimumForCollapse, b_ - idle_);
      bool go = true;
      if (w_.informativeCount + countedBefore_ < threshold && !state_.seenIdentified) go = false;
      if (go && !state_.seenIdentified) {
        if (identificationTest())
          state_.seenIdentified = true;
        else
          go = false;
      }
      if (go) {
        ++state_.qualifyingSteps;
        if (state_.qualifyingSteps > run_.collapseDelay) {
          if (run_.collapseDelay <= 0 || identificationTest()) {
            collapse(t);
            reachFive = true;
          } else {
            state_.seenIdentified = false;
          }
        }
      }
    } else if (t == n_ - 1) {
      if (identificationTest()) collapse(t);
      state_.lastTestDone = true;
      if (w_.totals.collapseIndex == 0) w_.totals.collapseIndex = t;
      reachFive = state_.collapsed;
    }
    if (!reachFive && !(t == n_ - 1 && secondAug_)) return;
  }
  if (secondAug_ && (state_.collapsed || t == n_ - 1)) factorSecondAugmentation();
}

// At the last data point: the projection I - S^- S when the part is still diffuse and the run
// asks for it, then the end-of-data hook with the final state (collapsed with the last test's
// generalized inverse when the part never collapsed).
void ForwardPass::endOfData() {
  if (w_.stillDiffuse && run_.projectionAtEnd != 0 && b_ > 0) {
    ssnSymTimesSym(w_.projection, w_.betaCovariance, w_.totals.S, b_);
    for (int32_t i = 0; i < b_; ++i) {
      for (int32_t j = 0; j < b_; ++j) {
        double& m = w_.projection[int64_t{i} * b_ + j];
        m = (i == j ? 1.0 : 0.0) - m;
      }
    }
    w_.projectionPresent = 1;
    updated_.projection = w_.projection;
  }
  if (run_.endOfData == nullptr) return;
  if (state_.collapsed) {
    run_.endOfData(&run_, &updated_, nullptr, 1);
    return;
  }
  FilterStateRecord copy = updated_;
  copy.x = w_.collapsedX;
  copy.P = w_.collapsedP;
  copy.cross = w_.collapsedCross;
  copyValues(copy.x, updated_.x, a_);
  copyValues(copy.P, updated_.P, packedSize(a_));
  if (a_ > 0 && b_ > 0) collapseInto(copy.x, copy.P, copy.cross);
  run_.endOfData(&run_, &copy, &updated_, 0);
}

// The file store writes its block when it is full and at the last data point.
int32_t ForwardPass::storeStep(int32_t t) {
  if (!w_.fileStore || !keepsStates_) return kSsnOk;
  ++pendingRecords_;
  if (pendingRecords_ == w_.blockCount || t == n_ - 1) {
    if (ssnStoreWrite(&w_, pendingRecords_) != kSsnOk) return kSsnStoreFailed;
    pendingRecords_ = 0;
  }
  return kSsnOk;
}

void ForwardPass::advanceData(int32_t t, int32_t p) {
  observationOffset_ += p;
  if (data_.advanceObservations != nullptr)
    data_.advanceObservations(&data_, t, 1, &step_);
  else
    ssnPlaceObservations(&system_, &data_, observationOffset_, &step_);
  if (data_.advanceSystemData != nullptr)
    data_.advanceSystemData(&data_, t, 1, &systemStep_);
  else
    ssnPlaceSystemStep(&data_, t + 1, &systemStep_);
}

// The maxima below run in four lanes, each its own chain of comparisons, combined at the end:
// one chain waits on every comparison before it, four keep the processor busy. The largest of
// magnitudes is the same whatever the order they are compared in (std::max passes over a NaN
// as one chain would), so the result is that of the plain loop.
constexpr int32_t kLanes = 4;

double largestOfLanes(const double (&lanes)[kLanes]) {
  return std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
}

// Whether no element of the predicted covariance moved by more than kSettledChange of its
// largest element.
bool ForwardPass::covarianceSettled(const double* before, const double* after) const {
  return ssn_detail::settledWithin(before, after, packedSize(a_), kSettledChange);
}

double ForwardPass::largestElement(const double* P) const {
  const int64_t count = packedSize(a_);
  double largest[kLanes] = {};
  int64_t k = 0;
  for (; k + kLanes <= count; k += kLanes)
    for (int32_t l = 0; l < kLanes; ++l) largest[l] = std::max(largest[l], std::fabs(P[k + l]));
  for (int32_t l = 0; k < count; ++k, ++l) largest[l] = std::max(largest[l], std::fabs(P[k]));
  return largestOfLanes(largest);
}

bool ForwardPass::allObserved(int32_t p) const {
  for (int32_t i = 0; i < p; ++i) {
    if (rtIsMissing(step_.y[i])) return false;
  }
  return true;
}

// Whether P(t+1) - P(t) is m y y' (y 1 in the pivot, its diagonal element of largest increment)
// while the increment itself is larger than kSettledChange of P's largest element (a covariance
// that has settled takes the steady state instead). Sets y, m and the pivot.
bool ForwardPass::rankOneIncrement(const double* before, const double* after) {
  double largestP = 0.0;
  double largestStep = 0.0;
  int32_t pivot = -1;
  double best = 0.0;
  int64_t k = 0;
  for (int32_t r = 0; r < a_; ++r) {
    for (int32_t c = 0; c <= r; ++c, ++k) {
      if (!std::isfinite(after[k])) return false;
      largestP = std::max(largestP, std::fabs(before[k]));
      largestStep = std::max(largestStep, std::fabs(after[k] - before[k]));
    }
    const double diagonal = std::fabs(after[k - 1] - before[k - 1]);
    if (diagonal > best) {
      best = diagonal;
      pivot = r;
    }
  }
  const double limit = kSettledChange * largestP;
  if (pivot < 0 || !(largestStep > limit)) return false;
  const auto at = [&](int32_t r, int32_t c) {
    const int64_t i = r >= c ? packedSize(r) + c : packedSize(c) + r;
    return after[i] - before[i];
  };
  const double m = at(pivot, pivot);
  if (incrementY_.size() < size_t(a_)) incrementY_.resize(size_t(a_));
  double* y = incrementY_.data();
  for (int32_t r = 0; r < a_; ++r) y[r] = r == pivot ? 1.0 : at(r, pivot) / m;
  // The rest of the increment is measured against the increment and against the covariance's
  // own scale in each pair of states (a cycle near the unit circle carries a small remainder
  // over many steps): within rounding of both.
  k = 0;
  for (int32_t r = 0; r < a_; ++r) {
    for (int32_t c = 0; c <= r; ++c, ++k) {
      const double rest = std::fabs(after[k] - before[k] - m * y[r] * y[c]);
      const double scale =
          std::sqrt(std::fabs(before[packedSize(r) + r] * before[packedSize(c) + c]));
      if (!(rest <= kIncrementRank * largestStep) || !(rest <= kSettledChange * scale))
        return false;
    }
  }
  previousM_ = incrementM_;
  incrementM_ = m;
  incrementPivot_ = pivot;
  return true;
}

// Whether an increment that shrinks geometrically, at the ratio of its last two steps, would
// fall below the steady state's test before the end of the data: such a pass is left to reach
// the steady state, whose steps cost less. An increment that shrinks like a power of t (its
// ratio close to 1) would not.
bool ForwardPass::incrementSettlesInTime(int32_t t, const double* P) const {
  const double ratio = incrementM_ / previousM_;
  if (!(ratio > 0.0 && ratio < 1.0)) return false;
  double yMax = 0.0;
  for (int32_t r = 0; r < a_; ++r) yMax = std::max(yMax, std::fabs(incrementY_[size_t(r)]));
  const double size = std::fabs(incrementM_) * yMax * yMax;
  const double limit = kSettledChange * largestElement(P);
  if (size <= limit) return true;
  return double(t) + std::log(limit / size) / std::log(ratio) < double(n_);
}

// Whether the increment of P, m y y', is below kSettledChange of P's largest element and each
// element's increment of dP below kSettledDerivativeChange of its largest element (or of the
// floor): the tests of the steady state.
bool ForwardPass::incrementSpent() const {
  const double* y = incrementY_.data();
  double yMax = 0.0;
  for (int32_t r = 0; r < a_; ++r) yMax = std::max(yMax, std::fabs(y[r]));
  const double largestP = largestElement(incrementP_.data());
  if (!(std::fabs(incrementM_) * yMax * yMax <= kSettledChange * largestP)) return false;
  const FilterModelState* model = system_.modelState;
  // The adjoints carry the elements' derivatives backward: they end the increment with P.
  if (run_.gradientRun != 1 || model == nullptr || adjoint_.active() || collapsedAdjoint_.active())
    return true;
  int32_t slot = 0;
  for (int32_t j = 0; j < model->elementCount; ++j) {
    if (model->elementActive != nullptr && model->elementActive[j] != 1) continue;
    const double* dy = incrementDy_.data() + int64_t{slot} * a_;
    const double dm = incrementDm_[size_t(slot)];
    ++slot;
    double dyMax = 0.0;
    for (int32_t r = 0; r < a_; ++r) dyMax = std::max(dyMax, std::fabs(dy[r]));
    const double change = std::fabs(dm) * yMax * yMax + 2.0 * std::fabs(incrementM_) * dyMax * yMax;
    const double scale =
        std::max(largestElement(model->currentRecords[j].dP), kDerivativeFloor * largestP);
    if (!(change <= kSettledDerivativeChange * scale)) return false;
  }
  return true;
}

// The predicted dP of every active element before the step's derivative update changes it.
void ForwardPass::saveDerivativeCovariances() {
  const FilterModelState* model = system_.modelState;
  const int64_t count = packedSize(a_);
  size_t slot = 0;
  for (int32_t j = 0; j < model->elementCount; ++j) {
    if (model->elementActive != nullptr && model->elementActive[j] != 1) continue;
    if (savedDerivatives_.size() < (slot + 1) * size_t(count))
      savedDerivatives_.resize((slot + 1) * size_t(count));
    const double* dP = model->currentRecords[j].dP;
    std::copy(dP, dP + count, savedDerivatives_.data() + slot * size_t(count));
    ++slot;
  }
  incrementDy_.resize(slot * size_t(a_));
  incrementDm_.resize(slot);
}

// From the gain g = P Z' (the step outputs), F, y and m of this step to those of the next, P
// carried by the increment (when addIncrement: on entering, the kept P is already the next
// step's), and the elements' derivatives with them.
void ForwardPass::advanceIncrement(bool addIncrement) {
  double* y = incrementY_.data();
  incrementW_.resize(size_t(3 * a_));
  double* w = incrementW_.data();
  const double m = incrementM_;
  double* g = outputs_.gains;
  const double F = outputs_.errorVariances[0];
  // P += m y y' (P and y arrays of their own), with the state order as a constant.
  if (addIncrement)
    ssn_detail::withStateOrder(
        a_, [&](auto order) { ssn_detail::addRank1Rows(incrementP_.data(), y, order, m); });
  const double u = ssnObsRowDot(&step_, 0, y);
  for (int32_t r = 0; r < a_; ++r) g[r] += m * u * y[r];
  const double F1 = F + m * u * u;
  for (int32_t r = 0; r < a_; ++r) w[r] = y[r] - u / F1 * g[r];
  if (run_.gradientRun == 1 && system_.modelState != nullptr) {
    const GradientIncrementStep s{y, m, u, F, F1, g, w, addIncrement ? 1 : 0};
    if (adjoint_.active())
      adjoint_.recordIncrement(s);
    else if (collapsedAdjoint_.active())
      collapsedAdjoint_.recordIncrement(s);
    else
      ssnGradientIncrementAdvance(system_.modelState, system_.ops, &step_, s, incrementDy_.data(),
                                  incrementDm_.data(), w + a_);
  }
  ssnTransitionTimesVector(system_.ops, w, y);
  incrementM_ = m + m * m * u * u / F;
  outputs_.errorVariances[0] = F1;
  steadyLogVariance_ = std::log(F1);
}

bool ForwardPass::collapsedAdjointFrom() const {
  const FilterModelState* model = system_.modelState;
  if (stopTime() >= 0 || data_.layout->constantCount != 1 || !steadyEligible() ||
      !SteadyAdjoint::supports(system_.ops, &step_))
    return false;
  int32_t active = 0;
  for (int32_t j = 0; j < model->elementCount; ++j)
    active += ssn_detail::elementIsActive(model, j) ? 1 : 0;
  return active >=
         (a_ <= kConstantOrders ? kCollapsedAdjointElements : kCollapsedAdjointElementsLarge);
}

bool ForwardPass::adjointFrom(int32_t t0) {
  if (n_ - 1 - t0 < kAdjointSteps || stopTime() >= 0 || data_.layout->constantCount != 1 ||
      !SteadyAdjoint::supports(system_.ops, &step_))
    return false;
  if (observedFrom_ < 0) {
    const double* y = data_.observations->y;
    observedFrom_ = n_;
    while (observedFrom_ > 0 && !rtIsMissing(y[observedFrom_ - 1])) --observedFrom_;
  }
  return t0 >= observedFrom_;
}

// One data step in the steady state: what ssnFilterStep does after the collapse, with the
// gains and variances of the step that reached it and no covariance update.
int32_t ForwardPass::steadyStep(int32_t p) {
  FilterTotals& totals = w_.totals;
  ++w_.steadySteps;
  copyValues(updated_.x, current_.x, a_);
  int32_t informative = 0;
  for (int32_t i = 0; i < p; ++i) {
    updated_.series = i;
    double prediction = a_ > 0 ? ssnObsRowDot(&step_, i, updated_.x) : 0.0;
    if (step_.offsets != nullptr) prediction += step_.offsets[i];
    const double F = outputs_.errorVariances[i];
    const double v = step_.y[i] - prediction;
    outputs_.predictions[i] = prediction;
    outputs_.variances[i] = F;
    outputs_.errors[i] = v;
    ++totals.observations;
    if (F > 0.0) ++informative;
    if (F < tauF_) continue;
    const double f = 1.0 / F;
    totals.sumSquaresAfter += v * v * f;
    totals.logDetAfter += p == 1 ? steadyLogVariance_ : std::log(F);
    moveState(outputs_.gains + int64_t{i} * a_, v * f);
  }
  return informative;
}

// x += c K without the kernels' floating-point guard, whose flag tests cost more than these few
// products; a result that is not finite goes through the guarded kernel instead, which raises
// the trap as every other step would.
void ForwardPass::moveState(const double* K, double c) {
  using ssn_detail::kExponent;
  using ssn_detail::kExponentUnit;
  double* x = updated_.x;
  // The exponent test of the checked kernels, without a branch per element.
  uint64_t notFinite = 0;
  for (int32_t i = 0; i < a_; ++i)
    notFinite |= (std::bit_cast<uint64_t>(x[i] + c * K[i]) & kExponent) + kExponentUnit;
  if ((notFinite >> 63) != 0) {
    ssnAxpyContiguous(x, K, a_, c);
    return;
  }
  for (int32_t i = 0; i < a_; ++i) x[i] += c * K[i];
}

// The state moves on; the predicted covariance stays where steadyCovariance_ keeps it.
void ForwardPass::steadyTransition() {
  if (a_ == 0) return;
  ssnTransitionTimesVector(system_.ops, updated_.x, next_.x);
  if (systemStep_.intercept != nullptr) ssnVecAdd(next_.x, next_.x, systemStep_.intercept, a_);
}

void ForwardPass::steadyDerivativeStep() {
  FilterModelState* model = system_.modelState;
  if (collapsedAdjoint_.active()) {
    collapsedAdjoint_.recordSteady(&outputs_, updated_.x, tauF_);
    ++w_.adjointSteps;
  } else if (adjoint_.active()) {
    adjoint_.record(model, &outputs_, updated_.x, tauF_);
    ++w_.adjointSteps;
  } else {
    ssnGradientSteadyStep(model, &step_, &outputs_, tauF_);
  }
}

void ForwardPass::steadyDerivativeTransition() {
  if (!adjoint_.active())
    ssnGradientSteadyTransition(system_.modelState, system_.ops, &updated_, w_.work);
}

void ForwardPass::steadyIncrementStep() {
  if (!increment_) return;
  advanceIncrement(true);
  // Once the increments have died away the steps need not carry them: the kept P, dP and gains
  // are those of the steady state.
  if (++incrementAge_ % kSettledSteps == 0 && incrementSpent()) increment_ = false;
}

void ForwardPass::resumeGeneralLoop(int32_t t) {
  pointAtStore(current_, ssnStoreRecord(&w_, t), a_, b_, lagOne_);
  current_.A2 = w_.predictedA2[t & 1];
  pointAtStore(next_, ssnStoreRecord(&w_, t - 1), a_, b_, lagOne_);
  next_.A2 = w_.predictedA2[(t - 1) & 1];
  next_.time = t - 1;
  ssnPlaceObservations(&system_, &data_, observationOffset_, &step_);
  ssnPlaceSystemStep(&data_, t, &systemStep_);
}

bool ForwardPass::scalarRunEligible() const {
  const FilterObsLayout* layout = data_.layout;
  const FilterSystemData* sys = data_.system;
  const FilterObsData* obs = data_.observations;
  return a_ == 1 && layout->varyingCounts == 0 && layout->constantCount == 1 && !w_.fileStore &&
         data_.advanceObservations == nullptr && data_.advanceSystemData == nullptr &&
         stopTime() < 0 && obs != nullptr && obs->regressors == nullptr &&
         system_.observationOps == nullptr && run_.gradientRun == 0 &&
         (sys == nullptr || sys->interceptVaries == 0) &&
         (obs->rowsVary == 0 || obs->derivativeRowsWork == nullptr ||
          obs->derivativeRows == nullptr || obs->derivativeItemCount == 0);
}

int32_t ForwardPass::scalarRun(int32_t t) {
  const std::integral_constant<int32_t, 1> one;
  const FilterObsData* obs = data_.observations;
  const bool keepsObservations = w_.mode >= kWorkspaceObservations;
  const int32_t start = t;
  const bool diffuseRuns = scalarDiffuseRunEligible();
  const int32_t predictMissing = run_.predictionOutput != nullptr ? 1 : 0;
  step_.seriesCount = 1;
  outputs_.seriesCount = 1;
  for (; t < n_ - 1; ++t) {
    if (diffuseRuns && !state_.collapsed) {
      t = scalarDiffuseRun(t);
      if (t >= n_ - 1) break;
    }
    ++w_.observationSlots;
    step_.time = current_.time = updated_.time = systemStep_.time = outputs_.time = t;
    const int32_t collapsed = state_.collapsed ? 1 : 0;
    if (run_.preStep != nullptr) run_.preStep(&run_, &step_, &current_, collapsed);
    int32_t informative = scalarStep();
    if (informative < 0)
      informative = filterStepOf(
          FilterStepCall{&run_, &step_, &current_, &updated_, &outputs_, &w_.totals, tauF_,
                         collapsed, predictMissing, w_.work, system_.fixedCovariance, collapsed, 1},
          one);
    w_.informativeCount += informative;
    if (!rtIsMissing(outputs_.errors[0]) && outputs_.errorVariances[0] < tauF_) {
      if (pinned(0, collapsed))
        ++w_.pinnedObservations;
      else
        ++w_.singularObservations;
    }
    if (run_.predictionOutput != nullptr)
      run_.predictionOutput(&run_, &step_, &outputs_, collapsed);
    if (b_ >= 1) bookkeeping(t, informative);
    if (keepsObservations) {
      ++outputs_.errors;
      ++outputs_.errorVariances;
      ++outputs_.gains;
      outputs_.diffuseRows += b_;
    }
    pointAtStore(next_, ssnStoreRecord(&w_, t + 1), 1, b_, false);
    next_.A2 = w_.predictedA2[(t + 1) & 1];
    scalarTransition();
    // The observations of the next time, by offset (ssnPlaceObservations).
    ++observationOffset_;
    ++step_.y;
    if (step_.rowsVary != 0 && step_.rows != nullptr) ++step_.rows;
    if (obs->noiseVaries != 0 && step_.noiseVariances != nullptr) ++step_.noiseVariances;
    if (step_.offsets != nullptr) ++step_.offsets;
    std::swap(current_.x, next_.x);
    std::swap(current_.P, next_.P);
    std::swap(current_.A, next_.A);
    std::swap(current_.A2, next_.A2);
  }
  if (t > start) resumeGeneralLoop(t);
  return t;
}

bool ForwardPass::steadyRunEligible() const {
  const FilterObsLayout* layout = data_.layout;
  const FilterSystemData* sys = data_.system;
  return layout->varyingCounts == 0 && layout->constantCount == 1 &&
         w_.mode == kWorkspaceLikelihood && !w_.fileStore && data_.advanceObservations == nullptr &&
         data_.advanceSystemData == nullptr && stopTime() < 0 && data_.observations != nullptr &&
         (sys == nullptr ||
          (sys->valuesVary == 0 && sys->interceptVaries == 0 && sys->regressionVaries == 0));
}

// The steps of the general loop that the steady state takes (a single observed series before
// the last data step, in a likelihood-only pass), without what the loop does for the other
// steps: the step data move by one observation, and the predicted state of each step goes to
// its record of the per-step store, as the loop leaves them.
int32_t ForwardPass::steadyRun(int32_t t) {
  FilterModelState* model = system_.modelState;
  const bool gradient = run_.gradientRun == 1 && model != nullptr;
  const bool derivatives = gradient && model->gradientStep != nullptr;
  const bool derivativeTransitions =
      gradient && !collapsedAdjoint_.active() && model->elementTransition != nullptr;
  const FilterObsData* obs = data_.observations;
  const int32_t start = t;
  for (; t < n_ - 1 && !rtIsMissing(obs->y[observationOffset_]) && !deadline_.passedAfterStep();
       ++t) {
    ++w_.observationSlots;
    step_.time = current_.time = updated_.time = systemStep_.time = outputs_.time = t;
    step_.y = obs->y + observationOffset_;
    if (obs->offsets != nullptr) step_.offsets = obs->offsets + observationOffset_;
    const int32_t informative = steadyStep(1);
    w_.informativeCount += informative;
    if (!rtIsMissing(outputs_.errors[0]) && outputs_.errorVariances[0] < tauF_)
      ++w_.singularObservations;
    if (derivatives) {
      if (b_ > 0) ++state_.stepsSinceCollapse;
      steadyDerivativeStep();
    }
    next_.x = ssnStoreRecord(&w_, t + 1);
    steadyTransition();
    if (derivativeTransitions) steadyDerivativeTransition();
    steadyIncrementStep();
    ++observationOffset_;
    std::swap(current_.x, next_.x);
  }
  if (t > start) resumeGeneralLoop(t);
  return t;
}

// The end of a pass that stops before the last data time: the steps kept so far reach the
// file store, and the predicted record of the stop time goes into the saved state.
int32_t ForwardPass::stopEarly() {
  if (w_.fileStore && keepsStates_ && pendingRecords_ > 0) {
    if (ssnStoreWrite(&w_, pendingRecords_) != kSsnOk) return kSsnStoreFailed;
    pendingRecords_ = 0;
  }
  if (run_.resume->save != nullptr) saveState(*run_.resume->save);
  w_.finalDeficiency = w_.totals.deficiency;
  return kSsnOk;
}

int32_t ForwardPass::run() {
  setUp();
  if (w_.fileStore && keepsStates_ && ssnStorePosition(&w_, 1) != kSsnOk) return kSsnStoreFailed;

  const StateSpaceSystemOps* ops = system_.ops;
  FilterModelState* model = system_.modelState;
  const bool gradient = run_.gradientRun == 1 && model != nullptr;
  const int32_t last = n_ + h_ - 1;
  const int32_t stop = stopTime();
  if (stop == 0) return kSsnOk;
  const bool steadyRuns = steadyRunEligible();
  const bool scalarRuns = scalarRunEligible();
  for (int32_t t = 0; t <= last; ++t) {
    if (deadline_.passed() || deadline_.passedAfterStep()) return kSsnPastDeadline;
    if (steady_ && steadyRuns) t = steadyRun(t);
    if (scalarRuns && !steady_ && scalarTransitionEligible()) t = scalarRun(t);
    const bool dataStep = t < n_;
    const int32_t p = ssnSeriesCount(data_.layout, t);
    if (dataStep) w_.observationSlots += p;
    step_.seriesCount = p;
    step_.time = t;
    current_.time = t;
    updated_.time = t;
    systemStep_.time = t;
    outputs_.seriesCount = p;
    outputs_.time = t;

    const int32_t collapsed = state_.collapsed ? 1 : 0;
    if (run_.preStep != nullptr) run_.preStep(&run_, &step_, &current_, collapsed);
    // The last data step always runs in full: it leaves the final updated record.
    const bool observed = dataStep && allObserved(p);
    const bool wasSteady = steady_;
    steady_ = steady_ && observed && t < n_ - 1;
    const bool steadyNow = steady_;
    if (!steadyNow) increment_ = false;
    const bool incrementCandidate =
        gradient && !steadyNow && t + kIncrementHorizon < n_ && incrementEligible(p, observed);
    if (incrementCandidate && !collapsedAdjoint_.active()) saveDerivativeCovariances();
    // Leaving the steady state: the full step starts from the covariance it kept.
    if (wasSteady && !steadyNow && current_.P != steadyCovariance_)
      copyValues(current_.P, steadyCovariance_, packedSize(a_));
    const int32_t informative =
        steadyNow
            ? steadyStep(p)
            : ssnFilterStep(&run_, &step_, &current_, &updated_, &outputs_, &w_.totals, tauF_,
                            dataStep ? collapsed : 1, run_.predictionOutput != nullptr ? 1 : 0,
                            w_.work, system_.fixedCovariance, collapsed, dataStep ? 1 : 0);
    if (dataStep) {
      w_.informativeCount += informative;
      for (int32_t i = 0; i < p; ++i) {
        if (rtIsMissing(outputs_.errors[i]) || !(outputs_.errorVariances[i] < tauF_)) continue;
        if (pinned(i, collapsed))
          ++w_.pinnedObservations;
        else
          ++w_.singularObservations;
      }
    }
    if (run_.predictionOutput != nullptr)
      run_.predictionOutput(&run_, &step_, &outputs_, collapsed);

    if (dataStep) {
      if (b_ >= 1) bookkeeping(t, informative);
      if (gradient && model->gradientStep != nullptr) {
        if (b_ > 0 && (state_.collapsed || state_.lastTestDone)) ++state_.stepsSinceCollapse;
        if (state_.collapsed && state_.stepsSinceCollapse == 2 && !steadyNow &&
            collapsedAdjointFrom())
          collapsedAdjoint_.start(&w_, model, a_, n_ - t);
        if (steadyNow) {
          steadyDerivativeStep();
        } else if (collapsedAdjoint_.active()) {
          collapsedAdjoint_.recordFull(&outputs_, &updated_, tauF_);
          ++w_.adjointSteps;
          if (t == n_ - 1) collapsedAdjoint_.finish(model, ops, &step_);
        } else {
          // The last data step after a closing run that the adjoint carried: its terms come
          // with the run's.
          if (adjoint_.active())
            adjoint_.finish(model, ops, &step_, &outputs_, tauF_, incrementDy_.data(),
                            incrementDm_.data());
          else
            model->gradientStep(model, &step_, &outputs_, &updated_, &w_.totals, tauF_, w_.work,
                                state_.collapsed ? 1 : 0, state_.stepsSinceCollapse);
        }
      }
      if (storeStep(t) != kSsnOk) return kSsnStoreFailed;
      if (w_.mode >= kWorkspaceObservations) {
        outputs_.errors += p;
        outputs_.errorVariances += p;
        outputs_.gains += int64_t{p} * a_;
        outputs_.diffuseRows += int64_t{p} * b_;
      }
    }
    if (t == n_ - 1) endOfData();
    // A pass that stops at time t + 1 still moves the state on to it.
    const bool moves = t < last || t + 1 == stop;
    if (moves) moveSystem();
    // The state moves on first: whether its covariance settled decides whether the derivative
    // filters' covariances are compared at all (before their transition overwrites the
    // previous step's).
    bool covarianceSettledNow = false;
    bool incrementForm = false;
    if (moves) {
      pointAtStore(next_, ssnStoreRecord(&w_, t + 1), a_, b_, lagOne_);
      next_.A2 = w_.predictedA2[(t + 1) & 1];
      if (steadyNow) {
        steadyTransition();
      } else {
        if (scalarTransitionEligible())
          scalarTransition();
        else if (sparseTransitionEligible())
          ssn_detail::withStateOrder(a_, [&](auto a) { sparseTransitionOf(a); });
        else
          ssnApplyTransitionAug(ops, &systemStep_, &updated_, &next_, w_.work,
                                system_.fixedCovariance, state_.collapsed ? 1 : 0);
        covarianceSettledNow = state_.collapsed && observed && steadyEligible() &&
                               covarianceSettled(current_.P, next_.P);
        incrementForm =
            incrementCandidate && !covarianceSettledNow && rankOneIncrement(current_.P, next_.P);
      }
    }
    bool derivativesSettled = !gradient;
    if (gradient && t < n_ - 1 && collapsedAdjoint_.active()) {
      // The adjoint keeps the elements' dP and dK where they were: the steady and increment
      // states are entered on P's own tests, after a step whose gain is that of an observation.
      const bool informative = outputs_.errorVariances[0] >= tauF_;
      derivativesSettled = covarianceSettledNow && informative;
      incrementForm = incrementForm && informative;
    } else if (gradient && t < n_ - 1 && model->elementTransition != nullptr) {
      if (steadyNow) {
        steadyDerivativeTransition();
      } else {
        derivativesSettled =
            covarianceSettledNow &&
            ssnDerivativeCovariancesSettled(model, a_, kSettledDerivativeChange,
                                            kDerivativeFloor * largestElement(current_.P));
        model->elementTransition(model, ops, &systemStep_, &updated_, w_.work,
                                 state_.collapsed ? 1 : 0);
        if (model->elementSwap != nullptr) model->elementSwap(model);
        incrementForm =
            incrementForm && model->elementSwap == ssnElementSwap &&
            ssnGradientIncrementStart(model, a_, incrementY_.data(), incrementM_, incrementPivot_,
                                      savedDerivatives_.data(), kIncrementDerivativeRank, 0.0,
                                      incrementDy_.data(), incrementDm_.data());
      }
    } else {
      incrementForm = false;
    }
    if (moves) {
      if (!steadyNow) {
        settledSteps_ = covarianceSettledNow && derivativesSettled ? settledSteps_ + 1 : 0;
        steady_ = settledSteps_ >= kSettledSteps;
        if (steady_) {
          steadyCovariance_ = next_.P;
          steadyLogVariance_ = p == 1 ? std::log(outputs_.errorVariances[0]) : 0.0;
          if (gradient && !collapsedAdjoint_.active()) ssnGradientSteadyStart(model, a_, p);
          if (gradient && !collapsedAdjoint_.active() && adjointFrom(t + 1))
            adjoint_.start(&w_, model, a_, n_ - 1 - (t + 1), false);
          incrementSteps_ = 0;
        } else {
          incrementSteps_ = incrementForm ? incrementSteps_ + 1 : 0;
          if (incrementSteps_ >= kSettledSteps && !incrementSettlesInTime(t, next_.P)) {
            // P and every dP of the next step are at hand; the gains, the variance and the
            // increment move on to it.
            steady_ = increment_ = true;
            incrementSteps_ = 0;
            incrementAge_ = 0;
            incrementP_.assign(next_.P, next_.P + packedSize(a_));
            steadyCovariance_ = incrementP_.data();
            if (collapsedAdjoint_.active())
              collapsedAdjoint_.recordIncrementStart(incrementPivot_);
            else
              ssnGradientSteadyStart(model, a_, p);
            advanceIncrement(false);
            if (!collapsedAdjoint_.active() && adjointFrom(t + 1))
              adjoint_.start(&w_, model, a_, n_ - 1 - (t + 1), true);
          }
        }
      } else {
        steadyIncrementStep();
      }
      advanceData(t, p);
      std::swap(current_, next_);
    }
    if (t + 1 == stop) return stopEarly();
  }
  w_.finalDeficiency = w_.totals.deficiency;
  w_.passComplete = 1;
  return kSsnOk;
}

}  // namespace

int32_t ssnDiffuseFilter(const FilterSystem* system, FilterData* data, FilterRun* run) {
  if (const int32_t status = ssnCheckPassRecords(system, data, run); status != kSsnOk)
    return status;
  if (const FilterResume* r = run->resume) {
    // A saved state of other dimensions, or without the arrays its diffuse part needs.
    const auto fits = [&](const FilterResumeState* x) {
      if (x == nullptr) return true;
      if (x->a != system->stateDimension || x->b != system->diffuseCount) return false;
      if (x->a > 0 && (x->x == nullptr || x->P == nullptr)) return false;
      return x->b <= 0 ||
             (x->betaHat != nullptr && x->betaCovariance != nullptr && x->s != nullptr &&
              x->S != nullptr && (x->a == 0 || x->columns != nullptr));
    };
    if (!fits(r->start) || !fits(r->save)) return kSsnInconsistent;
  }
  run->workspace->passComplete = 0;
  ForwardPass pass(system, data, run);
  // The caller's exception flags are kept once for the whole pass: the checked kernels of the
  // pass and of its gradient hooks leave their flags to this scope, and a trap flag that the
  // caller left raised does not make every guarded kernel save, clear and restore them.
  const FpFlagScope flags;
  return pass.run();
}

namespace {

using ssn_detail::addRank1Rows;
using ssn_detail::addScaled;
using ssn_detail::copyShort;
using ssn_detail::packedQuadratic;

// Z_i M (b values) for an a by b matrix M, as ssnObsRowTimesMatrix forms it, with the state
// order as a constant where the caller has it.
template <class Order, class Diffuse = int32_t>
[[gnu::always_inline]] inline void obsRowTimesMatrix(const FilterStepData* step, int32_t series,
                                                     const double* M, double* out, double* column,
                                                     Order a, Diffuse b = -1) {
  if constexpr (ssn_detail::kConstantOrder<Order>) {
    if (step->observationOps == nullptr) {
      const double* z = step->rows + int64_t{series} * a;
      const int32_t columns = b >= 0 ? int32_t{b} : step->b;
      if (step->sparseRows)
        ssn_detail::selectionRowTimesMatrix(out, z, M, a, columns);
      else
        ssn_detail::rowTimesMatrix(out, z, M, a, columns);
      return;
    }
  }
  ssnObsRowTimesMatrix(step, series, M, out, column);
}

// P z' (a values), as ssnCovarianceTimesRow forms it, with the state order as a constant where
// the caller has it.
template <class Order>
[[gnu::always_inline]] inline void covarianceTimesRow(const FilterStepData* step, const double* P,
                                                      const double* z, double* out, Order a) {
  if constexpr (ssn_detail::kConstantOrder<Order>) {
    if (step->sparseRows)
      ssn_detail::symTimesSelectionRow(out, P, z, a);
    else
      ssn_detail::symTimesVector(out, P, z, a);
  } else {
    ssnCovarianceTimesRow(step, P, z, out);
  }
}

// One time point of the filter (ssnFilterStep) with the state order a as a constant for the
// small orders, and the diffuse count b as one too where it equals the order (every state
// diffuse, as in the trend and season models): every product and sum is the general kernels',
// in their order.
template <class Order, class Diffuse>
[[gnu::always_inline]] inline int32_t filterStepWith(const FilterStepCall& call, Order a,
                                                     Diffuse b);

template <class Order>
int32_t filterStepOf(const FilterStepCall& call, Order a) {
  if constexpr (ssn_detail::kConstantOrder<Order>) {
    if (call.step->b == a) return filterStepWith(call, a, a);
  }
  return filterStepWith(call, a, call.step->b);
}

template <class Order, class Diffuse>
inline int32_t filterStepWith(const FilterStepCall& call, Order a, Diffuse b) {
  FilterRun* const run = call.run;
  const FilterStepData* const step = call.step;
  const FilterStateRecord* const current = call.current;
  FilterStateRecord* const updated = call.updated;
  FilterStepOutputs* const outputs = call.outputs;
  FilterTotals* const totals = call.totals;
  const double varianceTolerance = call.varianceTolerance;
  const int32_t callPerSeries = call.callPerSeries;
  const int32_t predictMissing = call.predictMissing;
  double* const work = call.work;
  const int32_t fixedCovariance = call.fixedCovariance;
  const int32_t collapsed = call.collapsed;
  const int32_t dataStep = call.dataStep;
  const int32_t p = step->seriesCount;
  const int64_t ab = int64_t{a} * b;
  const bool secondAug = b > 0 && updated->secondAugmentation != 0;
  const bool gradientItems = run->gradientRun != 0 && step->derivativeItemCount > 0 &&
                             step->derivativeRows != nullptr && step->derivativeOutputs != nullptr;

  // The first series starts from the predicted record; later ones update in place. With one
  // series, P and (before the collapse) A are not copied first: the series reads them from the
  // predicted record and its update writes them into the updated record from there (each element
  // the product and sum of the update in place after the copy). A path that hands the updated
  // record on, or does not update them, copies them first (settle).
  copyShort(updated->x, current->x, a);
  const bool carriesCross = updated->cross != nullptr;
  const bool copiesA = b > 0 && (!collapsed || carriesCross);
  bool pendingP = p == 1 && a > 0 && updated->P != current->P;
  bool pendingA = copiesA && !collapsed && p == 1 && a > 0 && updated->A != current->A;
  if (!pendingP) copyShort(updated->P, current->P, packedSize(a));
  if (copiesA && !pendingA) ssn_detail::copyFor(a, updated->A, current->A, ab);
  const auto settle = [&] {
    if (pendingP) copyShort(updated->P, current->P, packedSize(a));
    if (pendingA) ssn_detail::copyFor(a, updated->A, current->A, ab);
    pendingP = pendingA = false;
  };
  if (updated->lagOne && current->lagOne) {
    copyValues(updated->lagCovariance, current->lagCovariance, int64_t{a} * a);
    copyValues(updated->lagDiffuse, current->lagDiffuse, ab);
  }
  if (secondAug) copyValues(updated->A2, current->A2, ab);

  double* scratchB = work;          // b values
  double* scratchA = work + b;      // a values
  double* itemWork = work + b + a;  // 2a values for the derivative items
  // Diffuse rows E carry no unit: their tests use the tolerance as it stands, and a row
  // outweighs a variance F when E E' reaches F in the data's unit.
  const double unit = ssnVarianceUnit(run);
  const double errorUnit = ssnErrorUnit(run);
  const double rowTolerance = varianceTolerance / unit;
  int32_t informative = 0;
  for (int32_t i = 0; i < p; ++i) {
    updated->series = i;
    if (callPerSeries && run->perSeries != nullptr) {
      settle();
      run->perSeries(run, step, updated, collapsed);
    }
    const double* P = pendingP ? current->P : updated->P;
    const double* A = pendingA ? current->A : updated->A;
    const bool missing = !dataStep || rtIsMissing(step->y[i]);
    double* K = outputs->gains + int64_t{i} * a;
    double* E = b > 0 ? outputs->diffuseRows + int64_t{i} * b : nullptr;
    if (dataStep && missing && !predictMissing) {
      outputs->predictions[i] = kMissingError;
      outputs->variances[i] = 0.0;
      outputs->errors[i] = kMissingError;
      outputs->errorVariances[i] = 0.0;
      ssn_detail::clearShort(a, E, b);
      continue;
    }

    // Prediction and variance of the state part.
    const double* Z = step->rows != nullptr ? step->rows + int64_t{i} * a : nullptr;
    double prediction = 0.0;
    double F = 0.0;
    if (const ObservationOps* fast = step->observationOps; fast != nullptr) {
      fast->prediction(fast, i, updated->x, 1, &prediction);
      F = fast->variance(fast, i, P);
      if (!missing) fast->covarianceColumn(fast, i, P, K);
    } else if (a > 0) {
      prediction = ssnVecDot(Z, updated->x, a);
      if (missing) {
        F = packedQuadratic(P, a, Z);
      } else {
        covarianceTimesRow(step, P, Z, K, a);
        F = ssnVecDot(Z, K, a);
      }
    }
    if (step->offsets != nullptr) prediction += step->offsets[i];
    if (step->noiseVariances != nullptr) F += step->noiseVariances[i];

    // Diffuse and regression part.
    const double* X =
        b > 0 && step->regressors != nullptr ? step->regressors + int64_t{i} * b : nullptr;
    double* g = b > 0 ? outputs->crossRows + int64_t{i} * b : nullptr;
    double* secondRow = secondAug ? outputs->secondRows + int64_t{i} * b : nullptr;
    if (b >= 1) {
      if (secondAug) {
        obsRowTimesMatrix(step, i, updated->A2, secondRow, scratchA, a, b);
        if (X != nullptr) ssnVecAdd(secondRow, secondRow, X, b);
      }
      if (collapsed || missing) {
        if (carriesCross) {
          obsRowTimesMatrix(step, i, updated->cross, g, scratchA, a, b);
        } else {
          ssn_detail::clearShort(a, g, b);
        }
        if (X != nullptr) {
          prediction += ssnVecDot(X, updated->betaHat, b);
          double quadratic = 0.0;
          ssnPackedQuadraticForm(updated->betaCovariance, b, X, 1, &quadratic, nullptr, 0);
          F += quadratic + 2.0 * ssnVecDot(X, g, b);
          if (!missing) {
            ssnSymTimesMatT(scratchB, updated->betaCovariance, X, b, 1);
            ssnVecAdd(g, g, scratchB, b);
            if (a > 0) {
              ssnMatMul(scratchA, updated->cross, X, a, b, 1);
              ssnVecAdd(K, K, scratchA, a);
            }
          }
        }
        ssn_detail::clearShort(a, E, b);
      } else {
        obsRowTimesMatrix(step, i, A, E, scratchA, a, b);
        if (X != nullptr) ssnVecAdd(E, E, X, b);
        for (int32_t j = 0; j < b; ++j) E[j] = -1.0 * E[j];
      }
    }

    const double v = (dataStep && !missing) ? step->y[i] - prediction : kMissingError;
    if (!(F > 0.0)) F = 0.0;  // negative variances count as zero
    outputs->predictions[i] = prediction;
    outputs->variances[i] = F;
    outputs->errors[i] = v;
    outputs->errorVariances[i] = F;
    if (gradientItems) {
      settle();
      deriveItems(step, i, updated, itemWork);
    }

    if (!dataStep || missing) continue;  // forecasts and missing values leave the state
    ++totals->observations;
    if (F > 0.0) ++informative;
    if (F < varianceTolerance) [[unlikely]] {
      // No proper variance: before the collapse a diffuse row that is not zero fixes a
      // combination of the diffuse effects; otherwise the observation carries nothing and,
      // having no density, is not counted.
      settle();
      const bool fixes = !collapsed && b >= 1 && outputs->pinRecords != nullptr &&
                         ssnPinDiffuse(updated, totals, E, v, rowTolerance,
                                       outputs->pinRecords + i * ssnPinRecordSize(a, b)) >= 0;
      if (fixes && outputs->residualRotation != nullptr) outputs->residualRotation->abandon();
      if (!fixes)
        --totals->observations;
      else if (!(F > 0.0))
        ++informative;
      continue;
    }
    // Before the collapse, in a pass that substitutes: the diffuse column whose place this
    // observation's error takes, or -1 (the record tells the gradient filter which). Only rows
    // whose diffuse part outweighs F are substituted: elsewhere the plain update keeps its
    // precision, and the results of ordinary models stay as they were. That test weighs the
    // unit-free row against F in the data's unit; an observation whose v^2/F would swamp the
    // sums is substituted in every unit (the quarterly passengers times 1000 with an irregular
    // variance of 2.5e-8 of the level's: v^2/F of 2e10 at the first quarter, whose sums left a
    // residual of -78 where the exact one is 0). The substitution is exact for any F > 0.
    int32_t substituted = -1;
    double* pinRecord = nullptr;
    if (!collapsed && b >= 1 && outputs->pinRecords != nullptr) {
      pinRecord = outputs->pinRecords + i * ssnPinRecordSize(a, b);
      if (outputs->substitutedColumns != nullptr) {
        substituted = ssnPinnedColumn(E, b, std::max(rowTolerance, kSubstitutionRatio * F / unit),
                                      outputs->substitutedColumns);
        if (substituted < 0 && outputs->residualRotation == nullptr &&
            v * v >= kSubstitutionErrorRatio * F * errorUnit)
          substituted = ssnPinnedColumn(E, b, rowTolerance, outputs->substitutedColumns);
      }
      pinRecord[0] = substituted;
    }
    const double f = 1.0 / F;
    const double q = v * v * f;
    if (substituted >= 0) {
      // log F, the sums and the cross products come with the substitution below.
    } else if (!collapsed) {
      if (DiffuseResidualRotation* rotation = outputs->residualRotation;
          rotation != nullptr && b >= 1) {
        if (!rotation->active() && !rotation->abandoned() &&
            DiffuseResidualRotation::calledFor(E, b, v, F, errorUnit))
          rotation->startAt(outputs->time, i, b, *totals);
        rotation->addAt(outputs->time, i, E, v, F);
      }
      totals->sumSquaresBefore += q;
      totals->logDetBefore += std::log(F);
      if (b >= 1) {
        addScaled(totals->s, E, b, v * f, [&] { ssnAxpyContiguous(totals->s, E, b, v * f); });
        addRank1Rows(totals->S, E, b, f);
      }
    } else {
      totals->sumSquaresAfter += q;
      totals->logDetAfter += std::log(F);
    }
    if (secondAug) addRank1Rows(totals->S2, secondRow, b, 1.0);

    // The pass keeps the exception flags once around itself: the state update is checked.
    if (a > 0)
      addScaled(updated->x, K, a, v * f,
                [&] { ssnAxpyContiguousChecked(updated->x, K, a, v * f); });
    // P -= K K' / F (into the updated record from the predicted one when not yet copied).
    const auto updateP = [&] {
      if (pendingP)
        ssn_detail::addRank1RowsFrom(updated->P, current->P, K, a, -f);
      else
        addRank1Rows(updated->P, K, a, -f);
      pendingP = false;
    };
    if (collapsed) {
      if (a > 0) updateP();
      if (b >= 1 && carriesCross) {
        addScaled(updated->betaHat, g, b, v * f,
                  [&] { ssnAxpyContiguous(updated->betaHat, g, b, v * f); });
        addRank1Rows(updated->betaCovariance, g, b, -f);
        addOuter(updated->cross, a, b, -f, K, g);
      }
    } else {
      if (!fixedCovariance && a > 0) updateP();
      if (b >= 1) {
        if (pendingA)
          ssn_detail::addOuterFrom(updated->A, current->A, a, b, f, K, E);
        else
          addOuter(updated->A, a, b, f, K, E);
        pendingA = false;
        dropSubnormalDiffuse(updated->A, int64_t{a} * b);
      }
      if (substituted >= 0) {
        settle();
        ssnSubstituteDiffuse(updated, totals, E, v, F, substituted, pinRecord);
        outputs->substitutedColumns[substituted] = 1;
      }
    }
  }
  settle();
  return informative;
}

}  // namespace

namespace {

int32_t ForwardPass::scalarStep() {
  const std::integral_constant<int32_t, 1> one;
  const int32_t b = b_;
  if (state_.collapsed || b < 1 || system_.fixedCovariance != 0 ||
      outputs_.substitutedColumns != nullptr || step_.rows == nullptr || rtIsMissing(step_.y[0]))
    return -1;
  const double* Z = step_.rows;
  const double x = current_.x[0];
  const double P = current_.P[0];
  double k = 0.0;
  double prediction = ssnVecDot(Z, &x, 1);
  covarianceTimesRow(&step_, &P, Z, &k, one);
  double F = ssnVecDot(Z, &k, 1);
  if (step_.offsets != nullptr) prediction += step_.offsets[0];
  if (step_.noiseVariances != nullptr) F += step_.noiseVariances[0];
  if (!(F > 0.0)) F = 0.0;
  if (F < tauF_) return -1;

  updated_.series = 0;
  double* K = outputs_.gains;
  double* E = outputs_.diffuseRows;
  K[0] = k;
  copyValues(updated_.A, current_.A, b);
  obsRowTimesMatrix(&step_, 0, updated_.A, E, w_.work + b, one);
  for (int32_t j = 0; j < b; ++j) E[j] = -1.0 * E[j];
  const double v = step_.y[0] - prediction;
  // The rotations of the diffuse sums run in the general step.
  if (const DiffuseResidualRotation* rotation = outputs_.residualRotation;
      rotation != nullptr &&
      (rotation->active() ||
       (!rotation->abandoned() && DiffuseResidualRotation::calledFor(E, b, v, F, errorUnit_))))
    return -1;
  outputs_.predictions[0] = prediction;
  outputs_.variances[0] = F;
  outputs_.errors[0] = v;
  outputs_.errorVariances[0] = F;
  FilterTotals& totals = w_.totals;
  ++totals.observations;
  const int32_t informative = F > 0.0 ? 1 : 0;
  if (outputs_.pinRecords != nullptr) outputs_.pinRecords[0] = -1;  // no column substituted
  const double f = 1.0 / F;
  const double q = v * v * f;
  totals.sumSquaresBefore += q;
  totals.logDetBefore += std::log(F);
  addScaled(totals.s, E, b, v * f, [&] { ssnAxpyContiguous(totals.s, E, b, v * f); });
  addRank1Rows(totals.S, E, b, f);
  updated_.x[0] = x;
  addScaled(updated_.x, K, one, v * f, [&] { ssnAxpyContiguousChecked(updated_.x, K, 1, v * f); });
  updated_.P[0] = P;
  addRank1Rows(updated_.P, K, one, -f);
  addOuter(updated_.A, 1, b, f, K, E);
  dropSubnormalDiffuse(updated_.A, b);
  return informative;
}

bool ForwardPass::scalarDiffuseRunEligible() const {
  return b_ == 1 && run_.collapseWhileFiltering == 0 && run_.preStep == nullptr &&
         run_.perSeries == nullptr && run_.predictionOutput == nullptr &&
         system_.fixedCovariance == 0 && outputs_.substitutedColumns == nullptr &&
         step_.rows != nullptr && step_.observationOps == nullptr &&
         systemStep_.intercept == nullptr;
}

int32_t ForwardPass::scalarDiffuseRun(int32_t t) {
  using ssn_detail::addOuter;
  using ssn_detail::addRank1Rows;
  using ssn_detail::addScaled;
  const std::integral_constant<int32_t, 1> one;
  const FilterObsData* obs = data_.observations;
  const bool keepsObservations = w_.mode >= kWorkspaceObservations;
  const double tr = staying_.transition;
  const double Q = staying_.disturbanceCovariance[0];
  FilterTotals& totals = w_.totals;
  double x = current_.x[0], P = current_.P[0], A = current_.A[0];
  double s = totals.s[0], S = totals.S[0];
  double sumSquares = totals.sumSquaresBefore, logDet = totals.logDetBefore;
  int32_t observations = totals.observations;
  int64_t informativeCount = w_.informativeCount;
  double xUpdated = 0.0, PUpdated = 0.0, AUpdated = 0.0;
  double* errors = outputs_.errors;
  double* errorVariances = outputs_.errorVariances;
  double* gains = outputs_.gains;
  double* diffuseRows = outputs_.diffuseRows;
  // The step record's observation pointers and the counters, held in values for the run.
  const double* yAt = step_.y;
  const double* rows = step_.rows;
  const double* noise = step_.noiseVariances;
  const double* offsets = step_.offsets;
  const bool rowsMove = step_.rowsVary != 0;
  const bool noiseMoves = obs->noiseVaries != 0 && noise != nullptr;
  const bool sparse = step_.sparseRows != 0;
  double* predictions = outputs_.predictions;
  double* variancesOut = outputs_.variances;
  double* pinRecords = outputs_.pinRecords;
  const DiffuseResidualRotation* rotation = outputs_.residualRotation;
  int64_t slots = w_.observationSlots;
  int64_t offset = observationOffset_;
  double* store = w_.store;
  const int64_t recordSize = w_.recordSize;
  // The predicted records of the steps: those of the whole sample (memory store), else four
  // slots in turn (ssnStoreRecord).
  const bool allRecords = keepsStates_;
  // log F joins the log determinant a block of steps later, in the order of the steps: the
  // sum is the same, and the steps themselves run without a call.
  constexpr int32_t kLogBlock = 256;
  double variances[kLogBlock];
  int32_t pending = 0;
  // log F of the last variance taken, which the steps after the covariance's fixed point
  // repeat.
  uint64_t loggedBits = std::bit_cast<uint64_t>(kMissingError);
  double logged = 0.0;
  auto addLogs = [&] {
    for (int32_t i = 0; i < pending; ++i) {
      if (const uint64_t bits = std::bit_cast<uint64_t>(variances[i]); bits != loggedBits) {
        loggedBits = bits;
        logged = std::log(variances[i]);
      }
      logDet += logged;
    }
    pending = 0;
  };
  // The covariance side of a step (the gain k, F, 1 / F, the updated and the next predicted
  // P) is a function of the predicted P, the row and the noise variance alone: for a staying
  // system it reaches a fixed point (the predicted P of the next step is P itself, bit for
  // bit) within some tens of steps and stays there while the row and the variance repeat. The
  // last step's inputs and results are kept, and a step with the same inputs, bit for bit,
  // takes its results instead of forming them again: the same values, without the division
  // and the chain of products that P carries from step to step.
  struct CovarianceSide {
    uint64_t P = 0, Z = 0, H = 0;
    bool valid = false;
    bool finiteGainProduct = false;  // f k is finite
    double k = 0.0, F = 0.0, f = 0.0, PUpdated = 0.0, PNext = 0.0;
  } side;
  // Whether the diffuse column is exactly zero from the step on: the column enters the step as
  // +0, so E = -(0 + Z 0) is -0, A + (f k) E is +0 and 0 + t (+0) is +0 again, for a finite row
  // value, gain product and transition (the sums then stay as they are, and the column with
  // them). Its steps skip that chain of products.
  auto zeroColumn = [&](const double* Z) {
    return std::bit_cast<uint64_t>(A) == 0 && std::isfinite(Z[0]) && std::isfinite(tr) &&
           side.finiteGainProduct;
  };
  // The steps, with the transition 1 as a constant (`unit`, for a first row value of 1): the
  // prediction Z x of a row value 1, 0 + 1 x, is x itself (x = 0 + t x is never -0, and
  // neither is the x the run starts from, which the condition asks), and 0 + 1 x of the
  // transition is 0 + x.
  const int32_t start = t;
  const int64_t stride = keepsObservations ? 1 : 0;
  // The steps of the unit form once everything but the state has settled: the predicted P at
  // its fixed point (the kept results give P again), the diffuse column an exact zero, the
  // rotations not running, no offsets, the noise variance the kept one. A step then takes the
  // kept k, F and 1 / F, its diffuse row is -0, and its sums and the state move as in the loop
  // below (log F, the same value at every step, joins the log determinant in the order of the
  // steps, after the ones still pending). Runs from t while the steps stay so, and leaves the
  // values as the loop would.
  auto settledSteps = [&] {
    if (!side.valid || std::bit_cast<uint64_t>(P) != side.P ||
        std::bit_cast<uint64_t>(side.PNext) != side.P || std::bit_cast<uint64_t>(A) != 0 ||
        !side.finiteGainProduct || (rotation != nullptr && rotation->active()))
      return;
    const int64_t rowStride = rowsMove ? 1 : 0;
    const int64_t last = int64_t{n_ - 1} - t;
    const double k = side.k, F = side.F, f = side.f;
    const double E = -0.0;
    const uint64_t hBits = side.H;
    double xs = x, xu = xUpdated, sums = sumSquares, ss = s, SS = S, lastPrediction = 0.0;
    int64_t i = 0;
    for (; i < last; ++i) {
      const double y = yAt[i];
      if (rtIsMissing(y)) break;
      if (noiseMoves && std::bit_cast<uint64_t>(noise[i]) != hBits) break;
      if (rows[i * rowStride] != 1.0) break;
      if (i == 0) {
        addLogs();
        if (const uint64_t bits = std::bit_cast<uint64_t>(F); bits != loggedBits) {
          loggedBits = bits;
          logged = std::log(F);
        }
      }
      // An offset of 0 leaves x as it is (x is not -0).
      double prediction = xs;
      if (offsets != nullptr && offsets[i] != 0.0) prediction += offsets[i];
      lastPrediction = prediction;
      const double v = y - prediction;
      errors[i * stride] = v;
      errorVariances[i * stride] = F;
      gains[i * stride] = k;
      diffuseRows[i * stride] = E;
      sums += v * v * f;
      logDet += logged;
      addScaled(&ss, &E, 1, v * f, [&] {
        double sum = ss, row = E;
        ssnAxpyContiguous(&sum, &row, 1, v * f);
        ss = sum;
      });
      addRank1Rows(&SS, &E, 1, f);
      xu = xs;
      addScaled(&xu, &k, one, v * f, [&] {
        double sum = xu, gain = k;
        ssnAxpyContiguousChecked(&sum, &gain, 1, v * f);
        xu = sum;
      });
      // 0 + x of the transition is x: x + (v f) k is never -0, x not being -0.
      xs = xu;
      const int64_t next = t + 1 + i;
      double* record = store + (allRecords ? next : next & 3) * recordSize;
      record[0] = xs;
      record[1] = P;
      record[2] = 0.0;
    }
    if (i == 0) return;
    predictions[0] = lastPrediction;
    variancesOut[0] = F;
    if (pinRecords != nullptr) pinRecords[0] = -1;  // no column substituted
    x = xs;
    xUpdated = xu;
    PUpdated = side.PUpdated;
    AUpdated = 0.0;
    sumSquares = sums;
    s = ss;
    S = SS;
    slots += i;
    observations += static_cast<int32_t>(i);
    informativeCount += F > 0.0 ? i : 0;
    errors += i * stride;
    errorVariances += i * stride;
    gains += i * stride;
    diffuseRows += i * stride;
    offset += i;
    yAt += i;
    if (rowsMove) rows += i;
    if (noiseMoves) noise += i;
    if (offsets != nullptr) offsets += i;
    t += static_cast<int32_t>(i);
  };
  auto steps = [&](auto unit) {
    for (; t < n_ - 1; ++t) {
      if constexpr (decltype(unit)::value) {
        settledSteps();
        if (t >= n_ - 1) break;
      }
      const double y = yAt[0];
      if (rtIsMissing(y)) break;
      const double* Z = rows;
      double prediction;
      if constexpr (decltype(unit)::value)
        prediction = Z[0] == 1.0 ? x : ssnVecDot(Z, &x, 1);
      else
        prediction = ssnVecDot(Z, &x, 1);
      if (offsets != nullptr) prediction += offsets[0];
      const double H = noise != nullptr ? noise[0] : 0.0;
      const bool repeats = side.valid && std::bit_cast<uint64_t>(P) == side.P &&
                           std::bit_cast<uint64_t>(Z[0]) == side.Z &&
                           std::bit_cast<uint64_t>(H) == side.H;
      if (!repeats) {
        double k = 0.0;
        covarianceTimesRow(&step_, &P, Z, &k, one);
        double F = ssnVecDot(Z, &k, 1);
        if (noise != nullptr) F += H;
        if (!(F > 0.0)) F = 0.0;
        side.valid = false;
        if (F < tauF_) break;
        side.P = std::bit_cast<uint64_t>(P);
        side.Z = std::bit_cast<uint64_t>(Z[0]);
        side.H = std::bit_cast<uint64_t>(H);
        side.k = k;
        side.F = F;
        side.f = 1.0 / F;
        side.finiteGainProduct = std::isfinite(side.f * k);
        side.PUpdated = P;
        addRank1Rows(&side.PUpdated, &side.k, one, -side.f);
        side.PNext = Q;
        side.PNext += side.PUpdated * tr * tr;
        side.valid = true;
      }
      const double k = side.k;
      const double F = side.F;
      const bool zero = zeroColumn(Z);

      double E = 0.0;
      if (zero) {
        E = -0.0;
      } else {
        // obsRowTimesMatrix without observation operations (the run's condition).
        if (sparse)
          ssn_detail::selectionRowTimesMatrix(&E, Z, &A, one, 1);
        else
          ssn_detail::rowTimesMatrix(&E, Z, &A, one, 1);
        E = -1.0 * E;
      }
      const double v = y - prediction;
      // The rotations of the diffuse sums run in the general step.
      if (rotation != nullptr &&
          (rotation->active() ||
           (!rotation->abandoned() &&
            DiffuseResidualRotation::calledFor(&E, 1, v, F, errorUnit_))))
        break;
      ++slots;
      predictions[0] = prediction;
      variancesOut[0] = F;
      gains[0] = k;
      diffuseRows[0] = E;
      errors[0] = v;
      errorVariances[0] = F;
      ++observations;
      if (pinRecords != nullptr) pinRecords[0] = -1;  // no column substituted
      const double f = side.f;
      const double q = v * v * f;
      sumSquares += q;
      variances[pending++] = F;
      if (pending == kLogBlock) addLogs();
      // The guarded kernels of a sum that is not finite work on copies, so that the values
      // stay out of memory.
      addScaled(&s, &E, 1, v * f, [&] {
        double sum = s, row = E;
        ssnAxpyContiguous(&sum, &row, 1, v * f);
        s = sum;
      });
      addRank1Rows(&S, &E, 1, f);
      xUpdated = x;
      addScaled(&xUpdated, &k, one, v * f, [&] {
        double sum = xUpdated, gain = k;
        ssnAxpyContiguousChecked(&sum, &gain, 1, v * f);
        xUpdated = sum;
      });
      PUpdated = side.PUpdated;
      if (zero) {
        AUpdated = 0.0;
      } else {
        AUpdated = A;
        addOuter(&AUpdated, 1, 1, f, &k, &E);
        dropSubnormalDiffuse(&AUpdated, 1);
      }
      informativeCount += F > 0.0 ? 1 : 0;
      if (keepsObservations) {
        ++errors;
        ++errorVariances;
        ++gains;
        ++diffuseRows;
      }
      // scalarTransition into the predicted record of t + 1.
      if constexpr (decltype(unit)::value)
        x = 0.0 + xUpdated;
      else
        x = 0.0 + tr * xUpdated;
      P = side.PNext;
      A = zero ? 0.0 : 0.0 + tr * AUpdated;
      double* record = store + (allRecords ? t + 1 : (t + 1) & 3) * recordSize;
      record[0] = x;
      record[1] = P;
      record[2] = A;
      ++offset;
      ++yAt;
      if (rowsMove) ++rows;
      if (noiseMoves) ++noise;
      if (offsets != nullptr) ++offsets;
    }
  };
  if (rows[0] == 1.0 && tr == 1.0 && std::bit_cast<uint64_t>(x) != kNegativeZero)
    steps(std::true_type{});
  else
    steps(std::false_type{});
  if (t == start) return t;
  w_.observationSlots = slots;
  observationOffset_ = offset;
  step_.y = yAt;
  step_.rows = rows;
  step_.noiseVariances = noise;
  step_.offsets = offsets;
  addLogs();
  totals.s[0] = s;
  totals.S[0] = S;
  totals.sumSquaresBefore = sumSquares;
  totals.logDetBefore = logDet;
  totals.observations = observations;
  w_.informativeCount = informativeCount;
  outputs_.errors = errors;
  outputs_.errorVariances = errorVariances;
  outputs_.gains = gains;
  outputs_.diffuseRows = diffuseRows;
  updated_.series = 0;
  updated_.x[0] = xUpdated;
  updated_.P[0] = PUpdated;
  updated_.A[0] = AUpdated;
  step_.time = current_.time = updated_.time = systemStep_.time = outputs_.time = t - 1;
  pointAtStore(current_, ssnStoreRecord(&w_, t), 1, 1, false);
  current_.A2 = w_.predictedA2[t & 1];
  pointAtStore(next_, ssnStoreRecord(&w_, t - 1), 1, 1, false);
  next_.A2 = w_.predictedA2[(t - 1) & 1];
  return t;
}

}  // namespace

int32_t ssnFilterStep(FilterRun* run, const FilterStepData* step, const FilterStateRecord* current,
                      FilterStateRecord* updated, FilterStepOutputs* outputs, FilterTotals* totals,
                      double varianceTolerance, int32_t callPerSeries, int32_t predictMissing,
                      double* work, int32_t fixedCovariance, int32_t collapsed, int32_t dataStep) {
  const FilterStepCall call{run,
                            step,
                            current,
                            updated,
                            outputs,
                            totals,
                            varianceTolerance,
                            callPerSeries,
                            predictMissing,
                            work,
                            fixedCovariance,
                            collapsed,
                            dataStep};
  int32_t informative = 0;
  ssn_detail::withStateOrder(step->a, [&](auto a) { informative = filterStepOf(call, a); });
  return informative;
}

void ssnApplyTransitionAug(const StateSpaceSystemOps* ops, const FilterSystemStep* step,
                           const FilterStateRecord* updated, FilterStateRecord* next, double* work,
                           int32_t fixedCovariance, int32_t collapsed) {
  const int32_t a = updated->a;
  const int32_t b = updated->b;
  const int64_t ab = int64_t{a} * b;
  if (a == 0) return;
  const double* W = b > 0 ? step->regression : nullptr;

  ssnTransitionTimesVector(ops, updated->x, next->x);
  if (step->intercept != nullptr) ssnVecAdd(next->x, next->x, step->intercept, a);
  if (next->lagOne && updated->lagOne)
    ssnApplyPerColumn(ops, a, updated->P, work, next->lagCovariance);
  if (!fixedCovariance && ops->propagateOntoDisturbance != nullptr) {
    ops->propagateOntoDisturbance(ops, updated->P, next->P);
  } else if (!fixedCovariance) {
    copyValues(next->P, ops->disturbanceCovariance(ops), packedSize(a));
    ops->propagateCovariance(ops, updated->P, next->P, 1);
  } else {
    copyValues(next->P, updated->P, packedSize(a));
  }
  if (b < 1) return;

  if (next->secondAugmentation && updated->secondAugmentation) {
    ops->transitionTimesColumns(ops, updated->A2, b, next->A2);
    if (W != nullptr) ssnVecAdd(next->A2, next->A2, W, static_cast<int32_t>(ab));
  }
  if (!collapsed) {
    ops->transitionTimesColumns(ops, updated->A, b, next->A);
    if (W != nullptr) ssnVecAdd(next->A, next->A, W, static_cast<int32_t>(ab));
    if (next->lagOne && updated->lagOne) copyValues(next->lagDiffuse, updated->A, ab);
    return;
  }

  // Collapsed: the diffuse columns are spent (cleared, so that the smoother sees none), the
  // cross covariance moves with T and the regression-to-state matrix feeds beta-hat in. A
  // likelihood-only pass carries none of them.
  if (updated->cross == nullptr) return;
  clearValues(next->A, ab);
  if (next->lagOne && updated->lagOne) clearValues(next->lagDiffuse, ab);
  double* TC = work;  // a by b
  ops->transitionTimesColumns(ops, updated->cross, b, TC);
  copyValues(next->cross, TC, ab);
  if (W != nullptr) addRegressionToState(W, updated, next, TC, work + ab);
}

int32_t ssnCollapseDiffuse(int32_t b, const double* S, const double* s, double tau, char* flags,
                           double* betaHat, double* betaCovariance, double* logDetS,
                           double* adjustment, int32_t* deficiency, int32_t* leading, double* work,
                           double unit) {
  double logDet = 0.0;
  int32_t rank = 0;
  int32_t lead = 0;
  ssnSymFactorRank(S, b, betaCovariance, &logDet, &rank, &lead, tau, work, flags, unit);
  if (logDetS != nullptr) *logDetS = logDet;
  if (leading != nullptr) *leading = lead;
  // S^- is in the data's variance unit.
  for (int32_t i = 0; i < b; ++i) {
    if (betaCovariance[packedSize(i) + i] < -1e-12 * unit) {
      clearValues(betaHat, b);
      clearValues(betaCovariance, packedSize(b));
      if (adjustment != nullptr) *adjustment = kSsnFailedAdjustment;
      if (deficiency != nullptr) *deficiency = b;
      return b;
    }
  }
  ssnSymTimesMatT(betaHat, betaCovariance, s, b, 1);
  ssnVecScale(betaHat, betaHat, b, -1.0);
  if (adjustment != nullptr) *adjustment = -ssnVecDot(s, betaHat, b);
  if (deficiency != nullptr) *deficiency = b - rank;
  return b - rank;
}
