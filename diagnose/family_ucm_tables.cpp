// The UCM family's result tables: the UCMSpec table (one row per component the template
// considered, judged against the chosen model, with its UCMINFO entry) and the UCMEventSelect
// and UCMInputSelect tables (one row per candidate, at table level 2 also those not selected).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <string>

#include "diagnose/family_ucm_result.h"
#include "diagnose/regressor_selection.h"
#include "diagnose/spec_writer_text.h"

namespace {

// The count comes from the array type, so a field added to a list is counted without a second
// edit. The layout refers to the array instead of copying it, so the array must outlive the
// layout.
template <size_t N>
constexpr RtRecordLayout layoutOf(const RtRecordField (&fields)[N]) {
  return {static_cast<int32_t>(N), fields};
}
constexpr int32_t off(size_t offset) { return static_cast<int32_t>(offset); }

// Offsets follow the struct by themselves, but the text widths repeat the DiagTextField sizes of
// UcmSpecRow, so change both together. Column and member names differ in places: CRITERION reads
// criterionName and VALUE reads criterion.
constexpr RtRecordField kSpecFields[] = {
    {"SERIES", kRtFieldName, off(offsetof(UcmSpecRow, series)), 0},
    {"STATUS", kRtFieldText, off(offsetof(UcmSpecRow, status)), 16},
    {"COMPONENT", kRtFieldText, off(offsetof(UcmSpecRow, component)), 12},
    {"TRANSFORM", kRtFieldText, off(offsetof(UcmSpecRow, transform)), 8},
    {"SELECTED", kRtFieldText, off(offsetof(UcmSpecRow, selected)), 8},
    {"VARIANCE_ESTIMATED", kRtFieldText, off(offsetof(UcmSpecRow, varianceEstimated)), 8},
    {"CRITERION", kRtFieldText, off(offsetof(UcmSpecRow, criterionName)), 10},
    {"PERIOD", kRtFieldDouble, off(offsetof(UcmSpecRow, period)), 0},
    {"SEASON", kRtFieldDouble, off(offsetof(UcmSpecRow, seasonLength)), 0},
    {"VALUE", kRtFieldDouble, off(offsetof(UcmSpecRow, criterion)), 0},
};
constexpr RtRecordField kSelectFields[] = {
    {"SERIES", kRtFieldName, off(offsetof(UcmSelectRow, series)), 0},
    {"STATUS", kRtFieldText, off(offsetof(UcmSelectRow, status)), 16},
    {"NAME", kRtFieldName, off(offsetof(UcmSelectRow, name)), 0},
    {"TRANSFORM", kRtFieldText, off(offsetof(UcmSelectRow, transform)), 8},
    {"SELECTED", kRtFieldText, off(offsetof(UcmSelectRow, selection)), 10},
    {"DIF", kRtFieldInt32, off(offsetof(UcmSelectRow, simpleOrder)), 0},
    {"SDIF", kRtFieldInt32, off(offsetof(UcmSelectRow, seasonalOrder)), 0},
    {"DELAY", kRtFieldInt32, off(offsetof(UcmSelectRow, delay)), 0},
};

// Any nonzero status other than kDgsOutOfMemory reads as a modeling error, whatever engine code it
// carries.
std::u16string_view statusText(int32_t status) {
  if (status == 0) return u"OK";
  if (status == kDgsOutOfMemory) return u"Lack of Memory";
  return u"Modeling Error";
}

// A null at any step gives an empty name. The length is clamped first, because a negative one cast
// to size_t would become a huge view.
std::u16string_view variableName(const DiagVariableEntry* entry) {
  if (entry == nullptr || entry->variable == nullptr || entry->variable->name == nullptr) return {};
  return {entry->variable->name, static_cast<size_t>(std::max(entry->variable->nameLength, 0))};
}

// Widens byte by byte, which is right for plain ASCII only; the callers pass the digits of a
// count.
std::u16string ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

// The rows of one kind's selection table.
int32_t selectRows(DiagSessionState& s, NamedRecordTable* table, const UcmTableInput& in,
                   bool events, int32_t selectedCount) {
  const int32_t level = s.settings.tableLevel;
  // Below level 2 a kind with nothing selected gets no rows; its table has already been created by
  // the caller and stays empty.
  if (selectedCount == 0 && level != 2) return 0;
  for (size_t i = 0; i < in.candidates.size(); ++i) {
    const UcmRegressorChoice& c = in.candidates[i];
    if (c.event != events) continue;
    if (!c.selected && level != 2) continue;
    UcmSelectRow row{};
    dgPutName(&row.series, s.seriesName);
    // Candidates and entries are parallel lists, so the index must run over the full candidate
    // list and not just over those of this kind.
    dgPutName(&row.name, variableName(in.entries[i]));
    const bool required = in.entries[i] != nullptr && in.entries[i]->selectionMode == 1;
    std::u16string status;
    if (c.selected) {
      dgPutText(&row.selection, required ? u"REQUIRED" : u"YES");
      // A selected event shows the reason text of its code at any level. A selected input shows a
      // status at level 2 only, where codes other than the two tested here read OK; at lower
      // levels its status is blank.
      if (events)
        status = std::u16string(dgFailureReasonText(c.code));
      else if (level == 2)
        status = c.code == kDgsReasonNotImproved || c.code == kDgsReasonInsignificant
                     ? std::u16string(dgFailureReasonText(c.code))
                     : u"OK";
    } else {
      dgPutText(&row.selection, u"NO");
      if (c.code != 0) status = std::u16string(dgFailureReasonText(c.code));
    }
    dgPutText(&row.status, status);
    // The transform stays blank for events and for an unselected input with delay -1. An
    // unselected input with delay 2 still shows its transform.
    if (!events && !(!c.selected && c.delay == -1))
      dgPutText(&row.transform, dgTransformName(c.transform.code));
    row.simpleOrder = events ? 0 : c.simpleOrder;
    row.seasonalOrder = events ? 0 : c.seasonalOrder;
    row.delay = c.delay;
    if (rtTableAddRow(table, &row, 0) != 0) return kDgsOutOfMemory;
  }
  return 0;
}

// The table object is made on the first call and kept by the result, so a later call works on the
// same object.
int32_t makeTable(DiagSessionState& s, std::unique_ptr<NamedRecordTable>& table,
                  std::u16string_view name) {
  if (table == nullptr) table = std::make_unique<NamedRecordTable>();
  return dgTableCreate(s, table.get(), name, static_cast<int32_t>(sizeof(UcmSelectRow)),
                       &kDgUcmSelectLayout);
}

}  // namespace

// The extern declarations in the header give these constants external linkage; without them a
// namespace-scope const would be local to this file.
const RtRecordLayout kDgUcmSpecLayout = layoutOf(kSpecFields);
const RtRecordLayout kDgUcmSelectLayout = layoutOf(kSelectFields);

int32_t dgUcmEventSelectRows(DiagSessionState& s, UcmDiagResult& r, const UcmTableInput& in) {
  if (makeTable(s, r.eventTable, u"UCMEventSelect") != 0) return kDgsOutOfMemory;
  return selectRows(s, r.eventTable.get(), in, true, in.selection.selectedEvents);
}

int32_t dgUcmInputSelectRows(DiagSessionState& s, UcmDiagResult& r, const UcmTableInput& in) {
  if (makeTable(s, r.inputTable, u"UCMInputSelect") != 0) return kDgsOutOfMemory;
  return selectRows(s, r.inputTable.get(), in, false, in.selection.selectedInputs);
}

// The table must be created before the UCMINFO entry and the rows are added to it.
int32_t dgUcmSpecRows(DiagSessionState& s, UcmDiagResult& r, const UcmTableInput& in) {
  if (dgTableCreate(s, &r.specTable.rows, u"UCMSpec", static_cast<int32_t>(sizeof(UcmSpecRow)),
                    &kDgUcmSpecLayout) != 0)
    return kDgsOutOfMemory;
  const UcmInfoBlock info{in.settings.templateSeason, in.settings.templateCycles};
  if (dgTableAddNamed(&r.specTable, u"UCMINFO", 7, &info, sizeof(info)) == -1)
    return kDgsOutOfMemory;
  // The template t decides which rows appear, and the decision m decides what they say.
  const UcmComponentSet& t = in.settings.componentTemplate;
  const UcmComponentSet& m = in.selection.decision;
  const bool chosen = r.chosen != nullptr;
  // Holds what the rows share. Each row starts as a copy, so a period or season length set for one
  // component does not leak into the next.
  UcmSpecRow common{};
  dgPutName(&common.series, s.seriesName);
  dgPutText(&common.status, statusText(in.workStatus));
  dgPutText(&common.transform, dgTransformName(s.transform.code == 10 ? 0 : s.transform.code));
  const char16_t* criterionName = nullptr;
  dgStatisticName(in.settings.criterionCode, &criterionName);
  if (criterionName != nullptr) dgPutText(&common.criterionName, criterionName);
  // The criterion belongs to the whole model, so each row repeats it; after a failed run it is
  // missing.
  common.criterion = in.workStatus == 0 ? r.criterion : kRtMissing;
  common.period = common.seasonLength = kRtMissing;

  // Without a chosen model each component reads NO, even if the decision marks it present. For a
  // component left out, the variance column stays blank, since neither YES nor NO would apply. The
  // local flag hides the outer parameter of the same name.
  auto add = [&](std::u16string_view name, bool inModel, bool fixed, UcmSpecRow row) -> int32_t {
    dgPutText(&row.component, name);
    const bool in = chosen && inModel;
    dgPutText(&row.selected, in ? u"YES" : u"NO");
    if (in) dgPutText(&row.varianceEstimated, fixed ? u"NO" : u"YES");
    return rtTableAddRow(&r.specTable.rows, &row, 0) != 0 ? kDgsOutOfMemory : 0;
  };
  // Results are combined with OR, so a failed row does not stop the later ones. Only zero or
  // nonzero matters, and the return maps nonzero back to kDgsOutOfMemory.
  int32_t status = 0;
  // The irregular gets a row if the template or the model has it; the other components are listed
  // by the template alone.
  if (t.irregular.present || m.irregular.present)
    status |= add(u"IRREGULAR", m.irregular.present, m.irregular.fixed, common);
  if (t.level.present) status |= add(u"LEVEL", m.level.present, m.level.fixed, common);
  if (t.slope.present) status |= add(u"SLOPE", m.slope.present, m.slope.fixed, common);
  if (t.season.present) {
    UcmSpecRow row = common;
    row.seasonLength = in.settings.seasonLength;
    status |= add(u"SEASON", m.season.present, m.season.fixed, row);
  }
  const char16_t* cycleNames[] = {u"CYCLE1", u"CYCLE2"};
  for (int32_t c = 0; c < kUcmDiagCycles; ++c) {
    if (!t.cycles[c].present) continue;
    UcmSpecRow row = common;
    const UcmCycleChoice& k = m.cycles[c];
    // A cycle counts as in the model only with a known, positive period. One marked present with a
    // missing period is listed as NO and its PERIOD stays missing.
    const bool kept = k.present && !rtIsMissing(k.period) && k.period > 0.0;
    if (kept) row.period = k.period;
    status |= add(cycleNames[c], kept, k.fixedVariance, row);
  }
  if (t.autoreg.present) status |= add(u"AUTOREG", m.autoreg.present, m.autoreg.fixed, common);
  if (t.depLag) status |= add(u"DEPLAG(1)", m.depLag, false, common);
  int32_t events = 0;
  int32_t inputs = 0;
  for (const UcmRegressorChoice& c : in.candidates) (c.event ? events : inputs) += 1;
  // The candidates decide whether the row exists, and the result's count fills SELECTED. With 5
  // event candidates and 2 selected there is one EVENT row with SELECTED 2; with none selected it
  // shows 0. The counts in r must therefore be set before this call.
  if (events > 0) {
    UcmSpecRow row = common;
    dgPutText(&row.component, u"EVENT");
    dgPutText(&row.selected, ascii(std::to_string(r.eventsSelected).c_str()));
    status |= rtTableAddRow(&r.specTable.rows, &row, 0) != 0 ? kDgsOutOfMemory : 0;
  }
  if (inputs > 0) {
    UcmSpecRow row = common;
    dgPutText(&row.component, u"INPUT");
    dgPutText(&row.selected, ascii(std::to_string(r.inputsSelected).c_str()));
    status |= rtTableAddRow(&r.specTable.rows, &row, 0) != 0 ? kDgsOutOfMemory : 0;
  }
  return status != 0 ? kDgsOutOfMemory : 0;
}
