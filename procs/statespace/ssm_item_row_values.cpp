// Values and variances of loading rows through the smoother's step outputs.
#include "procs/statespace/ssm_item_row_values.h"

#include <algorithm>
#include <vector>

#include "runtime/missing.h"
#include "statespace/filter_records.h"
#include "statespace/smoother.h"

namespace ssm {
namespace {

// The tolerance of the estimability test of a loading row.
constexpr double kEstimableTolerance = 1.053671212772351e-08;

// Element count of one triangle of a symmetric n by n matrix, diagonal included: n = 3 gives 3 * 4
// / 2 = 6. The 64-bit parameter widens n before the multiplication.
int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

}  // namespace

// Without a test, all rows go through ssnStepOutputs in one call. With one, each row is first
// checked for estimability and then computed alone, so a rejected row never reaches the call. G
// holds s.n doubles per row and Gb s.k per row; row i is written at offset + i.
void sspLoadingRowValues(const SspItemStatePart& s, const double* G, const double* Gb,
                         int32_t rows, const SspItemValueArrays& out, int64_t offset,
                         const SspItemEstimability* test) {
  if (rows <= 0 || out.value == nullptr || out.variance == nullptr) return;
  std::vector<double> work1(static_cast<size_t>(s.n + packedSize(s.n) + 1));
  // ssnStepOutputs' second work area: rows (k + rows) doubles, and at least k + rows.
  std::vector<double> work2(static_cast<size_t>(int64_t{rows} * (s.k + rows) + s.k + rows + 1));
  // Laid out as all the values, then all the variances: with rows = 3, row 1 has its value at
  // index 1 and its variance at index 4.
  std::vector<double> output(static_cast<size_t>(2 * rows));
  std::vector<double> scratch(static_cast<size_t>(std::max(s.k, 1)));
  auto component = [&](const double* g, const double* gb, int32_t count) {
    return FilterComponent{s.n, s.k, count, 1, g, s.k > 0 ? gb : nullptr, nullptr, 0, nullptr};
  };
  if (test == nullptr) {
    const FilterComponent all = component(G, Gb, rows);
    ssnStepOutputs(&all, s.x, s.P, nullptr, s.betaHat, s.betaCovariance, s.cross, 0,
                   work1.data(), work2.data(), output.data());
    for (int32_t i = 0; i < rows; ++i) {
      out.value[offset + i] = output[static_cast<size_t>(i)];
      out.variance[offset + i] = output[static_cast<size_t>(rows + i)];
    }
    return;
  }
  for (int32_t i = 0; i < rows; ++i) {
    const double* g = G + int64_t{i} * s.n;
    const double* gb = s.k > 0 ? Gb + int64_t{i} * s.k : nullptr;
    // A row whose Gb part is entirely zero does not use the augmented effects, so the null
    // projector has no say over it.
    const bool augmented =
        gb != nullptr && std::any_of(gb, gb + s.k, [](double v) { return v != 0; });
    const bool stateEstimable =
        test->stateProjector == nullptr || s.k < 1 ||
        ssnIsNegligible(g, test->stateProjector, s.n, s.k, kEstimableTolerance,
                        scratch.data()) != 0;
    const bool augmentedEstimable =
        !augmented || test->nullProjector == nullptr ||
        ssnIsNegligible(gb, test->nullProjector, s.k, s.k, kEstimableTolerance,
                        scratch.data()) != 0;
    // Both checks must pass. With keepUnestimable set, the output elements keep whatever the
    // caller put there.
    if (!stateEstimable || !augmentedEstimable) {
      // The data do not determine this combination: a zero preset would read as an exact 0.
      if (!test->keepUnestimable) out.value[offset + i] = out.variance[offset + i] = kRtMissing;
      continue;
    }
    // The work areas were sized for all rows, so they also serve a count of one; the variance then
    // sits at index 1.
    const FilterComponent one = component(g, gb, 1);
    ssnStepOutputs(&one, s.x, s.P, nullptr, s.betaHat, s.betaCovariance, s.cross, 0,
                   work1.data(), work2.data(), output.data());
    out.value[offset + i] = output[0];
    out.variance[offset + i] = output[1];
  }
}

}  // namespace ssm
