// The wrong-skewness note of stochastic frontier fits, from the least squares residuals.
#include "procs/limdep/runs/fit_frontier_skew.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "statespace/dense_algebra.h"

namespace limdep {
namespace {

// The frontier forms whose maximum the residuals' skewness decides (1 exponential,
// 2 half-normal); a truncated normal's mean can give it either sign.
bool skewnessDecides(const ResponseRecord& response) {
  return response.kind == kResponseFrontier &&
         (response.frontierType == 1 || response.frontierType == 2);
}

}  // namespace

// Makes two passes over the group's observations: the first builds and solves the normal
// equations, the second forms the residuals from the solved coefficients. Each failed check
// returns without a message.
void ldvNoteIfFrontierSkewedWrongly(ProcedureContext& context, LdvLikelihoodContext& likelihood,
                                    bool oneEquation) {
  const EquationRecord* equation = likelihood.mainEquation;
  // The regression below reads the design columns as stored, so an equation with Box-Cox powers
  // would be regressed on untransformed values.
  if (!oneEquation || equation == nullptr || equation->response == nullptr ||
      !skewnessDecides(*equation->response) || equation->hasHetero ||
      !equation->boxCoxGroups.empty() || likelihood.randomState != nullptr)
    return;
  const int32_t position = equation->response->designPosition;
  std::vector<int32_t> columns;
  for (int32_t k = 0; k < equation->regressionParameters.count; ++k) {
    const ParameterRecord* p = ldvParameterAt(equation->regressionParameters, k);
    // Position a in `columns` is the row and column of the a-th active parameter in `cross` and
    // its place in `b`; inactive parameters take no part.
    if (ldvParameterActive(p)) columns.push_back(p->designColumn);
  }
  const auto n = static_cast<int32_t>(columns.size());
  if (n == 0 || position < 0) return;
  // X'WX and X'Wy, then b = (X'WX)^-1 X'Wy.
  std::vector<double> cross(static_cast<size_t>(n) * n, 0.0), b(static_cast<size_t>(n), 0.0);
  double total = 0;
  likelihood.source.first(likelihood, equation->response->kind);
  while (likelihood.source.next(likelihood) != 0) {
    if (likelihood.skipObservation != 0) continue;
    const double w = ldvObservationWeight(likelihood);
    const double y = likelihood.responseRow[position];
    // Written as !(w > 0) so that a NaN weight is skipped along with zero and negative ones.
    if (!(w > 0) || !std::isfinite(y)) continue;
    total += w;
    for (int32_t a = 0; a < n; ++a) {
      const double xa = likelihood.designRow[columns[static_cast<size_t>(a)]];
      b[static_cast<size_t>(a)] += w * xa * y;
      // Both triangles of the symmetric matrix are filled, row by row.
      for (int32_t c = 0; c < n; ++c)
        cross[static_cast<size_t>(a) * n + c] +=
            w * xa * likelihood.designRow[columns[static_cast<size_t>(c)]];
    }
  }
  if (!(total > 0)) return;
  std::vector<double> work(static_cast<size_t>(ssnSolveLinearWorkDoubles(n)));
  // On entry `b` holds X'Wy; after a successful solve it holds the coefficients that the second
  // pass uses.
  if (ssnSolveLinear(cross.data(), b.data(), n, 1, work.data(), 0) != kSolveOk) return;
  // The residuals' weighted central moments, their mean taken out (0 with an intercept).
  double sum = 0, squares = 0, cubes = 0;
  std::vector<double> residuals;
  std::vector<double> weights;
  likelihood.source.first(likelihood, equation->response->kind);
  // The skip tests must match those of the first pass, because `total` from there divides the sums
  // formed here.
  while (likelihood.source.next(likelihood) != 0) {
    if (likelihood.skipObservation != 0) continue;
    const double w = ldvObservationWeight(likelihood);
    const double y = likelihood.responseRow[position];
    if (!(w > 0) || !std::isfinite(y)) continue;
    double e = y;
    for (int32_t a = 0; a < n; ++a)
      e -= b[static_cast<size_t>(a)] * likelihood.designRow[columns[static_cast<size_t>(a)]];
    residuals.push_back(e);
    weights.push_back(w);
    sum += w * e;
  }
  const double mean = sum / total;
  // The central moments need the finished mean, so the residuals were stored with their weights at
  // the same index.
  for (size_t i = 0; i < residuals.size(); ++i) {
    const double d = residuals[i] - mean;
    squares += weights[i] * d * d;
    cubes += weights[i] * d * d * d;
  }
  const double m2 = squares / total, m3 = cubes / total;
  // Residuals that are all equal give m2 = 0, which would make the ratio below undefined.
  if (!(m2 > 0) || !std::isfinite(m3)) return;
  // With unit weights, residuals -1, -1, 2 have mean 0, m2 = 2 and m3 = 2, so the skewness is 2 /
  // 2^1.5 = 0.707: noted for a production frontier, passed over for a cost frontier.
  const double skewness = m3 / std::pow(m2, 1.5);
  const bool cost = equation->response->frontierSide == 2;
  // Inefficiency skews a production frontier's errors to the left, a cost frontier's right.
  if (cost ? skewness > 0 : skewness < 0) return;
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", skewness);
  const NameEntry* variable = equation->response->variable;
  // A skewness of exactly 0 also gets here; the last argument is the sign expected for the side,
  // not the one found.
  ldvMessage(context, kProcNote, kLdvMessageSet, kMsgFrontierSkewedWrongly,
             {variable != nullptr ? variable->name : std::string(), text,
              cost ? "a cost" : "a production", cost ? "positive" : "negative"});
}

}  // namespace limdep
