// The tables that describe the input of the state space procedure: the DataSet factoid written
// once per step, and per BY group the time index (IdInformation) and the responses
// (ResponseInfo).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// The DataSet factoid: the input data set's name and, when it has one, its label.
void sspTabDataSet(SspContext& context);
// Decimals of the MaxDelta cell for a largest ID spacing m.
int32_t sspMaxDeltaDecimals(double m);
// The message that names the ID's kind of spacing.
struct SspIdSpacing {
  int32_t kind;  // idContinuous: 0 regular, one value per time point; 1 regular, several; 2 other
  double minSpacing, maxSpacing;
  int32_t perPoint;   // values at the fullest time point
  int32_t responses;  // values at a time point with one observation (the MODEL count)
};
int32_t sspIdTypeMessage(const SspIdSpacing& spacing);

// The writers both run paths share. IdInformation's one row: the ID variable's name ("OBS"
// without one), its first and last value (shown in `format`, `formatWidth` wide, with an ID and
// a format; else as whole numbers as wide as the row count), the distinct time points, the
// largest spacing and the message naming the kind of spacing.
struct SspIdInformationRow {
  std::string name;
  bool hasId = false;
  std::string format;  // "YEAR4." or ""
  int32_t formatWidth = 0;
  int32_t rows = 0;
  double start = 1, end = 1, distinct = 1, maxDelta = 1;
  int32_t typeMessage = 1256;
};
void sspWriteIdInformation(void* manager, const SspIdInformationRow& row);
// The row's extent (both run paths): with ID values (one per row; null: no ID) their first and
// last and the largest spacing `maxSpacing`; without, the observation numbers 1 to `rows`, one
// apart, under the name "OBS" (the caller names an ID).
void sspIdInformationExtent(SspIdInformationRow& row, const double* idValues, int32_t rows,
                            double maxSpacing);

// ResponseInfo's row of one response; the counts are shown as wide as `rows` needs.
struct SspResponseInfoRow {
  std::string name;
  int32_t nObs = 0, nMiss = 0, inducedMiss = 0;
  double minimum = 0, maximum = 0, mean = 0, stdDev = 0;
};
// Whether some response has a value (NObs - NMiss >= 1). The BY group is refused without one,
// whether or not the table is printed.
bool sspAnyResponseValue(const std::vector<SspResponseInfoRow>& responses);
// Writes the table with name cells `nameWidth` wide (nothing without a manager).
void sspWriteResponseInfo(void* manager, int32_t nameWidth, int32_t rows,
                          const std::vector<SspResponseInfoRow>& responses);

// What IdInformation and ResponseInfo show, as each run path fills it from its own records (the
// main path: sspIdInformationOf, sspResponseInfoOf; the stored-model path: its run model).
struct SspIdInformationView {
  SspIdInformationRow row;  // its type message from `spacing`
  SspIdSpacing spacing{};
};
SspIdInformationView sspIdInformationOf(const SspContext& context);
// IdInformation of the BY group: the ID variable (or the observation number), its first and
// last value, the number of distinct values, the largest spacing and the kind of spacing. 0;
// nothing under the no-print option.
int32_t sspTabIdInformation(SspContext& context, const SspIdInformationView& view);

// Whether a BY group needs response values: a scoring run does not (a group of time points
// without response values is a forecast from the stored state).
enum class SspResponseValues { Required, Optional };
struct SspResponseInfoView {
  bool known = false;  // false: the run has no response statistics and writes nothing
  int32_t rows = 0;    // the BY group's observation rows
  std::vector<SspResponseInfoRow> responses;
  SspResponseValues values = SspResponseValues::Required;
};
SspResponseInfoView sspResponseInfoOf(const SspContext& context);
// ResponseInfo of the BY group, its name cells as wide as the longest response name. 0, or -1
// with a message when response values are required and no response has a non-missing value,
// whether or not the table is printed.
int32_t sspTabResponseInfo(SspContext& context, const SspResponseInfoView& view);

}  // namespace ssm
