// What `tidemark fit` reads back from a fitted model object, per series, and how it shows it:
// aligned tables on standard output and the CSV data sets of --out, --outest and --outstat.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/series_options.h"
#include "cli/text_table.h"
#include "framework/operation_records_abi.h"
#include "host/data/data_set.h"

namespace cli {

struct EstimateRow {
  std::string component;  // "AR", "MA", "NUM", "DEN", "SCALE", "MU", ...
  std::string parameter;  // "MA1_1", ...
  std::string variable;   // the series the parameter belongs to
  std::string model;      // fit: the component's model ("WINTERS"); forecast: the model's name
  // Where the parameter belongs: the selection list that held the model, the variable's model
  // symbol, role ("DEPENDENT", "INPUT", "EVENT") and transform, the component's model, the
  // model's label and family code (2 ARIMA, 3 UCM, 4 ESM, 5 IDM, ...), and the status code
  // (nonzero in the row of a series that ended without a model).
  std::string selection, modelVar, varType, transform, compModel, label;
  double status = 0.0;
  int32_t modelKind = 0;
  int32_t factor = 0;
  int32_t lag = 0;
  int32_t shift = 0;
  double estimate = 0.0;
  double standardError = 0.0;
  double tValue = 0.0;
  double probability = 0.0;
};

// A smoothed component over the window rows, from the first row the model used.
struct ComponentSeries {
  std::string name;  // LEVEL, SEASON, ... (a number after the second of a kind)
  std::vector<double> values, standardErrors;
};

// The significance test of one component's final state (a harmonic's, when `harmonic` > 0).
struct ComponentTestRow {
  std::string component;  // LEVEL, SEASON, CYCLE_2, ...
  int32_t harmonic = 0;
  int32_t degreesOfFreedom = 0;
  double chiSquare = 0.0;
  double probability = 0.0;
};

struct SeriesFit {
  std::string name;            // the dependent series
  std::string model;           // the specification's name
  std::vector<double> dates;   // one per window row (observations and forecasts)
  std::vector<double> actual;  // the dependent's values over the window (missing beyond it)
  std::vector<double> predict, standardError, lower, upper, error;
  int64_t observations = 0;  // rows of data; the rows after them are forecasts
  int64_t heldBack = 0;      // last rows of data the model did not see (--back): forecast too
  std::vector<EstimateRow> estimates;
  FitStatistics statistics{};
  bool hasStatistics = false;
  // The statistics of the forecasts of the values held back from the fit (--back).
  FitStatistics heldBackStatistics{};
  bool hasHeldBackStatistics = false;
  std::vector<ComponentSeries> components;
  std::vector<ComponentTestRow> componentTests;
};

// The estimates, the statistics of fit, the components' significance (when tested) and the
// forecasts beyond the data: the tables the commands print, and the HTML report shows.
std::vector<TextTable> seriesFitTables(const SeriesFit& fit, const TimeAxis& axis, double alpha);
// Those tables, printed as aligned text.
void printSeriesFit(const SeriesFit& fit, const TimeAxis& axis, double alpha,
                    std::FILE* out = stdout);

// The CSV data sets; several series get a leading _NAME_ column (always in --outest and
// --outstat). Gives the failure in words, or an empty text.
// Writes a data set as CSV; the failure in words, or an empty text.
std::string writeCsvFile(const std::string& file, const host::DataSet& data);
std::string writeForecasts(const std::string& file, const std::vector<SeriesFit>& fits,
                           const TimeAxis& axis);
std::string writeEstimates(const std::string& file, const std::vector<SeriesFit>& fits);
std::string writeStatistics(const std::string& file, const std::vector<SeriesFit>& fits);
// The three above, each to its file when one is named (an empty name: not written).
std::string writeFitFiles(const std::string& out, const std::string& outest,
                          const std::string& outstat, const std::vector<SeriesFit>& fits,
                          const TimeAxis& axis);
// The smoothed components of each fit, a column per component and one for its standard error.
std::string writeComponents(const std::string& file, const std::vector<SeriesFit>& fits,
                            const TimeAxis& axis);

}  // namespace cli
