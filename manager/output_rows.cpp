// The layouts of the manager's output rows and the name-field helpers their writers share.
#include "manager/output_rows.h"

#include <algorithm>
#include <cstddef>

namespace {

// Narrows a byte offset to the 32-bit type used in the field tables. It is constexpr so that the
// tables below can be constant expressions.
constexpr int32_t off(size_t offset) { return static_cast<int32_t>(offset); }

// Each entry gives a column's name, its kind, the byte offset of its value in the row and a fourth
// number that is nonzero only for the two text kinds. A text column's offset is that of its length
// member, not of its characters. Entry order is column order. A moved member is followed through
// offsetof, but a changed member type needs its kind changed here by hand.
constexpr RtRecordField kOutlogFields[] = {
    {"_NAME_", kRtFieldName, off(offsetof(OutlogRow, series)), 0},
    {"VARIABLE", kRtFieldName, off(offsetof(OutlogRow, variable)), 0},
    {"STATUS", kRtFieldDouble, off(offsetof(OutlogRow, status)), 0},
    {"TEXT", kRtFieldText, off(offsetof(OutlogRow, textLength)), 32},
};
constexpr RtRecordField kOuttimeFields[] = {
    {"PHASE", kRtFieldShortText, off(offsetof(OuttimeRow, nameLength)), 35},
    {"SECONDS", kRtFieldDouble, off(offsetof(OuttimeRow, seconds)), 0},
};
constexpr RtRecordField kModelSelectFields[] = {
    {"_NAME_", kRtFieldName, off(offsetof(ModelSelectRow, series)), 0},
    {"SELECTION", kRtFieldName, off(offsetof(ModelSelectRow, list)), 0},
    {"_MODEL_", kRtFieldName, off(offsetof(ModelSelectRow, model)), 0},
    {"CRITERION", kRtFieldInt32, off(offsetof(ModelSelectRow, criterionCode)), 0},
    {"VALUE", kRtFieldDouble, off(offsetof(ModelSelectRow, value)), 0},
    {"SELECTED", kRtFieldInt32, off(offsetof(ModelSelectRow, selected)), 0},
    {"FITTED", kRtFieldInt32, off(offsetof(ModelSelectRow, fitOutcome)), 0},
    {"LABEL", kRtFieldLabel, off(offsetof(ModelSelectRow, label)), 0},
    {"NOTE", kRtFieldName, off(offsetof(ModelSelectRow, note)), 0},
};
// The estimate columns every estimates table starts with.
#define TM_ESTIMATE_COLUMNS                                                      \
  {"_NAME_", kRtFieldName, off(offsetof(EstimatesRow, series)), 0},              \
      {"_MODEL_", kRtFieldName, off(offsetof(EstimatesRow, model)), 0},          \
      {"Component", kRtFieldName, off(offsetof(EstimatesRow, component)), 0},    \
      {"Parameter", kRtFieldName, off(offsetof(EstimatesRow, parameter)), 0},    \
      {"Lag", kRtFieldInt32, off(offsetof(EstimatesRow, lag)), 0},               \
      {"Shift", kRtFieldInt32, off(offsetof(EstimatesRow, shift)), 0},           \
      {"Estimate", kRtFieldDouble, off(offsetof(EstimatesRow, estimate)), 0},    \
      {"StdErr", kRtFieldDouble, off(offsetof(EstimatesRow, standardError)), 0}, \
      {"TValue", kRtFieldDouble, off(offsetof(EstimatesRow, tValue)), 0}, {      \
    "PValue", kRtFieldDouble, off(offsetof(EstimatesRow, pValue)), 0             \
  }
// Reads the same EstimatesRow as kEstimatesFields, so one filled row can be described by either
// layout. The macro ends without a comma; the comma after its use joins it to the columns that
// follow.
constexpr RtRecordField kOutestFields[] = {
    TM_ESTIMATE_COLUMNS,
    {"Selection", kRtFieldName, off(offsetof(EstimatesRow, selection)), 0},
    {"ModelVar", kRtFieldName, off(offsetof(EstimatesRow, modelVar)), 0},
    {"Variable", kRtFieldName, off(offsetof(EstimatesRow, variable)), 0},
    {"VarType", kRtFieldName, off(offsetof(EstimatesRow, varType)), 0},
    {"Transform", kRtFieldName, off(offsetof(EstimatesRow, transform)), 0},
    {"CompModel", kRtFieldName, off(offsetof(EstimatesRow, compModel)), 0},
    {"Factor", kRtFieldInt32, off(offsetof(EstimatesRow, factor)), 0},
    {"Label", kRtFieldLabel, off(offsetof(EstimatesRow, label)), 0},
    {"Status", kRtFieldDouble, off(offsetof(EstimatesRow, status)), 0},
    {"ModelKind", kRtFieldInt32, off(offsetof(EstimatesRow, modelKind)), 0},
};
// Spelled out instead of using TM_ESTIMATE_COLUMNS because its Component column reads
// componentLabel where the macro reads component. A change to the macro's columns therefore does
// not reach this table and has to be repeated here.
constexpr RtRecordField kEstimatesFields[] = {
    {"_NAME_", kRtFieldName, off(offsetof(EstimatesRow, series)), 0},
    {"_MODEL_", kRtFieldName, off(offsetof(EstimatesRow, model)), 0},
    {"Component", kRtFieldName, off(offsetof(EstimatesRow, componentLabel)), 0},
    {"Parameter", kRtFieldName, off(offsetof(EstimatesRow, parameter)), 0},
    {"Lag", kRtFieldInt32, off(offsetof(EstimatesRow, lag)), 0},
    {"Shift", kRtFieldInt32, off(offsetof(EstimatesRow, shift)), 0},
    {"Estimate", kRtFieldDouble, off(offsetof(EstimatesRow, estimate)), 0},
    {"StdErr", kRtFieldDouble, off(offsetof(EstimatesRow, standardError)), 0},
    {"TValue", kRtFieldDouble, off(offsetof(EstimatesRow, tValue)), 0},
    {"PValue", kRtFieldDouble, off(offsetof(EstimatesRow, pValue)), 0},
    {"Factor", kRtFieldInt32, off(offsetof(EstimatesRow, factor)), 0},
    {"ModelKind", kRtFieldInt32, off(offsetof(EstimatesRow, modelKind)), 0},
    {"ModelNumber", kRtFieldInt32, off(offsetof(EstimatesRow, modelNumber)), 0},
};
#undef TM_ESTIMATE_COLUMNS
// The statistics-of-fit columns of a row that holds a FitStatistics record named `fit`.
#define TM_FIT_INT(Row, name, field) \
  { name, kRtFieldInt32, off(offsetof(Row, fit) + offsetof(FitStatistics, field)), 0 }
// The member's name is also turned into the column's name, so renaming a FitStatistics member
// renames the output column. The offset is the sum of two steps: the record's place in the row,
// then the member's place in the record.
#define TM_FIT(Row, field) \
  { #field, kRtFieldDouble, off(offsetof(Row, fit) + offsetof(FitStatistics, field)), 0 }
// Both statistics tables expand this list, so a statistic added here appears in both, at the same
// place in the order. The row type is a parameter because the record may sit at a different offset
// in each row.
#define TM_FIT_COLUMNS(Row)                                                                        \
  TM_FIT_INT(Row, "NOBS", nobsSpan), TM_FIT_INT(Row, "DFE", dfError),                              \
      TM_FIT_INT(Row, "NPARMS", nparms), TM_FIT(Row, SSE), TM_FIT(Row, MSE), TM_FIT(Row, RMSE),    \
      TM_FIT(Row, UMSE), TM_FIT(Row, URMSE), TM_FIT(Row, MAPE), TM_FIT(Row, MAE), TM_FIT(Row, ME), \
      TM_FIT(Row, MPE), TM_FIT(Row, SMAPE), TM_FIT(Row, MASE), TM_FIT(Row, RSQUARE),               \
      TM_FIT(Row, ADJ_RSQ), TM_FIT(Row, RW_RSQ), TM_FIT(Row, AIC), TM_FIT(Row, AICC),              \
      TM_FIT(Row, SBC), TM_FIT(Row, APC), TM_FIT(Row, MAXERR), TM_FIT(Row, MINERR)
// Steps through the counts array in units of 8 bytes, the size of a double: index 3 lies 24 bytes
// after its start.
#define TM_COUNT(name, index) \
  { name, kRtFieldDouble, off(offsetof(OutstatRow, counts) + 8 * (index)), 0 }
// The error degrees of freedom and the parameter count appear twice: as integers from the fit
// record (DFE, NPARMS) and as doubles from the counts array. The _COUNT endings keep the column
// names distinct.
constexpr RtRecordField kOutstatFields[] = {
    {"_NAME_", kRtFieldName, off(offsetof(OutstatRow, series)), 0},
    {"_MODEL_", kRtFieldName, off(offsetof(OutstatRow, model)), 0},
    {"_SELECT_", kRtFieldName, off(offsetof(OutstatRow, selection)), 0},
    {"_REGION_", kRtFieldText, off(offsetof(OutstatRow, regionLength)), 16},
    TM_FIT_COLUMNS(OutstatRow),
    // The six counts of the statistics (the first missing when negative).
    TM_COUNT("DFE_COUNT", 0),
    TM_COUNT("NOBS_SPAN", 1),
    TM_COUNT("NOBS_ALL", 2),
    TM_COUNT("NMISSA", 3),
    TM_COUNT("NMISSP", 4),
    TM_COUNT("NPARMS_COUNT", 5),
};
#undef TM_COUNT
// Same stepping as for the other statistics row, repeated because the offset of counts has to be
// taken from this row's own type.
#define TM_SELECT_COUNT(name, index) \
  { name, kRtFieldDouble, off(offsetof(OutstatSelectRow, counts) + 8 * (index)), 0 }
constexpr RtRecordField kOutstatSelectFields[] = {
    {"_NAME_", kRtFieldName, off(offsetof(OutstatSelectRow, series)), 0},
    {"_MODEL_", kRtFieldName, off(offsetof(OutstatSelectRow, model)), 0},
    {"_SELECT_", kRtFieldName, off(offsetof(OutstatSelectRow, selection)), 0},
    {"_SELECTED_", kRtFieldName, off(offsetof(OutstatSelectRow, selected)), 0},
    {"_REGION_", kRtFieldText, off(offsetof(OutstatSelectRow, regionLength)), 16},
    {"_LABEL_", kRtFieldLabel, off(offsetof(OutstatSelectRow, label)), 0},
    TM_FIT_COLUMNS(OutstatSelectRow),
    TM_SELECT_COUNT("DFE_COUNT", 0),
    TM_SELECT_COUNT("NOBS_SPAN", 1),
    TM_SELECT_COUNT("NOBS_ALL", 2),
    TM_SELECT_COUNT("NMISSA", 3),
    TM_SELECT_COUNT("NMISSP", 4),
    TM_SELECT_COUNT("NPARMS_COUNT", 5),
};
#undef TM_SELECT_COUNT
#undef TM_FIT_COLUMNS
#undef TM_FIT
#undef TM_FIT_INT
constexpr RtRecordField kIdmSelectFields[] = {
    {"MODELNUMBER", kRtFieldInt32, off(offsetof(IdmSelectRow, modelNumber)), 0},
    {"_NAME_", kRtFieldName, off(offsetof(IdmSelectRow, series)), 0},
    {"_MODEL_", kRtFieldName, off(offsetof(IdmSelectRow, model)), 0},
    {"COMPONENT", kRtFieldName, off(offsetof(IdmSelectRow, component)), 0},
    {"CRITERION", kRtFieldInt32, off(offsetof(IdmSelectRow, criterionCode)), 0},
    {"VALUE", kRtFieldDouble, off(offsetof(IdmSelectRow, value)), 0},
    {"SELECTED", kRtFieldInt32, off(offsetof(IdmSelectRow, mark)), 0},
    {"LABEL", kRtFieldLabel, off(offsetof(IdmSelectRow, label)), 0},
};
// Column numbers start at 1 and array positions at 0, so ITEM1 reads items[0] and ITEM4 reads
// items[3].
constexpr RtRecordField kSnapshotFields[] = {
    {"_NAME_", kRtFieldName, off(offsetof(SnapshotRow, series)), 0},
    {"_MODEL_", kRtFieldName, off(offsetof(SnapshotRow, model)), 0},
    {"ITEM1", kRtFieldName, off(offsetof(SnapshotRow, items[0])), 0},
    {"ITEM2", kRtFieldName, off(offsetof(SnapshotRow, items[1])), 0},
    {"ITEM3", kRtFieldName, off(offsetof(SnapshotRow, items[2])), 0},
    {"ITEM4", kRtFieldName, off(offsetof(SnapshotRow, items[3])), 0},
    {"VALUE", kRtFieldDouble, off(offsetof(SnapshotRow, value)), 0},
};
// The five columns from SEASONAL to DESC7 are consecutive doubles of descCodes, at byte steps of
// 8. Their meaning rests on position alone: TREND is element 1 and DESC7 is element 4, so whoever
// fills the array must keep this order.
constexpr RtRecordField kOutModelInfoFields[] = {
    {"_NAME_", kRtFieldName, off(offsetof(OutModelInfoRow, series)), 0},
    {"_MODEL_", kRtFieldName, off(offsetof(OutModelInfoRow, model)), 0},
    {"ModelFamily", kRtFieldName, off(offsetof(OutModelInfoRow, family)), 0},
    {"Transform", kRtFieldName, off(offsetof(OutModelInfoRow, transform)), 0},
    {"SEASONAL", kRtFieldDouble, off(offsetof(OutModelInfoRow, descCodes)), 0},
    {"TREND", kRtFieldDouble, off(offsetof(OutModelInfoRow, descCodes) + 8), 0},
    {"INPUTS", kRtFieldDouble, off(offsetof(OutModelInfoRow, descCodes) + 16), 0},
    {"EVENTS", kRtFieldDouble, off(offsetof(OutModelInfoRow, descCodes) + 24), 0},
    {"DESC7", kRtFieldDouble, off(offsetof(OutModelInfoRow, descCodes) + 32), 0},
    {"STATUS", kRtFieldDouble, off(offsetof(OutModelInfoRow, status)), 0},
    {"ModelText", kRtFieldName, off(offsetof(OutModelInfoRow, modelText)), 0},
};
// Takes the kind as an argument because the summary record mixes doubles with 32-bit run lengths.
#define TM_SUMMARY(name, field, kind) \
  { name, kind, off(offsetof(OutsumRow, summary) + offsetof(SeriesSummary, field)), 0 }
// Only the columns that do not depend on the lead. The forecast columns vary in number, so
// mgrMakeOutsumLayout copies this table and appends them at run time.
constexpr RtRecordField kOutsumFixedFields[] = {
    {"_NAME_", kRtFieldName, off(offsetof(OutsumRow, series)), 0},
    {"NOBS", kRtFieldDouble, off(offsetof(OutsumRow, nobs)), 0},
    {"N", kRtFieldDouble, off(offsetof(OutsumRow, n)), 0},
    {"NMISS", kRtFieldDouble, off(offsetof(OutsumRow, nmiss)), 0},
    {"_STATUS_", kRtFieldDouble, off(offsetof(OutsumRow, status)), 0},
    TM_SUMMARY("MIN", minimum, kRtFieldDouble),
    TM_SUMMARY("MAX", maximum, kRtFieldDouble),
    TM_SUMMARY("MEAN", mean, kRtFieldDouble),
    TM_SUMMARY("STDDEV", stdDev, kRtFieldDouble),
    TM_SUMMARY("SUM", sum, kRtFieldDouble),
    TM_SUMMARY("MINMISSRUN", minMissingRun, kRtFieldInt32),
    TM_SUMMARY("MAXMISSRUN", maxMissingRun, kRtFieldInt32),
    {"LEAD", kRtFieldInt32, off(offsetof(OutsumRow, lead)), 0},
};
#undef TM_SUMMARY

// Deduces the entry count from the array's type, so a layout's count cannot drift from its table
// when entries are added or removed.
template <size_t N>
constexpr RtRecordLayout layoutOf(const RtRecordField (&fields)[N]) {
  // Keeps a pointer to the table, not a copy. This works because the tables passed in have static
  // storage.
  return {static_cast<int32_t>(N), fields};
}

struct CodeText {
  int32_t code;
  std::u16string_view text;
};
// Searched from the front by code, so the order does not matter, but a code entered twice would
// only give its first text. Codes 3004 to 3006 share one text, so the text alone does not tell
// them apart.
constexpr CodeText kOutlogTexts[] = {
    {0, u"OK"},
    {3000, u"No model selected(retry allowed)"},
    {3001, u"No model selected(no retry allowed)"},
    {3002, u"Dropped inputs"},
    {3003, u"Default list used"},
    {3004, u"Arithmetic exception"},
    {3005, u"Arithmetic exception"},
    {3006, u"Arithmetic exception"},
    {3007, u"MEAN forecast(MINOBS)"},
    {3008, u"Insufficient data"},
    {3009, u"Insufficient nonzero data"},
    {3010, u"Insufficient data after BACK"},
    {3011, u"Resource allocation failure"},
    {4000, u"Transform failure"},
    {5000, u"Unable to fit models"},
    {6000, u"Unable to forecast"},
};

}  // namespace

const RtRecordLayout kOutlogLayout = layoutOf(kOutlogFields);
// Describes the same row type as kEstimatesLayout; the layout chosen, not the row, decides which
// columns come out.
const RtRecordLayout kOutestLayout = layoutOf(kOutestFields);
const RtRecordLayout kOuttimeLayout = layoutOf(kOuttimeFields);
const RtRecordLayout kModelSelectLayout = layoutOf(kModelSelectFields);
const RtRecordLayout kEstimatesLayout = layoutOf(kEstimatesFields);
const RtRecordLayout kOutstatLayout = layoutOf(kOutstatFields);
const RtRecordLayout kOutstatSelectLayout = layoutOf(kOutstatSelectFields);
const RtRecordLayout kIdmSelectLayout = layoutOf(kIdmSelectFields);
const RtRecordLayout kSnapshotLayout = layoutOf(kSnapshotFields);
const RtRecordLayout kOutModelInfoLayout = layoutOf(kOutModelInfoFields);

// Bytes of a summary row: the fixed struct followed directly by one 8-byte double per forecast. A
// lead of 12 adds 96 bytes and a lead of 0 gives the bare struct. A result of 0 means the lead was
// refused, which cannot be confused with a size because the struct is never empty.
int32_t mgrOutsumRowSize(int64_t lead) {
  constexpr int64_t kLargest = 1 << 30;
  // Compares the lead with a quotient instead of multiplying first, so a huge lead cannot overflow
  // before it is refused. What passes stays within 2^30 bytes and fits the 32-bit result.
  if (lead < 0 || lead > (kLargest - static_cast<int64_t>(sizeof(OutsumRow))) / 8) return 0;
  return static_cast<int32_t>(sizeof(OutsumRow) + 8 * lead);
}

// Builds the fixed columns plus FORECAST1 to FORECASTn. The fields point into out.names and the
// layout points into out.fields, so both must stay unchanged for as long as the layout is used. A
// lead that mgrOutsumRowSize refuses leaves only the fixed columns.
void mgrMakeOutsumLayout(int64_t lead, MgrOutsumLayout& out) {
  const int64_t count = mgrOutsumRowSize(lead) > 0 ? lead : 0;
  out.names.clear();
  out.fields.assign(std::begin(kOutsumFixedFields), std::end(kOutsumFixedFields));
  // All names are in place before the next loop takes their addresses. A short string can keep its
  // characters inside the string object, so growth of the container afterwards would leave the
  // field names dangling.
  out.names.reserve(static_cast<size_t>(count));
  for (int64_t h = 1; h <= count; ++h) out.names.push_back("FORECAST" + std::to_string(h));
  // Offsets match the row size rule: with a lead of 2, FORECAST1 sits at sizeof(OutsumRow) and
  // FORECAST2 8 bytes later, which ends the row exactly.
  for (int64_t h = 0; h < count; ++h)
    out.fields.push_back({out.names[static_cast<size_t>(h)].c_str(), kRtFieldDouble,
                          static_cast<int32_t>(sizeof(OutsumRow) + 8 * h), 0});
  // Taken last, since appending a field may move the array that data() points to.
  out.layout = {static_cast<int32_t>(out.fields.size()), out.fields.data()};
}

// Cuts the text to 32 UTF-16 units and blanks the whole array first, so nothing of a longer
// earlier name remains: "SALES" gives length 5 with blanks behind it. The text must not be a view
// of this same field, because the blanks are written before the text is read.
void mgrSetName(MgrNameField& field, std::u16string_view text) {
  const size_t n = std::min<size_t>(text.size(), 32);
  std::fill(std::begin(field.units), std::end(field.units), u' ');
  std::copy_n(text.begin(), n, field.units);
  field.length = static_cast<int16_t>(n);
}

// Works as mgrSetName does, with a limit of 256 units, and likewise must not be given a view of
// its own field.
void mgrSetLabel(MgrLabelField& field, std::u16string_view text) {
  const size_t n = std::min<size_t>(text.size(), 256);
  std::fill(std::begin(field.units), std::end(field.units), u' ');
  std::copy_n(text.begin(), n, field.units);
  field.length = static_cast<int16_t>(n);
}

// Returns a view into the field, not a copy, so it is valid only while the field lives and shows
// later changes to it. The stored length is held to 0..32: a negative one gives an empty view, and
// one above 32 cannot reach past the limit mgrSetName writes to.
std::u16string_view mgrNameText(const MgrNameField& field) {
  return {field.units, static_cast<size_t>(std::clamp<int16_t>(field.length, 0, 32))};
}

// The same kind of view for a label, with the length held to 0..256.
std::u16string_view mgrLabelText(const MgrLabelField& field) {
  return {field.units, static_cast<size_t>(std::clamp<int16_t>(field.length, 0, 256))};
}

// The returned view refers to a string literal, so it may be kept for any length of time. For
// example, 3008 gives "Insufficient data".
std::u16string_view mgrOutlogText(int32_t code) {
  for (const CodeText& entry : kOutlogTexts)
    if (entry.code == code) return entry.text;
  // Reached by every code without an entry, negative ones included, so a new log code shows this
  // text until it is added to the table.
  return u"Unrecoverable error";
}
