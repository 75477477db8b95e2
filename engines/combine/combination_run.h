// One combination run on plain arrays: the fit span gathered from the inputs (positions where
// the actual value and every source's prediction are present), the encompassing pre-test, the
// weights (combination_methods.h) and the combined forecasts with standard errors and limits;
// for sources that forecast intermittent demand, the combination is taken per demand record.
#pragma once

#include <cstdint>
#include <vector>

#include "engines/combine/combination_methods.h"
#include "engines/combine/combine_options.h"

namespace combine {

// Statuses of combineRun.
enum : int32_t {
  kRunOk = 0,
  kRunBadArgument = -3,
  kRunNoUsableSource = -10,  // every source dropped, or no fit span to weigh them on
  kRunSingular = -11,        // the least-squares system has no unique solution
};

// The demand records of intermittent sources: record r covers the positions up to its end,
// the sum of the interval lengths (each truncated) of records 0..r; the sources' demand
// forecasts are constant over a record, so the combination takes each source's value at the
// record's last position for the whole record.
struct DemandRecords {
  std::vector<double> intervalLengths;
  double base = 0;
  int64_t records = 0;  // records with an interval length (the rest of the data is open)
  int64_t fit = 0, holdout = 0, lead = 0;
  bool given() const { return !intervalLengths.empty(); }
};

struct RunInputs {
  int32_t method = 0;
  int32_t encompassTest = 0;
  int32_t stderrMode = 0;
  int64_t length = 0;
  int64_t fitEnd = 0;                               // weights are estimated over [0, fitEnd)
  std::vector<double> actual;                       // length values (missing past the data)
  std::vector<std::vector<double>> predicted;       // per source, length values
  std::vector<std::vector<double>> standardErrors;  // per source, length values or empty
  std::vector<double> given;             // USERDEF: user weights; AICC: the sources' AICC
  std::vector<double> fixedWeights;      // held as given (not estimated, tested nor rescaled)
  std::vector<double> givenCorrelation;  // k x k; empty: the estimated ones
  MethodOptions options;
  double encompassSignificance = 0.05;
  double alpha = 0.05;
  DemandRecords demand;
};

struct RunResults {
  std::vector<double> weights;  // per source, 0 for a dropped one
  std::vector<uint8_t> kept;
  std::vector<double> predicted, errors, standardErrors, lower, upper;
  std::vector<double> correlation;  // k x k: the sources' error correlations over the fit span
};

int32_t combineRun(const RunInputs& in, RunResults& out);

// Last positions (0-based) of the demand records, as far as they lie in [0, length).
std::vector<int64_t> demandRecordEnds(const DemandRecords& demand, int64_t length);

// The demand records as a table (combine_options.h, option 40): per record its region (the fit,
// holdout and lead counts in turn), last position, interval length (truncated), the actual
// size (value less the base) and the combined size (interval length times the combined rate
// `predicted` at the last position less the base).
std::vector<CombineDemandRow> demandTable(const RunInputs& in,
                                          const std::vector<double>& predicted);

}  // namespace combine
