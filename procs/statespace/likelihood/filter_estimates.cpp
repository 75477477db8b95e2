// The estimates of the diffuse vector that an evaluation's filter pass leaves, kept for the BY
// group: the regression tables and the later stages read them after other passes (the smoothing
// pass, the gradient passes) have reused the workspace.
#include <algorithm>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/model/model_services.h"
#include "runtime/pool_array.h"

namespace ssm {

// Whether the workspace's beta-hat and S^- are the estimates of the diffuse vector over the
// whole sample in the model's own coordinates.
bool sspUsableDiffuseEstimates(const FilterWorkspace& w) {
  // A pass that stopped early left the estimate of part of the sample.
  if (w.passComplete == 0) return false;
  // The factorization of S failed: beta-hat and S^- were cleared, not estimated.
  if (w.totals.diffuseAdjustment == kSsnFailedAdjustment) return false;
  // Observations that fixed diffuse effects exactly leave beta-hat in substituted coordinates,
  // which only the smoother maps back (it needs the stored diffuse rows).
  return w.pinnedObservations == 0;
}

int32_t sspKeepDiffuseEstimates(SspContext& context) {
  SspContext& c = context;
  c.estimation.diffuseEstimates = nullptr;
  c.estimation.diffuseCovariance = nullptr;
  SspEngineBinding* b = sspEngineOf(c);
  if (b == nullptr || b->workspace == nullptr || c.model.augDim <= 0) return 0;
  const FilterWorkspace& w = *b->workspace;
  if (w.b != c.model.augDim || w.betaHat == nullptr || w.betaCovariance == nullptr ||
      !sspUsableDiffuseEstimates(w))
    return 0;
  // The evaluation's pass collapses at the last data point only (the run record asks for no
  // collapse while filtering), so beta-hat = -S^- s and S^- hold every observation; when S
  // stays singular they come from its generalized inverse, with zero rows and columns for the
  // coefficients the data do not identify.
  const int64_t d = c.model.augDim;
  const int64_t packed = d * (d + 1) / 2;
  if (b->diffuseStore == nullptr) {
    b->diffuseStore = rtPoolArray<double>(c.byPool, d + packed);
    if (b->diffuseStore == nullptr) {
      sspMessage(c.host, kProcError, kMsgGroupNoMemory);
      return kSspEngineNoWorkVectors;
    }
  }
  std::copy(w.betaHat, w.betaHat + d, b->diffuseStore);
  std::copy(w.betaCovariance, w.betaCovariance + packed, b->diffuseStore + d);
  c.estimation.diffuseEstimates = b->diffuseStore;
  c.estimation.diffuseCovariance = b->diffuseStore + d;
  return 0;
}

}  // namespace ssm
