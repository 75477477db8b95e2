// The binary probit's pass over the observations. With the threshold at 0, category 0 (y below
// it) has -log L_i = -log Phi(z) and category 1 has -log Phi(-z), z = (0 - x'b) / sigma; the
// derivative of -log L_i by z is s = -lambda(z) or lambda(-z) with lambda = phi / Phi, and a
// regressor's score is -x s / sigma. The expressions, their order and the far-tail branches are
// those of the ordinal term, the linear predictor and the regressor scores, so that the pass
// gives the general path's sums bit for bit.
#include "procs/limdep/likelihood/binary_probit_pass.h"

#include <cmath>
#include <limits>
#include <vector>

#include "interval/probability.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/probability_terms.h"

namespace limdep {

namespace {

// An active regressor of the pass: its design column, its position in the gradient window, its
// coefficient, and the largest |x| whose product with the coefficient cannot overflow (the
// linear predictor is left at 0 beyond it, as the general predictor leaves it).
struct Regressor {
  int32_t column = 0;
  int32_t position = 0;
  double beta = 0;
  double limit = 0;
};

std::vector<Regressor> regressorsOf(const LdvLikelihoodContext& context,
                                    const EquationRecord& equation) {
  const int32_t offset = context.restrictedWindow ? context.parameterOffset : 0;
  std::vector<Regressor> out;
  out.reserve(static_cast<size_t>(equation.regressionParameters.count));
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    const ParameterRecord* p = ldvParameterAt(equation.regressionParameters, k);
    if (!ldvParameterActive(p)) continue;
    const double beta = ldvParameterValue(p);
    const double limit = std::fabs(beta) > 1 ? std::numeric_limits<double>::max() / std::fabs(beta)
                                             : std::numeric_limits<double>::infinity();
    out.push_back({p->designColumn, p->activeIndex - offset, beta, limit});
  }
  return out;
}

// The -log L_i of the observation with code 0 or 1 at z, and the derivative s by z (when
// `derivative` is not null), as the ordinal term's normal branches give them.
double probitTerm(int32_t code, double z, double* derivative) {
  const double c = code == 0 ? z : -z;
  // The ratio is wanted between the two far-tail branches (and for NaN, which passes them).
  const bool ratio = derivative != nullptr && !(c > 20) && !(c < -10000);
  double logCdf = 0, lambda = 0;
  ivlNormalLogCdfInverseMills(c, &logCdf, ratio ? &lambda : nullptr);
  if (derivative != nullptr) {
    if (c > 20)
      *derivative = 0;
    else if (c < -10000)
      *derivative = z;
    else
      *derivative = code == 0 ? -lambda : lambda;
  }
  return -logCdf;
}

template <bool kUnitScale>
void pass(LdvLikelihoodContext& context, const EquationRecord& equation, double sigma,
          double* objective, double* gradient, double* matrix) {
  const std::vector<Regressor> regressors = regressorsOf(context, equation);
  // The outer product takes each observation's scores as a whole (every position is a
  // regressor's, ldvBinaryProbitPassApplies makes sure of it).
  std::vector<double> scores(matrix != nullptr ? regressors.size() : 0);
  const bool derivatives = gradient != nullptr || matrix != nullptr;
  const ResponseRecord& response = *equation.response;
  const int32_t column = response.designPosition;
  double sum = *objective;
  context.source.first(context, response.kind);
  while (context.source.next(context) != 0) {
    if (context.skipObservation != 0) continue;
    const double* x = context.designRow;
    double xb = 0;
    double partial = 0;
    bool overflow = false;
    for (const Regressor& r : regressors) {
      const double v = x[r.column];
      if (std::fabs(v) > r.limit) {
        overflow = true;
        break;
      }
      partial += r.beta * v;
    }
    if (!overflow) xb = partial;
    const int32_t code = context.responseCodes[column];
    double term = kLdvHuge, s = 0;
    const bool known = code == 0 || code == 1;
    if (known) term = probitTerm(code, (0.0 - xb) / sigma, derivatives ? &s : nullptr);
    if (term > kLdvHuge) {
      *objective = kLdvHuge;
      return;
    }
    const double w = ldvObservationWeight(context);
    sum += w * term;
    if (!derivatives || term == kLdvHuge) continue;
    if (gradient != nullptr)
      for (const Regressor& r : regressors) {
        const double score = kUnitScale ? x[r.column] * s : x[r.column] * s / sigma;
        gradient[r.position] += w * (0.0 - score);
      }
    if (matrix != nullptr) {
      for (const Regressor& r : regressors) {
        const double score = kUnitScale ? x[r.column] * s : x[r.column] * s / sigma;
        scores[static_cast<size_t>(r.position)] = 0.0 - score;
      }
      ldvPackedRankOneUpdate(scores.data(), nullptr, static_cast<int32_t>(scores.size()), 0, w,
                             matrix, nullptr);
    }
  }
  *objective = sum;
}

}  // namespace

bool ldvBinaryProbitPassApplies(const LdvLikelihoodContext& context, const EquationRecord& equation,
                                bool wantsGradient, bool wantsMatrix) {
  const ResponseRecord* response = equation.response;
  if (response == nullptr || response->kind != kResponseDiscrete || response->distribution != 1 ||
      response->levelCount != 2 || equation.firstLimitEstimated || equation.hasHetero ||
      equation.boxCoxParameters.count > 0 || context.logitEquationCount > 0 ||
      context.restrictBySelect)
    return false;
  const int32_t n = context.parameterCount;
  const int32_t offset = context.restrictedWindow ? context.parameterOffset : 0;
  const bool wantsScores = wantsGradient || wantsMatrix;
  std::vector<bool> filled(wantsScores ? static_cast<size_t>(n) : 0, false);
  int32_t count = 0;
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    const ParameterRecord* p = ldvParameterAt(equation.regressionParameters, k);
    if (!ldvParameterActive(p)) continue;
    if (p->boxCoxTransformed && p->boxCoxParameter != nullptr) return false;
    if (!wantsScores) continue;
    const int32_t position = p->activeIndex - offset;
    if (position < 0 || position >= n || filled[static_cast<size_t>(position)]) return false;
    filled[static_cast<size_t>(position)] = true;
    ++count;
  }
  return !wantsScores || count == n;
}

void ldvBinaryProbitPass(LdvLikelihoodContext& context, const EquationRecord& equation,
                         double sigma, double* objective, double* gradient, double* matrix) {
  if (sigma == 1)
    pass<true>(context, equation, sigma, objective, gradient, matrix);
  else
    pass<false>(context, equation, sigma, objective, gradient, matrix);
}

}  // namespace limdep
