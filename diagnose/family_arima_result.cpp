// The result record, tables and queries of the two ARIMA family diagnoses (see
// family_arima_result.h).
#include "diagnose/family_arima_result.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "diagnose/model_codes.h"
#include "diagnose/settings_builders.h"
#include "diagnose/spec_writer_arimax.h"
#include "runtime/outlier_event.h"

// Runs one ARIMA family diagnosis for a session and keeps the outcome for later queries.
// dgArimaFamilyTask puts a fresh result record in the family record, turns the session's options
// and series into run arguments and calls the given runner. When a model came out,
// dgArimaKeepProposal fills the names, label, counts and outlier rows before the table writer gets
// its turn. The queries find the record again by slot, so they answer kDgsNoResult until a task
// has filled it. A table that cannot be made or appended to is only noted in the session, while
// running out of memory ends the task.
const ArimaFamilyKind kArimaFamily = {kDgSlotArima,      u"ARIMAX",           u"ARIMASpec",
                                      u"FinalARIMASpec", u"ARIMAEventSelect", u"ARIMAInputSelect",
                                      u"OrderSelect",    u"ARIMA_REG"};
// The slot names do not match the family names: kDgSlotArimax holds the family called REGARIMA,
// and kDgSlotArima the one called ARIMAX. A result keeps a reference to its kind, so a kind must
// live as long as the results made with it.
const ArimaFamilyKind kRegArimaFamily = {
    kDgSlotArimax,       u"REGARIMA",         u"",         u"FinalREGARSpec", u"REGAREventSelect",
    u"REGARInputSelect", u"REGAROrderSelect", u"REG_ARIMA"};

namespace {

std::u16string_view nameOf(const DiagVariableRecord* v) {
  return v == nullptr || v->name == nullptr || v->nameLength <= 0
             ? std::u16string_view{}
             : std::u16string_view(v->name, static_cast<size_t>(v->nameLength));
}

// The candidate's values over the span, or null when the caller's data do not cover it.
const double* spanValues(const DiagSessionState& s, const DiagVariableRecord* v, int64_t m) {
  // The span starts at row `first` and needs m rows from there: with first 2 and m 10 the variable
  // must have at least 12 values. A shorter one counts as having no data rather than being cut.
  if (v == nullptr || v->hasData == 0 || v->values == nullptr) return nullptr;
  if (s.series.first < 0 || v->count < s.series.first + m) return nullptr;
  return v->values + s.series.first;
}

// The units after the text are zeroed, but a text of 256 units or more fills the array with no
// terminator, so readers must go by the length.
void putLabel(std::u16string_view text, ArimaCountedLabel* out) {
  const size_t n = std::min<size_t>(text.size(), 256);
  std::fill(std::begin(out->units), std::end(out->units), u'\0');
  std::copy_n(text.data(), n, out->units);
  out->length = static_cast<int16_t>(n);
}

// Makes the table on first use; false when it cannot be made.
bool ensureTable(DiagSessionState& s, NamedRecordTable* table, std::u16string_view name,
                 int32_t rowSize, const RtRecordLayout* layout) {
  return table->pool != nullptr || dgTableCreate(s, table, name, rowSize, layout) == 0;
}

void addRow(DiagSessionState& s, NamedRecordTable* table, std::u16string_view note,
            const void* row) {
  if (table->pool == nullptr || rtTableAddRow(table, row, 0) != 0) dgTableNote(s, note);
}

ArimaDiagResult* resultOf(DiagSessionState& s, int32_t slot) {
  // Null when the slot is empty or holds an outcome of another type, which the queries turn into
  // kDgsNoResult.
  return dynamic_cast<ArimaDiagResult*>(s.families[static_cast<size_t>(slot)].object.get());
}

const DiagVariableEntry* entryOf(const std::vector<DiagVariableEntry>& list, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < list.size() ? &list[static_cast<size_t>(i)] : nullptr;
}

void selectionRows(DiagSessionState& s, ArimaDiagResult* r, bool events) {
  const std::vector<DiagVariableEntry>& list = events ? s.eventEntries : s.inputs;
  const std::vector<DiagRegressorEntry>& entries =
      events ? r->run.regressors.events : r->run.regressors.inputs;
  if (list.empty()) return;
  const size_t selected = events ? r->run.selectedEvents.size() : r->run.selectedInputs.size();
  // With candidates but none selected, the rows that say why each was turned down appear only at
  // table level 2.
  if (selected == 0 && s.settings.tableLevel != 2) return;
  NamedRecordTable* table = events ? &r->eventRows : &r->inputRows;
  const std::u16string_view name = events ? r->kind.eventTable : r->kind.inputTable;
  if (!ensureTable(s, table, name, sizeof(ArimaSelectRow), &kArimaSelectRowLayout)) {
    dgTableNote(s, name);
    return;
  }
  // Entry i of the selection belongs to candidate i of the session list. The kind is 2 for an
  // event and 1 for an input here, unlike the 1 and 0 in the result's `kinds`.
  for (size_t i = 0; i < list.size() && i < entries.size(); ++i) {
    ArimaSelectRow row;
    dgArimaSelectRow(dgNameView(s.variableName), nameOf(list[i].variable), events ? 2 : 1,
                     list[i].selectionMode, entries[i], &row);
    addRow(s, table, name, &row);
  }
}

void timingRows(DiagSessionState& s, ArimaDiagResult* r) {
  const RegressorSelectionTiming& t = r->run.regressors.timing;
  const bool ran = r->run.regressorsRun;
  auto value = [&](double v) { return ran ? v : kRtMissing; };
  const struct {
    std::u16string_view item;
    double seconds;
  } items[] = {{u"REG_EVENT_LOOP", value(t.eventLoop)}, {u"REG_EVENT_SWEEP", t.eventSweep},
               {u"REG_EVENT_STEP", value(t.eventStep)}, {u"REG_INPUT_LOOP", value(t.inputLoop)},
               {u"REG_INPUT_SWEEP", t.inputSweep},      {u"REG_INPUT_STEP", value(t.inputStep)},
               {u"REG_TOTAL", value(t.total)},          {u"TOTAL", r->elapsed}};
  DiagTimingRow row{};
  dgPutName(&row.series, dgNameView(s.variableName));
  DiagTextField<8> family{};
  dgPutText(&family, r->kind.familyName);
  // The family name is laid out as a text field of its own and then copied as bytes to offset 2 of
  // `lead`, so the field has to fit behind that offset.
  std::memcpy(row.lead + 2, &family, sizeof(family));
  for (const auto& item : items) dgAddTimingRow(&r->timingRows, &row, item.item, item.seconds);
}

}  // namespace

// The pointers borrow the session's buffers, which must not be resized or freed while the run uses
// them.
ArimaFamilyData dgArimaFamilyData(DiagSessionState& s) {
  ArimaFamilyData d;
  const DiagPreparedSeries& p = s.series;
  d.trimmed = p.a.data();
  d.filled = p.b.data();
  d.identification = p.c.data();
  d.n = p.n;
  d.extremePositions = p.extremes.empty() ? nullptr : p.extremes.data();
  d.extremeCount = std::min<int64_t>(p.extremeCount, static_cast<int64_t>(p.extremes.size()));
  d.abortWord = &s.abort.value;
  const int64_t m = p.n - p.holdout;
  // Every candidate is passed on, even one whose values come out null, because the run's selected
  // indices are later looked up in these same session lists. Leaving one out would shift the
  // names.
  for (const DiagVariableEntry& e : s.eventEntries)
    d.events.push_back({spanValues(s, e.variable, m), e.selectionMode, e.sign});
  for (const DiagVariableEntry& e : s.inputs)
    d.inputs.push_back({spanValues(s, e.variable, m), e.selectionMode, e.sign});
  return d;
}

ArimaFamilySettings dgArimaFamilySettings(DiagSessionState& s) {
  ArimaFamilySettings settings;
  dgArimaSettings(s, &settings.candidate);
  dgUnitRootSettings(s, &settings.unitRoot);
  dgRegressorSettings(s, &settings.regressors);
  settings.transform = s.transform;
  settings.outlierApproximation = settings.regressors.outliers.approximation.on;
  settings.requireRegressors = s.arimaOptions.arimaMode == 2 ? 1 : 0;
  // Selection flags A (each input's transform is taken from the test) and B (each input's
  // differencing is tested) start on and are cleared by the flag option: 0 A, 1 B, 2 both.
  const int32_t flagOption = s.settings.regressorFlagOption;
  // Option 0 sets up the transform test only, 1 the differencing test only and 2 both. Any other
  // value leaves the flags as dgRegressorSettings set them.
  const bool testTransform = flagOption == 0 || flagOption == 2;
  const bool testDifferencing = flagOption == 1 || flagOption == 2;
  RegressorSelectionSettings& rs = settings.regressors;
  const int64_t m = s.series.n - s.series.holdout;
  if (testTransform) {
    rs.inputTransformTest = true;
    dgTransformSettings(s, &rs.transformTest);
    // The dependent was not tested: let the test choose each input's transform.
    if (s.transformOptions.transformKind == 0) rs.transformTest.code = 10;
    rs.transformTest.start = 0;
    rs.transformTest.end = m;
  }
  if (testDifferencing) {
    rs.inputDifferencingTest = true;
    // The inputs start from the dependent's unit root options, so those must be filled by now. The
    // test kind and range are then replaced; with 120 rows and a holdout of 12 the range ends at
    // 108.
    rs.unitRoot = settings.unitRoot;
    rs.unitRoot.testKind = rs.season > 1 ? 1 : 2;
    rs.unitRoot.start = 0;
    rs.unitRoot.end = m;
  }
  return settings;
}

int32_t dgArimaKeepProposal(DiagSessionState& s, DiagFamilyResult& family, ArimaDiagResult* r) {
  try {
    ArimaFamilyOutcome& run = r->run;
    // Names and kinds grow in step, because dgArimaResultSpecXml hands both to the writer by
    // position. An element added to one needs a partner in the other, even if its variable is not
    // found and the name is empty.
    r->names.assign(1, std::u16string(dgNameView(s.variableName)));
    r->kinds.assign(1, 0);
    for (int32_t i : run.selectedEvents) {
      const DiagVariableEntry* e = entryOf(s.eventEntries, i);
      r->names.emplace_back(nameOf(e != nullptr ? e->variable : nullptr));
      r->kinds.push_back(1);
    }
    for (int32_t i : run.selectedInputs) {
      const DiagVariableEntry* e = entryOf(s.inputs, i);
      r->names.emplace_back(nameOf(e != nullptr ? e->variable : nullptr));
      r->kinds.push_back(0);
    }
    r->events = static_cast<int32_t>(run.selectedEvents.size());
    r->inputs = static_cast<int32_t>(run.selectedInputs.size());
    // The label has to be made before the outlier names are added, because dgArimaModelLabel
    // expects the dependent and one name per regressor, with nothing after them.
    putLabel(dgArimaModelLabel(run.proposal, r->names), &r->label);
    // The outlier inputs of the written model go by the names that say what their columns
    // are (observations counted from 1 at the first row of the series as given), so that the
    // model can be fitted again from the series alone.
    for (int32_t k = 0; k < run.proposal.outlierInputs; ++k) {
      const DiagOutlierList& o = *run.outliers;
      RtOutlierEvent e;
      e.kind = o.kinds[static_cast<size_t>(k)];
      // Positions count from 0 within the used span: position 4 in a span that starts at row 10 is
      // observation 15.
      e.observation = int64_t{o.positions[static_cast<size_t>(k)]} + s.series.first + 1;
      e.duration = o.durations[static_cast<size_t>(k)];
      r->names.push_back(rtOutlierEventName(e));
      r->kinds.push_back(0);
    }
    r->outliers = run.outliers != nullptr ? run.outliers->count() : 0;
    if (r->outliers > 0) {
      const std::u16string_view model =
          run.outliersFromRegressors ? r->kind.outlierModel : std::u16string_view(u"ARIMA");
      putLabel(model, &r->outlierModel);
      OutlierDating dating;
      dating.firstUsed = s.series.first;
      dating.interval = s.series.timeIds != nullptr ? &s.interval : nullptr;
      dating.firstDate = s.series.firstTimeId;
      if (ensureTable(s, &r->outlierRows, u"Outliers", sizeof(ArimaOutlierRow),
                      &kArimaOutlierRowLayout)) {
        for (int32_t k = 0; k < r->outliers; ++k) {
          ArimaOutlierRow row;
          dgArimaOutlierRow(dgNameView(s.variableName), model, *run.outliers, k, dating, &row);
          addRow(s, &r->outlierRows, u"Outliers", &row);
        }
      } else {
        dgTableNote(s, u"Outliers");
      }
    }
    r->criterion = run.criterion;
    family.criterion = run.criterion;
    // Set last, so running out of memory on the way leaves the family without a model, even though
    // parts of the result are already filled.
    family.hasModel = true;
  } catch (const std::bad_alloc&) {
    return kDgsOutOfMemory;
  }
  return 0;
}

void dgArimaSelectionRows(DiagSessionState& s, ArimaDiagResult* r) {
  selectionRows(s, r, true);
  selectionRows(s, r, false);
}

void dgArimaOrderRows(DiagSessionState& s, ArimaDiagResult* r, int32_t method) {
  const std::u16string_view name = r->kind.orderTable;
  if (!ensureTable(s, &r->orderRows.rows, name, sizeof(OrderSelectRow), &kOrderSelectRowLayout)) {
    dgTableNote(s, name);
    return;
  }
  OrderInfoBlock info;
  std::vector<OrderSelectRow> rows;
  dgOrderSelectRows(dgNameView(s.variableName), method, r->run.tables, &info, &rows);
  // The block goes in even when no cells follow, since its status then tells a reader that the
  // table has none.
  if (dgTableAddNamed(&r->orderRows, u"ORDERINFO", -1, &info, sizeof(info)) != 0)
    dgTableNote(s, name);
  for (const OrderSelectRow& row : rows) addRow(s, &r->orderRows.rows, name, &row);
}

void dgArimaSpecRowInto(DiagSessionState& s, NamedRecordTable* table, std::u16string_view name,
                        const ArimaSpecRowValues& values) {
  if (!ensureTable(s, table, name, sizeof(ArimaSpecRow), &kArimaSpecRowLayout)) {
    dgTableNote(s, name);
    return;
  }
  ArimaSpecRow row;
  dgArimaSpecRow(dgNameView(s.variableName), values, &row);
  addRow(s, table, name, &row);
}

int32_t dgArimaFamilyTask(DiagFamilyContext& context, const ArimaFamilyKind& kind,
                          ArimaFamilyRunner run, ArimaTableWriter writeTables) {
  DiagSessionState& s = context.session;
  DiagFamilyResult& family = context.family;
  const DiagClockStamp start = dgClockNow(s);
  // Set before anything can fail, so an early return leaves a family that was tried and has no
  // model.
  family.tried = true;
  family.hasModel = false;
  family.criterion = kRtMissing;
  auto* r = new (std::nothrow) ArimaDiagResult(kind);
  if (r == nullptr) return kDgsOutOfMemory;
  // The family record owns the result from here on. The one it held before is destroyed, and
  // pointers handed out from it end with it.
  family.object.reset(r);
  // Every way out returns the work objects and records the task's time.
  struct Elapsed {
    DiagSessionState& s;
    DiagClockStamp start;
    ArimaDiagResult* r;
    ~Elapsed() { r->elapsed = dgElapsed(s, start); }
  } elapsed{s, start, r};
  // Declared after `elapsed`, so both are handed back before the time is taken and their return
  // counts in it.
  DiagWorkObject first(s), second(s);
  if (first.get() == nullptr || second.get() == nullptr) return kDgsOutOfMemory;
  try {
    const ArimaFamilySettings settings = dgArimaFamilySettings(s);
    FitSpan span{};
    dgOptimizerDefaults(s, &r->estimation, &span);
    const ArimaFamilyData data = dgArimaFamilyData(s);
    const int32_t status = run(first.get(), second.get(), settings, data, &r->run);
    // Only a status at or below kDgsFatal ends the task here. After a milder one the tables can
    // still be written without a model, and the task returns 0.
    if (status <= kDgsFatal) return status;
    if (r->run.hasModel) {
      const int32_t kept = dgArimaKeepProposal(s, family, r);
      if (kept != 0) return kept;
    }
    if (s.settings.tableLevel != 0) writeTables(s, r);
  } catch (const std::bad_alloc&) {
    return kDgsOutOfMemory;
  }
  return 0;
}

int32_t dgArimaResultModelInfo(DiagSessionState& s, int32_t slot, DiagModelInfo* out) {
  ArimaDiagResult* r = resultOf(s, slot);
  if (r == nullptr) return kDgsNoResult;
  out->elapsed = r->elapsed;
  out->criterion = r->criterion;
  out->holdout = s.series.holdout;
  out->back = s.settings.back;
  // This pointer and `secondText` lead into the result record, so they hold only until the slot's
  // result is replaced.
  out->label = &r->label;
  out->secondText = r->outliers > 0 ? &r->outlierModel : nullptr;
  out->criterionField = s.arimaOptions.optionWord;
  out->inputs = r->inputs;
  out->events = r->events;
  out->outliers = r->outliers;
  std::memset(out->modelCode, 0, sizeof(out->modelCode));
  // The code leaves the outlier inputs out, in line with `inputs`, which counts the selected
  // inputs alone. Without a model it stays all zero bytes.
  if (r->run.hasModel)
    dgArimaModelCode(dgArimaWithoutOutliers(r->run.proposal), 1, 0, 2, out->modelCode);
  return 0;
}

int32_t dgArimaResultSpecXml(DiagSessionState& s, int32_t slot, std::u16string_view name,
                             HostPool* pool, char16_t** text, int64_t* length) {
  *text = nullptr;
  *length = 0;
  ArimaDiagResult* r = resultOf(s, slot);
  if (r == nullptr) return kDgsNoResult;
  if (!r->run.hasModel) return kDgsNoResult;
  try {
    std::vector<std::u16string_view> symbols(r->names.begin(), r->names.end());
    std::vector<int32_t> eventFlags(r->kinds.begin(), r->kinds.end());
    ArimaxWriterInput input;
    // This is the full model with its outlier inputs, and `names` ends with one name for each of
    // them, so the symbols line up with the inputs.
    input.model = &r->run.proposal.spec;
    input.estimation = &r->estimation;
    input.symbols = symbols;
    input.eventFlags = eventFlags;
    const std::u16string_view label(r->label.units, static_cast<size_t>(r->label.length));
    const SpecWriterNames names{2, u"ZEBDIAGNOSE", name, label, label};
    const int32_t status =
        dgWriteArimaxSpec(pool != nullptr ? pool : s.pool, names, input, text, length);
    return status < 0 ? kDgsOutOfMemory : 0;
  } catch (const std::bad_alloc&) {
    return kDgsOutOfMemory;
  }
}

// The type behind `out` depends on `kind`: 0 to 7 write a table pointer, 8 writes the family name
// into a DiagCountedName. A table that was never made gives a null pointer with status 0, and an
// unknown kind leaves `out` untouched.
int32_t dgArimaResultFamilyInfo(DiagSessionState& s, int32_t slot, int32_t kind, void* out) {
  ArimaDiagResult* r = resultOf(s, slot);
  if (r == nullptr) return kDgsNoResult;
  auto table = [](NamedRecordTable& t) { return t.pool != nullptr ? &t : nullptr; };
  NamedRecordTable* chosen = nullptr;
  switch (kind) {
    case 0:
      chosen = table(r->specRows);
      break;
    case 1:
      chosen = table(r->finalRows);
      break;
    case 2:
      chosen = table(r->eventRows);
      break;
    case 3:
      chosen = table(r->inputRows);
      break;
    case 4:
      chosen = table(r->orderRows.rows);
      break;
    case 5:
      chosen = table(r->finalRows) != nullptr ? table(r->finalRows) : table(r->specRows);
      break;
    case 6:
      chosen = table(r->outlierRows);
      break;
    case 7:
      // The timing table is made on the first request and kept, so a later request gets the same
      // rows instead of a second set.
      if (r->timingRows.pool == nullptr) {
        if (dgTableCreate(s, &r->timingRows, u"Timing", sizeof(DiagTimingRow), &kDgTimingLayout) !=
            0) {
          *static_cast<NamedRecordTable**>(out) = nullptr;
          return kDgsOutOfMemory;
        }
        timingRows(s, r);
      }
      chosen = &r->timingRows;
      break;
    case 8:
      dgPutName(static_cast<DiagCountedName*>(out), r->kind.familyName);
      return 0;
    default:
      return kDgsBadArguments;
  }
  *static_cast<NamedRecordTable**>(out) = chosen;
  return 0;
}
