// The parameter estimate tables of both run paths.
#include "procs/statespace/output/parameter_table_writer.h"

#include <algorithm>

#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/output/table_conventions.h"

namespace ssm {
namespace {

// Builds the labelled rows of the parameter estimate tables and writes the two tables. The row
// builders append to the caller's vector and store only labels and a position, so no estimate is
// read until a writer runs. The component writer then looks each position up in its source, while
// derived rows bring their own estimate and variance. Both writers declare their columns, publish
// the table, and then fill the cells and call row() for each line before finish().
std::string indexText(int32_t number, int32_t i, int32_t j) {
  return sspOutText(number, {std::to_string(i), std::to_string(j)});
}

// The cap at 32 is applied before the narrowing cast, so a very long text cannot overflow the
// result.
int32_t lengthOf(const std::string& text) {
  return static_cast<int32_t>(std::min<size_t>(text.size(), 32));
}

}  // namespace

SspParmTableWidths sspParmRowWidths(const std::vector<SspParmRow>& rows) {
  SspParmTableWidths widths;
  for (const SspParmRow& row : rows) {
    widths.component = std::max(widths.component, lengthOf(row.component));
    widths.type = std::max(widths.type, lengthOf(row.type));
    widths.parameter = std::max(widths.parameter, lengthOf(row.parameter));
  }
  return widths;
}

int32_t sspTrendTypeMessage(int32_t kind) {
  // Indexed by the distance from the first kind, so the entries must follow the numbering of the
  // kinds, not of the messages: the fourth kind gives 1125 and the fifth 1124.
  constexpr int32_t types[] = {1121, 1122, 1123, 1125, 1124, 1129, 1143, 1144, 1168};
  return kind >= kSspTrendRandomWalk && kind <= kSspTrendArma ? types[kind - kSspTrendRandomWalk]
                                                              : 0;
}

std::vector<SspTrendSlotRow> sspTrendSlotRows(int32_t kind, int32_t order) {
  using S = SspTrendSlot;
  constexpr SspTrendSlotRow variance{S::Variance, 1126}, slope{S::SlopeVariance, 1127},
      damping{S::Damping, 1114}, level{S::InitialLevel, 1169}, second{S::InitialSlope, 1170};
  switch (kind) {
    case kSspTrendRandomWalk:
      return {variance, level};
    case kSspTrendLocalLinear:
      return {variance, slope, level, second};
    case kSspTrendDampedLocalLinear:
      return {variance, slope, damping, level};
    case kSspTrendPolySpline:
      if (order > 1) return {variance, level, second};
      return {variance, level};
    case kSspTrendArma:
      return {{S::Variance, 1165}};
    default:
      // The decay and growth kinds.
      if (sspTrendTypeMessage(kind) != 0) return {variance, damping, level};
      return {};
  }
}

void sspTransitionParmRows(int32_t form, int32_t count, int32_t first, int32_t width,
                           const std::string& component, std::vector<SspParmRow>& rows) {
  // A negative first position marks a group without estimated parameters; like a count of 0, it
  // adds no rows.
  if (count <= 0 || first < 0) return;
  const std::string type = sspOutText(1115);
  // At least 1, because the full form divides by it.
  const int32_t n = std::max(1, width);
  const bool full = form == kSspFormFull;
  // Full elements run row by row: with width 3, e = 5 is labelled (2, 3). In the other forms the
  // same element is (6, 6).
  for (int32_t e = 0; e < count; ++e)
    rows.push_back({component, type,
                    indexText(1110, full ? e / n + 1 : e + 1, full ? e % n + 1 : e + 1),
                    first + e});
}

void sspCovarianceParmRows(int32_t form, int32_t count, int32_t first, int32_t columns,
                           const std::string& component, int32_t type, int32_t diagonalLabel,
                           int32_t generalLabel, std::vector<SspParmRow>& rows) {
  if (count <= 0 || first < 0) return;
  const std::string typeText = sspOutText(type);
  const int32_t k = std::max(1, columns);
  int32_t row = 0, column = 0;
  for (int32_t e = 0; e < count; ++e) {
    const int32_t position = first + e;
    if (form == kSspFormFull) {
      rows.push_back({component, typeText, indexText(generalLabel, row + 1, column + 1), position});
      // Row r closes after min(r + 1, k) elements. With 2 columns the labels run (1,1), (2,1),
      // (2,2), (3,1), (3,2), (4,1).
      if (++column >= std::min(row + 1, k)) {
        column = 0;
        ++row;
      }
    } else {
      rows.push_back({component, typeText, indexText(diagonalLabel, e + 1, e + 1), position});
    }
  }
}

void sspWriteNamedParameterTable(void* manager, int32_t width,
                                 const std::vector<std::string>& names, const double* values,
                                 const double* covariance) {
  if (manager == nullptr || names.empty() || values == nullptr || covariance == nullptr) return;
  const int32_t count = static_cast<int32_t>(names.size());
  SspOutTable t(manager, "NamedParameterEstimates", 1101, 1602, count);
  const int32_t name = t.text("Parameter", 1103, std::clamp(width, 1, 32));
  // The numeric columns return pointers to cells that are reused for each line, so they must be
  // set before row() is called.
  double* estimate = t.estimate("Estimate", 1104);
  double* stdErr = t.estimate("StdErr", 1105);
  double* tValue = t.tValue("tValue", 1106);
  t.publish("nuv.ssm.ParameterEstimates", 1100);
  for (int32_t i = 0; i < count; ++i) {
    t.setText(name, sspOutCutName(names[static_cast<size_t>(i)]));
    *estimate = values[i];
    const SspEstimateStats s = sspEstimateStats(*estimate, sspPackedDiagonal(covariance, i));
    *stdErr = s.stdErr;
    *tValue = s.tValue;
    t.row();
  }
  t.finish();
}

void sspWriteComponentParameterTable(void* manager, const SspParmTableWidths& widths,
                                     int32_t hint, const std::vector<SspParmRow>& rows,
                                     const SspParmSource& source) {
  // The source is not tested here, since derived rows can be written without one.
  if (manager == nullptr || rows.empty()) return;
  SspOutTable t(manager, "ParameterEstimates", 1108, 1603, hint);
  const int32_t componentCell = t.text("Component", 1102, std::clamp(widths.component, 1, 32));
  const int32_t typeCell = t.text("Type", 1109, std::clamp(widths.type, 1, 32));
  const int32_t parameterCell = t.text("Parameter", 1103, std::clamp(widths.parameter, 1, 32));
  double* estimate = t.estimate("Estimate", 1104);
  double* stdErr = t.estimate("StdErr", 1105);
  double* tValue = t.tValue("tValue", 1106);
  t.publish("nuv.ssm.ParameterEstimates1", 1108);
  for (const SspParmRow& row : rows) {
    // Tested for each row, so one position out of range drops only its own row.
    const bool present = source.values != nullptr && source.covariance != nullptr &&
                         row.position >= 0 && row.position < source.count;
    if (!row.derived && !present) continue;
    t.setText(componentCell, sspOutCutName(row.component));
    t.setText(typeCell, sspOutCutName(row.type));
    t.setText(parameterCell, sspOutCutName(row.parameter));
    *estimate = row.derived ? row.estimate : source.values[row.position];
    // Positions count within the source, but the covariance spans all parameters: with offset 4,
    // position 2 reads values[2] and diagonal 6. The sum is formed in 64 bits.
    const double variance =
        row.derived ? row.variance
                    : sspPackedDiagonal(source.covariance, int64_t{source.offset} + row.position);
    const SspEstimateStats s = sspEstimateStats(*estimate, variance);
    *stdErr = s.stdErr;
    *tValue = s.tValue;
    t.row();
  }
  t.finish();
}

}  // namespace ssm
