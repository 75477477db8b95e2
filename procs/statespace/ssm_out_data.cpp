// The data description tables of the state space procedure.
#include "procs/statespace/ssm_out_data.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/fit_statistics.h"
#include "procs/common/digit_width.h"
#include "procs/statespace/ssm_filter_records.h"
#include "procs/statespace/ssm_load_data.h"
#include "procs/statespace/ssm_name_checks.h"
#include "procs/statespace/ssm_out_conventions.h"

namespace ssm {
namespace {

// Turns the input data set's name, the ID values and the response summaries held in the context
// into three output tables. Each table function leaves without output under the no-print option or
// without an output manager. The data set table is built directly from output records and filled
// through factoidLine. The other two use SspOutTable: columns are added first and give back cells,
// publish follows, the cells are filled before each row call, and finish closes the table. Only
// the response table can report failure, and it does so after it has been written.
constexpr int32_t kMessageNoResponseValues = 258;

// Adds one label and value pair to an open factoid. The label is a catalogue number, the value is
// plain text, and the width is the value's length in bytes.
void factoidLine(void* factoid, int32_t label, const std::string& value) {
  procs::OutputRecords r;
  r.text(kKeyLabel, hostOutputCatalogText(kSspMessageGroup, label));
  r.text(kKeyValue, hostOutputName(value.c_str(), static_cast<int64_t>(value.size())));
  r.integer(kKeyWidth, static_cast<int32_t>(value.size()));
  ucpDispatchObjectOp(factoid, nullptr, kOpFactoidRow, r.size(), r.data());
}

// The ID variable's display format ("YEAR4." from its name and width), or "" without one.
std::string idFormat(const SspContext& c) {
  // Builds name, width, point and decimals, leaving out a width or decimals that are not positive:
  // "BEST" with width 8 and 2 decimals gives "BEST8.2", and with neither gives "BEST.".
  if (c.idFormatLength <= 0) return std::string();
  std::string format(c.idFormatName, static_cast<size_t>(c.idFormatLength));
  if (c.idFormatWidth > 0) format += std::to_string(c.idFormatWidth);
  format += '.';
  if (c.idFormatDecimals > 0) format += std::to_string(c.idFormatDecimals);
  return format;
}

// A cell that shows an ID value in the ID variable's format, or an observation number.
double* idColumn(SspOutTable& t, const SspContext& c, const char* name, int32_t label, bool hasId,
                 int32_t n) {
  const std::string format = idFormat(c);
  // An ID without a format falls through to the plain number column below, whose width is taken
  // from the observation count and not from the ID values.
  if (hasId && !format.empty())
    return t.writer().formatColumn(name, hostOutputCatalogText(kSspMessageGroup, label),
                                   format.c_str(), c.idFormatWidth);
  return t.number(name, label, procs::ucpDigitWidth(n), 0, -1);
}

}  // namespace

// The smaller the spacing, the more decimals, so that it does not show as zero: 0.05 gives 4 and
// 0.0005 gives 6. Below 1e-8, and for NaN, which fails every comparison, the answer is 0.
int32_t sspMaxDeltaDecimals(double m) {
  if (m >= 0.1) return 2;
  if (m >= 0.001) return 4;
  if (m >= 1e-5) return 6;
  if (m >= 1e-8) return 8;
  return 0;
}

// Kinds 0 and 1 are settled at once; any other kind is judged by its spacings and by how full the
// time points are. With 2 responses and 6 values at the fullest point, differing spacings give
// 1259 and equal ones 1257; with 2 values there, they give 1258 and 1256.
int32_t sspIdTypeMessage(const SspIdSpacing& s) {
  if (s.kind == 0) return 1256;
  if (s.kind == 1) return 1257;
  // NaN spacings compare unequal, as differing ones do.
  if (!(s.minSpacing == s.maxSpacing)) return s.perPoint > s.responses ? 1259 : 1258;
  return s.perPoint == s.responses ? 1256 : 1257;
}

void sspTabDataSet(SspContext& context) {
  if (context.noPrint != 0) return;
  void* manager = sspOutManager(context);
  if (manager == nullptr || context.inputData.name == nullptr) return;
  procs::OutputRecords create;
  create.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "factoid");
  // The new object's handle goes in as null and is filled in by the create operation, so it is
  // read back from these same records afterwards.
  create.handle(kKeyNewObject, nullptr).integer(kKeyMinusOne, -1);
  create.text(kKeyTemplate, hostOutputName("nuv.ssm.DataSet", -1));
  create.text(kKeyName, hostOutputName("DataSet", -1));
  create.text(kKeyLabel, hostOutputCatalogText(kSspMessageGroup, 4));
  create.text(kKeyLabel2, hostOutputCatalogText(kSspMessageGroup, 4));
  if (ucpDispatchObjectOp(manager, nullptr, kOpCreate, create.size(), create.data()) < 0) return;
  void* factoid = create.handleOf(kKeyNewObject);
  if (factoid == nullptr) return;
  std::string name = context.inputData.name->text != nullptr ? context.inputData.name->text : "";
  // The cast to unsigned char is needed because toupper is undefined for negative char values,
  // which bytes above 127 can be.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  factoidLine(factoid, 5, name);
  ProcHost* host = context.host;
  // The label is asked for only when the host offers the call and the data set has a handle; an
  // absent or empty label adds no line.
  const char* label = host != nullptr && host->dataSetLabel != nullptr && context.inputData.handle
                          ? host->dataSetLabel(context.inputData.handle)
                          : nullptr;
  if (label != nullptr && *label != '\0') factoidLine(factoid, 6, label);
  ucpDispatchObjectOp(factoid, nullptr, kOpEnd, 0, nullptr);
}

int32_t sspTabIdInformation(SspContext& c) {
  if (c.noPrint != 0) return 0;
  void* manager = sspOutManager(c);
  if (manager == nullptr) return 0;
  const int32_t n = c.nObs;
  // Requiring n > 0 here is what makes the reads of idValues[0] and idValues[n - 1] below valid.
  const bool hasId = c.idVar > 0 && c.idValues != nullptr && n > 0;
  const SspTimePattern* pattern = sspFilterRecordsOf(c).timePattern;
  std::string name = "OBS";
  if (hasId) {
    SspNameBuffer buffer{};
    sspColumnNameAndLabel(c.host, c.inputData.handle, c.idVar, &buffer, nullptr);
    name.assign(buffer.text, static_cast<size_t>(std::max<int16_t>(0, buffer.length)));
  }
  // Observation numbers rise by one, so without an ID the largest spacing is 1.
  const double maxDelta = hasId ? c.idMaxSpacing : 1.0;
  // Values per point start out equal to the MODEL count, so without a time pattern a series with
  // equal spacings counts as having one observation per time point.
  SspIdSpacing spacing{c.idContinuous, c.idMinSpacing, c.idMaxSpacing, c.modelCount, c.modelCount};
  if (pattern != nullptr && pattern->maxPerPoint > 0) spacing.perPoint = pattern->maxPerPoint;
  const std::string type = sspOutText(sspIdTypeMessage(spacing)).substr(0, 32);

  SspOutTable t(manager, "IdInformation", 1250, 1607, 2);
  const int32_t nameCell = t.text("Name", 1253, static_cast<int32_t>(name.size()));
  // The column calls return pointers to the cells of the current row. They are filled after
  // publish, and row() then writes them out.
  double* start = idColumn(t, c, "Start", 1251, hasId, n);
  double* end = idColumn(t, c, "End", 1252, hasId, n);
  double* distinct = t.number("NDistinct", 1260, procs::ucpDigitWidth(n), 0, -1);
  double* delta = t.number("MaxDelta", 1254, 9, hasId ? sspMaxDeltaDecimals(maxDelta) : 0, 5);
  const int32_t typeCell = t.text("Type", 1255, static_cast<int32_t>(type.size()));
  t.publish("nuv.ssm.IdInformation", 1250);
  t.setText(nameCell, name);
  *start = hasId ? c.idValues[0] : 1;
  *end = hasId ? c.idValues[n - 1] : n;
  *distinct = pattern != nullptr && pattern->timePoints > 0 ? pattern->timePoints : n;
  *delta = maxDelta;
  t.setText(typeCell, type);
  t.row();
  t.finish();
  return 0;
}

int32_t sspTabResponseInfo(SspContext& c) {
  if (c.noPrint != 0) return 0;
  void* manager = sspOutManager(c);
  const int32_t m = c.modelCount, n = c.nObs;
  // The summaries run parallel to modelDecls: entry i of both belongs to the same response.
  const auto* summaries = static_cast<const SeriesSummary*>(c.fsModelRecords);
  if (manager == nullptr || m <= 0 || summaries == nullptr) return 0;
  // Starting at 1 keeps the name column from having zero width when every response name is empty.
  int32_t width = 1;
  for (int32_t i = 0; i < m; ++i)
    width =
        std::max(width, static_cast<int32_t>(sspOutSymbolName(c.modelDecls[i].response).size()));
  SspOutTable t(manager, "ResponseInfo", 1280, 1608, m);
  const int32_t nameCell = t.text("Name", 1288, width);
  const int32_t digits = procs::ucpDigitWidth(n);
  auto count = [&](const char* column, int32_t label) {
    return t.writer().integerColumn(column, hostOutputCatalogText(kSspMessageGroup, label),
                                    kColCount, digits);
  };
  int32_t* nObs = count("NObs", 1281);
  int32_t* nMiss = count("NMiss", 1282);
  int32_t* induced = count("InducedNMiss", 1283);
  double* minimum = t.estimate("Minimum", 1284);
  double* maximum = t.estimate("Maximum", 1285);
  double* mean = t.estimate("Mean", 1286);
  double* stdDev = t.estimate("StdDev", 1287);
  t.publish("nuv.ssm.ResponseInfo", 1280);
  bool anyValue = false;
  for (int32_t i = 0; i < m; ++i) {
    const SeriesSummary& s = summaries[i];
    t.setText(nameCell, sspOutSymbolName(c.modelDecls[i].response));
    *nObs = n;
    *nMiss = c.fsModelArrayA != nullptr ? c.fsModelArrayA[i] : s.nmiss;
    *induced = c.fsModelArrayB != nullptr ? c.fsModelArrayB[i] : 0;
    // The statistics go by the summary's own count, while the test for any value uses the missing
    // count shown in the table, which fsModelArrayA may supply. With n = 100 and 100 missing, the
    // response adds nothing to anyValue.
    const bool present = s.nonmissing > 0;
    anyValue = anyValue || n - *nMiss > 0;
    *minimum = present ? s.minimum : sspOutMissing();
    *maximum = present ? s.maximum : sspOutMissing();
    *mean = present ? s.mean : sspOutMissing();
    *stdDev = present ? s.stdDev : sspOutMissing();
    t.row();
  }
  t.finish();
  // The table is already finished here, so its counts are shown even when the group then ends with
  // -1.
  if (anyValue) return 0;
  sspMessage(c.host, kProcError, kMessageNoResponseValues);
  return -1;
}

}  // namespace ssm
