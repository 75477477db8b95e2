// The result rows of the ARIMA family diagnoses (see family_arima_rows.h).
#include "diagnose/family_arima_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "diagnose/spec_writer_text.h"
#include "interval/increments.h"
#include "runtime/missing.h"

namespace {

// Turns diagnosis outcomes into the fixed-size rows the result tables store, and holds the column
// layouts that describe those rows. Each row is cleared as a whole before it is filled, so a field
// that a case leaves out reads as zero or blank, while statistics that are not available are set
// to the missing value. The layouts address the rows by byte offset, so a row struct and its field
// array have to change together.
template <size_t N>
constexpr RtRecordLayout layoutOf(const RtRecordField (&fields)[N]) {
  return {static_cast<int32_t>(N), fields};
}

// The member's name becomes the column's name, so columns called otherwise, such as P for
// seasonalP, are written out in full.
#define TM_FIELD(Row, member, kind, width) \
  { #member, kind, static_cast < int32_t>(offsetof(Row, member)), width }

// The literal offsets restate the layout of the counted texts at the head of the row: status at 68
// takes 36 bytes, of which 32 are its 16 units, and that puts transform at 104. Widening one text
// moves every field after it, and only the offsetof entries follow by themselves.
const RtRecordField kSpecFields[] = {
    {"series", kRtFieldName, 0, 32},
    {"status", kRtFieldText, 68, 16},
    {"transform", kRtFieldText, 104, 8},
    {"constant", kRtFieldText, 124, 8},
    {"criterion_name", kRtFieldText, 144, 8},
    TM_FIELD(ArimaSpecRow, p, kRtFieldInt32, 0),
    TM_FIELD(ArimaSpecRow, d, kRtFieldInt32, 0),
    TM_FIELD(ArimaSpecRow, q, kRtFieldInt32, 0),
    {"P", kRtFieldInt32, static_cast<int32_t>(offsetof(ArimaSpecRow, seasonalP)), 0},
    {"D", kRtFieldInt32, static_cast<int32_t>(offsetof(ArimaSpecRow, seasonalD)), 0},
    {"Q", kRtFieldInt32, static_cast<int32_t>(offsetof(ArimaSpecRow, seasonalQ)), 0},
    TM_FIELD(ArimaSpecRow, inputs, kRtFieldInt32, 0),
    TM_FIELD(ArimaSpecRow, events, kRtFieldInt32, 0),
    TM_FIELD(ArimaSpecRow, outliers, kRtFieldInt32, 0),
    TM_FIELD(ArimaSpecRow, criterion, kRtFieldDouble, 0),
};

const RtRecordField kOutlierFields[] = {
    {"series", kRtFieldName, 0, 32},
    {"model", kRtFieldText, 68, 12},
    {"type", kRtFieldText, 96, 6},
    TM_FIELD(ArimaOutlierRow, date, kRtFieldDouble, 0),
    TM_FIELD(ArimaOutlierRow, effect, kRtFieldDouble, 0),
    TM_FIELD(ArimaOutlierRow, statistic, kRtFieldDouble, 0),
    TM_FIELD(ArimaOutlierRow, probability, kRtFieldDouble, 0),
    TM_FIELD(ArimaOutlierRow, observation, kRtFieldInt64, 0),
    TM_FIELD(ArimaOutlierRow, duration, kRtFieldInt64, 0),
    {"type_code", kRtFieldInt32, static_cast<int32_t>(offsetof(ArimaOutlierRow, typeCode)), 0},
};

const RtRecordField kSelectFields[] = {
    {"series", kRtFieldName, 0, 32},
    {"status", kRtFieldText, 68, 16},
    {"variable", kRtFieldName, 104, 32},
    {"transform", kRtFieldText, 172, 8},
    {"selected", kRtFieldText, 192, 8},
    TM_FIELD(ArimaSelectRow, kind, kRtFieldInt32, 0),
    TM_FIELD(ArimaSelectRow, d, kRtFieldInt32, 0),
    {"D", kRtFieldInt32, static_cast<int32_t>(offsetof(ArimaSelectRow, seasonalD)), 0},
    TM_FIELD(ArimaSelectRow, delay, kRtFieldInt32, 0),
    TM_FIELD(ArimaSelectRow, numerator, kRtFieldInt32, 0),
    TM_FIELD(ArimaSelectRow, denominator, kRtFieldInt32, 0),
};

const RtRecordField kOrderFields[] = {
    TM_FIELD(OrderSelectRow, p, kRtFieldInt32, 0),
    TM_FIELD(OrderSelectRow, q, kRtFieldInt32, 0),
    {"value", kRtFieldDouble, static_cast<int32_t>(offsetof(OrderSelectRow, first)), 0},
    {"probability", kRtFieldDouble, static_cast<int32_t>(offsetof(OrderSelectRow, second)), 0},
};

#undef TM_FIELD

// An unknown kind gives a blank name, while the row's type code still shows the number.
std::u16string_view outlierTypeName(int32_t kind) {
  switch (kind) {
    case kOutlierAdditive:
      return u"AO";
    case kOutlierLevelShift:
      return u"LS";
    case kOutlierTemporaryShift:
      return u"TLS";
    default:
      return u"";
  }
}

template <typename Value>
Value at(const std::vector<Value>& v, int32_t k, Value fallback) {
  return k >= 0 && static_cast<size_t>(k) < v.size() ? v[static_cast<size_t>(k)] : fallback;
}

// d and D of a differencing lag list (lag 1 counts towards d, any other lag is seasonal).
void differenceOrders(const std::vector<int32_t>& lags, int32_t* d, int32_t* seasonalD) {
  *d = static_cast<int32_t>(std::count(lags.begin(), lags.end(), 1));
  *seasonalD = static_cast<int32_t>(lags.size()) - *d;
}

}  // namespace

const RtRecordLayout kArimaSpecRowLayout = layoutOf(kSpecFields);
const RtRecordLayout kArimaOutlierRowLayout = layoutOf(kOutlierFields);
const RtRecordLayout kArimaSelectRowLayout = layoutOf(kSelectFields);
const RtRecordLayout kOrderSelectRowLayout = layoutOf(kOrderFields);

void dgArimaSpecRow(std::u16string_view series, const ArimaSpecRowValues& v, ArimaSpecRow* row) {
  std::memset(row, 0, sizeof(*row));
  dgPutName(&row->series, series);
  dgPutText(&row->status, v.status);
  dgPutText(&row->transform, dgTransformName(v.transformCode));
  // The option is stored in the negative, so 0 reads YES: the model has a constant.
  dgPutText(&row->constant, v.noIntercept == 0 ? u"YES" : v.noIntercept == 1 ? u"NO" : u"Error");
  const char16_t* name = nullptr;
  const int32_t length = dgStatisticName(v.criterionCode, &name);
  if (length > 0)
    dgPutText(&row->criterionName, std::u16string_view(name, static_cast<size_t>(length)));
  row->p = v.p;
  row->d = v.d;
  row->q = v.q;
  row->seasonalP = v.seasonalP;
  row->seasonalD = v.seasonalD;
  row->seasonalQ = v.seasonalQ;
  row->inputs = v.inputs;
  row->events = v.events;
  row->outliers = v.outliers;
  row->criterion = v.criterion;
}

void dgArimaOutlierRow(std::u16string_view series, std::u16string_view modelName,
                       const DiagOutlierList& list, int32_t k, const OutlierDating& dating,
                       ArimaOutlierRow* row) {
  std::memset(row, 0, sizeof(*row));
  dgPutName(&row->series, series);
  dgPutText(&row->model, modelName);
  // Value is given explicitly because the literal 0 is an int and would clash with the list's
  // uint8_t in deduction.
  const int32_t kind = at<uint8_t>(list.kinds, k, 0);
  dgPutText(&row->type, outlierTypeName(kind));
  const int32_t position = at(list.positions, k, 0);
  // The date of the outlier's own observation: its place in the span from the span's first
  // date.
  row->date = dating.interval != nullptr
                  ? ivlIncrementAligned(dating.interval, dating.firstDate, position, u'B', nullptr)
                  : kRtMissing;
  row->effect = at(list.effects, k, kRtMissing);
  row->statistic = at(list.statistics, k, kRtMissing);
  row->probability = at(list.pValues, k, kRtMissing);
  // Both position and firstUsed count from 0, so position 0 with firstUsed 12 is observation 13.
  // The outlier input names use the same numbering, and the two must stay in agreement.
  row->observation = static_cast<int64_t>(position) + dating.firstUsed + 1;
  row->duration = kind == kOutlierTemporaryShift ? at(list.durations, k, 0) : 0;
  row->typeCode = kind;
}

void dgArimaSelectRow(std::u16string_view series, std::u16string_view variable, int32_t kind,
                      int32_t mode, const DiagRegressorEntry& entry, ArimaSelectRow* row) {
  std::memset(row, 0, sizeof(*row));
  dgPutName(&row->series, series);
  dgPutName(&row->variable, variable);
  row->kind = kind;
  const bool input = kind == 1;
  if (entry.selected) {
    dgPutText(&row->selected, mode == 1 ? u"REQUIRED" : u"YES");
    // A selected variable may still carry one of these two reasons, whose text then replaces OK in
    // the status. Any other reason on a selected entry is not shown.
    const bool remark =
        entry.reason == kDgsReasonNotImproved || entry.reason == kDgsReasonInsignificant;
    const char* text = remark ? dgsRegressorReasonText(entry.reason) : "OK";
    // Each char is widened by itself, which is right only for plain ASCII texts.
    std::u16string wide(text, text + std::strlen(text));
    dgPutText(&row->status, wide);
  } else {
    dgPutText(&row->selected, u"NO");
    const char* text = dgsRegressorReasonText(entry.reason);
    std::u16string wide(text, text + std::strlen(text));
    dgPutText(&row->status, wide);
  }
  // Lags {1, 12} give d 1 and D 1, while {1, 1} give d 2 and D 0.
  differenceOrders(entry.differencing.lags, &row->d, &row->seasonalD);
  row->delay = entry.delay;
  // A candidate that never came into play: no differencing or delay to report.
  if (!entry.selected && (entry.reason == kDgsReasonCollinearity || entry.delay < 0)) {
    row->d = row->seasonalD = -1;
    row->delay = -1;
  }
  // For an event the numerator and denominator stay 0 and the transform blank.
  if (input) {
    row->numerator = entry.numerator;
    row->denominator = entry.denominator;
    if (entry.delay >= 0 || entry.selected)
      dgPutText(&row->transform, dgTransformName(entry.transform.code));
  }
}

void dgOrderSelectRows(std::u16string_view series, int32_t method, const OrderTables& tables,
                       OrderInfoBlock* info, std::vector<OrderSelectRow>* rows) {
  std::memset(info, 0, sizeof(*info));
  dgPutName(&info->series, series);
  info->method = method;
  rows->clear();
  int32_t pmin = 0, pmax = 0, qmin = 0, qmax = 0;
  const std::vector<double>* first = nullptr;
  const std::vector<double>* second = nullptr;
  info->significance = kRtMissing;
  // Method 1 reads the scan table, 2 the ESACF table and any other value the information criterion
  // table. That last one has no second value per cell, so its probabilities and the significance
  // stay missing.
  if (method == 1) {
    const ScanRecord& t = tables.scan;
    pmin = t.pmin, pmax = t.pmax, qmin = t.qmin, qmax = t.qmax;
    first = &t.correlations;
    second = &t.pValues;
    info->significance = t.significance;
  } else if (method == 2) {
    const EsacfRecord& t = tables.esacf;
    pmin = t.pmin, pmax = t.pmax, qmin = t.qmin, qmax = t.qmax;
    first = &t.values;
    second = &t.pValues;
    info->significance = t.significance;
  } else {
    const InfoCriterionTable& t = tables.infoCriterion;
    pmin = t.pmin, pmax = t.pmax, qmin = t.qmin, qmax = t.qmax;
    first = &t.criteria;
  }
  info->pmin = pmin;
  info->pmax = pmax;
  info->qmin = qmin;
  info->qmax = qmax;
  // An inverted range counts as 0 cells instead of wrapping to a huge size. With p 0 to 5 and q 0
  // to 5 there are 36.
  const size_t cells = static_cast<size_t>(std::max(pmax - pmin + 1, 0)) *
                       static_cast<size_t>(std::max(qmax - qmin + 1, 0));
  // A table shorter than its ranges would be read past its end, so it gives no rows at all, only
  // the block with its ranges and status -18.
  if (cells == 0 || first->size() < cells) {
    info->status = -18;
    return;
  }
  size_t cell = 0;
  for (int32_t p = pmin; p <= pmax; ++p)
    for (int32_t q = qmin; q <= qmax; ++q, ++cell) {
      OrderSelectRow row{};
      row.p = p;
      row.q = q;
      // Cells are stored with q running fastest: with both ranges 0 to 5, p 2 and q 1 is cell 2 *
      // 6 + 1 = 13.
      row.first = (*first)[cell];
      row.unused[0] = row.unused[1] = kRtMissing;
      // A short list of second values costs only the probability of the cells it lacks; their rows
      // are still made.
      row.second = second != nullptr && cell < second->size() ? (*second)[cell] : kRtMissing;
      rows->push_back(row);
    }
}
