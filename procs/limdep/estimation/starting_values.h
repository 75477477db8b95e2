// Starting values of a maximum-likelihood fit from one weighted pass over a BY group's stored
// rows: each equation's least-squares coefficients and scale from the moment matrix, fixed
// starts of the limit, correlation and frontier parameters, then the INIT values and the
// BOUNDS items applied on top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/limdep/groups/stored_rows.h"
#include "procs/limdep/model/model_records.h"
#include "runtime/numeric_limits.h"

namespace limdep {

struct ProcedureContext;
struct RestrictionStore;

// The smallest total weight (and residual sum of squares) that counts as positive.
inline constexpr double kStartTiny = kRtHalfEpsilonRounded;

// The stored rows of a group as the pass reads them.
struct StartRows {
  const ObservationRowLayout* layout = nullptr;
  const double* rows = nullptr;  // `count` rows of layout->rowSize bytes
  int64_t count = 0;
  const GroupTotals* totals = nullptr;
  bool weightNotNormalised = false;  // a WEIGHT variable used as given
  // Per response (set-up order): the formatted texts of a discrete response's levels by level
  // code (empty for the others); the selection conditions compare them. May be null.
  const std::vector<std::vector<std::string>>* levelTexts = nullptr;
};

// One equation's least-squares fit: the inverse of its active columns' cross products (packed),
// the sweep's status of each column ('0' collinear) and the parameters' names.
struct RegressionSummary {
  std::vector<double> inverse;
  std::string pivotStatus;
  int32_t count = 0;
  std::vector<std::string> names;
};

struct StartResult {
  double observationCount = 0;  // the total analysis weight
  int32_t droppedRegressorCount = 0;
  std::vector<RegressionSummary> summaries;  // one per equation
  // Per response (statement order): weighted mean and standard deviation of a response with
  // numeric values; per censoring code 1 and 2 (-2 lower, -1 upper limit), the weight counted.
  std::vector<double> means, stdDevs;
  std::vector<int64_t> lowerCensored, upperCensored;
  // Per discrete response, per level code: the analysis weights, the frequencies and (with a
  // WEIGHT variable) the weights, rescaled by n / W unless used as given.
  std::vector<std::vector<double>> levelWeights, levelFrequencies, levelScaledWeights;
};

// Sweeps the packed order-(d+1) moment matrix [X'X, X'y; y'y] of one equation (d active
// regression parameters, total weight `total`), sets its regression and scale parameters and
// fills `summary`; message 380 while `dropped` (the running count of collinear columns) is
// positive.
void ldvRegressionStart(ProcedureContext& context, EquationRecord& equation, double* matrix,
                        int32_t d, double total, RegressionSummary& summary, int32_t& dropped);

// The starting values of every parameter of `setup` from the group's rows. 0, or 1 after
// message 2026 when the group's total analysis weight is not positive.
int32_t ldvStartingValues(ProcedureContext& context, ModelSetup& setup, const StartRows& rows,
                          StartResult& result);

// Whether the selection value (a discrete selection variable's level text in `text`) satisfies
// the record's conditions, joined left to right by AND and OR.
bool ldvRecordSelects(const SelectionRecord& record, double value, const std::string* text);

// The starts of a sample-selection model: the selection equation over every observation, each
// outcome equation over the observations its record selects (none in two-step estimation).
// Called by ldvStartingValues; 0, or 1 after message 2026.
int32_t ldvSelectionStartingValues(ProcedureContext& context, ModelSetup& setup,
                                   const StartRows& rows, StartResult& result);

// INIT values replace the starts of the parameters they name; then every start is moved inside
// the bounds its BOUNDS items give it. Returns the number of starts a bound moved.
int32_t ldvApplyInitAndBounds(const RestrictionStore* store, ModelSetup& setup);

}  // namespace limdep
