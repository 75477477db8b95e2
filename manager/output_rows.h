// The rows of the manager's output tables (status log, phase timings, model selection,
// estimates, statistics of fit, model information, series summary) and the layouts that let
// one generic writer turn each table into text. Rows are built in a buffer that is cleared for
// every row and appended to their NamedRecordTable by copy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/fit_statistics.h"
#include "runtime/named_record_table.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

struct MgrNameField {
  int16_t length;
  char16_t units[32];
};
struct MgrLabelField {
  int16_t length;
  char16_t units[256];
};

// A row of the status log: one per outcome of a series, and one per failed candidate.
struct OutlogRow {
  MgrNameField series;
  MgrNameField variable;  // the dependent variable, or the failed model's name
  uint32_t zero132;
  double status;
  int32_t textLength;
  char16_t text[32];
  uint32_t zero212;
};

// A row of the phase timings: seventeen rows, accumulated over the session.
struct OuttimeRow {
  int16_t nameLength;
  char16_t name[35];
  double seconds;
};

// A candidate of a selection list with its criterion value.
struct ModelSelectRow {
  MgrNameField series;
  MgrNameField list;
  MgrNameField model;
  int16_t reserved198;
  int32_t criterionCode;
  int32_t selected;  // 1 for the chosen candidate
  double value;      // the criterion over the holdout (or the fit span without one)
  int32_t fitOutcome;
  int32_t position;
  MgrLabelField label;
  MgrNameField note;  // why a candidate has no value: the test it failed, or its failure
};

// A parameter estimate of the chosen model (or of a candidate). The fields after `pValue`
// describe where the parameter belongs: the list that held the model, the variable with its
// model symbol, role and transform, the component's model, the model's label and family, and
// the model's number in the estimates tables. A fallback row (a series that ended without a
// model) carries only the series, its status code and missing estimates.
struct EstimatesRow {
  MgrNameField series;
  MgrNameField model;
  MgrNameField component;
  MgrNameField parameter;
  int16_t reserved264;
  int32_t factor;
  int32_t lag;
  int32_t shift;
  double estimate;
  double standardError;
  double tValue;
  double pValue;
  MgrNameField selection;
  MgrNameField modelVar;
  MgrNameField variable;
  MgrNameField varType;  // "DEPENDENT", "INPUT", "EVENT"
  MgrNameField transform;
  MgrNameField compModel;
  MgrLabelField label;
  double status;      // 0 in estimate rows; the series' status code in a fallback row
  int32_t modelKind;  // the model node's type
  int32_t modelNumber;
  // The name the component is shown under in the estimates tables (the component's own name
  // where the engine gives none).
  MgrNameField componentLabel;
};

// Statistics of fit of the chosen model over a region: "FIT" over the fit span, "FORECAST"
// over the values held back by BACK. `counts` repeats the six leading counts of `fit` as
// doubles (the first missing when negative).
struct OutstatRow {
  MgrNameField series;
  MgrNameField model;
  MgrNameField selection;
  int16_t reserved198;
  int32_t regionLength;
  char16_t region[16];
  FitStatistics fit;
  double counts[6];
};

// Statistics of fit of a candidate over its selection region ("FORECAST" over the holdout,
// "FIT" without one) and, once the series is done, its mark: "YES" for the model used, "USED"
// for a model inside the chosen combination ("USED_SELECT" once the forecast used it too), "NO"
// for every other; blank while the selection is under way. `label` is the candidate's label and
// `counts` repeats the six leading counts of `fit` as doubles (the first missing when it is not
// above 0).
struct OutstatSelectRow {
  MgrNameField series;
  MgrNameField model;
  MgrNameField selection;
  MgrNameField selected;
  int16_t reserved264;
  int32_t regionLength;
  char16_t region[16];
  FitStatistics fit;
  MgrLabelField label;
  double counts[6];
};

// The candidates of an intermittent-demand model's choices: IDMSelect holds the candidate
// smoothing models of each demand component ("Interval", "Size", "Average"), IDMModelSelect
// the methods (Croston's against average demand); mark 1 for the one taken.
struct IdmSelectRow {
  int32_t modelNumber;
  MgrNameField series;
  MgrNameField model;
  MgrNameField component;  // blank in IDMModelSelect rows
  int16_t reserved200;
  int32_t criterionCode;
  double value;
  int32_t mark;
  MgrLabelField label;
};

// An item a combination model reports about itself: four texts and a value.
struct SnapshotRow {
  MgrNameField series;
  MgrNameField model;
  MgrNameField items[4];
  uint32_t zero396;
  double value;
};

// What the chosen model is: its family ("ARIMA", "ESM", ..., "NONE" for a series without a
// model) and transform by name, its description codes (seasonal, trend, inputs, events: 1 yes,
// 0 no, -1 unknown; and the seventh description word), the series' status code and the name of
// the model's specification.
struct OutModelInfoRow {
  MgrNameField series;
  MgrNameField model;
  MgrNameField family;
  MgrNameField transform;
  double descCodes[5];
  double status;
  MgrNameField modelText;
  uint8_t reserved378[6];
};

// A summary of one series and its outcome: the summary of its values over the fit span and
// the LEAD forecasts, which follow the fixed part of the row (the row is 176 + 8 x LEAD bytes).
struct OutsumRow {
  MgrNameField series;
  uint8_t reserved66[6];
  double nobs;  // positions summarised
  double n;     // present values among them
  double nmiss;
  double status;
  SeriesSummary summary;
  int32_t lead;
  int32_t reserved172;
};

}  // extern "C"

TM_PIN_OFFSET(OutlogRow, variable, 66);
TM_PIN_OFFSET(OutlogRow, status, 136);
TM_PIN_OFFSET(OutlogRow, textLength, 144);
TM_PIN_OFFSET(OutlogRow, text, 148);
TM_PIN_SIZE(OutlogRow, 216);
TM_PIN_OFFSET(OutstatSelectRow, selected, 198);
TM_PIN_OFFSET(OutstatSelectRow, region, 272);
TM_PIN_OFFSET(SnapshotRow, items, 132);
TM_PIN_OFFSET(SnapshotRow, value, 400);
TM_PIN_SIZE(SnapshotRow, 408);
TM_PIN_OFFSET(OuttimeRow, seconds, 72);
TM_PIN_OFFSET(OutModelInfoRow, descCodes, 264);
TM_PIN_OFFSET(OutModelInfoRow, status, 304);
TM_PIN_OFFSET(OutModelInfoRow, modelText, 312);
TM_PIN_SIZE(OutModelInfoRow, 384);
TM_PIN_OFFSET(OutsumRow, nobs, 72);
TM_PIN_OFFSET(OutsumRow, status, 96);
TM_PIN_OFFSET(OutsumRow, summary, 104);
TM_PIN_OFFSET(OutsumRow, lead, 168);
TM_PIN_SIZE(OutsumRow, 176);
TM_PIN_SIZE(OuttimeRow, 80);

// The layouts of the rows, for the generic table writer.
extern const RtRecordLayout kOutlogLayout;
extern const RtRecordLayout kOutestLayout;
extern const RtRecordLayout kOuttimeLayout;
extern const RtRecordLayout kModelSelectLayout;
extern const RtRecordLayout kEstimatesLayout;
extern const RtRecordLayout kOutstatLayout;
extern const RtRecordLayout kOutstatSelectLayout;
extern const RtRecordLayout kIdmSelectLayout;
extern const RtRecordLayout kSnapshotLayout;
extern const RtRecordLayout kOutModelInfoLayout;

// The OUTSUM layout for LEAD forecasts: the fixed columns, then FORECAST1 .. FORECASTn after
// the fixed part of the row. The record keeps the column names the layout points to.
struct MgrOutsumLayout {
  std::vector<std::string> names;
  std::vector<RtRecordField> fields;
  RtRecordLayout layout{};
};
void mgrMakeOutsumLayout(int64_t lead, MgrOutsumLayout& out);
// The byte size of an OUTSUM row with LEAD forecasts; 0 when it does not fit a table's rows.
int32_t mgrOutsumRowSize(int64_t lead);

// Fills a name field from text (at most 32 units kept, the rest blank).
void mgrSetName(MgrNameField& field, std::u16string_view text);
void mgrSetLabel(MgrLabelField& field, std::u16string_view text);
std::u16string_view mgrNameText(const MgrNameField& field);
std::u16string_view mgrLabelText(const MgrLabelField& field);

// The status-log text of an outcome code ("Unrecoverable error" for codes it does not know).
std::u16string_view mgrOutlogText(int32_t code);
