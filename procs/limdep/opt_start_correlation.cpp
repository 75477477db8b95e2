// The correlations of a multivariate fit as a matrix: the repair of starting correlations that
// do not form a positive definite matrix, and the test of the estimated ones after the fit.
#include "procs/limdep/opt_start_correlation.h"

#include <cmath>
#include <string>

#include "procs/limdep/ldv_eval_model.h"
#include "procs/limdep/ldv_kernel_bi.h"
#include "procs/limdep/ldv_kernel_mv.h"
#include "procs/limdep/proc_context.h"
#include "procs/limdep/proc_messages.h"

namespace limdep {
namespace {

constexpr int32_t kStartRepaired = 2060;        // (688, 2060)
constexpr int32_t kStartValueChanged = 2054;    // (688, 2054) name, new value
constexpr int32_t kEstimateNotDefinite = 2074;  // (688, 2074)
constexpr double kPivotTolerance = 1e-8;

size_t packedAt(int32_t i, int32_t j) {
  return static_cast<size_t>(i) * static_cast<size_t>(i + 1) / 2 + static_cast<size_t>(j);
}

// The packed correlation matrix of the joint equations at the parameters' current values.
std::vector<double> jointCorrelations(const LdvLikelihoodContext& likelihood) {
  const int32_t d = likelihood.jointEquationCount;
  std::vector<double> packed(packedAt(d, 0), 0.0);
  ldvCollectPairParameters(likelihood, packed.data(), likelihood.jointEquations, d, nullptr,
                           nullptr);
  return packed;
}

}  // namespace

bool ldvCorrelationPositiveDefinite(int32_t d, const std::vector<double>& packed) {
  std::vector<double> factor = packed;
  return ldvPackedCholesky(d, kPivotTolerance, nullptr, factor.data()) == 0;
}

bool ldvRepairCorrelationMatrix(int32_t d, std::vector<double>& packed) {
  for (const double v : packed)
    if (!std::isfinite(v)) return false;
  if (ldvCorrelationPositiveDefinite(d, packed)) return false;
  std::vector<double> factors(static_cast<size_t>(d));
  double smallest = 0;
  ldvShrinkToDiagonalDominance(d, packed.data(), &smallest, factors.data());
  // The shrink makes the matrix only weakly diagonally dominant: the rows of the smallest
  // margin end with their off-diagonal sum equal to the unit diagonal, so that the matrix can
  // be singular (0.9, 0.9, -0.9 becomes 0.5, 0.5, -0.5, whose eigenvalues are 0, 1.5, 1.5). By
  // Gershgorin's theorem its eigenvalues are at least 0; scaling the off-diagonal elements by
  // 1 - f moves them to at least f.
  if (!ldvCorrelationPositiveDefinite(d, packed))
    for (int32_t i = 1; i < d; ++i)
      for (int32_t j = 0; j < i; ++j) packed[packedAt(i, j)] *= 1 - kCorrelationRepairFloor;
  return true;
}

void ldvCheckStartCorrelation(ProcedureContext& context, const LdvLikelihoodContext& likelihood,
                              std::vector<double>& values) {
  const int32_t d = likelihood.jointEquationCount;
  if (d < 3 || likelihood.jointEquations == nullptr) return;
  const std::vector<double> start = jointCorrelations(likelihood);
  std::vector<double> repaired = start;
  if (!ldvRepairCorrelationMatrix(d, repaired)) return;
  ldvMessage(context, kProcWarning, kLdvMessageSet, kStartRepaired);
  for (int32_t i = 1; i < d; ++i)
    for (int32_t j = 0; j < i; ++j) {
      const size_t at = packedAt(i, j);
      const ParameterRecord* p = ldvFindPairCorrelation(likelihood, likelihood.jointEquations[i],
                                                        likelihood.jointEquations[j]);
      if (!ldvParameterActive(p) || repaired[at] == start[at]) continue;
      const auto k = static_cast<size_t>(p->activeIndex);
      if (k >= values.size()) continue;
      values[k] = repaired[at];
      ldvMessage(context, kProcNote, kLdvMessageSet, kStartValueChanged,
                 {p->name(), ldvNumberText(repaired[at])});
    }
}

void ldvCheckEstimatedCorrelation(ProcedureContext& context,
                                  const LdvLikelihoodContext& likelihood) {
  const int32_t d = likelihood.jointEquationCount;
  if (d < 3 || likelihood.jointEquations == nullptr) return;
  if (!ldvCorrelationPositiveDefinite(d, jointCorrelations(likelihood)))
    ldvMessage(context, kProcWarning, kLdvMessageSet, kEstimateNotDefinite);
}

}  // namespace limdep
