// What the two ARIMA family diagnoses keep in the session once their task has run, and what
// they share to get there: the result record (the run's outcome, the proposal's names, label
// and estimation options, the result tables), the family run with the session's series and
// options, the tables filled from the outcome, and the session's three queries (model
// information, the ARIMAXSpec text, the tables and the family name).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnose/family_arima_rows.h"
#include "diagnose/family_arima_run.h"
#include "diagnose/family_tasks.h"
#include "diagnose/result_rows.h"
#include "diagnose/session_state.h"

// Which of the two families a result belongs to; the names and labels of its tables.
struct ArimaFamilyKind {
  int32_t slot;                      // kDgSlotArima or kDgSlotArimax
  std::u16string_view familyName;    // "ARIMAX" or "REGARIMA"
  std::u16string_view specTable;     // "ARIMASpec"; empty: never made
  std::u16string_view finalTable;    // "FinalARIMASpec" or "FinalREGARSpec"
  std::u16string_view eventTable;    // "ARIMAEventSelect" or "REGAREventSelect"
  std::u16string_view inputTable;    // "ARIMAInputSelect" or "REGARInputSelect"
  std::u16string_view orderTable;    // "OrderSelect" or "REGAROrderSelect"
  std::u16string_view outlierModel;  // the outlier rows' model name with regressors
};
extern const ArimaFamilyKind kArimaFamily;
extern const ArimaFamilyKind kRegArimaFamily;

// A counted text as DiagModelInfo points at it: int16 length, then the units.
struct ArimaCountedLabel {
  int16_t length = 0;
  char16_t units[256] = {};
};

struct ArimaDiagResult : DiagFamilyOutcome {
  explicit ArimaDiagResult(const ArimaFamilyKind& k) : kind(k) {}
  const ArimaFamilyKind& kind;
  double criterion = kRtMissing;  // of the chosen model (missing until chosen)
  double elapsed = kRtMissing;    // seconds of the whole task
  ArimaFamilyOutcome run;
  ArimaxEstimation estimation{};
  // The model's variables: the dependent, then the selected events and inputs, with their
  // kinds (1 event, 0 input; the dependent's entry is 0 and not read).
  std::vector<std::u16string> names;
  std::vector<int32_t> kinds;
  ArimaCountedLabel label;
  ArimaCountedLabel outlierModel;  // empty without outliers
  int32_t inputs = 0, events = 0, outliers = 0;
  // The tables (pool null: never made).
  NamedRecordTable outlierRows{};
  NamedRecordTable specRows{};
  NamedRecordTable finalRows{};
  NamedRecordTable eventRows{};
  NamedRecordTable inputRows{};
  DiagResultTable orderRows;
  NamedRecordTable timingRows{};
};

// The session's series and regressors as the run reads them.
ArimaFamilyData dgArimaFamilyData(DiagSessionState& s);

// The settings of a run from the session's options (both families).
ArimaFamilySettings dgArimaFamilySettings(DiagSessionState& s);

// After a run: the names, label, counts and criterion of the proposal, the Outliers rows
// (at every table level), and the family record. -991 when memory fails.
int32_t dgArimaKeepProposal(DiagSessionState& s, DiagFamilyResult& family, ArimaDiagResult* r);

// The selection rows of the events and inputs (written when one was selected or at table
// level 2). The selected inputs' count comes back.
void dgArimaSelectionRows(DiagSessionState& s, ArimaDiagResult* r);

// The ORDERINFO block and the cell rows of the identification tables into the result's
// order table.
void dgArimaOrderRows(DiagSessionState& s, ArimaDiagResult* r, int32_t method);

// One specification row into a table of the result (made on first use); a failed append
// issues the table note.
void dgArimaSpecRowInto(DiagSessionState& s, NamedRecordTable* table, std::u16string_view name,
                        const ArimaSpecRowValues& values);

// The task body of either family: the result record made and kept in the family record, two
// work objects borrowed, the settings built, the run, the proposal kept and the tables written
// (by `writeTables`, at a table level other than 0); the task's time recorded on every way out.
// 0, -991, or a status at or below -900 of the run.
using ArimaFamilyRunner = int32_t (*)(HostPool* scratch, HostPool* work,
                                      const ArimaFamilySettings& settings,
                                      const ArimaFamilyData& data, ArimaFamilyOutcome* out);
using ArimaTableWriter = void (*)(DiagSessionState& s, ArimaDiagResult* r);
int32_t dgArimaFamilyTask(DiagFamilyContext& context, const ArimaFamilyKind& kind,
                          ArimaFamilyRunner run, ArimaTableWriter writeTables);

// The session's queries of either family.
int32_t dgArimaResultModelInfo(DiagSessionState& s, int32_t slot, DiagModelInfo* out);
int32_t dgArimaResultSpecXml(DiagSessionState& s, int32_t slot, std::u16string_view name,
                             HostPool* pool, char16_t** text, int64_t* length);
int32_t dgArimaResultFamilyInfo(DiagSessionState& s, int32_t slot, int32_t kind, void* out);

// The query table of the family in a slot.
template <int32_t Slot>
constexpr DiagFamilyQueries dgArimaQueriesOf() {
  return {
      [](DiagSessionState& s, DiagModelInfo* out) { return dgArimaResultModelInfo(s, Slot, out); },
      [](DiagSessionState& s, std::u16string_view name, HostPool* pool, char16_t** text,
         int64_t* length) { return dgArimaResultSpecXml(s, Slot, name, pool, text, length); },
      [](DiagSessionState& s, int32_t kind, void* out) {
        return dgArimaResultFamilyInfo(s, Slot, kind, out);
      }};
}
