// The per-observation tables that both run paths of the state space procedure write the same
// way: one-step-ahead forecasts of a response (Forecasts), smoothed values of a response at its
// missing observations (SmoothedResponse), the filtered or smoothed estimates of a component
// (FilteredComponent, SmoothedComponent) and the aggregate of a DISTRIBUTEd response
// (AggregateResponse). The callers gather where the values live; these writers only lay them
// out, so the main path and the stored-model path show identical tables.
#pragma once

#include <cstdint>
#include <string>

#include "procs/statespace/output/response_tables.h"
#include "procs/statespace/output/time_column.h"

namespace ssm {

// The rows of a BY group's tables: the output manager, the observation rows, the "Time" column
// (no ID values: no column) and the limits.
struct SspSeriesFrame {
  void* manager = nullptr;
  int64_t rows = 0;
  SspTimeColumnSpec time;
  SspConfidence confidence{};
};

// A series read in place: the value of row r at values[r * stride + shift].
struct SspStridedSeries {
  const double* values = nullptr;
  int64_t stride = 1;
  int64_t shift = 0;
  bool present() const { return values != nullptr; }
  double at(int64_t row) const { return values[row * stride + shift]; }
};

struct SspForecastRows {
  std::string name;  // the response
  SspStridedSeries forecast, variance, actual, residual;
  int64_t firstRow = 0;  // the first row after the diffuse phase
};
// Forecasts: rows firstRow .. rows-1, created and published even without rows.
void sspWriteForecastTable(const SspSeriesFrame& frame, const SspForecastRows& rows);

struct SspSmoothedResponseRows {
  std::string name;
  SspStridedSeries estimate, variance, actual;
  int32_t hint = -1;  // the expected row count (the response's missing values)
};
// SmoothedResponse: one row for each row whose actual value is missing, and no other.
void sspWriteSmoothedResponseTable(const SspSeriesFrame& frame, const SspSmoothedResponseRows& rows);

struct SspComponentRows {
  std::string name;   // the component
  bool filtered = false;
  SspStridedSeries estimate, variance;
  int64_t firstRow = 0;
  // With the second label (catalogue 1611 filtered, 1609 smoothed) in the create records.
  bool secondLabel = false;
};
// FilteredComponent or SmoothedComponent over rows firstRow .. rows-1.
void sspWriteComponentTable(const SspSeriesFrame& frame, const SspComponentRows& rows);

struct SspAggregateRows {
  std::string name;  // the response
  SspStridedSeries actual;
  const double* startFlags = nullptr;  // per row; null: all 0
  // Per time point: the aggregate and its variance; row r belongs to the last time point
  // whose first row is at or before r (firstRowOfTime null: row r is time point r).
  const double* aggregate = nullptr;
  const double* variance = nullptr;
  int32_t timeCount = 0;
  const int32_t* firstRowOfTime = nullptr;
};
// AggregateResponse: every row, the aggregate's standard error by its own rule (a variance
// within 1e-10 of zero is exact, a negative one has none, a missing code passes through).
void sspWriteAggregateTable(const SspSeriesFrame& frame, const SspAggregateRows& rows);

// The aggregate's standard error.
double sspAggregateStdErr(double variance);

}  // namespace ssm
