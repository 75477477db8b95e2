// The result rows of the ARIMA family diagnoses: the specification row of a chosen model, the
// outlier rows, the event and input selection rows, and the order-identification rows with
// their ORDERINFO block. Fixed layouts (the session's callers read them by
// offset); each comes with a field description for the generic table writer. Rows are cleared
// before they are filled; texts are cut to their fields.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "diagnose/order_search.h"
#include "diagnose/outlier_scan.h"
#include "diagnose/regressor_selection.h"
#include "diagnose/result_rows.h"
#include "interval/time_interval.h"
#include "runtime/named_record_table.h"
#include "tidemark/host/layout_pins.h"

struct ArimaSpecRow {
  DiagCountedName series;
  uint8_t pad[2];
  DiagTextField<16> status;
  DiagTextField<8> transform;
  DiagTextField<8> constant;
  DiagTextField<8> criterionName;
  int32_t p, d, q, seasonalP, seasonalD, seasonalQ;
  int32_t inputs, events, outliers;
  double criterion;
};
TM_PIN_OFFSET(ArimaSpecRow, status, 68);
TM_PIN_OFFSET(ArimaSpecRow, transform, 104);
TM_PIN_OFFSET(ArimaSpecRow, constant, 124);
TM_PIN_OFFSET(ArimaSpecRow, criterionName, 144);
TM_PIN_OFFSET(ArimaSpecRow, p, 164);
TM_PIN_OFFSET(ArimaSpecRow, outliers, 196);
TM_PIN_OFFSET(ArimaSpecRow, criterion, 200);
TM_PIN_SIZE(ArimaSpecRow, 208);

struct ArimaOutlierRow {
  DiagCountedName series;
  uint8_t pad[2];
  DiagTextField<12> model;
  DiagTextField<6> type;
  double date;
  double effect;
  double statistic;
  double probability;
  int64_t observation;
  int64_t duration;
  int32_t typeCode;
};
TM_PIN_OFFSET(ArimaOutlierRow, model, 68);
TM_PIN_OFFSET(ArimaOutlierRow, type, 96);
TM_PIN_OFFSET(ArimaOutlierRow, date, 112);
TM_PIN_OFFSET(ArimaOutlierRow, observation, 144);
TM_PIN_OFFSET(ArimaOutlierRow, typeCode, 160);
TM_PIN_SIZE(ArimaOutlierRow, 168);

struct ArimaSelectRow {
  DiagCountedName series;
  uint8_t pad[2];
  DiagTextField<16> status;
  DiagCountedName variable;
  uint8_t pad2[2];
  DiagTextField<8> transform;
  DiagTextField<8> selected;
  int32_t kind;  // 1 input, 2 event
  int32_t d, seasonalD, delay, numerator, denominator;
};
TM_PIN_OFFSET(ArimaSelectRow, status, 68);
TM_PIN_OFFSET(ArimaSelectRow, variable, 104);
TM_PIN_OFFSET(ArimaSelectRow, transform, 172);
TM_PIN_OFFSET(ArimaSelectRow, selected, 192);
TM_PIN_OFFSET(ArimaSelectRow, kind, 212);
TM_PIN_OFFSET(ArimaSelectRow, denominator, 232);
TM_PIN_SIZE(ArimaSelectRow, 236);

struct OrderSelectRow {
  int32_t p;
  int32_t q;
  double first;
  double unused[2];  // always missing
  double second;
};
TM_PIN_SIZE(OrderSelectRow, 40);

struct OrderInfoBlock {
  DiagCountedName series;
  uint8_t pad[2];
  int32_t method;  // 0 information-criterion table, 1 SCAN, 2 ESACF
  int32_t pmin, pmax, qmin, qmax;
  double significance;  // missing for the information-criterion table
  int32_t status;       // 0, or -18 when the method produced no table
};
TM_PIN_OFFSET(OrderInfoBlock, method, 68);
TM_PIN_OFFSET(OrderInfoBlock, significance, 88);
TM_PIN_OFFSET(OrderInfoBlock, status, 96);
TM_PIN_SIZE(OrderInfoBlock, 104);

extern const RtRecordLayout kArimaSpecRowLayout;
extern const RtRecordLayout kArimaOutlierRowLayout;
extern const RtRecordLayout kArimaSelectRowLayout;
extern const RtRecordLayout kOrderSelectRowLayout;

// Copies a name into the row-name form (cut to 32 units).
void dgDiagCountedName(std::u16string_view name, DiagCountedName* out);

// What a specification row reports of a model.
struct ArimaSpecRowValues {
  std::u16string_view status;  // the failure-reason text of the model's flags
  int32_t transformCode = 0;
  int32_t noIntercept = 0;  // 0 "YES" (a constant), 1 "NO", other "Error"
  int32_t criterionCode = 0;
  int32_t p = 0, d = 0, q = 0, seasonalP = 0, seasonalD = 0, seasonalQ = 0;
  int32_t inputs = 0, events = 0, outliers = 0;
  double criterion = 0.0;
};
void dgArimaSpecRow(std::u16string_view series, const ArimaSpecRowValues& v, ArimaSpecRow* row);

// Where the outliers' observations lie: the first used observation of the span (0-based in
// the whole series), and the interval and date of the span's first observation (null interval:
// the session has no dates, and the row's date is missing).
struct OutlierDating {
  int64_t firstUsed = 0;
  const TimeInterval* interval = nullptr;
  double firstDate = 0.0;
};
// The row of outlier k of the list; modelName "ARIMA", "ARIMA_REG" or "REG_ARIMA".
void dgArimaOutlierRow(std::u16string_view series, std::u16string_view modelName,
                       const DiagOutlierList& list, int32_t k, const OutlierDating& dating,
                       ArimaOutlierRow* row);

// The selection row of one event (kind 2) or input (kind 1) and its entry; `mode` is its
// selection mode in the session's list (1: REQUIRED). Events carry no transform and no orders.
void dgArimaSelectRow(std::u16string_view series, std::u16string_view variable, int32_t kind,
                      int32_t mode, const DiagRegressorEntry& entry, ArimaSelectRow* row);

// The ORDERINFO block and the cell rows of the identification method's table (AR order outer,
// MA order inner); no rows and status -18 when the method left no table.
void dgOrderSelectRows(std::u16string_view series, int32_t method, const OrderTables& tables,
                       OrderInfoBlock* info, std::vector<OrderSelectRow>* rows);
