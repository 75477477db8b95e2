// Input series and given parameter values of a candidate model.
#include "manager/model_inputs.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "framework/symbols.h"
#include "framework/variable_store.h"
#include "manager/manager_messages.h"
#include "manager/manager_utilities.h"
#include "runtime/wide_text.h"
#include "spec/arimax_spec.h"
#include "spec/model_selection.h"
#include "spec/ucm_spec.h"

namespace {

// What the variable store answers for a name it refuses (the dependent's) and for a name it
// knows already; and the role flag of a series the caller made.
constexpr int32_t kMoVariableRefused = -6, kMoVariableKnown = 5;
constexpr int32_t kMoRoleGenerated = 0x20, kMoRoleMarked = 0x80;

// The caller's record of that name: 0 with it, 1 when the store holds none (or cannot hold
// records), or the store's negative status.
int32_t findRecord(const MgrSessionState& s, std::u16string_view name,
                   const MgrSeriesRecord** record) {
  *record = nullptr;
  const MgrSeriesStore* store = s.stores.series;
  if (store == nullptr || store->findRecord == nullptr || name.empty()) return 1;
  const int32_t found =
      store->findRecord(store->context, name.data(), static_cast<int32_t>(name.size()), record);
  if (found == 0 && *record == nullptr) return 1;
  return found;
}

// 1 when the model has no intercept or level of its own (an ARIMA model without its intercept,
// a UCM model without a level): a stored record's constant column then stands in for it.
int32_t inclusionOf(const ModelNode& node) {
  const SpecEntry* entry = node.entry;
  if (entry == nullptr || entry->record == nullptr) return 0;
  const void* body = static_cast<const SpecHeader*>(entry->record)->body;
  if (body == nullptr) return 0;
  if (node.type == kMgrNodeArima) {
    const ArimaxSeries* series = static_cast<const ArimaxModel*>(body)->series;
    return series != nullptr && series->noIntercept != 0 ? 1 : 0;
  }
  if (node.type == kMgrNodeUcm) {
    const UcmComponents* components = static_cast<const UcmModel*>(body)->components;
    return components != nullptr && components->levelPresent == 0 ? 1 : 0;
  }
  return 0;
}

struct InputSymbol {
  std::u16string name;
  int32_t flags;
};

int32_t collectInput(ModelObject*, void* argument, void* record) {
  const auto* visit = static_cast<const MoSymbolVisit*>(record);
  auto* symbols = static_cast<std::vector<InputSymbol>*>(argument);
  const int32_t kind = visit->flags & kMoSymbolKindMask;
  if (kind == kMoRoleDependent || (visit->flags & kMoSymbolTrendCurve) != 0) return 0;
  if (visit->name == nullptr || visit->name->length <= 0) return 0;
  symbols->push_back(
      {std::u16string(visit->name->units, static_cast<size_t>(visit->name->length)), visit->flags});
  return 0;
}

std::u16string_view fixedView(const SpecFixedName& name) {
  return {name.units, static_cast<size_t>(std::clamp<int16_t>(name.length, 0, 32))};
}

bool sameName(std::u16string_view a, std::u16string_view b) {
  return rtWideEqualNoCase(a.data(), static_cast<int64_t>(a.size()), b.data(),
                           static_cast<int64_t>(b.size())) != 0;
}

// The data name of a model symbol: the list entry's Input mapping, else the symbol itself.
std::u16string_view dataNameOf(const ModelNode& node, std::u16string_view symbol) {
  const SpecEntry* entry = node.entry;
  if (entry != nullptr && entry->inputs != nullptr) {
    for (int32_t i = 0; i < entry->inputCount; ++i) {
      if (sameName(fixedView(entry->inputs[i].modelName), symbol))
        return fixedView(entry->inputs[i].dataName);
    }
  }
  return symbol;
}

// A name field of a parameter specification: trimmed of trailing blanks and upper-cased.
void copyUpper(MoCountedName& to, const char16_t* units, int16_t length) {
  int64_t n = std::clamp<int64_t>(length, 0, 32);
  while (n > 0 && units[n - 1] == u' ') --n;
  std::copy_n(units, n, to.units);
  rtWideUpcase(to.units, n);
  to.length = static_cast<int16_t>(n);
}

bool wholeInt32(double v, int32_t& out) {
  if (!std::isfinite(v) || std::fabs(v) > 2147483647.0 || v != std::trunc(v)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

MgrCallerStores::StoredSeries& mgrGeneratedEntry(const MgrSessionState& s,
                                                 std::u16string_view name) {
  for (auto& e : s.stores.generated)
    if (sameName(name, std::u16string_view(e.view.name, static_cast<size_t>(e.view.nameLength))))
      return e;
  MgrCallerStores::StoredSeries& entry = s.stores.generated.emplace_back();
  const size_t n = std::min<size_t>(name.size(), 32);
  std::fill(std::begin(entry.view.name), std::end(entry.view.name), u' ');
  std::copy_n(name.begin(), n, entry.view.name);
  entry.view.nameLength = static_cast<int16_t>(n);
  return entry;
}

int32_t mgrFillGenerated(const MgrSessionState& s, MgrCallerStores::StoredSeries& entry) {
  const MgrSeriesGenerator& generator = *s.stores.generator;
  MgrStoredSeries& v = entry.view;
  // The data positions and the forecast positions after them; the data are the usable ones.
  const auto capacity = static_cast<int64_t>(s.series.working.size());
  std::vector<double>& data = entry.values[0];
  data.assign(static_cast<size_t>(capacity), kRtMissing);
  const int32_t status =
      generator.fill(generator.context, v.name, v.nameLength, data.data(), capacity,
                     std::clamp<int64_t>(s.series.usable, 0, capacity));
  if (status == kMgrGeneratorNoData) {
    v.state = kMgrStoredFailed;
    return kMgrGeneratedFailed;
  }
  if (status < 0) return kMgrEngineFailed;  // not kept: asked again next time
  v.state = kMgrStoredComplete;
  v.length = capacity;
  v.values[0] = data.data();
  return 0;
}

void mgrPublishGenerated(const MgrSessionState& s) {
  s.stores.generatedRows.clear();
  for (const auto& e : s.stores.generated)
    if (e.view.state != 0) s.stores.generatedRows.push_back(e.view);
  s.stores.generatedView = {static_cast<int64_t>(s.stores.generatedRows.size()),
                            s.stores.generatedRows.data()};
}

namespace {

// The generated series of the name: made by the generator on the first request, kept for the
// session after.
int32_t generatedSeries(const MgrSessionState& s, std::u16string_view name, bool selecting,
                        const double** values, int64_t* count) {
  const MgrSeriesGenerator& generator = *s.stores.generator;
  std::lock_guard guard(s.stores.mutex);
  MgrCallerStores::StoredSeries& entry = mgrGeneratedEntry(s, name);
  MgrStoredSeries& v = entry.view;
  if (v.state == 0) {
    const int32_t status = mgrFillGenerated(s, entry);
    mgrPublishGenerated(s);
    if (status == kMgrEngineFailed) return status;
  }
  if (v.state == kMgrStoredFailed) return kMgrGeneratedFailed;
  if (!selecting && generator.used != nullptr)
    generator.used(generator.context, v.name, v.nameLength);
  *values = v.values[0];
  *count = v.length;
  return 0;
}

}  // namespace

bool mgrIsGeneratedInput(const MgrSessionState& s, std::u16string_view dataName) {
  const MgrSeriesGenerator* generator = s.stores.generator;
  if (generator == nullptr || generator->fill == nullptr) return false;
  const MgrSeriesStore* store = s.stores.series;
  const auto length = static_cast<int32_t>(dataName.size());
  const double* values = nullptr;
  int64_t count = 0;
  const int32_t found = store == nullptr || store->find == nullptr
                            ? 1
                            : store->find(store->context, dataName.data(), length, &values, &count);
  if (found == 0)
    return store->role != nullptr &&
           store->role(store->context, dataName.data(), length) != kMgrRoleData;
  return found == 1 && generator->accepts != nullptr &&
         generator->accepts(generator->context, dataName.data(), length) != 0;
}

std::u16string_view mgrInputDataName(const ModelNode& node, std::u16string_view symbol) {
  return dataNameOf(node, symbol);
}

int32_t mgrFindInput(const MgrSessionState& s, const ModelNode& node, std::u16string_view symbol,
                     const double** values, int64_t* count, bool selecting) {
  const std::u16string_view dataName = dataNameOf(node, symbol);
  *values = nullptr;
  *count = 0;
  const MgrSeriesStore* store = s.stores.series;
  // A series the store declares with a role other than plain data, or one it does not hold that
  // the generator takes, is the generator's to make.
  if (mgrIsGeneratedInput(s, dataName))
    return generatedSeries(s, dataName, selecting, values, count);
  const int32_t found = store == nullptr || store->find == nullptr
                            ? 1
                            : store->find(store->context, dataName.data(),
                                          static_cast<int32_t>(dataName.size()), values, count);
  if (found < 0) return found;
  if (found == 0 && *count > 0 && *values == nullptr) return 1;
  return found;
}

bool mgrIsControlVariable(const MgrSessionState& s, const ModelNode& node,
                          std::u16string_view symbol) {
  const MgrSeriesStore* store = s.stores.series;
  if (store == nullptr || store->role == nullptr) return false;
  const std::u16string_view dataName = dataNameOf(node, symbol);
  return store->role(store->context, dataName.data(), static_cast<int32_t>(dataName.size())) ==
         kMgrRoleControl;
}

namespace {

// Whether the series of a data name is the generator's to make (the store declares it with a
// role other than plain data, or does not hold it and the generator takes the name).
bool isGenerated(const MgrSessionState& s, std::u16string_view dataName) {
  const MgrSeriesGenerator* generator = s.stores.generator;
  if (generator == nullptr || generator->fill == nullptr) return false;
  const auto length = static_cast<int32_t>(dataName.size());
  const MgrSeriesStore* store = s.stores.series;
  if (store != nullptr && store->find != nullptr) {
    const double* values = nullptr;
    int64_t count = 0;
    if (store->find(store->context, dataName.data(), length, &values, &count) == 0)
      return store->role != nullptr &&
             store->role(store->context, dataName.data(), length) != kMgrRoleData;
  }
  return generator->accepts != nullptr &&
         generator->accepts(generator->context, dataName.data(), length) != 0;
}

}  // namespace

namespace {

// The list entry's Event mapping of a model symbol: the one whose model name or event name is
// the symbol; null when none.
const SpecBinding* eventMapping(const ModelNode& node, std::u16string_view symbol) {
  const SpecEntry* entry = node.entry;
  if (entry == nullptr || entry->events == nullptr) return nullptr;
  for (int32_t i = 0; i < entry->eventCount; ++i) {
    const SpecBinding& b = entry->events[i];
    if (sameName(fixedView(b.modelName), symbol) || sameName(fixedView(b.dataName), symbol))
      return &b;
  }
  return nullptr;
}

}  // namespace

int32_t mgrBindInputs(MgrSessionState& s, const ModelNode& node, ModelObject* object,
                      bool selecting, int64_t needed, MgrInputUse* use) {
  std::vector<InputSymbol> symbols;
  if (use != nullptr) *use = MgrInputUse{};
  if (object->operations->forEachSymbol == nullptr) return 0;  // an engine without symbols
  object->operations->forEachSymbol(object, collectInput, &symbols);
  int32_t bound = 0;
  for (const InputSymbol& symbol : symbols) {
    std::u16string_view dataName = dataNameOf(node, symbol.name);
    const double* values = nullptr;
    int64_t count = 0;
    int32_t found = mgrFindInput(s, node, symbol.name, &values, &count, selecting);
    // A symbol the caller's series do not name may be an event the list entry maps it to.
    const SpecBinding* event = found == 1 ? eventMapping(node, symbol.name) : nullptr;
    if (event != nullptr) {
      dataName = fixedView(event->dataName);
      found = mgrFindInput(s, node, dataName, &values, &count, selecting);
    }
    // A record of several columns the store holds under the data name (or under the event the
    // entry maps the symbol to, marked as that mapping says) is bound column by column.
    if (found == 1 && mgrHasStoredRecord(s, dataName)) {
      MgrStoredBinding binding;
      binding.needed = needed;
      binding.inclusion = inclusionOf(node);
      binding.mark = event != nullptr && event->nodiff != 0 ? 1 : 0;
      const int32_t columns = mgrBindStoredSeries(s, node, object, binding, dataName, symbol.name);
      if (columns < 0) return columns;
      bound += columns;
      if (use != nullptr) {
        if (event == nullptr)
          ++use->plain;
        else if (mgrIsOutlierEventName(dataName))
          ++use->outliers;
        else
          ++use->events;
      }
      continue;
    }
    const bool generated = isGenerated(s, dataName);
    if (found < 0) {
      // A series that could not be had: its name and the model's; a series the caller makes
      // has a warning of its own.
      mgrReport(s, kMgrClassWarning, generated ? kMgrMsgGeneratedNotRead : kMgrMsgInputNotRead,
                mgrArgLength(dataName), dataName.data(), mgrArgLength(node.name), node.name.data());
      return found;
    }
    if (found != 0) {
      const std::u16string_view series = mgrMessageSeries(s);
      mgrReport(s, kMgrClassWarning, kMgrMsgInputNotFound, mgrArgLength(node.name),
                node.name.data(), mgrArgLength(dataName), dataName.data(), mgrArgLength(series),
                series.data());
      return kMgrFailure;
    }
    // An input whose values cover every position the model needs is referred to where it is
    // (the caller's values stay valid for the series, the generated ones for the session)
    // rather than copied; a series the caller made, and an event the entry maps, are taken
    // without the engine's data checks; a mapped event is flagged as an event, and as one not
    // to be differenced when its mapping says so.
    int32_t role = kMoRoleInput;
    if (needed > 0 && count >= needed) role |= kMoRoleReferData;
    if (generated) role |= kMoRoleGenerated;
    if (event != nullptr) {
      role |= kMoRoleGenerated | kMoRoleInputKindA;
      if (event->nodiff != 0) role |= kMoRoleMarked;
    }
    MoVariable* variable = nullptr;
    int32_t status = object->operations->addVariable(
        object, role, symbol.name.data(), static_cast<int32_t>(symbol.name.size()), &variable);
    if (status == kMoVariableRefused) {
      mgrReport(s, kMgrClassWarning, kMgrMsgInputRefused, mgrArgLength(symbol.name),
                symbol.name.data(), mgrArgLength(node.name), node.name.data());
      return kMgrEngineFailed;
    }
    // A variable the object knows already keeps its data.
    if (status >= 0 && status != kMoVariableKnown) {
      const int64_t length = needed > 0 ? std::min(needed, count) : count;
      MoDataWindow window{0, length, values};
      status = object->operations->setVariableData(object, variable, &window, 0);
    }
    if (status < 0) return kMgrEngineFailed;
    ++bound;
    if (use != nullptr) {
      if (event == nullptr)
        ++use->plain;
      else if (mgrIsOutlierEventName(dataName))
        ++use->outliers;
      else
        ++use->events;
    }
  }
  return bound;
}

bool mgrHasStoredRecord(const MgrSessionState& s, std::u16string_view name) {
  const MgrSeriesRecord* record = nullptr;
  return findRecord(s, name, &record) == 0;
}

int32_t mgrBindStoredSeries(MgrSessionState& s, const ModelNode& node, ModelObject* object,
                            const MgrStoredBinding& binding, std::u16string_view storeName,
                            std::u16string_view symbol) {
  const MgrSeriesRecord* record = nullptr;
  if (findRecord(s, storeName, &record) != 0) {
    mgrReport(s, kMgrClassWarning, kMgrMsgStoredSeriesMissing, mgrArgLength(storeName),
              storeName.data());
    return kMgrEngineFailed;
  }
  int32_t columns = std::max(record->columnCount, 0);
  if (record->flags != 0 && binding.inclusion == 0 && columns > 0) --columns;
  if (columns > 0 && (record->columns == nullptr || record->values == nullptr))
    return kMgrEngineFailed;
  const ModelOperationTable& op = *object->operations;
  int32_t role = kMoRoleInput | kMoRoleGenerated;
  if (binding.needed <= record->length) role |= kMoRoleReferData;
  role |= binding.dataVariable != 0 ? kMoRoleInputKindB : kMoRoleInputKindA;
  if (record->flags != 0 || binding.mark != 0) role |= kMoRoleMarked;
  const int64_t length = std::max<int64_t>(record->length, 0);
  for (int32_t c = 0; c < columns; ++c) {
    const MgrSeriesColumnName& column = record->columns[c];
    const std::u16string_view name(column.units,
                                   static_cast<size_t>(std::clamp<int16_t>(column.length, 0, 32)));
    MoVariable* variable = nullptr;
    int32_t status =
        op.addVariable(object, role, name.data(), static_cast<int32_t>(name.size()), &variable);
    if (status == kMoVariableRefused) {
      mgrReport(s, kMgrClassWarning, kMgrMsgInputRefused, mgrArgLength(name), name.data(),
                mgrArgLength(node.name), node.name.data());
      return kMgrEngineFailed;
    }
    if (status >= 0 && status != kMoVariableKnown) {
      MoDataWindow window{0, length, record->values + length * c};
      status = op.setVariableData(object, variable, &window, 0);
    }
    if (status >= 0 && op.findSymbol != nullptr)
      status = op.findSymbol(object, symbol.data(), static_cast<int32_t>(symbol.size()), variable);
    if (status < 0) return kMgrEngineFailed;
  }
  return columns;
}

namespace {

// The caller's parameter values for (series, the node's list, the node): 0 with the entries,
// 1 when none are given, or the store's negative status.
int32_t givenParameters(const MgrSessionState& s, const ModelNode& node,
                        const MgrParameterEntry** entries, int32_t* count) {
  *entries = nullptr;
  *count = 0;
  const MgrParameterStore* store = s.stores.parameters;
  if (store == nullptr || store->find == nullptr) return 1;
  const std::u16string_view list =
      node.parent != nullptr ? std::u16string_view(node.parent->name) : std::u16string_view();
  const int32_t found =
      store->find(store->context, s.series.name.data(), static_cast<int32_t>(s.series.name.size()),
                  list.data(), static_cast<int32_t>(list.size()), node.name.data(),
                  static_cast<int32_t>(node.name.size()), entries, count);
  if (found != 0) return found;
  if (*count > 0 && *entries == nullptr) return kMgrEngineFailed;
  return 0;
}

std::u16string upperName(const char16_t* units, int16_t length) {
  MoCountedName name{};
  copyUpper(name, units, length);
  return {name.units, static_cast<size_t>(name.length)};
}

}  // namespace

void mgrHeldParameterRows(const MgrSessionState& s, const ModelNode& node,
                          std::vector<EstimatesRow>& out) {
  const MgrParameterEntry* entries = nullptr;
  int32_t count = 0;
  if (givenParameters(s, node, &entries, &count) != 0) return;
  for (int32_t i = 0; i < count; ++i) {
    const MgrParameterEntry& e = entries[i];
    EstimatesRow row{};
    int32_t factor = 0, lag = 0, shift = 0;
    if (!wholeInt32(e.factor, factor) || !wholeInt32(e.lag, lag) || !wholeInt32(e.shift, shift))
      continue;
    const std::u16string variable = upperName(e.variable, e.variableLength);
    const std::u16string component = upperName(e.component, e.componentLength);
    // A value of the dependent series' own components names no variable, or the series.
    const bool dependent = variable.empty() || sameName(variable, s.series.name);
    mgrSetName(row.series, s.series.name);
    mgrSetName(row.model, node.name);
    mgrSetName(row.component, component);
    mgrSetName(row.componentLabel, component);
    mgrSetName(row.parameter, upperName(e.parameter, e.parameterLength));
    mgrSetName(row.variable, dependent ? std::u16string_view(s.series.name) : variable);
    mgrSetName(row.varType, dependent ? u"DEPENDENT" : u"INPUT");
    row.factor = factor;
    row.lag = lag;
    row.shift = shift;
    row.estimate = e.values[0];
    row.standardError = row.tValue = row.pValue = kRtMissing;
    out.push_back(row);
  }
}

int32_t mgrAddParameterSpecs(MgrSessionState& s, const ModelNode& node, ModelObject* object) {
  const MgrParameterEntry* entries = nullptr;
  int32_t count = 0;
  if (const int32_t found = givenParameters(s, node, &entries, &count); found != 0) return found;
  for (int32_t i = 0; i < count; ++i) {
    const MgrParameterEntry& e = entries[i];
    ParameterSpec spec{};
    if (!wholeInt32(e.factor, spec.factor) || !wholeInt32(e.lag, spec.lag) ||
        !wholeInt32(e.shift, spec.shift))
      return kMgrEngineFailed;
    copyUpper(spec.variable, e.variable, e.variableLength);
    copyUpper(spec.parameter, e.parameter, e.parameterLength);
    copyUpper(spec.component, e.component, e.componentLength);
    std::copy(std::begin(e.values), std::end(e.values), spec.values);
    if (object->operations->addParameterSpec(object, &spec) != 0) return kMgrEngineFailed;
  }
  return 0;
}
