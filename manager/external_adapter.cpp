// The external-model adapter: the handed-in series found by name, the spans of the mode, the
// engine's results copied into the node.
#include "manager/external_adapter.h"

#include <algorithm>

#include "framework/span_statistics.h"
#include "framework/variable_store.h"
#include "manager/candidate_fit.h"
#include "manager/manager_messages.h"
#include "manager/session_internal.h"
#include "runtime/external_var_name.h"
#include "spec/ext_spec.h"
#include "spec/fixed_name.h"
#include "tidemark/host/external_model_abi.h"

namespace {

struct ServiceHolder {
  ExternalModelService* service = nullptr;
  ~ServiceHolder() {
    if (service != nullptr) service->release(service);
  }
};

// The role's name: the EXTSpec's, else the list entry's, else `fallback`.
std::u16string roleName(const SpecFixedName& spec, const SpecFixedName* entry,
                        std::u16string_view fallback) {
  if (spec.length > 0) return std::u16string(specFixedNameView(spec));
  if (entry != nullptr && entry->length > 0) return std::u16string(specFixedNameView(*entry));
  return std::u16string(fallback);
}

// The store's series of the name over `length` positions (missing beyond its end), or empty.
std::vector<double> findSeries(const MgrSeriesStore* store, const std::u16string& name,
                               int64_t length) {
  const double* values = nullptr;
  int64_t count = 0;
  if (name.empty() || store == nullptr || store->find == nullptr ||
      store->find(store->context, name.data(), static_cast<int32_t>(name.size()), &values,
                  &count) != 0 ||
      values == nullptr)
    return {};
  std::vector<double> out(static_cast<size_t>(length), kRtMissing);
  std::copy_n(values, std::min(count, length), out.begin());
  return out;
}

std::u16string_view methodLabel(int32_t method) {
  switch (method) {
    case kExternalErrorWhiteNoise:
      return u"External model: white noise errors";
    case kExternalErrorAuto:
      return u"External model: autoregressive errors";
    case kExternalErrorAutocorrelated:
      return u"External model: autocorrelated errors";
    case kExternalErrorPerfectAuto:
      return u"External model: perfectly autocorrelated errors";
    default:
      return u"External model";
  }
}

// The error model's estimates as rows: the error standard deviation, then rho for the models
// that estimate it, each named by its catalogue text.
void writeEstimateRows(const MgrSessionState& s, ModelNode& node, int32_t method,
                       const ExternalResult& result) {
  node.estimates.clear();
  auto add = [&](uint32_t id, double estimate, double se, double t, double p) {
    EstimatesRow row{};
    mgrSetName(row.series, s.seriesName);
    mgrSetName(row.model, node.name);
    mgrSetName(row.component, s.seriesName);
    mgrSetName(row.parameter, std::u16string_view(mgrCatalogText(id)).substr(0, 32));
    row.estimate = estimate;
    row.standardError = se;
    row.tValue = t;
    row.pValue = p;
    node.estimates.push_back(row);
  };
  const bool sigma = !rtIsMissing(result.sigma) && result.sigma >= 0;
  add(kMgrTextErrorStdDev, sigma ? result.sigma : kRtMissing, kRtMissing, kRtMissing, kRtMissing);
  if ((method == kExternalErrorAuto || method == kExternalErrorAutocorrelated) &&
      !rtIsMissing(result.rho))
    add(kMgrTextErrorParameter1, result.rho, result.rhoStdErr, result.rhoTValue, result.rhoPValue);
}

int32_t fail(MgrSessionState& s, ModelNode& node, int32_t status, int32_t code,
             std::u16string_view text) {
  node.fitOutcome = 2;
  node.fitStatus = status;
  node.results = MgrResults{};
  mgrAppendOutlog(s, node.name, code, text);
  return status;
}

}  // namespace

int32_t mgrFitExternal(MgrSessionState& s, ModelNode& node, int32_t mode) {
  const auto* spec =
      node.entry != nullptr ? static_cast<const ExtSpecRecord*>(node.entry->record) : nullptr;
  if (spec == nullptr)
    return fail(s, node, kMgrEngineFailed, kMgrLogResources, u"No model created");
  const ExtSpecBody& body = spec->body;
  const int32_t method = body.method < kExternalErrorNone || body.method > kExternalErrorPerfectAuto
                             ? kExternalErrorNone
                             : body.method;
  if (node.label.empty() && spec->header.label != nullptr && spec->header.labelLength > 0)
    node.label.assign(spec->header.label,
                      static_cast<size_t>(std::min<int64_t>(spec->header.labelLength, 256)));
  if (node.label.empty()) node.label = methodLabel(method);

  const bool selecting = mode == kMgrModeSelect || mode == kMgrModeSelectOnly;
  const int64_t dataEnd = selecting ? std::min(s.fitSpans[6], s.usable) : s.observations;
  const int64_t holdout = selecting ? std::min<int64_t>(s.holdoutUsed, dataEnd) : 0;
  const int64_t lead = selecting ? 0 : s.options.lead;
  const int64_t window = dataEnd + lead;
  const int64_t fitEnd = selecting ? dataEnd - holdout : s.usable;

  // The handed-in series: by the names the EXTSpec or the list entry give, among the caller's
  // series (caller value 17); or, for an entry a user function fills (it carries the
  // function's signature), from the caller's external-model store (caller value 20) under the
  // names rtExternalVarName gives, where names not found are skipped without a warning.
  const SpecEntry* entry = node.entry;
  const bool fromUserFunction = entry->signature != nullptr && entry->signature[0] != 0;
  std::u16string predictName;
  std::vector<double> predicted, stderrs, lower, upper;
  if (fromUserFunction) {
    char16_t buffer[32];
    const int32_t n = rtExternalVarName(s.settings.providerArgument,
                                        static_cast<int64_t>(entry->loaderValue), buffer, 32);
    if (n < 0) return fail(s, node, kMgrNameTooLong, kMgrLogResources, u"Store name too long");
    predictName.assign(buffer, static_cast<size_t>(n));
    predicted = findSeries(s.externalStore, predictName, window);
    stderrs = findSeries(s.externalStore, predictName + u"_S", window);
    lower = findSeries(s.externalStore, predictName + u"_L", window);
    upper = findSeries(s.externalStore, predictName + u"_U", window);
    if (predicted.empty()) return fail(s, node, kMgrNoModel, kMgrLogFitFailed, u"No predictions");
  } else {
    predictName = roleName(body.predict, &entry->predict, u"PREDICT");
    predicted = findSeries(s.seriesStore, predictName, window);
    if (predicted.empty()) {
      const std::u16string_view series = mgrMessageSeries(s);
      mgrReport(s, kMgrClassWarning, kMgrMsgNamedSeriesMissing, mgrArgLength(predictName),
                predictName.data(), mgrArgLength(node.name), node.name.data(), mgrArgLength(series),
                series.data());
      return fail(s, node, kMgrNoModel, kMgrLogFitFailed, u"No predictions");
    }
    stderrs = findSeries(s.seriesStore, roleName(body.stdName, &entry->stderrName, u""), window);
    lower = findSeries(s.seriesStore, roleName(body.lower, &entry->lower, u""), window);
    upper = findSeries(s.seriesStore, roleName(body.upper, &entry->upper, u""), window);
  }
  int64_t last = -1;
  for (int64_t t = 0; t < window; ++t)
    if (!rtIsMissing(predicted[static_cast<size_t>(t)])) last = t;
  if (last < 0) {
    mgrReportModel(s, kMgrClassWarning, kMgrMsgPredictionsUnusable, node.name);
    return fail(s, node, kMgrNoModel, kMgrLogFitFailed, u"No predictions");
  }
  if (lead >= 1 && last < window - lead) {
    const std::u16string_view series = mgrMessageSeries(s);
    mgrReport(s, kMgrClassWarning, kMgrMsgPredictionsShort, mgrArgLength(node.name),
              node.name.data(), mgrArgLength(series), series.data(), mgrArgLength(predictName),
              predictName.data());
    return fail(s, node, kMgrEngineFailed, kMgrLogForecastFailed, u"Predictions too short");
  }

  ServiceHolder holder;
  holder.service =
      static_cast<ExternalModelService*>(s.host->loadExtension(s.host, u"vxlattice", 9, nullptr));
  if (holder.service == nullptr)
    return fail(s, node, kMgrEngineFailed, kMgrLogResources, u"Engine not loaded");
  MgrResults r;
  r.length = window;
  r.actual.assign(static_cast<size_t>(window), kRtMissing);
  std::copy_n(s.working.begin(), std::min<int64_t>(dataEnd, window), r.actual.begin());
  for (auto* v : {&r.predicted, &r.error, &r.upper, &r.lower, &r.standardError})
    v->assign(static_cast<size_t>(window), kRtMissing);
  ExternalRequest request{};
  request.method = method;
  request.length = window;
  request.dataEnd = fitEnd;
  request.actual = r.actual.data();
  request.predicted = predicted.data();
  request.standardErrors = stderrs.empty() ? nullptr : stderrs.data();
  request.lower = lower.empty() ? nullptr : lower.data();
  request.upper = upper.empty() ? nullptr : upper.data();
  request.alpha = s.significance;
  ExternalResult result{r.predicted.data(), r.error.data(), r.standardError.data(),
                        r.lower.data(),     r.upper.data(), kRtMissing,
                        kRtMissing,         kRtMissing,     kRtMissing,
                        kRtMissing};
  if (holder.service->forecast(holder.service, &request, &result) != 0)
    return fail(s, node, kMgrNoModel, kMgrLogFitFailed, u"Error model not estimated");
  // Errors over the whole data span (the engine gives those of its fit span).
  for (int64_t t = 0; t < dataEnd; ++t) {
    const auto i = static_cast<size_t>(t);
    if (!rtIsMissing(r.actual[i]) && !rtIsMissing(r.predicted[i]))
      r.error[i] = r.actual[i] - r.predicted[i];
  }
  node.results = std::move(r);
  writeEstimateRows(s, node, method, result);
  node.parameterCount = method == kExternalErrorNone || method == kExternalErrorWhiteNoise ? 0 : 1;
  node.description = {5, 1, 0, 0, 0, 0, 0};
  node.holdout = holdout;
  MoDataSlot actualSlot{};
  actualSlot.length = window;
  actualSlot.data = node.results.actual.data();
  MoStatisticSpan fitSpan;
  fitSpan.count = fitEnd;
  fitSpan.parameters = node.parameterCount;
  moSpanStatistics(actualSlot, node.results.predicted.data(), window, fitSpan, &node.fitStatistics);
  node.hasHoldoutStatistics = holdout > 0;
  if (holdout > 0) {
    MoStatisticSpan holdoutSpan;
    holdoutSpan.start = dataEnd - holdout;
    holdoutSpan.count = holdout;
    moSpanStatistics(actualSlot, node.results.predicted.data(), window, holdoutSpan,
                     &node.holdoutStatistics);
  }
  const int64_t start = holdout > 0 ? dataEnd - holdout : 0;
  node.criterion =
      mgrStatistic(node.results.actual.data(), node.results.predicted.data(), start,
                   holdout > 0 ? holdout : fitEnd, node.parameterCount, node.criterionCode);
  node.fitOutcome = 1;
  node.fitStatus = 0;
  return 0;
}
