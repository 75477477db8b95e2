// The data description tables of the state space procedure.
#include "procs/statespace/output/data_tables.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/fit_statistics.h"
#include "procs/common/digit_width.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/model/by_group_data.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/time_column.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/statements/name_checks.h"

namespace ssm {
namespace {

// Adds one label and value row to an open factoid. The label comes from the message catalog by
// number, and the width is the value's length in bytes.
void factoidLine(void* factoid, int32_t label, const std::string& value) {
  procs::OutputRecords r;
  r.text(kKeyLabel, hostOutputCatalogText(kSspMessageGroup, label));
  r.text(kKeyValue, hostOutputName(value.c_str(), static_cast<int64_t>(value.size())));
  r.integer(kKeyWidth, static_cast<int32_t>(value.size()));
  ucpDispatchObjectOp(factoid, nullptr, kOpFactoidRow, r.size(), r.data());
}

// A cell that shows an ID value in the ID variable's format, or an observation number.
double* idColumn(SspOutTable& t, const SspIdInformationRow& row, const char* name, int32_t label) {
  // Both conditions are needed: an observation number is never shown in the ID format, and an ID
  // without a format falls through to the plain number column.
  if (row.hasId && !row.format.empty())
    return t.writer().formatColumn(name, hostOutputCatalogText(kSspMessageGroup, label),
                                   row.format.c_str(), row.formatWidth);
  return t.number(name, label, procs::ucpDigitWidth(row.rows), 0, -1);
}

}  // namespace

// The first threshold met decides: 0.05 fails 0.1 but meets 0.001 and gets 4 decimals. Values
// below 1e-8, zero, negatives and NaN fail every test and get 0.
int32_t sspMaxDeltaDecimals(double m) {
  if (m >= 0.1) return 2;
  if (m >= 0.001) return 4;
  if (m >= 1e-5) return 6;
  if (m >= 1e-8) return 8;
  return 0;
}

// Kinds 0 and 1 decide alone, and the spacings and counts matter only for other kinds. Spacings of
// 1 and 3 with two values at the fullest point and one response give 1259; with one value there
// they give 1258.
int32_t sspIdTypeMessage(const SspIdSpacing& s) {
  if (s.kind == 0) return 1256;
  if (s.kind == 1) return 1257;
  // NaN spacings compare unequal, as differing ones do.
  if (!(s.minSpacing == s.maxSpacing)) return s.perPoint > s.responses ? 1259 : 1258;
  // Reached only when the two spacings are exactly equal. With two responses, a fullest point of 2
  // values gives 1256 and one of 4 gives 1257.
  return s.perPoint == s.responses ? 1256 : 1257;
}

void sspTabDataSet(SspContext& context) {
  if (context.options.noPrint != 0) return;
  void* manager = sspOutManager(context);
  if (manager == nullptr || context.data.inputData.name == nullptr) return;
  procs::OutputRecords create;
  create.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "factoid");
  // This null entry is the slot for the new object's handle, which is read back from the same
  // record list after the create call.
  create.handle(kKeyNewObject, nullptr).integer(kKeyMinusOne, -1);
  create.text(kKeyTemplate, hostOutputName("nuv.ssm.DataSet", -1));
  create.text(kKeyName, hostOutputName("DataSet", -1));
  create.text(kKeyLabel, hostOutputCatalogText(kSspMessageGroup, 4));
  create.text(kKeyLabel2, hostOutputCatalogText(kSspMessageGroup, 4));
  // A negative status and a null handle are tested separately, and either one ends the function
  // before any row is sent.
  if (ucpDispatchObjectOp(manager, nullptr, kOpCreate, create.size(), create.data()) < 0) return;
  void* factoid = create.handleOf(kKeyNewObject);
  if (factoid == nullptr) return;
  std::string name =
      context.data.inputData.name->text != nullptr ? context.data.inputData.name->text : "";
  // The lambda takes unsigned char because toupper is undefined for negative char values, which
  // bytes above 127 can be.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  factoidLine(factoid, 5, name);
  ProcHost* host = context.host;
  const char* label =
      host != nullptr && host->dataSetLabel != nullptr && context.data.inputData.handle
          ? host->dataSetLabel(context.data.inputData.handle)
          : nullptr;
  // A null or empty label adds no row, so the factoid then holds the name alone.
  if (label != nullptr && *label != '\0') factoidLine(factoid, 6, label);
  ucpDispatchObjectOp(factoid, nullptr, kOpEnd, 0, nullptr);
}

void sspWriteIdInformation(void* manager, const SspIdInformationRow& row) {
  if (manager == nullptr) return;
  // The text is cut to 32 bytes before the Type column is sized from it, so the width and the cell
  // agree.
  const std::string type = sspOutText(row.typeMessage).substr(0, 32);
  SspOutTable t(manager, "IdInformation", 1250, 1607, 2);
  // Every column is declared before publish, and the returned cells are filled before the row is
  // written. Keep that order when adding a column.
  const int32_t nameCell = t.text("Name", 1253, static_cast<int32_t>(row.name.size()));
  double* start = idColumn(t, row, "Start", 1251);
  double* end = idColumn(t, row, "End", 1252);
  double* distinct = t.number("NDistinct", 1260, procs::ucpDigitWidth(row.rows), 0, -1);
  // The decimals follow the spacing itself, so a largest spacing of 0.05 is shown with 4.
  // Observation numbers are one apart and need none.
  double* delta =
      t.number("MaxDelta", 1254, 9, row.hasId ? sspMaxDeltaDecimals(row.maxDelta) : 0, 5);
  const int32_t typeCell = t.text("Type", 1255, static_cast<int32_t>(type.size()));
  t.publish("nuv.ssm.IdInformation", 1250);
  t.setText(nameCell, row.name);
  *start = row.start;
  *end = row.end;
  *distinct = row.distinct;
  *delta = row.maxDelta;
  t.setText(typeCell, type);
  t.row();
  t.finish();
}

bool sspAnyResponseValue(const std::vector<SspResponseInfoRow>& responses) {
  // Ten observations with ten missing give 0 and do not count. An empty list returns false.
  for (const SspResponseInfoRow& r : responses)
    if (r.nObs - r.nMiss >= 1) return true;
  return false;
}

void sspWriteResponseInfo(void* manager, int32_t nameWidth, int32_t rows,
                          const std::vector<SspResponseInfoRow>& responses) {
  if (manager == nullptr) return;
  SspOutTable t(manager, "ResponseInfo", 1280, 1608, static_cast<int32_t>(responses.size()));
  // The width is at least 1, even when the caller passes 0.
  const int32_t nameCell = t.text("Name", 1288, std::max(1, nameWidth));
  const int32_t digits = procs::ucpDigitWidth(rows);
  // The three counts share one width taken from the row count, since none of them is sized from
  // its own values.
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
  for (const SspResponseInfoRow& r : responses) {
    // The same cells serve every response, so all eight must be set again before each row is
    // written.
    t.setText(nameCell, r.name);
    *nObs = r.nObs;
    *nMiss = r.nMiss;
    *induced = r.inducedMiss;
    *minimum = r.minimum;
    *maximum = r.maximum;
    *mean = r.mean;
    *stdDev = r.stdDev;
    t.row();
  }
  t.finish();
}

void sspIdInformationExtent(SspIdInformationRow& row, const double* idValues, int32_t rows,
                            double maxSpacing) {
  // The row test keeps idValues[rows - 1] from reading before the array when the group is empty;
  // such a group is treated as having no ID.
  row.hasId = idValues != nullptr && rows > 0;
  row.rows = rows;
  if (row.hasId) {
    // These are the first and last values in row order, not a computed minimum and maximum.
    row.start = idValues[0];
    row.end = idValues[rows - 1];
    row.maxDelta = maxSpacing;
  } else {
    row.name = "OBS";
    row.start = 1.0;
    // With no rows the range is shown as 1 to 0.
    row.end = rows;
    row.maxDelta = 1.0;
  }
}

SspIdInformationView sspIdInformationOf(const SspContext& c) {
  SspIdInformationView view;
  SspIdInformationRow& row = view.row;
  const int32_t n = c.data.nObs;
  const SspTimePattern* pattern = sspFilterRecordsOf(c).timePattern;
  // ID values count only when an ID variable is declared. The call also sets hasId and the name
  // "OBS", so it must come before the name lookup below.
  sspIdInformationExtent(row, c.decls.idVar > 0 ? c.data.idValues : nullptr, n,
                         c.decls.idMaxSpacing);
  if (row.hasId) {
    SspNameBuffer buffer{};
    sspColumnNameAndLabel(c.host, c.data.inputData.handle, c.decls.idVar, &buffer, nullptr);
    // A negative length is raised to 0, because converted to size_t it would become a huge count.
    row.name.assign(buffer.text, static_cast<size_t>(std::max<int16_t>(0, buffer.length)));
  }
  row.format = sspIdFormatText(c.decls.idFormatName, c.decls.idFormatLength,
                               c.decls.idFormatWidth, c.decls.idFormatDecimals);
  row.formatWidth = c.decls.idFormatWidth;
  // Values per point start equal to the response count, so without a time pattern equal spacings
  // of another kind give message 1256.
  view.spacing = {c.decls.idContinuous, c.decls.idMinSpacing, c.decls.idMaxSpacing,
                  c.decls.modelCount, c.decls.modelCount};
  if (pattern != nullptr && pattern->maxPerPoint > 0) view.spacing.perPoint = pattern->maxPerPoint;
  // Without a usable pattern each observation counts as its own time point.
  row.distinct = pattern != nullptr && pattern->timePoints > 0 ? pattern->timePoints : n;
  return view;
}

int32_t sspTabIdInformation(SspContext& context, const SspIdInformationView& view) {
  if (context.options.noPrint != 0) return 0;
  void* manager = sspOutManager(context);
  if (manager == nullptr) return 0;
  // Works on a copy because the view is const and the type message is settled only here, from the
  // spacing.
  SspIdInformationRow row = view.row;
  row.typeMessage = sspIdTypeMessage(view.spacing);
  sspWriteIdInformation(manager, row);
  return 0;
}

SspResponseInfoView sspResponseInfoOf(const SspContext& c) {
  SspResponseInfoView view;
  const int32_t m = c.decls.modelCount, n = c.data.nObs;
  const auto* summaries = static_cast<const SeriesSummary*>(c.data.fsModelRecords);
  // With no MODEL statement or no summaries the loop does not run, and sspTabResponseInfo returns
  // 0 without asking for response values.
  view.known = m > 0 && summaries != nullptr;
  view.rows = n;
  for (int32_t i = 0; view.known && i < m; ++i) {
    const SeriesSummary& s = summaries[i];
    SspResponseInfoRow r;
    r.name = sspOutSymbolName(c.decls.modelDecls[i].response);
    r.nObs = n;
    // The separate missing count, when there is one, takes precedence over the summary's own.
    r.nMiss = c.data.fsModelArrayA != nullptr ? c.data.fsModelArrayA[i] : s.nmiss;
    r.inducedMiss = c.data.fsModelArrayB != nullptr ? c.data.fsModelArrayB[i] : 0;
    // Decided by the summary's nonmissing count, not by nMiss above. With no values the four
    // statistics are shown as missing instead of whatever the summary holds.
    const bool present = s.nonmissing > 0;
    r.minimum = present ? s.minimum : sspOutMissing();
    r.maximum = present ? s.maximum : sspOutMissing();
    r.mean = present ? s.mean : sspOutMissing();
    r.stdDev = present ? s.stdDev : sspOutMissing();
    view.responses.push_back(r);
  }
  return view;
}

int32_t sspTabResponseInfo(SspContext& context, const SspResponseInfoView& view) {
  if (!view.known) return 0;
  int32_t width = 1;
  for (const SspResponseInfoRow& r : view.responses)
    width = std::max(width, static_cast<int32_t>(r.name.size()));
  // The no-print option skips only the table; the check for response values below still runs.
  if (context.options.noPrint == 0)
    sspWriteResponseInfo(sspOutManager(context), width, view.rows, view.responses);
  // A group without any response value has nothing to fit: it ends here with or without the
  // printed table (a fixed-parameter run would otherwise go on to a likelihood of no terms).
  if (view.values == SspResponseValues::Required && !sspAnyResponseValue(view.responses)) {
    sspMessage(context.host, kProcError, kMsgNoResponseValues);
    // The message is issued before returning -1, so the caller need not explain the stop itself.
    return -1;
  }
  return 0;
}

}  // namespace ssm
