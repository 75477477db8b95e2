// The chain diagnostics the sampler's automatic tuning judges its samples by: the effective
// sample size, the Heidelberger-Welch tests and the Raftery-Lewis run length of the posterior
// statistics, with the BAYES statement's diagnostic settings, so that the tuning's targets are
// met by the very numbers the posterior tables show. Their messages are not shown: the tuning's
// runs are intermediate, and the final sample's tables report their own.
#pragma once

#include "tidemark/host/vxquarry_abi.h"

namespace limdep {

class BayesChainDiagnosticsSource {
 public:
  // `settings` must outlive the source (its nine diagnostic reals; missing: the defaults).
  explicit BayesChainDiagnosticsSource(const BayesSettings& settings);
  const BayesChainDiagnostics* table() const { return &table_; }

 private:
  static int32_t diagnose(void* context, const double* draws, int32_t n, BayesChainDiagnosis* out);
  const BayesSettings& settings_;
  BayesChainDiagnostics table_{};
};

}  // namespace limdep
