// What the UCM family diagnosis keeps for a session: the chosen model with its label, names
// and selection criterion, the optimizer its fits use, and its three result tables (UCMSpec
// with its UCMINFO entry, UCMEventSelect, UCMInputSelect), with the row layouts of the tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diagnose/diag_abi.h"
#include "diagnose/result_rows.h"
#include "diagnose/session_state.h"
#include "diagnose/ucm_component_selection.h"

// The component template and the numbers of the family from the session's options: the
// components to consider (the season resolved by the seasonality test), the level of the
// component tests and the selection statistic.
struct UcmFamilySettings {
  UcmComponentSet componentTemplate;
  int32_t templateSeason = 0;  // 0 none, 1 include, 2 decided by the seasonality test
  int32_t templateCycles = 0;  // 0 or 2
  int32_t seasonLength = 1;
  bool slopeAllowed = true;
  double alpha = 0.05;
  int32_t criterionCode = 3;
};

// The template of option block 9: the requested components, or (none requested) irregular,
// level, slope and a season decided by test for a seasonal series, else two cycles.
UcmFamilySettings dgUcmSettings(const DiagSessionState& s);

// One row of the UCMSpec table (a component considered).
struct UcmSpecRow {
  DiagCountedName series;
  DiagTextField<16> status;
  DiagTextField<12> component;
  DiagTextField<8> transform;
  DiagTextField<8> selected;
  DiagTextField<8> varianceEstimated;
  DiagTextField<10> criterionName;
  double period;
  double seasonLength;
  double criterion;
};
static_assert(sizeof(UcmSpecRow) == 240);

// One row of the UCMEventSelect and UCMInputSelect tables (a candidate).
struct UcmSelectRow {
  DiagCountedName series;
  DiagTextField<16> status;
  DiagCountedName name;
  DiagTextField<8> transform;
  DiagTextField<10> selection;
  int32_t simpleOrder;
  int32_t seasonalOrder;
  int32_t delay;
  uint8_t zero[8];
};
static_assert(sizeof(UcmSelectRow) == 236);

// The UCMINFO entry of the UCMSpec table: the template's season (0 or 1) and cycles (0 or 2).
struct UcmInfoBlock {
  int32_t season;
  int32_t cycles;
};

extern const RtRecordLayout kDgUcmSpecLayout;
extern const RtRecordLayout kDgUcmSelectLayout;

// The label as the model information hands it out: length, then the text.
struct UcmDiagLabel {
  int16_t length = 0;
  char16_t text[256] = {};
};

struct UcmDiagResult : DiagFamilyOutcome {
  ~UcmDiagResult() override;
  void releaseOptimizer();

  std::unique_ptr<UcmCandidateModel> chosen;  // null when no model was chosen
  UcmTrialFit finalFit;                       // its fit over the fit span
  double criterion = kRtMissing;
  double elapsed = kRtMissing;
  UcmDiagLabel label;
  std::vector<std::u16string> names;  // the series, then each regressor of the chosen model
  std::vector<int32_t> kinds;         // from index 1: 1 event, 0 input
  int32_t inputsSelected = 0;
  int32_t eventsSelected = 0;
  int32_t criterionCode = 0;
  int32_t status = 0;  // 0, -991, or the engine code of the failure
  OptimizerObject* optimizer = nullptr;
  OptimizerService* service = nullptr;  // when the family loaded the service itself
  DiagSessionState* session = nullptr;  // lent the optimizer when the service is not ours
  DiagResultTable specTable;
  std::unique_ptr<NamedRecordTable> eventTable;
  std::unique_ptr<NamedRecordTable> inputTable;
};

// The tables of a run (at the session's table level). The candidates and their session entries
// (events first, then inputs) in the order the family kept them. Returns 0 or -991.
struct UcmTableInput {
  const UcmFamilySettings& settings;
  const UcmSelectionResult& selection;
  const std::vector<UcmRegressorChoice>& candidates;
  const std::vector<const DiagVariableEntry*>& entries;
  int32_t workStatus;
};
int32_t dgUcmEventSelectRows(DiagSessionState& s, UcmDiagResult& r, const UcmTableInput& in);
int32_t dgUcmInputSelectRows(DiagSessionState& s, UcmDiagResult& r, const UcmTableInput& in);
int32_t dgUcmSpecRows(DiagSessionState& s, UcmDiagResult& r, const UcmTableInput& in);
