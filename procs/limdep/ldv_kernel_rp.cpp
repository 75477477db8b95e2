// The kernels of the random-parameters family: for each subject and draw the observations'
// contributions at the draw's coefficients are summed, the subject's simulated likelihood is
// the weighted mean of the draws' likelihoods (formed on the log scale), and the gradient is the
// draws' gradients weighted by their share of that mean.
#include "procs/limdep/ldv_kernel_rp.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "procs/limdep/ldv_prob_functions.h"

namespace limdep {
namespace {

// The row pointers of one observation as the source delivered them. Nothing is copied, so the
// pointed-to rows must stay valid after the source moves on, for the whole pass.
struct ObservationView {
  const double* design;
  const double* response;
  const int32_t* codes;
};

// A pass ends badly in two ways: status 1, after which no objective is written, or status 0 with
// the objective at kLdvHuge, which is written like any other value.
struct PassResult {
  double objective = 0;
  int32_t status = 0;  // 1: an observation could not be evaluated
};

// One pass over the data, behind all three entry points. The objective is a sum over subjects of
// -log of the simulated likelihood; gradient and matrix may each be null.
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
  // HETERO is refused because the scale below is computed once, before any observation is read,
  // and serves them all. This return leaves the destinations untouched.
  if (fit == nullptr || callback == nullptr || equation->hasHetero) {
    result.status = 1;
    return result;
  }
  const bool want = gradient != nullptr || matrix != nullptr;
  context.wantDerivatives = want;
  const int32_t n = context.parameterCount;
  if (gradient != nullptr) std::fill(gradient, gradient + n, 0.0);
  // Packed lower triangle: n = 3 takes 6 doubles. The cast comes first so that the product is
  // formed in 64 bits.
  if (matrix != nullptr) std::fill(matrix, matrix + static_cast<int64_t>(n) * (n + 1) / 2, 0.0);

  // A scale clamped at its floor is recorded for the optimizer, not added to the objective.
  int32_t clamped = 0;
  PenaltyTriple penalty{};
  ScaleDerivatives scale{};
  const double sigma = ldvEquationScale(context, *equation, &clamped, &scale, &penalty);
  if (clamped != 0 && !context.penaltyOff) {
    context.penaltyActive = 1;
    context.penaltySum += penalty.value;
  }

  std::vector<ObservationView> views;
  // Reads all rows up front, because subjects refer to observations by their position in this
  // reading order and every draw visits them again.
  context.source.first(context, equation->response->kind);
  while (context.source.next(context) != 0)
    views.push_back({context.designRow, context.responseRow, context.responseCodes});

  // The Cholesky elements: their values, and the active ones' gradient positions.
  const int32_t q = fit->dimension();
  const size_t elements = fit->cholesky.size();
  std::vector<double> cholesky(elements);
  // Parallel lists: entry a of randomIndex is the gradient position of Cholesky element
  // activeElement[a]. Fixed elements still shape gamma but get no derivative.
  std::vector<int32_t> randomIndex;
  std::vector<size_t> activeElement;
  for (size_t k = 0; k < elements; ++k) {
    const ParameterRecord* p = fit->cholesky[k];
    cholesky[k] = ldvParameterValue(p);
    if (ldvParameterActive(p) && p->activeIndex >= 0 && p->activeIndex < n) {
      randomIndex.push_back(p->activeIndex);
      activeElement.push_back(k);
    }
  }
  std::vector<int32_t> columns(static_cast<size_t>(q));
  for (int32_t b = 0; b < q; ++b)
    columns[static_cast<size_t>(b)] = fit->coefficients[static_cast<size_t>(b)]->designColumn;

  const int32_t draws = fit->draws;
  const int32_t column = equation->response->designPosition;
  std::vector<double> gamma(static_cast<size_t>(q));
  std::vector<double> logs(static_cast<size_t>(draws));
  std::vector<double> drawGradients(want ? static_cast<size_t>(draws) * n : 0);
  std::vector<double> subjectGradient(want ? static_cast<size_t>(n) : 0);
  double* window = want ? context.gradientBuffer : nullptr;
  context.obsGradient = window;

  for (int32_t s = 0; s < fit->subjects; ++s) {
    const std::vector<int32_t>& members = fit->members[static_cast<size_t>(s)];
    if (members.empty()) continue;
    for (int32_t r = 0; r < draws; ++r) {
      // Without shared draws each subject has its own block: with 100 draws and q = 2, subject 3
      // at draw 5 uses vector 305, which starts at normals[610].
      const size_t drawIndex =
          fit->sharedDraws ? static_cast<size_t>(r) : static_cast<size_t>(s) * draws + r;
      const double* u = fit->normals.data() + drawIndex * static_cast<size_t>(q);
      // gamma_b = sum over a <= b of C(a, b) u_a: the coefficients' deviations at this draw.
      std::fill(gamma.begin(), gamma.end(), 0.0);
      for (size_t k = 0; k < elements; ++k)
        gamma[static_cast<size_t>(fit->choleskyColumn[k])] += cholesky[k] * u[fit->choleskyRow[k]];
      double* drawGradient = want ? drawGradients.data() + static_cast<size_t>(r) * n : nullptr;
      if (want) std::fill(drawGradient, drawGradient + n, 0.0);
      double sum = 0;
      for (int32_t i : members) {
        if (i < 0 || static_cast<size_t>(i) >= views.size()) continue;
        const ObservationView& view = views[static_cast<size_t>(i)];
        context.designRow = view.design;
        context.responseRow = view.response;
        context.responseCodes = view.codes;
        double mu = 0;
        ldvLinearPredictor(context, &mu, *equation);
        for (int32_t b = 0; b < q; ++b)
          mu += gamma[static_cast<size_t>(b)] * view.design[columns[static_cast<size_t>(b)]];
        if (want) {
          std::fill(window, window + n, 0.0);
          // Before the callback, each active element's slot holds d mu / d C(a, b) = x_b u_a;
          // randomIndex tells the callback which slots these are. Afterwards the window is summed
          // as this observation's gradient.
          for (size_t a = 0; a < activeElement.size(); ++a) {
            const size_t k = activeElement[a];
            window[randomIndex[a]] =
                view.design[columns[static_cast<size_t>(fit->choleskyColumn[k])]] *
                u[fit->choleskyRow[k]];
          }
        }
        int32_t status = 0;
        const double value = callback(context, *equation, mu, sigma, view.response[column],
                                      view.codes[column], scale, window, randomIndex.data(),
                                      static_cast<int32_t>(randomIndex.size()), &status);
        if (status != 0) {
          result.status = 1;
          return result;
        }
        // Written as a negated comparison so that NaN is caught too. The draw gets log-likelihood
        // minus infinity and hence likelihood zero, while the subject's other draws still count.
        if (!(value < kLdvHuge)) {
          sum = HUGE_VAL;
          break;
        }
        sum += value;
        if (want)
          for (int32_t k = 0; k < n; ++k) drawGradient[k] += window[k];
      }
      logs[static_cast<size_t>(r)] = -sum;
    }
    // -log sum_r w_r exp(logs_r), formed around the largest term.
    const double top = *std::max_element(logs.begin(), logs.end());
    // Minus infinity here means that no draw could explain the subject, so the whole point is
    // given up.
    if (!std::isfinite(top)) {
      result.objective = kLdvHuge;
      return result;
    }
    double total = 0;
    for (int32_t r = 0; r < draws; ++r) {
      // Example: logs -1000 and -1001 with weights 0.5 would both underflow in exp. Relative to
      // top they give 0.5 and 0.184, total 0.684, so the objective grows by 1000 + 0.380, and the
      // shares are 0.731 and 0.269.
      logs[static_cast<size_t>(r)] =
          fit->drawWeights[static_cast<size_t>(r)] * std::exp(logs[static_cast<size_t>(r)] - top);
      total += logs[static_cast<size_t>(r)];
    }
    result.objective -= top + std::log(total);
    if (!want) continue;
    std::fill(subjectGradient.begin(), subjectGradient.end(), 0.0);
    for (int32_t r = 0; r < draws; ++r) {
      const double share = logs[static_cast<size_t>(r)] / total;
      // A draw cut short above has share zero and an incomplete gradient; skipping it also keeps a
      // non-finite entry from turning 0 * x into NaN.
      if (share == 0) continue;
      const double* drawGradient = drawGradients.data() + static_cast<size_t>(r) * n;
      for (int32_t k = 0; k < n; ++k)
        subjectGradient[static_cast<size_t>(k)] += share * drawGradient[k];
    }
    // No sign change is needed: the draw gradients already belong to -log L, and their
    // share-weighted mean is the gradient of the subject's term.
    if (gradient != nullptr)
      for (int32_t k = 0; k < n; ++k) gradient[k] += subjectGradient[static_cast<size_t>(k)];
    // One outer product per subject, not per observation, since a subject's observations are tied
    // together by their common draws.
    if (matrix != nullptr)
      ldvPackedRankOneUpdate(subjectGradient.data(), nullptr, n, 0, 1.0, matrix, nullptr);
  }
  if (result.objective > kLdvHuge) result.objective = kLdvHuge;
  return result;
}

// On status 1 the call's objective and its copy keep their former values.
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

// Fills the outer-product matrix only: the objective is neither written nor counted as an
// evaluation, and without a destination no pass is made.
int32_t ldvRandHessian(LdvKernelCall& call) {
  if (call.hessian == nullptr) return 0;
  return evaluate(*call.context, nullptr, call.hessian).status;
}

}  // namespace limdep
