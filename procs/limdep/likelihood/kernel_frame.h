// The state every likelihood kernel and observation evaluator works on: the current
// observation's views, its weight, the weight sums of the BY group, the per-evaluation error,
// penalty and derivative fields, and the equations; the call record of a kernel; the kernels of
// the one-equation family.
#pragma once

#include <cstddef>
#include <cstdint>

#include "procs/limdep/model/model_records.h"
#include "runtime/numeric_limits.h"

namespace limdep {

struct LdvLikelihoodContext;
struct LdvMultiState;

// Where the likelihood routines write a line of text to the procedure's log; no line is written
// when `line` is null.
struct LdvLogSink {
  void* sink = nullptr;
  void (*line)(void* sink, const char* text) = nullptr;
};

// Rewinds the observation source (the response kind is passed on and may be ignored) and
// advances it: `next` points the context's views at the next observation and returns 0 when no
// observation is left.
struct LdvObservationRun;

struct LdvObservationSource {
  void* state = nullptr;
  void (*first)(LdvLikelihoodContext& context, int32_t responseKind) = nullptr;
  int32_t (*next)(LdvLikelihoodContext& context) = nullptr;
  // Where the source lays its observations at fixed strides and skips none (null otherwise):
  // describes up to `most` of the observations `next` would give from here, in that order, and
  // advances past them as that many calls of `next` would (the views left at the last one);
  // returns their count, 0 when none is left.
  int32_t (*take)(LdvLikelihoodContext& context, int32_t most, LdvObservationRun& run) = nullptr;
};

// Consecutive observations of a source, the i-th one's views at the first ones' plus i strides:
// its design row at `designRows + i * rowStride` and response codes at
// `responseCodes + i * codeStride`; its weight and frequency values at that row's
// `weightIndex` and `frequencyIndex` (-1: the value 1).
struct LdvObservationRun {
  const double* designRows = nullptr;
  size_t rowStride = 0;
  const int32_t* responseCodes = nullptr;
  size_t codeStride = 0;
  int32_t weightIndex = -1, frequencyIndex = -1;
};

struct LdvLikelihoodContext {
  // The current observation, set by the source.
  const double* designRow = nullptr;    // one value per design column
  const double* responseRow = nullptr;  // one value per response-table column
  const int32_t* responseCodes = nullptr;
  const double* weightValue = &one;  // point at `one` without such a variable
  const double* frequencyValue = &one;
  int32_t skipObservation = 0;
  LdvObservationSource source;

  // The BY group's data pass.
  bool hasWeightVariable = false;
  bool weightNoNormalize = false;
  int32_t usedObservationCount = 0;
  double sumFrequency = 0, sumWeight = 0, sumWeightFrequency = 0;

  // Options.
  double tailGuard[3] = {1e-10, -1e10, 24.025850929940457};  // ldvSetTailGuard(1e-10)
  double scaleFloor = kRtSqrtHalfEpsilonRounded;
  bool penaltyOff = false;

  // The procedure's log (for the rare line the observation routines write).
  LdvLogSink log;

  // Per evaluation.
  int32_t errorFlag = 0;
  int32_t penaltyActive = 0;
  double penaltySum = 0;
  bool wantDerivatives = false;
  double* obsGradient = nullptr;  // indexed by a parameter's activeIndex

  // Parameters: the optimizer's vector is the window of `parameterCount` indices from
  // `parameterOffset` (0 unless an outcome equation of a selection model is fitted on its own
  // and restricted to the selected observations). The gradient buffer holds
  // parameterOffset + parameterCount doubles.
  int32_t parameterCount = 0;
  int32_t parameterOffset = 0;
  bool restrictedWindow = false;
  double* gradientBuffer = nullptr;

  // Equations: the main one, and the independent logistic equations evaluated beside it.
  EquationRecord* mainEquation = nullptr;
  EquationRecord* const* logitEquations = nullptr;
  int32_t logitEquationCount = 0;

  // The outcome equation of a selection model fitted on its own uses only the observations
  // whose selection value (responseRow[selectionColumn]) satisfies a SELECT rule; when the value
  // comes from the class levels instead, `selectionValue` (if set) supplies it.
  bool restrictBySelect = false;
  int32_t selectionColumn = -1;
  const SelectionRecord* const* selectionRules = nullptr;
  int32_t selectionRuleCount = 0;
  double (*selectionValue)(const LdvLikelihoodContext& context) = nullptr;

  // Sample-selection models estimated jointly: the selection equation, every equation of the
  // model (an outcome equation is found by its response's equation index) and, when set, the
  // rule that the data pass found for the current observation (null: none), which takes the
  // place of the SELECT rules tested on the selection value (a quoted condition compares the
  // value's level text, which the kernels do not see).
  EquationRecord* selectionEquation = nullptr;
  EquationRecord* equations = nullptr;
  int32_t equationCount = 0;
  const SelectionRecord* (*selectedRule)(const LdvLikelihoodContext& context) = nullptr;

  // Joint families: the indices (into `equations`) of the equations evaluated jointly, the first
  // ones of the array; the correlation parameters (each names its pair: designColumn the smaller
  // equation index, equationIndex the larger); one work double per joint position for the
  // linear predictors and the scales.
  const int32_t* jointEquations = nullptr;
  int32_t jointEquationCount = 0;
  ParameterRecord* const* correlationParameters = nullptr;
  int32_t correlationParameterCount = 0;
  double* linearPredictors = nullptr;
  double* scales = nullptr;
  // Three or more joint equations: the multivariate family's state (null otherwise).
  LdvMultiState* multivariate = nullptr;

  // The random-parameters family: its RandomFitState (null for the other families).
  void* randomState = nullptr;

  static constexpr double one = 1.0;
};

// What a kernel reads and writes: the context, the destinations (each may be null) and the
// counters. A kernel writes `objective` (and *objectiveCopy when given) on success.
struct LdvKernelCall {
  LdvLikelihoodContext* context = nullptr;
  double objective = 0;
  double* gradient = nullptr;  // parameterCount doubles
  double* hessian = nullptr;   // packed lower triangle by rows
  double* objectiveCopy = nullptr;
  int32_t objectiveEvaluations = 0;
  int32_t gradientEvaluations = 0;
};

// The weight in every objective of an observation whose weight and frequency values are w and f
// (inline: every pass calls it for each observation).
inline double ldvObservationWeightOf(const LdvLikelihoodContext& context, double w, double f) {
  if (context.hasWeightVariable) {
    if (context.weightNoNormalize) return w * f;
    return w * f * context.sumFrequency / context.sumWeightFrequency;
  }
  return f * w * context.usedObservationCount / context.sumWeight;
}

// The weight of the current observation.
inline double ldvObservationWeight(const LdvLikelihoodContext& context) {
  return ldvObservationWeightOf(context, *context.weightValue, *context.frequencyValue);
}

// One-equation family. Objective: counts, computes Sigma w_i (-log L_i) and writes it; 1 (and
// nothing written) when an evaluator raised errorFlag. Gradient: also fills the gradient
// destination. Hessian slot: fills the destination with Sigma w_i g_i g_i' and writes no
// objective; 1 when an evaluator raised errorFlag (the matrix is then not usable).
int32_t ldvUniObjective(LdvKernelCall& call);
int32_t ldvUniGradient(LdvKernelCall& call);
int32_t ldvUniHessian(LdvKernelCall& call);

// The negative log-likelihood with optional gradient and outer-product destinations (zeroed
// first) for the sampler and the profile likelihood; kLdvHuge when it cannot be computed.
double ldvUniLogLikBayes(LdvLikelihoodContext& context, EquationRecord* equation, double* gradient,
                         double* matrix);

}  // namespace limdep
