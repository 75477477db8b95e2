// The contract between the diffuse Kalman filter (with its smoother and gradient filter) and
// the models that call it: the system, data and run records a caller fills, the operation
// tables through which the filter pulls the system matrices, and the records the filter hands
// back (state records, step outputs, totals, smoother outputs). Plain structures owned by the
// caller; word N of an operation table sits at byte offset 8N.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "runtime/numeric_limits.h"
#include "tidemark/host/layout_pins.h"

// Conventions: a is the state dimension, b the number of diffuse columns (diffuse initial
// effects and regression coefficients alike), p_t the series observed at time t, n the time
// points with data and h the forecast steps after them. Matrices are row-major (an a by b
// matrix has one row of b values per state element); symmetric matrices are packed lower
// triangles, element (i, j), j <= i, at i(i+1)/2 + j.

struct StateSpaceSystemOps;
struct StayingSystem;
struct BlockDiagonalTransition;
struct ObservationOps;
struct StateBlockOps;
struct FilterModelState;
struct FilterSystem;
struct FilterData;
struct FilterObsLayout;
struct FilterObsData;
struct FilterSystemData;
struct FilterStepData;
struct FilterSystemStep;
struct FilterRun;
struct FilterStateRecord;
struct FilterStepOutputs;
class DiffuseResidualRotation;
struct FilterTotals;
struct FilterWorkspace;
struct ElementFilterRecord;
struct FilterResumeState;
struct FilterResume;
struct SmootherStoredState;
struct SmootherCumulants;
struct SmoothedStateRecord;
struct ObservationDisturbances;
struct StateDisturbances;

// Statuses of the filter, the smoother and the workspace.
enum : int32_t {
  kSsnOk = 0,
  kSsnNoBuffer = 11,          // a workspace buffer cannot be allocated or its size overflows
  kSsnStoreFailed = 14,       // the temporary per-step store cannot be set up, written or read
  kSsnNoElementRecords = 15,  // element records cannot be allocated
  kSsnNoWorkspace = 16,       // the workspace record cannot be allocated
  kSsnPastDeadline = 17,      // the run's deadline passed before the pass ended
  kSsnNothingStored = 1001,   // the smoother needs a workspace that kept the sample (mode >= 1)
  kSsnInconsistent = 1002,    // the records disagree (dimensions, diffuse counts, workspace)
  // The smoother's recursions carry the diffuse effects only up to the collapse: a model whose
  // regression effects (rows X or the regression-to-state matrix W) still act after it is
  // smoothed over a forward pass that collapses only at the last observation.
  kSsnRegressionAfterCollapse = 1003,
};

// The value the filter writes for a missing prediction error (the ordinary missing value).
inline constexpr uint64_t kSsnMissingBits = 0xFFFFD10000000000ull;
// The diffuse adjustment reported when the factorization of S failed: a sentinel no real
// adjustment reaches.
inline constexpr double kSsnFailedAdjustment = -kRtSqrtLargestRounded;

// ---------------------------------------------------------------------------------------------
// System operations: T is the transition of the current time, Q the packed disturbance
// covariance, N a packed symmetric matrix of the smoother.
struct StateSpaceSystemOps {
  int32_t timeVarying;  // slot 0: nonzero: setTime is called whenever the time changes
  void* context;        // slot 1: the model's
  // slot 2: makes T and Q of the step record's time current; withTranspose is 1 when the
  // smoother also needs the transposed products (slots 5 and 6).
  void (*setTime)(const StateSpaceSystemOps* ops, FilterSystemStep* step, int32_t withTranspose);
  // slot 3: output (a by k) = T input (a by k).
  void (*transitionTimesColumns)(const StateSpaceSystemOps* ops, const double* input,
                                 int32_t columns, double* output);
  // slot 4: out = T P T' (packed); added to out when accumulate is 1.
  void (*propagateCovariance)(const StateSpaceSystemOps* ops, const double* P, double* out,
                              int32_t accumulate);
  // slot 5: out = T' N T (packed), same accumulate rule.
  void (*propagateTransposed)(const StateSpaceSystemOps* ops, const double* N, double* out,
                              int32_t accumulate);
  // slot 6: output (a by k) = T' input (a by k).
  void (*transposedTimesColumns)(const StateSpaceSystemOps* ops, const double* input,
                                 int32_t columns, double* output);
  // slot 7: out = in + Q (packed); for the model's own code.
  void (*addDisturbanceCovariance)(const StateSpaceSystemOps* ops, const double* in, double* out);
  // slot 8: the packed Q of the current time, owned by the model.
  const double* (*disturbanceCovariance)(const StateSpaceSystemOps* ops);
  void* modelEntry;  // slot 9: the model's; never called here
  // slot 10: T by its diagonal blocks (block_transition.h) when it has that form and slot 3
  // forms exactly these products, else null.
  const BlockDiagonalTransition* blocks = nullptr;
  // slot 11: asked right after setTime: whether the system it made current is that of every
  // time point of the pass (so that setTime need not be called again in the pass), and
  // whether it is the order-1 system whose products are the scalar forms of StayingSystem.
  // Null: the system may change at every call.
  void (*stayingSystem)(const StateSpaceSystemOps* ops, StayingSystem* out) = nullptr;
  // slot 12: out[e] = T P[e] T' (packed) for e < count, each the value slot 4 gives it (same
  // accumulate rule), in one pass over T: the derivative filters' covariances of a step. Null:
  // slot 4 for each.
  void (*propagateCovariances)(const StateSpaceSystemOps* ops, const double* const* P,
                               double* const* out, int32_t count, int32_t accumulate) = nullptr;
  // slot 13: out = Q + T P T' (packed), each element the value that slot 4 accumulating gives
  // after slot 8's Q is copied into out, without the copy: the filter's prediction of the
  // covariance. out apart from Q. Null: the copy and slot 4.
  void (*propagateOntoDisturbance)(const StateSpaceSystemOps* ops, const double* P,
                                   double* out) = nullptr;
};

// What slot 11 of StateSpaceSystemOps reports. With `scalar` set, T is the one value t and
// slots 3 to 6 form exactly 0 + t x (T X and T' X, column by column) and Q + (P t) t (T P T'
// and T' N T accumulated; 0 + (P t) t when not accumulating), Q (slot 8) the one value q.
//
// With `sparse` set (a system that stays), slots 3 to 6 form exactly the sparse kernels'
// products from these rows and pair lists (sparse_rows.h): T X = ssnSparseMulBlock(T rows),
// T' X = ssnSparseTransposeMul(T rows) (its sums formed from the rows of T'), T P T' =
// ssnPackedAddPairs(pairs) and T' N T = ssnPackedAddPairs(transposed pairs), each with the slot's
// accumulate flag, and Q (slot 8) is disturbanceCovariance; the passes then form them in place,
// with the state order as a constant for the small orders (staying_transition.h).
struct SparseRows;
struct SparsePairItem;
struct StayingSystem {
  int32_t stays = 0;
  int32_t scalar = 0;
  double transition = 0.0;
  const double* disturbanceCovariance = nullptr;
  int32_t sparse = 0;
  const SparseRows* transitionRows = nullptr;
  const SparseRows* transposedRows = nullptr;  // T' as ssnNewSparseRows makes it from T
  const SparsePairItem* pairs = nullptr;       // lower(T P T')
  int32_t pairCount = 0;
  const SparsePairItem* transposedPairs = nullptr;  // lower(T' N T)
  int32_t transposedPairCount = 0;
};

// Optional fast path for observation equations that select one state element.
struct ObservationOps {
  void* context;  // slot 0
  // slot 1: output[0] = Z_i x.
  void (*prediction)(const ObservationOps* ops, int32_t series, const double* x, int32_t count,
                     double* output);
  // slot 2: Z_i P Z_i'.
  double (*variance)(const ObservationOps* ops, int32_t series, const double* P);
  // slot 3: output (a values) = P Z_i'.
  void (*covarianceColumn)(const ObservationOps* ops, int32_t series, const double* P,
                           double* output);
};

// Derivative operations of a model's parameter elements j (dT_j, dQ_j, dW_j its derivatives).
struct StateBlockOps {
  int32_t elementVarying;  // slot 0: nonzero: elementAtTime is called at every transition
  void* context;           // slot 1
  // slot 2: makes dT_j and dQ_j of the step's time available.
  void (*elementAtTime)(const StateBlockOps* ops, int32_t element, FilterSystemStep* step);
  // slot 3: output (+)= dT_j input (a by k).
  void (*derivativeTimesColumns)(const StateBlockOps* ops, int32_t element, const double* input,
                                 int32_t columns, double* output, int32_t accumulate);
  // slot 4: output (+)= lower(dT_j P T'), packed.
  void (*firstDerivativeProduct)(const StateBlockOps* ops, int32_t element, const double* P,
                                 double* output, int32_t accumulate);
  // slot 5: output (+)= lower(T P dT_j'), packed.
  void (*secondDerivativeProduct)(const StateBlockOps* ops, int32_t element, const double* P,
                                  double* output, int32_t accumulate);
  // slot 6: out = in + dQ_j (packed); in and out may be the same array.
  void (*addDerivativeCovariance)(const StateBlockOps* ops, int32_t element, const double* in,
                                  double* out);
  void* reserved7;  // slot 7
  // slot 8 (optional): out = in + dW_j (a by b), called in place on the derivative diffuse
  // columns after their transition.
  void (*addDerivativeRegression)(const StateBlockOps* ops, int32_t element, const double* in,
                                  double* out);
};

// Hooks of a gradient or smoother-gradient run.
typedef void (*FilterGradientStepHook)(FilterModelState* state, const FilterStepData* step,
                                       const FilterStepOutputs* outputs, FilterStateRecord* updated,
                                       FilterTotals* totals, double varianceTolerance, double* work,
                                       int32_t collapsed, int32_t stepsSinceCollapse);
typedef void (*FilterSmootherGradientHook)(FilterModelState* state, const StateSpaceSystemOps* ops,
                                           FilterSystemStep* step,
                                           const SmoothedStateRecord* smoothed, double* work);
// One step of a block the smoother hands to the model at once (FilterModelState::
// smootherGradientSteps): of its one series the smoothing error u, its variance D, the smoothed
// noise and its variance, the score cumulants r* and N* of an order-1 state, and the time of the
// system step, the values smootherGradient would have been handed at the step.
struct SmoothedScoreStep {
  double u, D, noise, noiseVariance, r, N;
  int32_t time;
};
// `count` steps in the order the smoother took them; `step` and `smoothed` the records of the
// pass with everything but those values as they were at each of the steps.
typedef void (*FilterSmootherGradientStepsHook)(FilterModelState* state,
                                                const StateSpaceSystemOps* ops,
                                                const FilterSystemStep* step,
                                                const SmoothedStateRecord* smoothed,
                                                const SmoothedScoreStep* steps, int32_t count);
typedef void (*FilterElementTransitionHook)(FilterModelState* state, const StateSpaceSystemOps* ops,
                                            FilterSystemStep* step,
                                            const FilterStateRecord* updated, double* work,
                                            int32_t collapsed);
typedef void (*FilterModelStateHook)(FilterModelState* state);
typedef void (*FilterSmootherStartHook)(FilterModelState* state, void* pointer);

// The model side of gradient runs. The per-element arrays hold `elementCount` entries.
struct FilterModelState {
  int32_t elementCount;
  void* modelValues;
  const int32_t* elementActive;  // 1: the element's derivative filter runs
  const int32_t* elementKinds;   // 0: only Q; 1: only T; 2 or more: both
  double* collapsedGradient;     // sums of the collapsed-phase terms
  double* diffuseGradient;       // sums of the diffuse-phase terms, collapse terms included
  double* gradientWork;
  double* diffuseLogDetTerms;       // dF/F before and at the collapse, plus d log det S
  double* collapsedLogDetTerms;     // dF/F after the collapse
  double* diffuseQuadraticTerms;    // 2 v dv/F - v^2 dF/F^2 before, plus the adjustment's
  double* collapsedQuadraticTerms;  // the same after the collapse
  int32_t secondAugmentation;       // copied from the run before each pass
  double* s2Terms;                  // d log det S2
  unsigned char* blockData;
  void* elementData;
  // Per element: derivatives of the observation noise variances, p_t values per time (null
  // when the element does not enter them); moved on by p_t after each time.
  const double** noiseVarianceDerivatives;
  const StateBlockOps* elementOps;
  ElementFilterRecord* currentRecords;
  ElementFilterRecord* previousRecords;
  FilterGradientStepHook gradientStep;
  FilterSmootherGradientHook smootherGradient;
  FilterElementTransitionHook elementTransition;
  FilterModelStateHook elementSwap;
  FilterModelStateHook passStart;
  FilterSmootherStartHook smootherStart;
  // Optional, set with smootherGradient (null: that hook at every step): the same hook for a
  // block of steps, which the smoother's order-1 runs then hand over a block at a time when
  // nothing else of the pass is called between the steps (no run output) and only the values
  // of SmoothedScoreStep change from step to step.
  FilterSmootherGradientStepsHook smootherGradientSteps = nullptr;
};

// The system side of a model.
struct FilterSystem {
  int32_t stateDimension;      // a
  int32_t diffuseCount;        // b; must equal FilterData's
  int32_t minimumForCollapse;  // no collapse test before max(this, b) informative observations
  int32_t fixedCovariance;     // nonzero: P is neither propagated nor updated before the collapse
  int32_t partialCollapse;     // nonzero: collapse when the leading columns are identified
  int32_t leadingColumns;
  // Optional, b flags: nonzero for a diffuse column that the model never loads (no initial
  // loading, no regressor, no state-by-regression entry at any time). Such a column is no
  // diffuse effect: its row of S stays 0, so S is identified once the other columns are, and
  // the collapse leaves it out of the diffuse elements (it stays in the deficiency).
  const char* idleColumns = nullptr;
  const StateSpaceSystemOps* ops;
  int32_t sparseObservationRows;         // rows hold mostly 0 and 1
  const ObservationOps* observationOps;  // optional: replaces the observation rows
  FilterModelState* modelState;          // optional; needed by gradient runs
};

// Data-side callbacks (all optional; the pass places its pointers itself when one is absent).
// fillStepData fills the step record at the first time (direction 1, filter) or at the last
// data time n - 1 (direction 0, smoother). The advance callbacks move a record from `time` to
// `time + 1` in the forward pass (direction 1); in the smoother (direction 0) they set it to hold
// `time` itself (the system record is set to n - 2 before the first smoother step).
typedef void (*FilterFillStepData)(FilterData* data, int32_t direction, FilterStepData* step,
                                   const FilterObsLayout* layout);
typedef void (*FilterAdvanceObservations)(FilterData* data, int32_t time, int32_t direction,
                                          FilterStepData* step);
typedef void (*FilterFillSystemStep)(FilterData* data, int32_t direction, FilterSystemStep* step);
typedef void (*FilterAdvanceSystemData)(FilterData* data, int32_t time, int32_t direction,
                                        FilterSystemStep* step);

// The data side of a model.
struct FilterData {
  int32_t stateDimension;  // a
  int32_t diffuseCount;    // b
  FilterFillStepData fillStepData;
  FilterAdvanceObservations advanceObservations;
  FilterFillSystemStep fillSystemStep;
  FilterAdvanceSystemData advanceSystemData;
  const FilterObsLayout* layout;
  const FilterObsData* observations;
  const FilterSystemData* system;
  const double* initialState;       // a values
  const double* initialCovariance;  // packed a by a, the proper part
  const double* initialDiffuse;     // a by b
};

// The shape of the sample (zero-filled by its owner).
struct FilterObsLayout {
  int32_t firstSystemWord;  // copied into the system step record
  int32_t n;
  int32_t h;
  void* systemPointer;  // copied into the system step record
  int32_t varyingCounts;
  const int32_t* counts;  // n + h series counts p_t, used when varyingCounts is set
  int32_t constantCount;  // p_t otherwise
};

// What the derivative of the observation rows of one element produces at a time point, per
// series i of the time (filled by the filter step of gradient runs).
struct DerivativeItemOutputs {
  double* prediction;    // dZ_i x (p_t values)
  double* varianceTerm;  // 2 Z_i P dZ_i' (p_t values)
  double* covariance;    // P dZ_i' (p_t rows of a)
  double* diffuseRows;   // dZ_i A (p_t rows of b)
  double* secondRows;    // dZ_i A2 (p_t rows of b)
};

// The observation side of the data.
struct FilterObsData {
  const double* y;  // the p_t values of each time, time after time
  int32_t noiseVaries;
  void* reserved;
  const double* noiseVariances;  // H, one per series (per observation when they vary)
  const double* offsets;         // optional, one per series and time
  const double* regressors;      // optional X, b values per observation
  int32_t rowsVary;
  const double* rows;  // Z, a values per series (per observation when they vary)
  // Derivative items: item j belongs to parameter element j; a null row array means that the
  // element does not enter the observation rows.
  int32_t derivativeItemCount;
  const double* const* derivativeRows;  // per item: same shape as Z
  const double** derivativeRowsWork;    // working copy, moved by the pass
  DerivativeItemOutputs* derivativeOutputs;
};

// The transition side of the data.
struct FilterSystemData {
  int32_t valuesVary;
  int32_t valueCount;    // k values per time
  const double* values;  // handed to setTime through the step record
  int32_t interceptVaries;
  const double* intercept;  // optional c, a per time, added after the transition
  int32_t regressionVaries;
  const double* regression;  // optional W, a by b per time, moves the diffuse columns
};

// The observations of the current time point of a pass.
struct FilterStepData {
  int32_t seriesCount;  // p_t
  int32_t a;
  int32_t b;
  int32_t time;
  const double* y;
  int32_t rowsVary;
  const double* rows;
  const double* noiseVariances;
  const double* regressors;
  const double* offsets;
  int32_t sparseRows;
  const ObservationOps* observationOps;
  int32_t derivativeItemCount;
  const double** derivativeRows;
  DerivativeItemOutputs* derivativeOutputs;
};

// The system data of the current time point of a pass.
struct FilterSystemStep {
  int32_t firstSystemWord;
  void* systemPointer;
  int32_t time;
  int32_t a;
  int32_t b;
  int32_t valueCount;
  const double* values;
  void* extra1;
  void* extra2;
  const double* intercept;
  const double* regression;
};

// Run callbacks.
typedef void (*FilterSeriesHook)(FilterRun* run, const FilterStepData* step,
                                 FilterStateRecord* record, int32_t collapsed);
typedef void (*FilterPredictionOutput)(FilterRun* run, const FilterStepData* step,
                                       const FilterStepOutputs* outputs, int32_t collapsed);
typedef void (*FilterEndOfData)(FilterRun* run, const FilterStateRecord* record,
                                const FilterStateRecord* second, int32_t collapsed);
typedef void (*FilterSmootherOutput)(FilterRun* run, const SmootherStoredState* stored,
                                     const SmootherCumulants* cumulants,
                                     const SmoothedStateRecord* smoothed);
typedef void (*FilterSmootherPreStep)(FilterRun* run, int32_t time, const double* betaHat,
                                      const double* betaCovariance, double singularityTolerance,
                                      const SmootherCumulants* cumulants);
typedef void (*FilterDisturbanceOutput)(FilterRun* run, const ObservationDisturbances* record);

// One run over a model: tolerances, options, the workspace and the output callbacks.
struct FilterRun {
  double tolerance;  // t: singularity tolerance t (t > 0) else kRtSqrtHalfEpsilonRounded;
                     // variance tolerance 1e-4 t (t > 0) else 1e-12
  int32_t collapseWhileFiltering;
  int32_t collapseDelay;
  int32_t projectionAtEnd;
  FilterWorkspace* workspace;
  int32_t secondAugmentation;
  int32_t gradientRun;
  void* userContext;
  FilterSeriesHook perSeries;
  FilterPredictionOutput predictionOutput;
  FilterEndOfData endOfData;
  FilterSeriesHook preStep;
  int32_t smootherGradientRun;
  int32_t keepSmoothingErrors;
  int32_t smoothedState;
  int32_t smoothedDisturbances;
  int32_t lagOneProducts;  // needs a workspace of mode 3
  FilterSmootherOutput smootherOutput;
  FilterSmootherPreStep smootherPreStep;
  FilterDisturbanceOutput disturbanceOutput;
  // Nonzero: every step runs the full recursion, never the steady state of a time-invariant
  // system (a reference run for checking the steady state).
  int32_t fullRecursion;
  // Optional: the pass starts from a saved filter state and may end early, saving the state it
  // reached (a filter that goes on over new data from where an earlier pass stopped).
  const FilterResume* resume;
  // The unit u of the data's variances (0 counts as 1): prediction error variances are compared
  // with the variance tolerance times u, and the diffuse factorizations, whose matrices
  // (S = sum E'F^-1 E) are in units of 1/u, test their diagonals in units of u, so that a pass
  // over the same data in other units makes the same decisions. Rows of diffuse loadings are
  // numbers without unit and are tested as they stand.
  double varianceUnit;
  // The unit of v^2 / F, an error's square over its variance (0 counts as 1). With the variances
  // in the data's units v^2 / F is a number without unit, and 1 is right. A pass whose variances
  // are ratios to a scale it does not know (a scale profiled out of the likelihood) has v^2 / F
  // in the units of that scale; the caller gives a variance the data fix (it scales as c^2 with
  // the data c y), so that the tests of v^2 / F against fixed ratios (an error that would swamp
  // the diffuse sums, diffuse_residual.h) make the same decisions in every unit.
  double errorUnit;
  // Optional: the monotonic clock's time past which a pass gives up with kSsnPastDeadline, its
  // results unusable (a search's time limit, which one evaluation of a large model can outlast
  // by minutes). Read after every so much work (pass_deadline.h). The clock's zero, which a
  // zero-filled record holds, and its largest time mean no limit.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// A filter state between two passes: the predicted state of one time point with what the
// diffuse part carries at that point. While the part is still diffuse, `columns` holds the
// diffuse columns A and s, S the diffuse cross products summed so far; after the collapse the
// state already includes the estimated effects, `columns` holds the cross covariance C of the
// state with beta-hat, and betaHat with its packed covariance is the estimate. The arrays are
// the owner's: a, packed a, a by b, b, packed b, b, packed b values.
struct FilterResumeState {
  int32_t a;
  int32_t b;
  int32_t diffuse;  // 1: the diffuse part has not collapsed
  double* x;
  double* P;
  double* columns;
  double* betaHat;
  double* betaCovariance;
  double* s;
  double* S;
};

// How a pass uses saved states. With `start` the first predicted record and the diffuse part
// come from it instead of the data's initial conditions; the likelihood totals start at zero
// (s and S excepted). With `stopTime` from 0 to the data's n the pass processes the data time
// points before stopTime only (none when it is 0) and, with `save`, writes the predicted
// record of time stopTime into it (stopTime n: the state moved on past the last data time);
// a stopTime past n (or below 0) runs the full pass and saves nothing.
// Passes with a resume record carry the cross covariance (they are never likelihood-only).
struct FilterResume {
  const FilterResumeState* start;
  FilterResumeState* save;
  int32_t stopTime;
};

// The filter's view of the state at one time.
struct FilterStateRecord {
  int32_t a;
  int32_t b;
  int32_t time;
  int32_t series;
  double* x;               // a
  double* P;               // packed a
  double* A;               // a by b
  double* betaHat;         // b (after the collapse)
  double* betaCovariance;  // packed b
  double* cross;           // C, a by b
  int32_t lagOne;
  double* lagCovariance;  // a by a: P T' of the previous update
  double* lagDiffuse;     // a by b: the previous updated A
  double* work[4];
  const double* projection;  // b by b: I - S^- S, when present
  int32_t secondAugmentation;
  double* A2;  // a by b
};

// What one time point produced (handed to the prediction output).
struct FilterStepOutputs {
  int32_t seriesCount;
  int32_t a;
  int32_t b;
  int32_t time;
  double* predictions;     // p_t
  double* variances;       // p_t, copies of F
  double* errors;          // v, p_t
  double* errorVariances;  // F, p_t
  double* gains;           // K = P Z', a per series
  double* diffuseRows;     // E, b per series (zero after the collapse)
  double* crossRows;       // Z C, b per series (after the collapse)
  double* secondRows;      // Z A2 + X, b per series
  // Per series, before the collapse: what an observation that fixed a combination of the
  // diffuse effects changed (diffuse_pin.h); null in passes that do not substitute.
  double* pinRecords;
  // Per diffuse column, 1 once an observation with a proper variance has substituted it (its
  // error then stands in the column, diffuse_pin.h); null in passes that keep the plain update
  // for such observations (they store or hand out what the smoother and the outputs read).
  char* substitutedColumns;
  // Before the collapse: the square-root form of the diffuse sums that an observation with a
  // tiny variance starts (diffuse_residual.h); null in passes that do not keep it.
  DiffuseResidualRotation* residualRotation;
};

// The quantities of the diffuse likelihood, inside the workspace; cleared at each pass.
struct FilterTotals {
  int32_t a;
  int32_t b;
  int32_t observations;
  int32_t collapseIndex;
  double logDetAfter;
  double logDetBefore;
  double logDetS;
  double logDetS2;
  double sumSquaresAfter;
  double sumSquaresBefore;
  double diffuseAdjustment;
  double* s;  // b
  double* S;  // packed b
  int32_t deficiency;
  int32_t s2Flag;
  double* S2;
  double* S2Work;
};

// Derivative filter state of one parameter element (gradient runs).
struct ElementFilterRecord {
  double* dx;  // a
  double* dP;  // packed a
  double* dK;  // p by a
  double* dE;  // p by b
  double* dA;  // a by b
  double* dS;  // packed b, shared by the current and the previous record
  double* ds;  // b, shared
  double diffuseTotal;
  double collapsedTotal;
  double diffuseLogDet;
  double collapsedLogDet;
  double diffuseQuadratic;
  double collapsedQuadratic;
  int32_t secondAugmentation;
  double* dS2;          // packed b, shared
  double* dA2;          // a by b
  double* dSecondRows;  // p by b
  double s2Term;
};

// Smoother outputs; the pointers lead into workspace buffers that the next time overwrites.
struct SmootherStoredState {
  int32_t a;
  int32_t b;
  const double* x;
  const double* P;
  const double* A;
  const double* betaHat;
  const double* betaCovariance;
};

struct SmootherCumulants {
  int32_t a;
  int32_t b;
  double* r;
  double* N;
  double* R;
  double* rPrevious;
  double* NPrevious;
  double* RPrevious;
};

struct ObservationDisturbances {
  int32_t seriesCount;
  int32_t b;
  double* u;      // smoothing errors
  double* D;      // their variances
  double* noise;  // smoothed observation noise
  double* noiseVariance;
};

struct StateDisturbances {
  int32_t a;
  int32_t b;
  double* eta;         // a
  double* covariance;  // packed a
};

struct SmoothedStateRecord {
  int32_t a;
  int32_t b;
  double* x;  // a
  double* V;  // packed a
  const double* betaHat;
  const double* betaCovariance;
  double* cross;          // a by b
  double* lagCovariance;  // a by a (mode 3 with the lag-one option)
  ObservationDisturbances* observationDisturbances;
  StateDisturbances* stateDisturbances;
  // r* = r + R beta-hat and N* = N - R P_beta R' of the time (a and packed a values): the
  // smoothing cumulant of the predicted state with the diffuse effects' correction, whose
  // r* r*' - N* is the state disturbances' score per unit of Q (set when disturbances are
  // smoothed).
  const double* scoreCumulant;
  const double* scoreCumulantVariance;
};

// A component: a linear combination G x + G_beta beta + offset of the state and the effects.
struct FilterComponent {
  int32_t a;
  int32_t b;
  int32_t k;
  int32_t variancesOnly;
  const double* G;       // k by a, or null
  const double* Gbeta;   // k by b, or null
  const double* offset;  // k, or null
  int32_t perRowVariance;
  const double* addedVariance;  // k values with the flag, else one; or null
};

TM_PIN_WORD(StateSpaceSystemOps, context, 1);
TM_PIN_WORD(StateSpaceSystemOps, setTime, 2);
TM_PIN_WORD(StateSpaceSystemOps, transitionTimesColumns, 3);
TM_PIN_WORD(StateSpaceSystemOps, propagateCovariance, 4);
TM_PIN_WORD(StateSpaceSystemOps, propagateTransposed, 5);
TM_PIN_WORD(StateSpaceSystemOps, transposedTimesColumns, 6);
TM_PIN_WORD(StateSpaceSystemOps, addDisturbanceCovariance, 7);
TM_PIN_WORD(StateSpaceSystemOps, disturbanceCovariance, 8);
TM_PIN_WORD(StateSpaceSystemOps, modelEntry, 9);
TM_PIN_WORD(ObservationOps, prediction, 1);
TM_PIN_WORD(ObservationOps, variance, 2);
TM_PIN_WORD(ObservationOps, covarianceColumn, 3);
TM_PIN_WORD(StateBlockOps, context, 1);
TM_PIN_WORD(StateBlockOps, elementAtTime, 2);
TM_PIN_WORD(StateBlockOps, derivativeTimesColumns, 3);
TM_PIN_WORD(StateBlockOps, firstDerivativeProduct, 4);
TM_PIN_WORD(StateBlockOps, secondDerivativeProduct, 5);
TM_PIN_WORD(StateBlockOps, addDerivativeCovariance, 6);
TM_PIN_WORD(StateBlockOps, addDerivativeRegression, 8);
