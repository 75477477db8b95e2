// The output rows of a series: the estimates tables, OUTSTAT over the fit span and the values
// held back, OUTMODELINFO and OUTSUM for the chosen model, and the single rows of a series
// that ended without one.
#include "manager/series_outputs.h"

#include <algorithm>
#include <cstring>

#include "manager/adjustments.h"
#include "manager/combination_engine.h"
#include "manager/combination_results.h"
#include "manager/external_results.h"
#include "manager/manager_messages.h"
#include "manager/node_results.h"
#include "runtime/missing.h"

namespace {

bool isInactiveName(std::u16string_view name) {
  if (name.size() != 10) return false;
  std::u16string upper(name);
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return upper == u"_INACTIVE_";
}

void appendRow(MgrSessionState& s, NamedRecordTable& table, const void* row) {
  std::lock_guard guard(s.tableMutex);
  rtTableAddRow(&table, row, 0);
}

// The estimate rows of a node: OUTEST reads an external model's and a combination's from its
// object, the estimates tables an external model's model record; the fit kept the others.
std::vector<EstimatesRow> estimateRowsOf(MgrSessionState& s, NamedRecordTable& table,
                                         const ModelNode& node) {
  const bool outest = &table == &s.tables.outest;
  const bool fromObject =
      node.type == kMgrNodeExternal || (outest && node.type == kMgrNodeCombination);
  if (!fromObject) return node.estimates;
  std::vector<EstimatesRow> read;
  const int32_t status = node.type == kMgrNodeCombination ? mgrCombineOutestRows(s, node, read)
                         : outest                         ? mgrExternalOutestRows(s, node, read)
                                                          : mgrExternalEstimateRows(s, node, read);
  if (status != 0) mgrStatusToMessage(s, status);
  return read;
}

// The present value of `series` last at or before position `end` - 1; missing when none.
double lastPresentBefore(const std::vector<double>& series, int64_t end) {
  for (int64_t t = std::min<int64_t>(end, static_cast<int64_t>(series.size())) - 1; t >= 0; --t)
    if (!rtIsMissing(series[static_cast<size_t>(t)])) return series[static_cast<size_t>(t)];
  return kRtMissing;
}

// The statistics of the chosen model's forecasts of the values held back by BACK: from the
// end of the usable observations, against the last present value before them as benchmark,
// with no parameters estimated on them.
void writeHeldBackRow(MgrSessionState& s, const ModelNode& leaf, std::u16string_view selection) {
  const int64_t back = s.fitSpans[kMgrFitBack];
  const int64_t u = s.series.usable;
  if (back <= 0) return;
  // Intermittent-demand models and their combinations measure the demand sizes held back.
  if (leaf.type == kMgrNodeIdm) {
    if (leaf.idm.hasBackStatistics)
      mgrWriteStatRow(s, leaf.name, selection, u"FORECAST", leaf.idm.backStatistics);
    return;
  }
  if (leaf.type == kMgrNodeCombination && leaf.intermittent) {
    FitStatistics fit{};
    if (mgrCombineIdmStatistics(s, leaf, 1, &fit) == 0)
      mgrWriteStatRow(s, leaf.name, selection, u"FORECAST", fit);
    return;
  }
  const std::vector<double>& actual = mgrPredictedScale(s);
  std::vector<double> predicted(static_cast<size_t>(u + back), kRtMissing);
  MgrSeriesRequest request;
  request.n = u + back;
  request.predicted = predicted.data();
  if (mgrNodeSeries(s, leaf, request) < 0) return;
  std::vector<double> held(static_cast<size_t>(back), kRtMissing);
  for (int64_t i = 0; i < back && u + i < static_cast<int64_t>(actual.size()); ++i)
    held[static_cast<size_t>(i)] = actual[static_cast<size_t>(u + i)];
  FitStatistics fit{};
  if (mgrFitStatistics(held.data(), predicted.data() + u, back, lastPresentBefore(actual, u), 0,
                       fit) != 0)
    return;
  mgrWriteStatRow(s, leaf.name, selection, u"FORECAST", fit);
}

// The statistics of the chosen model over its fit span: of its predictions as the series fetch
// gives them, against the series, from the first present value when the span rule starts the
// fit there (else from the first position) up to the usable observations, with the model's
// estimated parameters and no benchmark. An intermittent-demand model, and a combination of
// such models, measure the demand sizes instead: their own statistics stand.
void writeFitRow(MgrSessionState& s, const ModelNode& leaf, std::u16string_view selection) {
  const bool demands =
      leaf.type == kMgrNodeIdm || (leaf.type == kMgrNodeCombination && leaf.intermittent);
  if (demands) {
    mgrWriteStatRow(s, leaf.name, selection, u"FIT", leaf.fitStatistics);
    return;
  }
  // A UCM with inputs is measured on its predictions with the fixed coefficients known: its
  // own statistics of the fit span, against the same series when no post-adjustment changes
  // the scale and with the parameters counted alike (values held as given are not estimated).
  // Its fetched predictions stay withheld while a coefficient is still diffuse, which for a
  // regressor that starts late would leave most of the span out.
  if (leaf.type == kMgrNodeUcm && leaf.description[kMgrDescInputs] == 1 &&
      !mgrHasPostAdjustments(s) && leaf.fitStatistics.nparms == mgrNodeParameterCount(leaf)) {
    mgrWriteStatRow(s, leaf.name, selection, u"FIT", leaf.fitStatistics);
    return;
  }
  const std::vector<double>& actual = mgrPredictedScale(s);
  const int64_t n = s.spans[kMgrSpanSeriesLength] + s.options.lead;
  std::vector<double> predicted(static_cast<size_t>(std::max<int64_t>(n, 0)), kRtMissing);
  MgrSeriesRequest request;
  request.n = n;
  request.predicted = predicted.data();
  if (n <= 0 || mgrNodeSeries(s, leaf, request) < 0) return;
  const int64_t start =
      (s.settings.spanRule & 1) != 0 ? std::max<int64_t>(s.fitSpans[kMgrFitDataFirst], 0) : 0;
  const int64_t end = std::min({s.series.usable, n, static_cast<int64_t>(actual.size())});
  FitStatistics fit{};
  if (end <= start || mgrFitStatistics(actual.data() + start, predicted.data() + start, end - start,
                                       kRtMissing, mgrNodeParameterCount(leaf), fit) != 0)
    return;
  mgrWriteStatRow(s, leaf.name, selection, u"FIT", fit);
}

// OUTEST rows of the models a series used, from the node down: a list's chosen model with the
// list's name as the selection; a combination's kept sources with the combination's name (nested
// lists and combinations first), then its own rows with the name of the list that holds it.
void writeOutestTree(MgrSessionState& s, const ModelNode& node, std::u16string_view selection,
                     int depth = 0) {
  if (depth > 64) return;
  if (node.type == kMgrNodeList) {
    if (node.chosen != nullptr) writeOutestTree(s, *node.chosen, node.name, depth + 1);
    return;
  }
  if (node.type == kMgrNodeCombination) {
    for (const bool grouping : {true, false})
      for (size_t k : node.combination.sources) {
        if (k >= node.children.size() || node.children[k] == nullptr) continue;
        const ModelNode& source = *node.children[k];
        const bool nested = source.type == kMgrNodeList || source.type == kMgrNodeCombination;
        if (nested == grouping) writeOutestTree(s, source, node.name, depth + 1);
      }
  }
  mgrWriteNodeEstimates(s, s.tables.outest, node, selection, 0);
}

void writeModelInfo(MgrSessionState& s, const ModelNode& leaf, int32_t code) {
  OutModelInfoRow row{};
  mgrSetName(row.series, s.series.name);
  mgrSetName(row.model, leaf.name);
  mgrSetName(row.family, mgrModelFamilyName(leaf));
  mgrSetName(row.transform, mgrTransformName(leaf.description[kMgrDescTransform]));
  // SEASONAL, TREND, INPUTS, EVENTS and OUTLIERS: the description from its seasonal slot on.
  for (size_t k = 0; k < 5; ++k) row.descCodes[k] = leaf.description[kMgrDescSeasonal + k];
  row.status = code;
  const bool grouping = leaf.type == kMgrNodeList || leaf.type == kMgrNodeCombination;
  mgrSetName(row.modelText, grouping ? std::u16string_view(leaf.name) : leaf.specName);
  appendRow(s, s.tables.outModelInfo, &row);
}

// OUTSUM of a modelled series: the values up to the last present one within the usable
// observations, and the LEAD predictions that follow the fit span.
void writeModelSummary(MgrSessionState& s, const ModelNode& leaf, int32_t code) {
  const int64_t lead = s.options.lead;
  const int64_t n =
      std::max<int64_t>(static_cast<int64_t>(s.series.working.size()), s.series.usable + lead);
  std::vector<double> predicted(static_cast<size_t>(n), kRtMissing);
  MgrSeriesRequest request;
  request.n = n;
  request.predicted = predicted.data();
  std::vector<double> forecasts(static_cast<size_t>(lead), kRtMissing);
  if (mgrNodeSeries(s, leaf, request) >= 0) {
    const int64_t start = request.first + std::max<int64_t>(request.count - lead, 0);
    for (int64_t h = 0; h < lead; ++h)
      if (start + h >= 0 && start + h < n)
        forecasts[static_cast<size_t>(h)] = predicted[static_cast<size_t>(start + h)];
  }
  // An intermittent-demand model summarises the demand series through its last observation
  // unless BACK holds values out of the series' length; the others the usable observations.
  const bool demands =
      leaf.type == kMgrNodeIdm || (leaf.type == kMgrNodeCombination && leaf.intermittent);
  const int64_t length = s.spans[kMgrSpanSeriesLength], back = s.fitSpans[kMgrFitBack];
  const int64_t summarised =
      demands ? (back < length - s.series.usable ? s.series.observations : length - back)
              : std::max<int64_t>(0, std::min(s.fitSpans[kMgrFitDataLast] + 1, s.series.usable));
  mgrWriteSummaryRow(s, s.series.original, summarised, code, forecasts.data(), demands);
}

}  // namespace

std::u16string_view mgrModelFamilyName(const ModelNode& node) {
  switch (node.type) {
    case kMgrNodeBase:
      return u"UNKNOWN";
    case kMgrNodeList:
      return u"SELECT";
    case kMgrNodeArima:
      return u"ARIMA";
    case kMgrNodeUcm:
      return u"UCM";
    case kMgrNodeEsm:
      return u"ESM";
    case kMgrNodeIdm:
      return u"IDM";
    case kMgrNodeExternal:
      return u"EXTERNAL";
    case kMgrNodeInactive:
      return isInactiveName(node.name) ? u"INACTIVE" : u"";
    case kMgrNodeCombination:
      return u"COMBINED";
    default:
      return u"";
  }
}

std::u16string_view mgrTransformName(int32_t code) {
  switch (code) {
    case 1:
      return u"NONE";
    case 2:
      return u"LOG";
    case 3:
      return u"SQRT";
    case 4:
      return u"LOGISTIC";
    case 5:
      return u"BOXCOX";
    default:
      return u"UNKNOWN";
  }
}

std::u16string_view mgrFallbackModelName(int32_t kind) {
  switch (kind) {
    case kMgrKindMean:
      return u"_MEAN_";
    case kMgrKindZeros:
      return u"_ZERO_";
    default:
      return u"";
  }
}

const std::vector<double>& mgrPredictedScale(const MgrSessionState& s) {
  return mgrHasPostAdjustments(s) ? s.series.original : s.series.working;
}

void mgrWriteNodeEstimates(MgrSessionState& s, NamedRecordTable& table, const ModelNode& node,
                           std::u16string_view selection, int32_t modelNumber) {
  std::vector<EstimatesRow> rows = estimateRowsOf(s, table, node);
  for (EstimatesRow& row : rows) {
    mgrSetName(row.selection, selection);
    // The inactive model has no model to describe: its row is labelled by the node's name.
    mgrSetLabel(row.label, node.type == kMgrNodeInactive ? node.name : node.label);
    row.status = 0;
    row.modelKind = node.type;
    row.modelNumber = modelNumber;
    if (row.componentLabel.length <= 0) row.componentLabel = row.component;
  }
  std::lock_guard guard(s.tableMutex);
  for (const EstimatesRow& row : rows) rtTableAddRow(&table, &row, 0);
}

int32_t mgrFitStatistics(const double* actual, const double* predicted, int64_t count, double base,
                         int32_t k, FitStatistics& out) {
  if (count < 0 || count > INT32_MAX / 2) return kMoStatBadArguments;
  std::vector<double> work(static_cast<size_t>(2 * std::max<int64_t>(count, 1)));
  const int32_t status =
      moFitStatistics(work.data(), base, actual, predicted, static_cast<int32_t>(count), k, &out);
  // A statistic that could not be formed stays missing; the others stand.
  return status == kMoStatBadArguments || status == kMoStatNoValues ? status : 0;
}

void mgrWriteStatRow(MgrSessionState& s, std::u16string_view model, std::u16string_view selection,
                     std::u16string_view region, const FitStatistics& fit) {
  OutstatRow row{};
  mgrSetName(row.series, s.series.name);
  mgrSetName(row.model, model);
  mgrSetName(row.selection, selection);
  const size_t length = std::min<size_t>(region.size(), std::size(row.region));
  std::fill(std::begin(row.region), std::end(row.region), u' ');
  std::copy_n(region.begin(), length, row.region);
  row.regionLength = static_cast<int32_t>(length);
  row.fit = fit;
  const int32_t counts[6] = {fit.dfError,     fit.nobsSpan,       fit.nobs,
                             fit.nmissActual, fit.nmissPredicted, fit.nparms};
  for (size_t k = 0; k < 6; ++k) row.counts[k] = counts[k];
  if (counts[0] < 0) row.counts[0] = kRtMissing;
  appendRow(s, s.tables.outstat, &row);
}

void mgrWriteSummaryRow(MgrSessionState& s, const std::vector<double>& actual, int64_t summarised,
                        int32_t code, const double* forecasts, bool demands) {
  if (s.options.wantOutsum == 0) return;
  const int32_t size = mgrOutsumRowSize(s.options.lead);
  if (size <= 0) return;
  std::vector<unsigned char> buffer(static_cast<size_t>(size), 0);
  OutsumRow row{};
  mgrSetName(row.series, s.series.name);
  const int64_t m = std::clamp<int64_t>(summarised, 0, static_cast<int64_t>(actual.size()));
  moSeriesSummary(actual.data(), static_cast<int32_t>(std::min<int64_t>(m, INT32_MAX)),
                  &row.summary);
  row.nobs = row.summary.nobs;
  row.n = row.summary.nonmissing;
  row.nmiss = row.summary.nmiss;
  if (demands) {
    int64_t first = -1, last = -1, inside = 0;
    for (int64_t t = 0; t < static_cast<int64_t>(actual.size()); ++t) {
      if (rtIsMissing(actual[static_cast<size_t>(t)])) continue;
      if (first < 0) first = t;
      last = t;
      ++inside;
    }
    row.nobs = first < 0 ? 0 : static_cast<double>(last - first + 1);
    row.nmiss = first < 0 ? 0 : static_cast<double>(last - first + 1 - inside);
  }
  row.status = code;
  row.lead = static_cast<int32_t>(s.options.lead);
  std::memcpy(buffer.data(), &row, sizeof row);
  for (int64_t h = 0; h < s.options.lead; ++h) {
    const double v = forecasts != nullptr ? forecasts[h] : kRtMissing;
    std::memcpy(buffer.data() + sizeof row + 8 * h, &v, sizeof v);
  }
  appendRow(s, s.tables.outsum, buffer.data());
}

void mgrWriteSeriesOutputs(MgrSessionState& s, ModelNode& leaf, int32_t code) {
  const std::u16string_view selection = leaf.parent != nullptr
                                            ? std::u16string_view(leaf.parent->name)
                                            : std::u16string_view(s.root->name);
  // OUTEST holds what this run estimated: nothing when the parameters were given and held
  // (run mode 4) or the run only selects (run mode 5); the default list's models are estimated.
  const int32_t mode = s.view.defaultListUsed != 0 ? kMgrModeForecast : s.options.runMode;
  if (s.options.wantOutest != 0 && mode >= kMgrModeSelect && mode <= kMgrModeRefitGiven)
    writeOutestTree(s, *s.root, u"");
  if (s.options.wantEstimates != 0) {
    mgrWriteNodeEstimates(s, s.tables.estimates, leaf, selection, s.rowNumbers.estimates);
    // One number for the model and one for the list that chose it.
    s.rowNumbers.estimates += s.root->type == kMgrNodeList ? 2 : 1;
  }
  if (s.options.wantOutstat != 0) {
    writeFitRow(s, leaf, s.root->name);
    writeHeldBackRow(s, leaf, s.root->name);
  }
  if (s.options.wantOutModelInfo != 0) writeModelInfo(s, leaf, code);
  if (s.options.wantOutsum != 0) writeModelSummary(s, leaf, code);
}

void mgrWriteFallbackEstimate(MgrSessionState& s, int32_t kind, std::u16string_view name,
                              int32_t code) {
  if (s.options.wantOutest == 0) return;
  EstimatesRow row{};
  mgrSetName(row.series, s.series.name);
  mgrSetName(row.variable, s.series.name);
  mgrSetName(row.modelVar, u"Y");
  mgrSetName(row.varType, u"DEPENDENT");
  mgrSetName(row.selection, name);
  mgrSetName(row.model, mgrFallbackModelName(kind));
  for (MgrNameField* blank : {&row.component, &row.parameter, &row.transform, &row.compModel})
    mgrSetName(*blank, u"");
  mgrSetLabel(row.label, u"");
  row.estimate = row.standardError = row.tValue = row.pValue = kRtMissing;
  row.status = code;
  appendRow(s, s.tables.outest, &row);
}

void mgrWriteFallbackModelInfo(MgrSessionState& s, int32_t kind, int32_t code) {
  if (s.options.wantOutModelInfo == 0) return;
  OutModelInfoRow row{};
  mgrSetName(row.series, s.series.name);
  mgrSetName(row.model, mgrFallbackModelName(kind));
  mgrSetName(row.family, u"NONE");
  mgrSetName(row.transform, u"NONE");
  row.status = code;
  mgrSetName(row.modelText, u"");
  appendRow(s, s.tables.outModelInfo, &row);
}

void mgrWriteFallbackStatSelect(MgrSessionState& s, std::u16string_view name) {
  if (s.options.wantOutstatSelect == 0) return;
  OutstatSelectRow row{};
  mgrSetName(row.series, s.series.name);
  mgrSetName(row.model, u"");
  mgrSetName(row.selected, u"");
  mgrSetName(row.selection, name);
  constexpr std::u16string_view kRegion = u"FIT";
  std::copy(kRegion.begin(), kRegion.end(), row.region);
  row.regionLength = static_cast<int32_t>(kRegion.size());
  // Every statistic missing, every count 0.
  auto* first = reinterpret_cast<unsigned char*>(&row.fit.meanActual);
  auto* end = reinterpret_cast<unsigned char*>(&row.fit.reservedCounts);
  for (unsigned char* at = first; at < end; at += sizeof(double))
    std::memcpy(at, &kRtMissing, sizeof(double));
  for (double& v : row.fit.reservedValues) v = kRtMissing;
  for (double& v : row.counts) v = kRtMissing;
  appendRow(s, s.tables.outstatSelect, &row);
}
