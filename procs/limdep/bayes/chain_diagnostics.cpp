/*
 * Offers the posterior summary's diagnostics as a function table, so a caller can judge one series
 * of draws without knowing the class. The static callback turns the table's context back into the
 * object, runs the summary with its settings and copies out five results. The settings are held by
 * reference and read at each call, so later changes to them take effect.
 */
#include "procs/limdep/bayes/chain_diagnostics.h"

#include <cmath>

#include "procs/limdep/bayes/mcmc_summary.h"
#include "procs/limdep/bayes/posterior_pass.h"
#include "runtime/missing.h"

namespace limdep {
namespace {

// The settings' diagnostic real at `index`, or `otherwise` when missing or 0 (as the posterior
// tables take them).
double settingOr(const BayesSettings& s, int32_t index, double otherwise) {
  const double v = s.diagnosticReals[index];
  return std::isfinite(v) && !rtIsMissing(v) && v != 0 ? v : otherwise;
}

}  // namespace

BayesChainDiagnosticsSource::BayesChainDiagnosticsSource(const BayesSettings& settings)
    : settings_(settings) {
  // The table holds this object's address, so the object must stay in place while the table is in
  // use.
  table_.context = this;
  table_.diagnose = &BayesChainDiagnosticsSource::diagnose;
}

int32_t BayesChainDiagnosticsSource::diagnose(void* context, const double* draws, int32_t n,
                                              BayesChainDiagnosis* out) {
  if (context == nullptr || draws == nullptr || out == nullptr || n < 1) return 1;
  const BayesSettings& s = static_cast<BayesChainDiagnosticsSource*>(context)->settings_;
  *out = BayesChainDiagnosis{kRtMissing, -1, -1, kRtMissing, kRtMissing};
  // The order of the settings' nine diagnostic reals.
  McmcOptions o;
  o.n = n;
  o.ess = true;
  o.maxLag = kPosteriorLagLimit;
  o.heidelberger = true;
  o.hwStationarityAlpha = settingOr(s, 6, 0.05);
  o.hwEpsilon = settingOr(s, 5, 0.1);
  o.hwHalfwidthAlpha = settingOr(s, 4, 0.05);
  o.raftery = true;
  o.rlQuantile = settingOr(s, 3, 0.025);
  o.rlAccuracy = settingOr(s, 2, 0.005);
  o.rlProbability = settingOr(s, 1, 0.95);
  o.rlEpsilon = settingOr(s, 0, 0.001);
  McmcSummaryContext c;
  if (bayCreateSummaryContext(c, o, draws, McmcMessageSink{}) != kMcmcDone) return 1;
  // A warning still lets the results through; anything worse fails the call.
  if (bayRunDiagnostics(c) > kMcmcWarning) return 1;
  out->ess = c.ess.ess;
  out->stationary = c.heidelberger.stationarity;
  out->halfwidthTest = c.heidelberger.halfwidthTest;
  // The discarded count is passed on only when the stationarity result is 1, and is missing
  // otherwise.
  out->discarded = c.heidelberger.stationarity == 1 ? c.heidelberger.discarded : kRtMissing;
  out->rafteryTotal = c.raftery.status == kRafteryDone ? c.raftery.total : kRtMissing;
  return 0;
}

}  // namespace limdep
