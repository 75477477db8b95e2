// The sequence of calls into the combination engine's model object for one combination score.
#include "score/combination_engine_calls.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engines/combine/combine_client.h"
#include "engines/combine/combine_options.h"
#include "framework/create_settings.h"
#include "framework/model_option_codes.h"
#include "framework/variable_store.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "score/score_evaluator.h"

namespace {

// The status of a failing engine call: no memory for -1, else the combination failed.
int32_t failure(int32_t engineStatus) {
  return scStatus(engineStatus == -1 ? kScoreNoMemory : kScoreCombinationFailed);
}

// The stored correlations as a full k x k matrix (the document may hold the lower triangle).
std::vector<double> fullCorrelations(const CombinationScore& c, size_t k) {
  if (c.correlations.size() == k * k) return c.correlations;
  std::vector<double> full(k * k, 0.0);
  if (c.correlations.size() != k * (k + 1) / 2) return full;
  // The packed triangle runs row by row, so element (i, j) with j <= i sits at i (i + 1) / 2 + j.
  // With k = 3, element (2, 1) is value 3 + 1 = 4 and is copied to full[7] and full[5].
  for (size_t i = 0; i < k; ++i)
    for (size_t j = 0; j <= i; ++j)
      full[i * k + j] = full[j * k + i] = c.correlations[i * (i + 1) / 2 + j];
  return full;
}

// Hands over one run in a fixed order: the horizon, the dependent variable, each source with its
// weight, forecasts and standard errors, then prepare, the correlations and the forecast. It does
// not clean up when a call fails; the caller resets the object on that path too.
int32_t handOver(ModelObject* o, const CombinationScore& c, int32_t b,
                 const std::vector<CombineSourceResult>& sources) {
  ModelOperationTable& op = *o->operations;
  int32_t status = op.setOption(o, kMoOptionDependentEnd, &b);
  if (status == 0) status = op.setOption(o, kMoOptionLead, &b);
  MoVariable* dependent = nullptr;
  // A score without a response name still needs one for the dependent variable, so Y stands in. A
  // long name is cut to kMoNameUnits below.
  const std::u16string_view y = c.depVar.empty() ? std::u16string_view(u"Y") : c.depVar;
  if (status == 0)
    status =
        op.addVariable(o, kMoRoleDependent, y.data(),
                       static_cast<int32_t>(std::min<size_t>(y.size(), kMoNameUnits)), &dependent);
  if (status < 0) return status;
  std::vector<double> values(static_cast<size_t>(b));
  for (size_t k = 0; k < sources.size(); ++k) {
    const CombineSourceResult& s = sources[k];
    MoVariable* v = nullptr;
    if ((status = combineAddSource(o, s.name, k, &v)) != 0) return status;
    if ((status = combineSetAttribute(o, v, kCombineAttributeWeight, &s.weight)) != 0)
      return status;
    for (int32_t j = 0; j < b; ++j) {
      const auto at = static_cast<size_t>(j);
      // Both the stated length and the vector's real size bound the read. With b = 12 and a source
      // of 8 results, periods 8 to 11 are handed over as missing.
      values[at] = j < s.resultLength && at < s.predicted->size() ? (*s.predicted)[at] : kRtMissing;
    }
    MoDataWindow forecasts{0, b, values.data()};
    if ((status = op.setVariableData(o, v, &forecasts, 0)) != 0) return status;
    // The window starts with a null data pointer; combineAuxWindow has to supply the storage that
    // the loop below writes, and the commit call then hands the values over.
    MoVariableWindow errors{b, 0, nullptr};
    if ((status = combineAuxWindow(o, v, kCombineAuxStandardErrors, &errors)) != 0) return status;
    for (int32_t j = 0; j < b; ++j) {
      const auto at = static_cast<size_t>(j);
      const double var =
          j < s.resultLength && at < s.variance->size() ? (*s.variance)[at] : kRtMissing;
      // The missing test comes first, so that a missing variance is not clamped to a number. A
      // variance slightly below zero becomes 0 instead of a NaN root; 6.25 gives 2.5.
      errors.data[j] = rtIsMissing(var) ? kRtMissing : std::sqrt(std::max(var, 0.0));
    }
    if ((status = combineCommitAuxWindow(o, v, kCombineAuxStandardErrors, &errors)) != 0)
      return status;
  }
  if ((status = op.prepare(o, kCombineModeGiven)) < 0) return status;
  if (c.seMode == 1) {
    const std::vector<double> matrix = fullCorrelations(c, sources.size());
    const double* address = matrix.data();
    if ((status = op.setOption(o, kCombineOptionCorrelation, &address)) != 0) return status;
  }
  return op.forecast(o);
}

// Reads series 0 as the forecasts and series 2 as the standard errors, and squares the latter into
// variances. Both output vectors must already hold b values, as the window writes straight into
// `predicted`.
int32_t readOutputs(ModelObject* o, int32_t b, std::vector<double>& predicted,
                    std::vector<double>& variance) {
  std::vector<double> se(static_cast<size_t>(b), kRtMissing);
  // The count goes in as the room for b values and is read back below as the number of periods
  // given; periods past it are set to missing.
  MoSeriesWindow p{0, b, predicted.data()}, s{0, b, se.data()};
  int32_t status = o->operations->getSeriesWindow(o, 0, &p);
  if (status == 0) status = o->operations->getSeriesWindow(o, 2, &s);
  if (status != 0) return status;
  for (int32_t j = 0; j < b; ++j) {
    const auto at = static_cast<size_t>(j);
    if (j >= p.count) predicted[at] = kRtMissing;
    const double e = j < s.count ? se[at] : kRtMissing;
    // A standard error too large to square gives the largest finite double instead of infinity:
    // 1e200 squared would be 1e400, which a double cannot hold.
    variance[at] = rtIsMissing(e)                         ? kRtMissing
                   : std::fabs(e) < kRtSqrtLargestRounded ? e * e
                                                          : std::numeric_limits<double>::max();
  }
  return 0;
}

}  // namespace

CombinerInstance::~CombinerInstance() { combineDestroyObject(object); }

int32_t scCombineThroughEngine(ExtensionHeader* extension, HostMessageSink* sink,
                               CombinerInstance& instance, const CombinationScore& c, int32_t b,
                               const std::vector<CombineSourceResult>& sources,
                               std::vector<double>& predicted, std::vector<double>& variance) {
  if (extension == nullptr || extension->interfaceBlock == nullptr)
    return scStatus(kScoreNoResource);
  // A reference to the node's own pointer, so that the object made by a first run is still there
  // for the next one.
  ModelObject*& o = instance.object;
  // The creation record and settings serve only a first run, which makes the object.
  CombineCreateRecord record{};
  record.weightMethod = kCombineUserDefined;
  record.missingMode = 1;
  // This choice has to agree with the seMode test in handOver, which sends the correlations for
  // the same value 1.
  record.stderrMode = c.seMode == 1 ? kCombineStderrEstimatedCorrelation : kCombineStderrDiagonal;
  record.horizonMissPct = record.missPct = record.encompassSignificance = kRtMissing;
  record.sourceCount = static_cast<int32_t>(sources.size());
  record.scoring = 1;
  CreateSettings settings{};
  settings.sink = sink;
  settings.encoding = kEncodingUtf16;
  int32_t resetStatus = 0;
  switch (combineOpenObject(extension, record, settings, o, &resetStatus)) {
    case CombineOpenResult::kNotCreated:
      return scStatus(kScoreNoResource);
    case CombineOpenResult::kResetFailed:
      return failure(resetStatus);
    case CombineOpenResult::kReady:
      break;
  }
  // Gives readOutputs its b values of storage. The returns above leave both vectors as the caller
  // passed them.
  predicted.assign(static_cast<size_t>(b), kRtMissing);
  variance.assign(static_cast<size_t>(b), kRtMissing);
  int32_t status = handOver(o, c, b, sources);
  if (status >= 0) status = readOutputs(o, b, predicted, variance);
  // The reset has to follow readOutputs, which still takes the results from the object.
  o->operations->reset(o);
  if (status < 0) {
    // The forecasts may already have been written when reading the standard errors fails, so both
    // vectors are filled with missing values again.
    predicted.assign(static_cast<size_t>(b), kRtMissing);
    variance.assign(static_cast<size_t>(b), kRtMissing);
    return failure(status);
  }
  return 0;
}
