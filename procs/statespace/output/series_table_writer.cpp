// The per-observation tables both run paths share.
#include "procs/statespace/output/series_table_writer.h"

#include <algorithm>
#include <cmath>

#include "procs/common/digit_width.h"
#include "procs/common/output_protocol.h"
#include "procs/statespace/output/table_conventions.h"

namespace ssm {
namespace {

// The length goes along explicitly, taken from the string itself.
OutputTextObject* textObject(const std::string& text) {
  return hostOutputName(text.c_str(), static_cast<int64_t>(text.size()));
}

// The label of a limit column: message 1028 or 1029 with the two-character percentage.
OutputTextObject* limitLabel(int32_t message, const SspConfidence& confidence) {
  const std::string text = confidence.percentText();
  return hostOutputCatalogLabel(kSspMessageGroup, message, text.c_str());
}

OutputTextObject* nameLabel(int32_t message, const std::string& name) {
  return hostOutputCatalogLabel(kSspMessageGroup, message, name.c_str());
}

// Cuts the finished message, name included, to 256 bytes; a shorter text passes unchanged.
std::string labelText(int32_t message, const std::string& name) {
  return sspOutText(message, {name}).substr(0, 256);
}

// The returned pointer is the column's cell for the current row: the writers store into it and
// then call row(). One helper keeps the numeric layout of all estimate columns the same.
double* estimateColumn(procs::OutputTableWriter& w, const char* name, OutputTextObject* header) {
  return w.doubleColumn(name, header, -1, -1, 5);
}

// "Obs" and, with ID values, "Time".
struct RowCells {
  // The cells belong to the table writer, so a RowCells is of use only while that writer is. The
  // obs cell is stored to without a test and must be set; a null time cell means the table has no
  // "Time" column.
  int32_t* obs = nullptr;
  double* time = nullptr;
  const double* idValues = nullptr;
  void set(int64_t row) const {
    *obs = static_cast<int32_t>(row + 1);
    // Indexed by the row and not by the time point, so the ID values must cover all rows of the
    // frame.
    if (time != nullptr) *time = idValues[row];
  }
};
RowCells rowCells(procs::OutputTableWriter& w, const SspSeriesFrame& frame) {
  RowCells cells;
  // The column is sized for the largest observation number, which is the row count, even when the
  // table starts later or skips rows.
  cells.obs = w.integerColumn("Obs", hostOutputCatalogText(kSspMessageGroup, 1001), kColCount,
                              procs::ucpDigitWidth(static_cast<int32_t>(frame.rows)));
  cells.time = sspTimeColumnOf(w, frame.time);
  cells.idValues = frame.time.idValues;
  return cells;
}

procs::OutputRecords confidenceVariable(const SspConfidence& confidence) {
  procs::OutputRecords r;
  r.dynamicNumber("Confidence", confidence.confidence);
  return r;
}

// The time point of row r: the last time point whose first row is at or before r.
int32_t timeOfRow(const SspAggregateRows& a, int64_t r) {
  // The first rows must ascend, as the search is binary. With {0, 2, 5}, row 4 finds the 5 at
  // index 2 and gives time point 1. Equal entries give the last of them, and a row before the
  // first entry gives -1, which sspWriteAggregateTable shows as missing.
  if (a.firstRowOfTime == nullptr) return static_cast<int32_t>(r);
  const int32_t* begin = a.firstRowOfTime;
  const int32_t* at = std::upper_bound(begin, begin + a.timeCount, static_cast<int32_t>(r));
  return static_cast<int32_t>(at - begin) - 1;
}

}  // namespace

double sspAggregateStdErr(double v) {
  // Returned as it came and not replaced by sspOutMissing(), so that a particular missing code
  // survives into the table.
  if (sspOutNotFinite(v)) return v;
  // Rounding can leave an exact aggregate with a tiny variance of either sign. Zero here, unlike
  // the missing value of sspLimits, lets the limits close up on the aggregate: 1e-12 and -1e-12
  // both give 0, 0.25 gives 0.5 and -0.1 gives missing.
  if (std::fabs(v) <= 1e-10) return 0.0;
  return v > 0 ? std::sqrt(v) : sspOutMissing();
}

// The four writers share one order of calls: create the table, add its columns, publish it with
// its dynamic variables, then fill the cells and call row() for each line, and finish. The cell
// pointers come from the column calls, so those must precede the loop.
void sspWriteForecastTable(const SspSeriesFrame& frame, const SspForecastRows& f) {
  if (frame.manager == nullptr || !f.forecast.present() || !f.variance.present() ||
      !f.actual.present() || !f.residual.present())
    return;
  const SspConfidence& confidence = frame.confidence;
  procs::OutputTableWriter w(frame.manager, "Forecasts", nameLabel(1032, f.name),
                             hostOutputCatalogLabel(kSspMessageGroup, 1611, nullptr),
                             static_cast<int32_t>(frame.rows));
  const RowCells id = rowCells(w, frame);
  double* value = estimateColumn(w, "Forecast", hostOutputCatalogText(kSspMessageGroup, 1033));
  double* stdErr = estimateColumn(w, "StdErr", hostOutputCatalogText(kSspMessageGroup, 1027));
  double* lower = estimateColumn(w, "LowerCL", limitLabel(1028, confidence));
  double* upper = estimateColumn(w, "UpperCL", limitLabel(1029, confidence));
  double* actual = estimateColumn(w, "Actual", hostOutputCatalogText(kSspMessageGroup, 1034));
  double* error = estimateColumn(w, "Residual", hostOutputCatalogText(kSspMessageGroup, 1035));
  procs::OutputRecords dynamics = confidenceVariable(confidence);
  dynamics.dynamicText("VarName", textObject(f.name));
  w.publish("nuv.ssm.Forecasts", std::move(dynamics));
  // A negative first row is raised to 0. When the first row is at or past the end, the loop adds
  // nothing and the table stays published with its columns alone.
  for (int64_t r = std::max<int64_t>(0, f.firstRow); r < frame.rows; ++r) {
    id.set(r);
    *value = f.forecast.at(r);
    // Reads the forecast back from its cell, so the limits are centred on the number shown. A
    // variance that is not positive leaves the forecast standing without standard error or limits.
    const SspLimits limits = sspLimits(*value, f.variance.at(r), confidence.z);
    *stdErr = limits.stdErr;
    *lower = limits.lower;
    *upper = limits.upper;
    // Any non-finite actual value is shown as the one standard missing value, whatever code it
    // carried; the forecast and the residual go through unchanged.
    const double y = f.actual.at(r);
    *actual = sspOutNotFinite(y) ? sspOutMissing() : y;
    *error = f.residual.at(r);
    w.row();
  }
  w.finish();
}

void sspWriteSmoothedResponseTable(const SspSeriesFrame& frame, const SspSmoothedResponseRows& s) {
  if (frame.manager == nullptr || !s.estimate.present() || !s.variance.present() ||
      !s.actual.present())
    return;
  const SspConfidence& confidence = frame.confidence;
  // The hint is the count of missing values gathered by the caller. The loop doesn't use it: the
  // rows written follow from the actual values alone.
  procs::OutputTableWriter w(frame.manager, "SmoothedResponse", nameLabel(1036, s.name),
                             hostOutputCatalogLabel(kSspMessageGroup, 1609, nullptr), s.hint);
  const RowCells id = rowCells(w, frame);
  double* value =
      estimateColumn(w, "Estimate", hostOutputCatalogLabel(kSspMessageGroup, 1026, nullptr));
  double* stdErr = estimateColumn(w, "StdErr", hostOutputCatalogText(kSspMessageGroup, 1027));
  double* lower = estimateColumn(w, "Lower", limitLabel(1028, confidence));
  double* upper = estimateColumn(w, "Upper", limitLabel(1029, confidence));
  procs::OutputRecords dynamics = confidenceVariable(confidence);
  dynamics.dynamicText("Label", textObject(labelText(1036, s.name)));
  w.publish("nuv.ssm.SmoothedResponse", std::move(dynamics));
  for (int64_t r = 0; r < frame.rows; ++r) {
    // Skipped rows keep their place in the numbering: if rows 3 and 7 lack an actual value, the
    // table has two lines, with Obs 4 and 8.
    if (!sspOutNotFinite(s.actual.at(r))) continue;
    id.set(r);
    *value = s.estimate.at(r);
    const SspLimits limits = sspLimits(*value, s.variance.at(r), confidence.z);
    *stdErr = limits.stdErr;
    *lower = limits.lower;
    *upper = limits.upper;
    w.row();
  }
  w.finish();
}

void sspWriteComponentTable(const SspSeriesFrame& frame, const SspComponentRows& k) {
  if (frame.manager == nullptr || !k.estimate.present() || !k.variance.present()) return;
  const SspConfidence& confidence = frame.confidence;
  // Kept at full length for the "Label" variable; only the table label of the two-label form is
  // cut to 256 bytes.
  const std::string label = sspOutText(k.filtered ? 1030 : 1031, {k.name});
  const char* name = k.filtered ? "FilteredComponent" : "SmoothedComponent";
  // The two forms call different constructors, since the second label and the row hint exist only
  // in the longer one. Columns and rows below are the same for both.
  procs::OutputTableWriter w =
      k.secondLabel ? procs::OutputTableWriter(
                          frame.manager, name, textObject(label.substr(0, 256)),
                          hostOutputCatalogLabel(kSspMessageGroup, k.filtered ? 1611 : 1609,
                                                 nullptr),
                          -1)
                    : procs::OutputTableWriter(frame.manager, name, textObject(label));
  const RowCells id = rowCells(w, frame);
  double* estimate = estimateColumn(w, "Estimate", hostOutputCatalogText(kSspMessageGroup, 1026));
  double* stdErr = estimateColumn(w, "StdErr", hostOutputCatalogText(kSspMessageGroup, 1027));
  double* lower =
      estimateColumn(w, "Lower", textObject(sspOutText(1028, {confidence.percentText()})));
  double* upper =
      estimateColumn(w, "Upper", textObject(sspOutText(1029, {confidence.percentText()})));
  procs::OutputRecords dynamics;
  dynamics.dynamicNumber("Confidence", confidence.confidence)
      .dynamicText("Label", textObject(label))
      .dynamicText("compInfo", textObject(""));
  w.publish("nuv.ssm.ComponentEstimates", dynamics);
  // The caller sets firstRow past the diffuse phase for filtered estimates and to 0 for smoothed
  // ones, so this loop needs no case of its own.
  for (int64_t r = std::max<int64_t>(0, k.firstRow); r < frame.rows; ++r) {
    id.set(r);
    *estimate = k.estimate.at(r);
    const SspLimits limits = sspLimits(*estimate, k.variance.at(r), confidence.z);
    *stdErr = limits.stdErr;
    *lower = limits.lower;
    *upper = limits.upper;
    w.row();
  }
  w.finish();
}

void sspWriteAggregateTable(const SspSeriesFrame& frame, const SspAggregateRows& a) {
  if (frame.manager == nullptr || !a.actual.present() || a.aggregate == nullptr ||
      a.variance == nullptr)
    return;
  const SspConfidence& confidence = frame.confidence;
  procs::OutputTableWriter w(frame.manager, "AggregateResponse", nameLabel(1040, a.name),
                             hostOutputCatalogLabel(kSspMessageGroup, 1609, nullptr), -1);
  const RowCells id = rowCells(w, frame);
  double* response = estimateColumn(w, "Response", hostOutputCatalogText(kSspMessageGroup, 1138));
  int32_t* start =
      w.integerColumn("Start_Flag", hostOutputCatalogText(kSspMessageGroup, 1043), kColCount);
  double* aggregate =
      estimateColumn(w, "Aggregate", hostOutputCatalogText(kSspMessageGroup, 1042));
  double* stdErr = estimateColumn(w, "StdErr", hostOutputCatalogText(kSspMessageGroup, 1027));
  double* lower = estimateColumn(w, "Lower", limitLabel(1028, confidence));
  double* upper = estimateColumn(w, "Upper", limitLabel(1029, confidence));
  procs::OutputRecords dynamics = confidenceVariable(confidence);
  dynamics.dynamicText("Label", textObject(labelText(1040, a.name)));
  w.publish("nuv.ssm.AggregateResponse", std::move(dynamics));
  const int32_t times = a.timeCount;
  for (int64_t r = 0; r < frame.rows; ++r) {
    // The response and its flag are read by row, the aggregate and its variance by time point.
    // Rows sharing a time point therefore repeat the same aggregate, standard error and limits.
    const int32_t t = timeOfRow(a, r);
    id.set(r);
    const double y = a.actual.at(r);
    *response = sspOutNotFinite(y) ? sspOutMissing() : y;
    // The flag is shown truncated toward zero; a missing flag shows as 0.
    const double flag = a.startFlags != nullptr ? a.startFlags[r] : 0.0;
    *start = sspOutNotFinite(flag) ? 0 : static_cast<int32_t>(flag);
    // Guards both array reads below. A row before the first time point (-1) or past the last keeps
    // its line, with its response and flag, but shows no aggregate.
    const bool inRange = t >= 0 && t < times;
    *aggregate = inRange ? a.aggregate[t] : sspOutMissing();
    *stdErr = inRange ? sspAggregateStdErr(a.variance[t]) : sspOutMissing();
    // sspLimits can't serve here, as it gives no limits for a zero variance. With z 1.96, an
    // aggregate of 12 and variance 0.25 gives 11.02 and 12.98; with standard error 0 both limits
    // are 12.
    const bool spread = !sspOutNotFinite(*stdErr) && !sspOutNotFinite(*aggregate);
    *lower = spread ? *aggregate - confidence.z * *stdErr : sspOutMissing();
    *upper = spread ? *aggregate + confidence.z * *stdErr : sspOutMissing();
    w.row();
  }
  w.finish();
}

}  // namespace ssm
