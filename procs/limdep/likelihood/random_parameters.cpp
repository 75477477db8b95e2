// The kernels of the random-parameters family: the mixed-model extension simulates each
// subject's likelihood over its draws and calls back here once per observation and draw; the
// callback forms the mean (the fixed linear predictor plus the draw's part) and hands it to the
// response's observation callback.
#include "procs/limdep/likelihood/random_parameters.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "procs/limdep/likelihood/probability_terms.h"

namespace limdep {
namespace {

// Holds borrowed pointers, not copies: the source's rows must stay in place until the evaluation
// that collected them has ended.
struct ObservationView {
  const double* design;
  const double* response;
  const int32_t* codes;
};

// What the extension's callback needs of an evaluation.
struct CallbackFrame {
  LdvLikelihoodContext* context;
  const EquationRecord* equation;
  const std::vector<ObservationView>* views;
  LdvRandomCallback callback;
  double sigma;
  ScaleDerivatives scale;
  int32_t column;
};

// Points the shared context at the requested observation's rows, so observations can be asked for
// in any order and repeatedly, once per draw. Because the context is overwritten on each call,
// calls sharing a frame must not overlap.
double observationTerm(void* frameAddress, int32_t observation, double randomPart, double* gradient,
                       const int32_t* randomIndex, int32_t randomCount, int32_t* status) {
  const CallbackFrame& frame = *static_cast<const CallbackFrame*>(frameAddress);
  LdvLikelihoodContext& context = *frame.context;
  if (observation < 0 || static_cast<size_t>(observation) >= frame.views->size()) {
    *status = 1;
    return 0;
  }
  const ObservationView& view = (*frame.views)[static_cast<size_t>(observation)];
  context.designRow = view.design;
  context.responseRow = view.response;
  context.responseCodes = view.codes;
  // Set on each call, since the presence of a gradient here decides whether the response callback
  // forms scores.
  context.wantDerivatives = gradient != nullptr;
  double xb = 0;
  ldvLinearPredictor(context, &xb, *frame.equation);
  // The draw's part shifts the mean only; sigma and its derivatives are the same for all
  // observations and draws of the pass.
  return frame.callback(context, *frame.equation, xb + randomPart, frame.sigma,
                        view.response[frame.column], view.codes[frame.column], frame.scale,
                        gradient, randomIndex, randomCount, status);
}

// The group's design as the extension takes it, once per group.
int32_t prepareInstance(RandomFitState& fit, const std::vector<ObservationView>& views) {
  const int32_t q = fit.dimension();
  const auto count = static_cast<int32_t>(views.size());
  // subjectOf is matched to the views purely by position, so a differing count would assign
  // observations to the wrong subjects.
  if (fit.instance == nullptr || static_cast<size_t>(count) != fit.subjectOf.size()) return 1;
  // Stored by observation, then coefficient: with q = 2, coefficient 1 of observation 3 is at 3 *
  // 2 + 1 = 7.
  std::vector<double> regressors(static_cast<size_t>(count) * static_cast<size_t>(q));
  for (int32_t i = 0; i < count; ++i)
    for (int32_t b = 0; b < q; ++b)
      regressors[static_cast<size_t>(i) * q + b] =
          views[static_cast<size_t>(i)]
              .design[fit.coefficients[static_cast<size_t>(b)]->designColumn];
  MixedModelDesign design{};
  design.observationCount = count;
  design.subjectCount = fit.subjects;
  design.subjectOf = fit.subjectOf.data();
  design.dimension = q;
  design.elementCount = static_cast<int32_t>(fit.cholesky.size());
  // This buffer is local and is gone on return, so prepare has to copy whatever it needs later.
  // The other arrays belong to fit.
  design.regressors = regressors.data();
  design.elementRow = fit.choleskyRow.data();
  design.elementColumn = fit.choleskyColumn.data();
  design.drawCount = fit.draws;
  design.sharedDraws = fit.sharedDraws ? 1 : 0;
  design.normals = fit.normals.data();
  design.drawWeights = fit.drawWeights.data();
  if (fit.instance->ops->prepare(fit.instance, &design) != 0) return 1;
  // Set only after success, so a failed hand-over is tried again at the next evaluation. Once set,
  // later passes reuse the design, and a change to the subjects, draws or regressors would not
  // reach the instance.
  fit.prepared = true;
  return 0;
}

struct PassResult {
  double objective = 0;
  int32_t status = 0;  // 1: an observation could not be evaluated
};

PassResult evaluate(LdvLikelihoodContext& context, double* gradient, double* matrix) {
  PassResult result;
  context.errorFlag = 0;
  context.penaltyActive = 0;
  context.penaltySum = 0;
  auto* fit = static_cast<RandomFitState*>(context.randomState);
  EquationRecord* equation = context.mainEquation;
  const LdvRandomCallback callback = equation != nullptr && equation->response != nullptr
                                         ? ldvRandomCallbackFor(*equation->response)
                                         : nullptr;
  // Variance regressors are refused because the frame carries a single sigma for the whole pass.
  // The equation is dereferenced last, when a non-null callback has already shown that it exists.
  if (fit == nullptr || fit->instance == nullptr || callback == nullptr || equation->hasHetero) {
    result.status = 1;
    return result;
  }
  // A scale clamped at its floor is recorded for the optimizer, not added to the objective.
  int32_t clamped = 0;
  PenaltyTriple penalty{};
  // The views pointer stays null until the rows are collected below; the callback must not run
  // before then.
  CallbackFrame frame{&context, equation, nullptr, callback, 1.0, {}, 0};
  frame.sigma = ldvEquationScale(context, *equation, &clamped, &frame.scale, &penalty);
  if (clamped != 0 && !context.penaltyOff) {
    context.penaltyActive = 1;
    context.penaltySum += penalty.value;
  }
  frame.column = equation->response->designPosition;

  std::vector<ObservationView> views;
  // Rows are collected on each pass, even when the design is already prepared, because the
  // extension names observations by index and the callback looks them up in this list.
  context.source.first(context, equation->response->kind);
  while (context.source.next(context) != 0)
    views.push_back({context.designRow, context.responseRow, context.responseCodes});
  frame.views = &views;
  if (!fit->prepared && prepareInstance(*fit, views) != 0) {
    result.status = 1;
    return result;
  }

  const int32_t n = context.parameterCount;
  std::vector<double> values(fit->cholesky.size());
  // -1 marks an element without a gradient entry. Its value is still passed, so a fixed element
  // shapes the simulated likelihood without receiving a score: values (1, 0.3) with the second
  // fixed at 0.3 give positions such as (4, -1).
  std::vector<int32_t> positions(fit->cholesky.size(), -1);
  for (size_t k = 0; k < fit->cholesky.size(); ++k) {
    const ParameterRecord* p = fit->cholesky[k];
    values[k] = ldvParameterValue(p);
    if (ldvParameterActive(p) && p->activeIndex >= 0 && p->activeIndex < n)
      positions[k] = p->activeIndex;
  }
  MixedEvaluation evaluation{};
  evaluation.callback = observationTerm;
  // This is the frame, not the likelihood context; observationTerm casts it back to CallbackFrame.
  // The frame, views, values and positions are all locals, so the instance may use them only
  // during the evaluate call.
  evaluation.context = &frame;
  evaluation.elementValues = values.data();
  evaluation.elementIndex = positions.data();
  evaluation.parameterCount = n;
  evaluation.gradient = gradient;
  evaluation.outerProduct = matrix;
  // A response callback can raise errorFlag even if the extension reports success, so both are
  // checked before the objective is taken.
  if (fit->instance->ops->evaluate(fit->instance, &evaluation) != 0 || context.errorFlag != 0) {
    result.status = 1;
    return result;
  }
  result.objective = evaluation.objective;
  return result;
}

// A failed pass returns 1 and leaves the objective and its copy as they were.
int32_t finish(LdvKernelCall& call, const PassResult& result) {
  if (result.status != 0) return 1;
  call.objective = result.objective;
  if (call.objectiveCopy != nullptr) *call.objectiveCopy = result.objective;
  return 0;
}

}  // namespace

int32_t ldvRandObjective(LdvKernelCall& call) {
  ++call.objectiveEvaluations;
  return finish(call, evaluate(*call.context, nullptr, nullptr));
}

int32_t ldvRandGradient(LdvKernelCall& call) {
  ++call.gradientEvaluations;
  return finish(call, evaluate(*call.context, call.gradient, nullptr));
}

// Only the status is passed on; the objective is not stored and no counter changes. Without a
// matrix to fill, the call succeeds at once.
int32_t ldvRandHessian(LdvKernelCall& call) {
  if (call.hessian == nullptr) return 0;
  return evaluate(*call.context, nullptr, call.hessian).status;
}

}  // namespace limdep
