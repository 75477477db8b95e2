// Showing and writing what `tidemark fit` read back from its model objects.
#include "cli/fit_results.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "cli/text_table.h"
#include "host/data/data_set.h"
#include "host/platform/file_text.h"
#include "runtime/missing.h"

namespace cli {
namespace {

// The statistics of fit shown and written, in this order.
struct StatisticField {
  // Serves as the row label in the printed table and as the column name in the CSV, so changing it
  // changes both outputs.
  const char* name;
  // A plain function pointer is enough because the lambdas stored here capture nothing. Integer
  // counts are returned as double too, so one loop can format or write every entry alike.
  double (*value)(const FitStatistics&);
};
// Spells the name once: the text and the member read come from the same token, so
// TM_STATISTIC(MAE) gives the name "MAE" and reads s.MAE. Entries whose shown name differs from
// the member's, such as DFE from dfError, are written out by hand instead.
#define TM_STATISTIC(field)                                                     \
  {                                                                             \
#field, [](const FitStatistics& s) { return static_cast<double>(s.field); } \
  }
// NOBS counts every observation of the span, missing ones included; NMISS says how many of
// them the statistics could not use (a missing actual or predicted value), so that
// NOBS - NMISS - NPARMS is DFE.
const StatisticField kStatistics[] = {
    {"NOBS", [](const FitStatistics& s) { return static_cast<double>(s.nobsSpan); }},
    {"NMISS",
     [](const FitStatistics& s) {
       // Widened to 64 bits before subtracting, so the difference is not taken in a narrower type.
       // With 100 observations in the span, 95 error degrees of freedom and 2 parameters, 100 - 95
       // - 2 gives 3 unusable observations.
       return static_cast<double>(int64_t{s.nobsSpan} - s.dfError - s.nparms);
     }},
    {"NPARMS", [](const FitStatistics& s) { return static_cast<double>(s.nparms); }},
    {"DFE", [](const FitStatistics& s) { return static_cast<double>(s.dfError); }},
    TM_STATISTIC(SSE),
    TM_STATISTIC(MSE),
    TM_STATISTIC(RMSE),
    TM_STATISTIC(UMSE),
    TM_STATISTIC(URMSE),
    TM_STATISTIC(MAPE),
    TM_STATISTIC(MAE),
    TM_STATISTIC(ME),
    TM_STATISTIC(MPE),
    TM_STATISTIC(MAXERR),
    TM_STATISTIC(MINERR),
    TM_STATISTIC(RSQUARE),
    TM_STATISTIC(ADJ_RSQ),
    TM_STATISTIC(AIC),
    TM_STATISTIC(AICC),
    TM_STATISTIC(SBC),
    TM_STATISTIC(APC),
    TM_STATISTIC(MASE),
};
#undef TM_STATISTIC

// The braces fill the column in member order: name, kind, numeric values, text values. A numeric
// column leaves the text values empty; texts() below leaves the numeric ones empty instead.
host::DataColumn numbers(std::string name, std::vector<double> values) {
  return {std::move(name), host::ColumnKind::kNumeric, std::move(values), {}};
}
host::DataColumn texts(std::string name, std::vector<std::string> values) {
  return {std::move(name), host::ColumnKind::kCharacter, {}, std::move(values)};
}

// A fit's vectors may be shorter than its dates. Reading past the end gives a missing value, which
// keeps all columns built from one fit at the same length without the callers checking sizes.
double at(const std::vector<double>& values, size_t row) {
  return row < values.size() ? values[row] : kRtMissing;
}

}  // namespace

// Replaces whatever the file held. Binary mode keeps the line ends exactly as the data set writer
// produces them on every platform. The other write functions here end in this one, so they share
// its way of reporting a failure.
std::string writeCsvFile(const std::string& file, const host::DataSet& data) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out)
    return fmt::format("the file {} cannot be written{}", file, host::unwritableReason(file));
  host::writeDataSet(data, out);
  // The stream buffers its output, so an error such as a full disk may only show once the buffer
  // is pushed out. Testing the stream without this flush could report success for data that never
  // reached the file.
  out.flush();
  if (!out)
    return fmt::format("the file {} cannot be written{}", file, host::unwritableReason(file));
  return {};
}

// Builds the tables in a fixed order: estimates, statistics of fit, component tests, forecasts.
// Only the first is always present; the others are left out when the fit has nothing for them, so
// a caller must not rely on a table's position.
std::vector<TextTable> seriesFitTables(const SeriesFit& fit, const TimeAxis& axis, double alpha) {
  std::vector<TextTable> tables;
  TextTable estimates(fmt::format("Parameter estimates of {} ({})", fit.name, fit.model));
  // Columns that hold something in some row only: the list that held the model, the model, the
  // variable's role and transform and the component's model where it differs from the model.
  const auto any = [&](auto has) {
    return std::any_of(fit.estimates.begin(), fit.estimates.end(), has);
  };
  // Each flag is worked out once over all rows and then decides both the header and the cell of
  // its column, which keeps every row as wide as the header. With no estimates all the flags are
  // false and only the fixed columns remain.
  const bool withSelections = any([](const EstimateRow& row) { return !row.selection.empty(); });
  const bool withModels = any([](const EstimateRow& row) { return !row.model.empty(); });
  const bool withRoles = any([](const EstimateRow& row) { return !row.varType.empty(); });
  const bool withTransforms = any([](const EstimateRow& row) { return !row.transform.empty(); });
  const bool withComponentModels = any(
      [](const EstimateRow& row) { return !row.compModel.empty() && row.compModel != row.model; });
  // The order in which columns are added here must be matched by the order in which cells are
  // pushed in the row loop below; a column added in one place needs its cell at the same position
  // in the other.
  if (withSelections) estimates.addColumn("Selection", Align::kLeft);
  if (withModels) estimates.addColumn("Model", Align::kLeft);
  for (const char* header : {"Component", "Parameter", "Variable"})
    estimates.addColumn(header, Align::kLeft);
  for (const char* header :
       {"Factor", "Lag", "Shift", "Estimate", "Std Error", "t Value", "Pr > |t|"})
    estimates.addColumn(header);
  if (withRoles) estimates.addColumn("Type", Align::kLeft);
  if (withTransforms) estimates.addColumn("Transform", Align::kLeft);
  if (withComponentModels) estimates.addColumn("Component Model", Align::kLeft);
  for (const EstimateRow& row : fit.estimates) {
    std::vector<std::string> cells;
    if (withSelections) cells.push_back(row.selection);
    if (withModels) cells.push_back(row.model);
    for (const std::string* cell : {&row.component, &row.parameter, &row.variable})
      cells.push_back(*cell);
    // The elements of a braced list are const, so each is copied into a local string, and it is
    // that copy which is moved into the row.
    for (std::string cell :
         {std::to_string(row.factor), std::to_string(row.lag), std::to_string(row.shift),
          tableNumber(row.estimate), tableNumber(row.standardError), tableNumber(row.tValue),
          tableNumber(row.probability)})
      cells.push_back(std::move(cell));
    if (withRoles) cells.push_back(row.varType);
    if (withTransforms) cells.push_back(row.transform);
    // One row whose component model differs from its model is enough to show the column; every row
    // then prints its own value, also where the two are equal.
    if (withComponentModels) cells.push_back(row.compModel);
    estimates.addRow(std::move(cells));
  }
  tables.push_back(std::move(estimates));

  // Held-back statistics are shown only beside those of the fit, as a second value column.
  // writeStatistics differs: it writes a held-back row even when the fit itself has no statistics.
  if (fit.hasStatistics) {
    TextTable statistics(fmt::format("Statistics of fit of {}", fit.name));
    statistics.addColumn("Statistic", Align::kLeft);
    // The heading is "Value" while there is a single column of numbers, and "Fit" once it has to
    // be told apart from "Held back".
    statistics.addColumn(fit.hasHeldBackStatistics ? "Fit" : "Value");
    if (fit.hasHeldBackStatistics) statistics.addColumn("Held back");
    for (const StatisticField& field : kStatistics) {
      std::vector<std::string> cells{field.name, tableNumber(field.value(fit.statistics))};
      if (fit.hasHeldBackStatistics)
        cells.push_back(tableNumber(field.value(fit.heldBackStatistics)));
      statistics.addRow(std::move(cells));
    }
    tables.push_back(std::move(statistics));
  }

  if (!fit.componentTests.empty()) {
    TextTable tests(fmt::format("Significance of components of {}", fit.name));
    // The harmonic column appears only if some test is for a single harmonic. In such a table the
    // test of a whole component, with harmonic 0, gets a blank cell so that the row keeps its
    // width.
    const bool harmonics =
        std::any_of(fit.componentTests.begin(), fit.componentTests.end(),
                    [](const ComponentTestRow& row) { return row.harmonic > 0; });
    tests.addColumn("Component", Align::kLeft);
    if (harmonics) tests.addColumn("Harmonic");
    for (const char* header : {"DF", "Chi-Square", "Pr > ChiSq"}) tests.addColumn(header);
    for (const ComponentTestRow& row : fit.componentTests) {
      std::vector<std::string> cells{row.component};
      if (harmonics) cells.push_back(row.harmonic > 0 ? std::to_string(row.harmonic) : "");
      cells.push_back(std::to_string(row.degreesOfFreedom));
      cells.push_back(tableNumber(row.chiSquare));
      cells.push_back(tableNumber(row.probability));
      tests.addRow(std::move(cells));
    }
    tables.push_back(std::move(tests));
  }

  // Forecasts cut to nothing (inputs without future values) leave no table to show.
  if (fit.dates.size() <= static_cast<size_t>(fit.observations)) return tables;
  // Only the text of the headers: the limits themselves are already in the fit. An alpha of 0.05
  // gives 95, and rounding instead of truncating keeps a product that lands just under 95 from
  // being labelled 94.
  const int level = static_cast<int>(std::lround(100.0 * (1.0 - alpha)));
  TextTable forecasts(fmt::format("Forecasts of {}", fit.name));
  forecasts.addColumn("Date", Align::kLeft);
  // With values held back (--back) the table starts at the first of them, beside its forecast.
  const bool heldBack = fit.heldBack > 0;
  if (heldBack) forecasts.addColumn("Actual");
  for (std::string header : {std::string("Forecast"), std::string("Std Error"),
                             fmt::format("Lower {}%", level), fmt::format("Upper {}%", level)})
    forecasts.addColumn(std::move(header));
  // With 100 observations and 12 held back the table starts at row 88: rows 88 to 99 are the
  // held-back values and row 100 is the first beyond the data. With none held back it starts at
  // row 100. The clamp keeps the start from going below zero, which the cast to size_t would turn
  // into a huge index; it requires observations not to be negative.
  const int64_t first = std::clamp<int64_t>(fit.observations - fit.heldBack, 0, fit.observations);
  for (size_t row = static_cast<size_t>(first); row < fit.dates.size(); ++row) {
    std::vector<std::string> cells{dateText(axis, fit.dates[row])};
    if (heldBack) cells.push_back(tableNumber(at(fit.actual, row)));
    // These pointers must stay in the order of the Forecast, Std Error, Lower and Upper headers
    // above, since cells are matched to columns by position alone.
    for (const std::vector<double>* column :
         {&fit.predict, &fit.standardError, &fit.lower, &fit.upper})
      cells.push_back(tableNumber(at(*column, row)));
    forecasts.addRow(std::move(cells));
  }
  tables.push_back(std::move(forecasts));
  return tables;
}

void printSeriesFit(const SeriesFit& fit, const TimeAxis& axis, double alpha, std::FILE* out) {
  for (const TextTable& table : seriesFitTables(fit, axis, alpha)) table.print(out);
}

// Stacks the fits one after another, each with its whole window: the rows of data as well as the
// forecasts, unlike the printed table. Two fits with 112 and 100 dates give 212 rows.
std::string writeForecasts(const std::string& file, const std::vector<SeriesFit>& fits,
                           const TimeAxis& axis) {
  std::vector<std::string> names;
  std::vector<double> dates, actual, predict, standardError, lower, upper, error;
  for (const SeriesFit& fit : fits) {
    // The dates set the number of rows for each fit; any other vector that is shorter is filled
    // with missing values.
    for (size_t row = 0; row < fit.dates.size(); ++row) {
      names.push_back(fit.name);
      dates.push_back(fit.dates[row]);
      actual.push_back(at(fit.actual, row));
      predict.push_back(at(fit.predict, row));
      standardError.push_back(at(fit.standardError, row));
      lower.push_back(at(fit.lower, row));
      upper.push_back(at(fit.upper, row));
      error.push_back(at(fit.error, row));
    }
  }
  host::DataSet data;
  // Taken before the dates are moved into their column below, after which the vector's size could
  // no longer be relied on.
  data.rowCount = static_cast<int64_t>(dates.size());
  if (fits.size() > 1) data.columns.push_back(texts("_NAME_", std::move(names)));
  // The DATE column keeps the kind of the input's date column, so dates and datetimes are written
  // as such. Without a date column the values are written as plain numbers.
  const host::ColumnKind dateKind =
      axis.dates != nullptr ? axis.dates->kind : host::ColumnKind::kNumeric;
  data.columns.push_back({"DATE", dateKind, std::move(dates), {}});
  data.columns.push_back(numbers("ACTUAL", std::move(actual)));
  data.columns.push_back(numbers("PREDICT", std::move(predict)));
  data.columns.push_back(numbers("STD", std::move(standardError)));
  data.columns.push_back(numbers("LOWER", std::move(lower)));
  data.columns.push_back(numbers("UPPER", std::move(upper)));
  data.columns.push_back(numbers("ERROR", std::move(error)));
  return writeCsvFile(file, data);
}

// Writes one row per estimate, so a fit without estimates adds no rows. The vectors grow together,
// one push each per row; a new column needs its push in the loop as well as its entry in the data
// set below.
std::string writeEstimates(const std::string& file, const std::vector<SeriesFit>& fits) {
  // The columns: the estimate itself first, then where it belongs.
  std::vector<std::string> names, models, components, parameters, selections, modelVars, variables,
      varTypes, transforms, compModels, labels;
  std::vector<double> lags, shifts, estimates, errors, tValues, pValues, factors, statuses, kinds;
  for (const SeriesFit& fit : fits) {
    for (const EstimateRow& row : fit.estimates) {
      names.push_back(fit.name);
      // A row that names no model of its own falls back to the name of the fit's specification, so
      // _MODEL_ is empty only when both are.
      models.push_back(row.model.empty() ? fit.model : row.model);
      components.push_back(row.component);
      parameters.push_back(row.parameter);
      lags.push_back(row.lag);
      shifts.push_back(row.shift);
      estimates.push_back(row.estimate);
      errors.push_back(row.standardError);
      tValues.push_back(row.tValue);
      pValues.push_back(row.probability);
      selections.push_back(row.selection);
      modelVars.push_back(row.modelVar);
      variables.push_back(row.variable);
      varTypes.push_back(row.varType);
      transforms.push_back(row.transform);
      compModels.push_back(row.compModel);
      factors.push_back(row.factor);
      labels.push_back(row.label);
      statuses.push_back(row.status);
      kinds.push_back(row.modelKind);
    }
  }
  host::DataSet data;
  // Any of the vectors would give the count, but it has to be read before names is moved away on
  // the next line.
  data.rowCount = static_cast<int64_t>(names.size());
  data.columns.push_back(texts("_NAME_", std::move(names)));
  data.columns.push_back(texts("_MODEL_", std::move(models)));
  data.columns.push_back(texts("Component", std::move(components)));
  data.columns.push_back(texts("Parameter", std::move(parameters)));
  data.columns.push_back(numbers("Lag", std::move(lags)));
  data.columns.push_back(numbers("Shift", std::move(shifts)));
  data.columns.push_back(numbers("Estimate", std::move(estimates)));
  data.columns.push_back(numbers("StdErr", std::move(errors)));
  data.columns.push_back(numbers("TValue", std::move(tValues)));
  data.columns.push_back(numbers("PValue", std::move(pValues)));
  data.columns.push_back(texts("Selection", std::move(selections)));
  data.columns.push_back(texts("ModelVar", std::move(modelVars)));
  data.columns.push_back(texts("Variable", std::move(variables)));
  data.columns.push_back(texts("VarType", std::move(varTypes)));
  data.columns.push_back(texts("Transform", std::move(transforms)));
  data.columns.push_back(texts("CompModel", std::move(compModels)));
  data.columns.push_back(numbers("Factor", std::move(factors)));
  data.columns.push_back(texts("Label", std::move(labels)));
  data.columns.push_back(numbers("Status", std::move(statuses)));
  data.columns.push_back(numbers("ModelKind", std::move(kinds)));
  return writeCsvFile(file, data);
}

std::string writeStatistics(const std::string& file, const std::vector<SeriesFit>& fits) {
  // One row per series over its fit span ("FIT"), and one over the values held back from the
  // fit ("FORECAST") where there are any.
  struct Row {
    // Points into the caller's fits, which are neither changed nor copied while the rows are in
    // use.
    const SeriesFit* fit;
    const FitStatistics* statistics;
    const char* region;
  };
  std::vector<Row> rows;
  for (const SeriesFit& fit : fits) {
    // A fit without statistics still gets its FIT row: the null pointer becomes a missing value in
    // every statistic column, so the series does not vanish from the file. Three series, one of
    // them with values held back, give four rows.
    rows.push_back({&fit, fit.hasStatistics ? &fit.statistics : nullptr, "FIT"});
    if (fit.hasHeldBackStatistics) rows.push_back({&fit, &fit.heldBackStatistics, "FORECAST"});
  }
  host::DataSet data;
  std::vector<std::string> names, models, regions;
  for (const Row& row : rows) {
    names.push_back(row.fit->name);
    models.push_back(row.fit->model);
    regions.push_back(row.region);
  }
  data.rowCount = static_cast<int64_t>(rows.size());
  data.columns.push_back(texts("_NAME_", std::move(names)));
  data.columns.push_back(texts("_MODEL_", std::move(models)));
  // The data set is stored by column, so the outer loop runs over the statistics and the inner one
  // over the rows. Using the same list as the printed table keeps names and order alike in both.
  for (const StatisticField& field : kStatistics) {
    std::vector<double> values;
    for (const Row& row : rows)
      values.push_back(row.statistics != nullptr ? field.value(*row.statistics) : kRtMissing);
    data.columns.push_back(numbers(field.name, std::move(values)));
  }
  data.columns.push_back(texts("_REGION_", std::move(regions)));
  return writeCsvFile(file, data);
}

// Writes in the order forecasts, estimates, statistics and stops at the first failure, giving back
// its text. Files written before the failure stay in place, and the later ones are not attempted.
std::string writeFitFiles(const std::string& out, const std::string& outest,
                          const std::string& outstat, const std::vector<SeriesFit>& fits,
                          const TimeAxis& axis) {
  if (!out.empty()) {
    if (std::string e = writeForecasts(out, fits, axis); !e.empty()) return e;
  }
  if (!outest.empty()) {
    if (std::string e = writeEstimates(outest, fits); !e.empty()) return e;
  }
  if (!outstat.empty()) return writeStatistics(outstat, fits);
  return {};
}

std::string writeComponents(const std::string& file, const std::vector<SeriesFit>& fits,
                            const TimeAxis& axis) {
  // The columns: the union of the fits' components, in the order first met.
  std::vector<std::string> columns;
  // All the column names must be known before any row is built, hence a pass of its own. If one
  // fit has LEVEL and SEASON and the next LEVEL and CYCLE, the columns are LEVEL, SEASON, CYCLE.
  for (const SeriesFit& fit : fits)
    for (const ComponentSeries& c : fit.components)
      if (std::find(columns.begin(), columns.end(), c.name) == columns.end())
        columns.push_back(c.name);
  std::vector<std::string> names;
  std::vector<double> dates;
  // One vector per component column, in step with the names: values[k] and errors[k] belong to
  // columns[k].
  std::vector<std::vector<double>> values(columns.size()), errors(columns.size());
  for (const SeriesFit& fit : fits) {
    for (size_t row = 0; row < fit.dates.size(); ++row) {
      names.push_back(fit.name);
      dates.push_back(fit.dates[row]);
      for (size_t k = 0; k < columns.size(); ++k) {
        const auto found =
            std::find_if(fit.components.begin(), fit.components.end(),
                         [&](const ComponentSeries& c) { return c.name == columns[k]; });
        // A fit that lacks this component still adds a missing value for each of its rows.
        // Skipping it would leave the column shorter than the dates and shift the values of later
        // fits onto the wrong rows.
        values[k].push_back(found != fit.components.end() ? at(found->values, row) : kRtMissing);
        errors[k].push_back(found != fit.components.end() ? at(found->standardErrors, row)
                                                          : kRtMissing);
      }
    }
  }
  host::DataSet data;
  data.rowCount = static_cast<int64_t>(dates.size());
  if (fits.size() > 1) data.columns.push_back(texts("_NAME_", std::move(names)));
  const host::ColumnKind dateKind =
      axis.dates != nullptr ? axis.dates->kind : host::ColumnKind::kNumeric;
  data.columns.push_back({"DATE", dateKind, std::move(dates), {}});
  // Each component is followed directly by its standard errors, as in LEVEL, LEVEL_STD. When no
  // fit has components the file holds just the dates, with the series names if there are several
  // fits.
  for (size_t k = 0; k < columns.size(); ++k) {
    // The name is copied, not moved, because the next line still needs it to form the _STD name.
    data.columns.push_back(numbers(columns[k], std::move(values[k])));
    data.columns.push_back(numbers(columns[k] + "_STD", std::move(errors[k])));
  }
  return writeCsvFile(file, data);
}

}  // namespace cli
