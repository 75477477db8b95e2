// The rows of the manager's output tables (status log, phase timings, model selection,
// estimates, statistics of fit, model information, series summary) and the layouts that let
// one generic writer turn each table into text. Rows are built in a buffer that is cleared for
// every row and appended to their NamedRecordTable by copy.
#pragma once

#include <cstdint>
#include <string_view>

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

// A parameter estimate of the chosen model (or of a candidate).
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
};

// Statistics of fit of the chosen model over a region ("FIT" or "FORECAST"), or of a candidate
// over its selection region.
struct OutstatRow {
  MgrNameField series;
  MgrNameField model;
  MgrNameField selection;
  int16_t reserved198;
  int32_t regionLength;
  char16_t region[16];
  FitStatistics fit;
};

// Statistics of fit of a candidate over its selection region ("FORECAST" over the holdout,
// "FIT" without one) and, once the series is done, its mark: "YES" for the model used, "USED"
// for a model inside the chosen combination ("USED_SELECT" once the forecast used it too), "NO"
// for every other; blank while the selection is under way.
struct OutstatSelectRow {
  MgrNameField series;
  MgrNameField model;
  MgrNameField selection;
  MgrNameField selected;
  int16_t reserved264;
  int32_t regionLength;
  char16_t region[16];
  FitStatistics fit;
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

// What the chosen model is.
struct OutModelInfoRow {
  MgrNameField series;
  MgrNameField model;
  int16_t reserved132;
  int32_t family;  // 1 ESM, 2 ARIMA, 3 UCM, 4 IDM, 6 inactive
  int32_t transform;
  int32_t seasonal;
  int32_t trend;
  int32_t inputs;
  int32_t events;
  int32_t statusCode;
  int32_t outcomeKind;
  double criterionValue;
  int32_t criterionCode;
  int32_t reserved180;
};

// A summary of one series and its outcome.
struct OutsumRow {
  MgrNameField series;
  int16_t reserved66;
  int32_t statusCode;
  double observations;
  double missing;
  double holdout;
  double lead;
  double minimum;
  double maximum;
  double mean;
  double standardDeviation;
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
TM_PIN_SIZE(OuttimeRow, 80);

// The layouts of the rows, for the generic table writer.
extern const RtRecordLayout kOutlogLayout;
extern const RtRecordLayout kOuttimeLayout;
extern const RtRecordLayout kModelSelectLayout;
extern const RtRecordLayout kEstimatesLayout;
extern const RtRecordLayout kOutstatLayout;
extern const RtRecordLayout kOutstatSelectLayout;
extern const RtRecordLayout kIdmSelectLayout;
extern const RtRecordLayout kSnapshotLayout;
extern const RtRecordLayout kOutModelInfoLayout;
extern const RtRecordLayout kOutsumLayout;

// Fills a name field from text (at most 32 units kept, the rest blank).
void mgrSetName(MgrNameField& field, std::u16string_view text);
void mgrSetLabel(MgrLabelField& field, std::u16string_view text);
std::u16string_view mgrNameText(const MgrNameField& field);
std::u16string_view mgrLabelText(const MgrLabelField& field);

// The status-log text of an outcome code ("Unrecoverable error" for codes it does not know).
std::u16string_view mgrOutlogText(int32_t code);
