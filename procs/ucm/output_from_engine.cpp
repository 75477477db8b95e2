// The output record from the UCM engine's forecast run.
#include "procs/ucm/output_from_engine.h"

#include <map>

#include "engines/ucm/component_item.h"
#include "procs/ucm/output_text.h"

namespace ucm {

// Translates one engine forecast run into the output record without copying any series. Engine
// kinds are first mapped to output codes, which drive the counting, the presence flags and the
// choice of components to keep. The decomposition sums follow in a list of their own. Because the
// record holds pointers, the forecast, `y` and `times` must outlive its use.
int32_t ucpSeriesCodeOfKind(int32_t engineKind) {
  switch (engineKind) {
    case kUcmSeriesIrregular:
      return kUcpIrregular;
    case kUcmSeriesLevel:
      return kUcpLevel;
    case kUcmSeriesSlope:
      return kUcpSlope;
    case kUcmSeriesSeason:
    case kUcmSeriesHarmonicSeason:
      return kUcpSeason;
    case kUcmSeriesCycle:
      return kUcpCycle;
    case kUcmSeriesAutoreg:
      return kUcpAutoreg;
    case kUcmSeriesBlockSeason:
      return kUcpBlockSeason;
    case kUcmSeriesTransfer:
      return kUcpTransfer;
    default:
      return 0;
  }
}

void ucpOutputFromForecast(const UcmForecast& f, const double* y, const double* times,
                           UcpOutputGroup& out) {
  // One run fills both the forecast span and the estimation span, so each pair of fields shares a
  // length and the same arrays.
  out.spanLength = out.groupLength = out.estimationLength = f.n;
  out.lead = f.lead;
  out.spanValues = out.estimationValues = y;
  out.spanTimeValues = out.estimationTimeValues = times;
  // The engine counts the last diffuse time point, -1 when there is none.
  out.noDiffuseStates = f.diffuseEnd < 0;
  // A stored 0 is ambiguous by itself; noDiffuseStates tells whether it replaced the engine's -1.
  out.diffuseEnd = out.estimationDiffuseEnd = f.diffuseEnd < 0 ? 0 : f.diffuseEnd;
  out.predictions = out.estimationPredictions = f.predicted;
  out.predictionErrors = out.estimationErrors = f.error;
  out.predictionVariances = out.estimationVariances = f.predictionVariance;
  // Counting needs its own pass because each entry carries the total for its code: with two
  // cycles, the first already gets kindCount 2. Plain and harmonic seasons share a code and are
  // counted together.
  std::map<int32_t, int32_t> counts;
  for (int32_t k = 0; k < f.componentCount; ++k)
    ++counts[ucpSeriesCodeOfKind(f.components[k].kind)];
  out.components.clear();
  for (int32_t k = 0; k < f.componentCount; ++k) {
    const UcmComponentSeriesOut& c = f.components[k];
    UcpSeriesOut s;
    s.code = ucpSeriesCodeOfKind(c.kind);
    // Kinds without an output code are dropped, so the list can be shorter than componentCount.
    if (s.code == 0) continue;
    s.instance = c.instance;
    s.kindCount = counts[s.code];
    s.filtered = c.filtered;
    s.filteredVariance = c.filteredVariance;
    s.smoothed = c.smoothed;
    s.smoothedVariance = c.smoothedVariance;
    // These flags are only switched on here; one already set in the record stays set, unlike the
    // lists, which are cleared.
    out.hasLevel |= s.code == kUcpLevel;
    out.hasSlope |= s.code == kUcpSlope;
    out.hasSeasons |= s.code == kUcpSeason || s.code == kUcpBlockSeason;
    out.hasCycleOrAutoreg |= s.code == kUcpCycle || s.code == kUcpAutoreg;
    out.components.push_back(s);
  }
  // The decomposition sums the run gives.
  out.derived.clear();
  for (int32_t k = 0; k < kUcmDecompositionSums; ++k) {
    const UcmDecompositionSeries& d = f.decomposition[k];
    if (d.smoothed == nullptr) continue;
    UcpSeriesOut sum;
    // The code comes from the position k, so the engine's order of sums must match the codes from
    // kUcpTrend upward. A skipped sum does not shift later ones: k = 2 gets kUcpTrend + 2 even
    // when k = 1 is absent.
    sum.code = kUcpTrend + k;
    sum.filtered = d.filtered;
    sum.filteredVariance = d.filteredVariance;
    sum.smoothed = d.smoothed;
    sum.smoothedVariance = d.smoothedVariance;
    out.derived.push_back(sum);
  }
}

}  // namespace ucm
