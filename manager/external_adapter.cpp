// The external-model adapter: the handed-in series found by name and bound to a model object of
// the external-model engine (loaded by name like every engine), the spans of the mode set as its
// options, prepared, fitted and forecast through its operation table; its result series are
// copied into the node's held result record and its criterion into the node, which keeps the
// object (reset for its next fit, read for its parameter count, estimates and score) until a
// failure or a release.
#include "manager/external_adapter.h"

#include <algorithm>
#include <cmath>

#include "engines/external/external_model_record.h"
#include "framework/create_settings.h"
#include "framework/engine_extension.h"
#include "framework/model_option_codes.h"
#include "framework/span_statistics.h"
#include "framework/status_trace.h"
#include "framework/variable_store.h"
#include "manager/candidate_fit.h"
#include "manager/external_results.h"
#include "manager/manager_extension.h"
#include "manager/manager_messages.h"
#include "manager/model_inputs.h"
#include "manager/session_internal.h"
#include "runtime/external_var_name.h"
#include "spec/ext_spec.h"
#include "spec/fixed_name.h"

namespace {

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

// The catalogue text that names an external model by its error model (none for a code that
// is not one).
std::u16string methodLabel(int32_t method) {
  switch (method) {
    case kExtSpecMethodNone:
      return mgrCatalogText(kMgrTextExternalNone);
    case kExtSpecMethodWhiteNoise:
      return mgrCatalogText(kMgrTextExternalWhiteNoise);
    case kExtSpecMethodErrorAuto:
      return mgrCatalogText(kMgrTextExternalErrorAuto);
    case kExtSpecMethodAutocorrelated:
      return mgrCatalogText(kMgrTextExternalAutocorrelated);
    case kExtSpecMethodPerfectAuto:
      return mgrCatalogText(kMgrTextExternalPerfectAuto);
    default:
      return {};
  }
}

bool isGenericLabel(std::u16string_view label) {
  constexpr std::u16string_view kGeneric = u"EXTERNAL MODEL";
  if (label.size() != kGeneric.size()) return false;
  for (size_t i = 0; i < label.size(); ++i) {
    const char16_t c = label[i] >= u'a' && label[i] <= u'z' ? label[i] - u'a' + u'A' : label[i];
    if (c != kGeneric[i]) return false;
  }
  return true;
}

// The node's label: the list entry's, else the EXTSpec's, else the catalogue text of its error
// model. In the selection passes an entry labelled "External Model" (in any case) shows its
// error model's text, which tells several external models apart in the selection table; the
// forecast pass shows the entry's label again.
void setLabel(ModelNode& node, const ExtSpecRecord& spec, bool selecting) {
  const SpecCountedName* given = node.entry->label;
  const std::u16string_view entryLabel =
      given != nullptr && given->count > 0
          ? std::u16string_view(given->units, static_cast<size_t>(given->count))
          : std::u16string_view();
  if (!entryLabel.empty()) {
    node.label = selecting && isGenericLabel(entryLabel) ? methodLabel(spec.body.method)
                                                         : std::u16string(entryLabel);
    return;
  }
  if (node.label.empty() && spec.header.label != nullptr && spec.header.labelLength > 0)
    node.label.assign(spec.header.label,
                      static_cast<size_t>(std::min<int64_t>(spec.header.labelLength, 256)));
  if (node.label.empty()) node.label = methodLabel(spec.body.method);
}

// Destroys the node's model object (if any) and clears it.
void dropObject(ModelNode& node) {
  ModelObject* object = node.combination.engineObject;
  node.combination.engineObject = nullptr;
  if (object != nullptr && object->destroy != nullptr) object->destroy(object, 0, 0, 0);
}

// A failed fit: the model object and the held result record go.
int32_t fail(MgrSessionState& s, ModelNode& node, int32_t status, int32_t code,
             std::u16string_view text) {
  dropObject(node);
  node.held.reset();
  node.fitOutcome = 2;
  node.fitStatus = status;
  node.note = text;
  mgrAppendOutlog(s, node.name, code, text);
  return status;
}

// Adds the engine variable and gives it the values: 0, or the engine's negative status.
int32_t bind(ModelObject* object, int32_t role, std::u16string_view name,
             const std::vector<double>& values, int64_t count) {
  MoVariable* variable = nullptr;
  int32_t status = object->operations->addVariable(object, role, name.data(),
                                                   static_cast<int32_t>(name.size()), &variable);
  if (status < 0) return status;
  MoDataWindow data{0, count, values.data()};
  status = object->operations->setVariableData(object, variable, &data, 0);
  return status < 0 ? status : 0;
}

// The series a model made by a user function left in the caller's external-model store
// (caller value 20) under the names rtExternalVarName gives, with "_S", "_L" and "_U"; names
// not found are skipped without a warning. -17 when the name does not fit.
struct HandedIn {
  std::u16string predictName;
  std::vector<double> predicted, stderrs, lower, upper, errors;
};
int32_t fromExternalStore(const MgrSessionState& s, const SpecEntry& entry, int64_t window,
                          HandedIn& out) {
  char16_t buffer[32];
  const int32_t n = rtExternalVarName(s.settings.providerArgument,
                                      static_cast<int64_t>(entry.loaderValue), buffer, 32);
  if (n < 0) return kMgrNameTooLong;
  out.predictName.assign(buffer, static_cast<size_t>(n));
  out.predicted = findSeries(s.stores.external, out.predictName, window);
  out.stderrs = findSeries(s.stores.external, out.predictName + u"_S", window);
  out.lower = findSeries(s.stores.external, out.predictName + u"_L", window);
  out.upper = findSeries(s.stores.external, out.predictName + u"_U", window);
  return 0;
}

// The series named by the EXTSpec's role map or the list entry among the caller's series
// (caller value 17); the predictions default to "PREDICT". A named series that is not found
// gets a warning.
void fromSeriesStore(MgrSessionState& s, const ModelNode& node, const ExtSpecBody& body,
                     int64_t window, HandedIn& out) {
  const SpecEntry& entry = *node.entry;
  const std::u16string_view series = mgrMessageSeries(s);
  auto find = [&](const SpecFixedName& specName, const SpecFixedName* entryName,
                  std::u16string_view fallback) {
    const std::u16string name = roleName(specName, entryName, fallback);
    std::vector<double> values = findSeries(s.stores.series, name, window);
    if (!name.empty() && values.empty())
      mgrReport(s, kMgrClassWarning, kMgrMsgNamedSeriesMissing, mgrArgLength(name), name.data(),
                mgrArgLength(node.name), node.name.data(), mgrArgLength(series), series.data());
    return values;
  };
  out.predictName = roleName(body.predict, &entry.predict, u"PREDICT");
  out.predicted = find(body.predict, &entry.predict, u"PREDICT");
  if (out.predicted.empty()) return;
  out.stderrs = find(body.stdName, &entry.stderrName, u"");
  out.lower = find(body.lower, &entry.lower, u"");
  out.upper = find(body.upper, &entry.upper, u"");
  out.errors = find(body.error, &entry.error, u"");
}

}  // namespace

int32_t mgrExternalRelease(MgrSessionState&, ModelNode& node, int32_t full) {
  node.held.reset();
  if (full == 0 && node.combination.onSelectedPath) return 0;
  dropObject(node);
  return 0;
}

int32_t mgrFitExternal(MgrSessionState& s, ModelNode& node, int32_t mode) {
  const auto* spec =
      node.entry != nullptr ? static_cast<const ExtSpecRecord*>(node.entry->record) : nullptr;
  if (spec == nullptr)
    return fail(s, node, kMgrEngineFailed, kMgrLogResources, u"No model created");
  const ExtSpecBody& body = spec->body;
  const bool selecting = mode == kMgrModeSelect || mode == kMgrModeSelectOnly;
  setLabel(node, *spec, selecting);
  const int64_t dataEnd =
      selecting ? std::min(s.fitSpans[kMgrFitDataEnd], s.series.usable) : s.series.observations;
  const int64_t holdout = selecting ? std::min<int64_t>(s.tests.holdoutUsed, dataEnd) : 0;
  const int64_t lead = selecting ? 0 : s.options.lead;
  const int64_t back = selecting ? 0 : s.series.observations - s.series.usable;
  const int64_t window = dataEnd + lead;

  // The handed-in series: for an entry a user function fills (it carries the function's
  // signature) from the caller's external-model store, else from the caller's series.
  const SpecEntry& entry = *node.entry;
  HandedIn given;
  if (entry.signature != nullptr && entry.signature[0] != 0) {
    if (fromExternalStore(s, entry, window, given) != 0)
      return fail(s, node, kMgrNameTooLong, kMgrLogResources, u"Store name too long");
  } else {
    fromSeriesStore(s, node, body, window, given);
  }
  if (given.predicted.empty())
    return fail(s, node, kMgrNoModel, kMgrLogFitFailed, u"No predictions");
  int64_t last = -1;
  for (int64_t t = 0; t < window; ++t)
    if (!rtIsMissing(given.predicted[static_cast<size_t>(t)])) last = t;
  if (last < 0) {
    mgrReportModel(s, kMgrClassWarning, kMgrMsgPredictionsUnusable, node.name);
    return fail(s, node, kMgrNoModel, kMgrLogFitFailed, u"No predictions");
  }
  if (lead >= 1 && last < window - lead) {
    const std::u16string_view series = mgrMessageSeries(s);
    mgrReport(s, kMgrClassWarning, kMgrMsgPredictionsShort, mgrArgLength(node.name),
              node.name.data(), mgrArgLength(series), series.data(),
              mgrArgLength(given.predictName), given.predictName.data());
    return fail(s, node, kMgrEngineFailed, kMgrLogForecastFailed, u"Predictions too short");
  }

  // The engine's model object of the list entry's EXTSpec.
  ExtensionHeader* engine = mgrLoadEngine(s.extension, kMgrNodeExternal);
  if (engine == nullptr)
    return fail(s, node, kMgrEngineFailed, kMgrLogResources, u"Engine not loaded");
  // The object of the node's last successful fit is reset and used again; the first fit makes
  // it. It stays with the node until a failure, a release that asks for it, or the node's end.
  auto engineFailed = [&](int32_t status) {
    return status == kMoNoMemory
               ? fail(s, node, kMgrLockFailed, kMgrLogResources, u"No memory")
               : fail(s, node, kMgrEngineFailed, kMgrLogResources, u"Engine failed");
  };
  if (ModelObject* kept = node.combination.engineObject) {
    if (const int32_t status = kept->operations->reset(kept); status < 0)
      return engineFailed(status);
  } else {
    auto* block = static_cast<EngineInterfaceBlock*>(engine->interfaceBlock);
    const CreateSettings settings = mgrObjectSettings(s);
    node.combination.engineObject = block->createFromSpec(engine, entry.record, &settings);
    if (node.combination.engineObject == nullptr)
      return fail(s, node, kMgrEngineFailed, kMgrLogResources, u"No model created");
  }
  ModelObject* object = node.combination.engineObject;
  ModelOperationTable& op = *object->operations;
  if (const int32_t refused = mgrSetWindowOptions(s, node, object, {window, lead, holdout, back});
      refused != 0)
    return engineFailed(refused);
  const std::vector<double> dependent(
      s.series.working.begin(),
      s.series.working.begin() +
          std::min<int64_t>(dataEnd, static_cast<int64_t>(s.series.working.size())));
  int32_t status = bind(object, kMoRoleDependent, s.series.name, dependent,
                        static_cast<int64_t>(dependent.size()));
  struct Role {
    std::u16string_view variable;
    const std::vector<double>* values;
  } roles[] = {{kExtVarPredict, &given.predicted},
               {kExtVarStd, &given.stderrs},
               {kExtVarLower, &given.lower},
               {kExtVarUpper, &given.upper},
               {kExtVarError, &given.errors}};
  for (const Role& r : roles)
    if (status == 0 && !r.values->empty())
      status = bind(object, kExtRoleHandedIn, r.variable, *r.values, window);
  if (status < 0) return engineFailed(status);

  // Run modes 3 and 4: the error models take no given parameter values, so the engine asks
  // for a plain fit, which follows with a warning.
  const int32_t engineMode = mgrParameterEngineMode(s, node, object, selecting);
  status = op.prepare(object, engineMode);
  if (status == kMoInvalidParameter && engineMode != kMgrEngineEstimate) {
    mgrReportModel(s, kMgrClassWarning, kMgrMsgPlainFitAsked, node.name);
    status = op.prepare(object, kMgrEngineEstimate);
  }
  int32_t detail = 0;
  auto noModel = [&](int32_t callStatus, std::u16string_view text) {
    op.getOption(object, kMoOptionRunStatus, &detail);
    if (callStatus == kMoNoMemory || detail == kMoNoMemory)
      return fail(s, node, kMgrLockFailed, kMgrLogResources, u"No memory");
    return fail(s, node, kMgrNoModel, kMgrLogFitFailed, text);
  };
  if (status < 0) return noModel(status, u"No predictions");
  int64_t holdoutUsed = holdout;
  op.getOption(object, kMoOptionHeldOut64, &holdoutUsed);
  if ((status = op.fit(object)) < 0) return noModel(status, u"Error model not estimated");
  if ((status = op.forecast(object)) < 0) return noModel(status, u"Forecast failed");

  // The held result record: the engine's series over the window, the actual the series the
  // model was fitted to.
  auto r = std::make_unique<MgrResults>();
  r->length = window;
  r->actual.assign(static_cast<size_t>(window), kRtMissing);
  std::copy_n(s.series.working.begin(), std::min<int64_t>(dataEnd, window), r->actual.begin());
  std::vector<double>* series[] = {&r->predicted, &r->error, &r->standardError, &r->upper,
                                   &r->lower};
  for (int32_t type = 0; type < kMoResultSeriesCount; ++type) {
    series[type]->assign(static_cast<size_t>(window), kRtMissing);
    MoSeriesWindow w{0, window, series[type]->data()};
    if (window > 0 && (status = op.getSeriesWindow(object, type, &w)) != 0)
      return engineFailed(status);
  }
  node.held = std::move(r);
  op.getOption(object, kExtOptionCharacteristics, &node.modelFlags);
  double criterion = kRtMissing;
  op.getOption(object, holdoutUsed > 0 ? kExtOptionHoldoutCriterion : kExtOptionFitCriterion,
               &criterion);
  node.description = {kMgrFamilyExternal, 1, 0, 0, 0, 0, 0};
  node.holdout = holdoutUsed;
  const int64_t fitEnd = dataEnd - back - holdoutUsed;
  node.dataLength = dataEnd;
  node.coveredLength = window;
  node.fitEnd = fitEnd;
  MoDataSlot actualSlot{};
  actualSlot.length = window;
  actualSlot.data = node.held->actual.data();
  MoStatisticSpan fitSpan;
  fitSpan.count = fitEnd;
  fitSpan.parameters = std::max(mgrExternalParameterCount(node), 0);
  const double* predicted = node.held->predicted.data();
  moSpanStatistics(actualSlot, predicted, window, fitSpan, &node.fitStatistics);
  node.hasHoldoutStatistics = holdoutUsed > 0;
  if (holdoutUsed > 0) {
    MoStatisticSpan holdoutSpan;
    holdoutSpan.start = fitEnd;
    holdoutSpan.count = holdoutUsed;
    moSpanStatistics(actualSlot, predicted, window, holdoutSpan, &node.holdoutStatistics);
  }
  node.criterion = criterion;
  node.fitOutcome = 1;
  node.fitStatus = 0;
  return 0;
}
