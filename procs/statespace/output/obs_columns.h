// The observation columns of the OUT= data set that both run paths write: from "Obs" on, per
// response its value, one-step-ahead forecast, residual, forecast standard error and limits,
// smoothed value and standard error, additive-outlier estimate and standard error, and for a
// response with an IRREG item the smoothed irregular with standard error and limits; the shock
// statistic when asked for; then per TREND, COMP and EVAL item with values its filtered value
// and standard error, smoothed value, standard error and limits. The callers say where the
// values live; the column order and the row values are laid down here once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "procs/statespace/output/dataset_table.h"

namespace ssm {

struct SspOutObsResponse {
  std::string name;
  // The response's variable in the input data set (0-based), whose name, label and format its
  // column keeps; -1: a column of the name alone.
  int32_t inputVariable = -1;
  std::string irregularName;  // "": no IRREG columns
  // Per response value (row * R + response).
  const double* actual = nullptr;
  const double* predicted = nullptr;
  const double* predictedVariance = nullptr;
  const double* residual = nullptr;
  const double* smoothed = nullptr;
  const double* smoothedVariance = nullptr;
  const double* aoEstimate = nullptr;
  const double* aoVariance = nullptr;
  // The smoothed irregular: per time point when it is held in the state, else per value.
  bool irregularPerTime = false;
  const double* irregularValue = nullptr;
  const double* irregularVariance = nullptr;
};

// A TREND, COMP or EVAL item with columns; its arrays per response value (a row shows the value
// of its first response).
struct SspOutObsItem {
  std::string name;
  const double *filteredValue = nullptr, *filteredVariance = nullptr;
  const double *smoothedValue = nullptr, *smoothedVariance = nullptr;
};

struct SspOutObsModel {
  double alpha = 0.05;
  std::vector<SspOutObsResponse> responses;
  // The shock statistic of the time point before a row's, at valueOffsets[t] for time point t.
  bool shock = false;
  int32_t stateDim = 0;
  const double* shockChiSq = nullptr;
  const int64_t* valueOffsets = nullptr;
  std::vector<SspOutObsItem> items;
};

// The step's OUTPUT options that shape the observation columns (both run paths): the limits'
// significance level and the shock statistic's request.
void sspOutObsOptions(const SspContext& context, SspOutObsModel& model);

// Names a response's columns after its input variable, found by name without regard to case,
// whose spelling, label and format its observed value keeps: sets s.inputVariable (-1 when the
// input data set has none of that name) and s.name (`name` as the program spells it without one).
void sspNameOutResponse(const SspContext& context, const std::string& name,
                        SspOutObsResponse& s);

// Adds the columns from "Obs" on; `context` describes the responses' input variables.
void sspAddOutObsColumns(SspOutDataTable& table, const SspOutObsModel& model,
                         const SspContext* context = nullptr);

// The time point of every one of `rows` rows: row k belongs to the last time point whose first
// row is not after k (firstRowOfTime null: row k is time point k).
std::vector<int32_t> sspOutRowTimePoints(const int32_t* firstRowOfTime, int32_t rows,
                                         int32_t times);

// Fills the values of row k from "Obs" on into v; returns the slots written. `shock` carries
// the statistic shown from the first row of a time point to its other rows.
int32_t sspFillOutObsRow(const SspOutObsModel& model, const std::vector<int32_t>& points,
                         int32_t times, int32_t k, double* v, double& shock);

// What a run path's OUT= rows of a BY group are made of: `rows` rows over `times` time points
// (firstRowOfTime as in sspOutRowTimePoints), the ID column first when the data set has one
// (idValues per row; null: missing), then `programColumns` values of the program's variables,
// which programRow writes for row k after running the program for it (0, or the failing run's
// status, which ends the group's rows), then the observation columns of `model`.
struct SspOutRowsView {
  bool ready = false;  // the BY group's arrays are there
  SspOutObsModel model;
  int32_t rows = 0;
  int32_t times = 1;
  const int32_t* firstRowOfTime = nullptr;
  bool idColumn = false;
  const double* idValues = nullptr;
  size_t programColumns = 0;
  std::function<int32_t(int32_t k, double* values)> programRow;
};
// The main path's rows of the BY group, after the smoothing stage.
SspOutRowsView sspOutRowsViewOf(SspContext& context);
// Writes the rows into the OUT= data set (when it is open and the view ready) after setting its
// BY values: 0, the host's status for the last row it refused (the writing goes on), or the
// status of a failing program run (the rows before it stay).
int32_t sspWriteOutRows(SspContext& context, const SspOutRowsView& view);

// What a run path's OUT= columns are made of: the input data set's ID variable (0-based; -1:
// none), the program's variables that OUTPUT PDV shows (one read from an input variable keeps
// that variable's name and description; any other is a column of its own name), then the
// observation columns of `model`.
struct SspOutColumnsView {
  int32_t idVariable = -1;
  std::vector<const HostProgramSymbol*> programVariables;
  SspOutObsModel model;
};
// The OUT= column list of both run paths, after SspOutDataTable::begin (which it calls).
void sspDefineOutColumns(SspContext& context, SspOutDataTable& table,
                         const SspOutColumnsView& view);

// The program's own numeric variables that OUTPUT PDV shows, in program order: every plain
// numeric symbol of the compiled program except the ID, the declarations' names, the
// responses, the zero symbol and the automatic variables.
std::vector<HostProgramSymbol*> sspOutProgramVariables(const SspContext& context);

}  // namespace ssm
