// The copy of ARIMA candidate settings (see candidate_settings.h).
#include "diagnose/candidate_settings.h"

#include "runtime/missing.h"
#include "runtime/trap_math.h"

void dgsCopyCandidate(DiagCandidate* target, const DiagCandidate& source,
                      const DifferencingDecision* decision, const DiagTransform* transform,
                      const DiagTransform& choice) {
  const double significance = source.outlierSignificance;
  if (target != &source) *target = source;
  // A per-series level spread over the m observations used for fitting.
  const int64_t m = target->search.fitLength;
  int32_t status = 0;
  // For a significance of 0.05 and m = 100 this is 0.95^(0.01), about 0.999487, so the level per
  // observation becomes about 0.000513. Calling again on the same record spreads that smaller
  // level once more.
  const double kept =
      m > 0 ? rtPowInt(1.0 - significance, 1.0 / static_cast<double>(m), &status) : kRtMissing;
  // An empty fit length or a failed power leaves the level missing instead of a number.
  target->outlierSignificance = status == 0 && !rtIsMissing(kept) ? 1.0 - kept : kRtMissing;
  if (decision != nullptr) {
    target->search.differencing = decision->differencing;
    target->d = decision->d;
    target->seasonalD = decision->seasonalD;
    target->search.seasonalResidual = decision->chosenByCount;
  } else {
    target->d = target->seasonalD = target->search.seasonalResidual = 0;
  }
  if (transform != nullptr) {
    target->search.transform = *transform;
  } else if (choice.code == 10) {
    // Replaces the whole triple, so no parameter or option of the unresolved choice stays behind.
    target->search.transform = DiagTransform{};
  } else {
    target->search.transform = choice;
  }
}
