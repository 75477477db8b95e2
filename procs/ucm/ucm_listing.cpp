// The minimal listing and the names of the parameter and component kinds.
#include "procs/ucm/ucm_listing.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engines/ucm/component_item.h"
#include "engines/ucm/cycle_period.h"
#include "engines/ucm/work_model.h"
#include "runtime/missing.h"
#include "tidemark/host/optimizer_abi.h"

namespace ucm {
namespace {

// Missing, infinite and NaN values all print as a single period. Others keep six significant
// digits, so 1234567 becomes 1.23457e+06; the longest such text, with sign and exponent, fits
// easily in the buffer.
std::string number(double value) {
  if (rtIsMissing(value) || !std::isfinite(value)) return ".";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

// The cells are handed over as one flat array, row after row, and the host gets only the row and
// column counts. Each row must therefore have exactly as many cells as there are headers, or later
// cells would shift into the wrong columns. The pointers refer to the strings in rows, which must
// stay unchanged until the call returns.
void table(ProcHost* host, const char* title, const std::vector<const char*>& headers,
           const std::vector<uint8_t>& numeric, const std::vector<std::vector<std::string>>& rows) {
  std::vector<const char*> cells;
  for (const auto& row : rows)
    for (const auto& cell : row) cells.push_back(cell.c_str());
  const ProcTable t{title,          static_cast<int32_t>(headers.size()), headers.data(),
                    numeric.data(), static_cast<int64_t>(rows.size()),    cells.data()};
  host->writeTable(host, &t);
}

}  // namespace

// The three season variances share one name, as do the three cycle parameters; a kind without a
// case of its own falls to "Regression".
const char* ucpParameterComponent(int32_t kind) {
  switch (kind) {
    case kParamIrregularVariance:
    case kParamIrregularArma:
      return "Irregular";
    case kParamLevelVariance:
      return "Level";
    case kParamSlopeVariance:
      return "Slope";
    case kParamSeasonVariance:
    case kParamHarmonicSeasonVariance:
    case kParamBlockSeasonVariance:
      return "Season";
    case kParamCycleVariance:
    case kParamCycleDamping:
    case kParamCycleFrequency:
      return "Cycle";
    case kParamAutoregVariance:
    case kParamAutoregDamping:
      return "AutoReg";
    case kParamDepLag:
      return "DepLag";
    default:
      return "Regression";
  }
}

// Any status of zero or above counts as converged. Negative ones give 1 for a failed start, 2 for
// a stop at a limit and 4 for the rest; 3 is not returned. The OUTEST= writer picks its status
// text from this code: 0, then 1 or 2 together, then anything higher.
int32_t ucpConvergenceCode(int32_t searchStatus) {
  if (searchStatus >= 0) return 0;  // the gradient, objective and step criteria all converge
  switch (searchStatus) {
    case kOptimizerStartFailed:
      return 1;
    case kOptimizerStoppedAtLimit:
      return 2;
    default:
      return 4;
  }
}

// Only a cycle's frequency is converted, to the period 2 pi / frequency, with its standard error
// converted alongside: a frequency of about 0.5236 is shown as 12. Other kinds pass through
// unchanged.
UcpShownEstimate ucpShownEstimate(int32_t kind, double estimate, double standardError) {
  if (kind != kParamCycleFrequency) return {estimate, standardError};
  const UcmCyclePeriod shown = ucmCyclePeriod(estimate, standardError);
  return {shown.period, shown.standardError};
}

// The frequency kind is called "Period" to match the value that ucpShownEstimate gives for it.
const char* ucpParameterName(int32_t kind) {
  switch (kind) {
    case kParamCycleDamping:
    case kParamAutoregDamping:
      return "Damping Factor";
    case kParamCycleFrequency:
      return "Period";
    case kParamIrregularArma:
      return "ARMA Coefficient";
    case kParamDepLag:
      return "Phi";
    default:
      return "Error Variance";
  }
}

// These are the kinds of component series, a separate set of constants from the parameter kinds,
// so the two must not be mixed. The name carries no number: two cycles both read "Cycle".
const char* ucpComponentSeriesName(int32_t kind) {
  switch (kind) {
    case kUcmSeriesIrregular:
      return "Irregular";
    case kUcmSeriesLevel:
      return "Level";
    case kUcmSeriesSlope:
      return "Slope";
    case kUcmSeriesSeason:
    case kUcmSeriesHarmonicSeason:
    case kUcmSeriesBlockSeason:
      return "Season";
    case kUcmSeriesCycle:
      return "Cycle";
    case kUcmSeriesAutoreg:
      return "AutoReg";
    default:
      return "Signal";
  }
}

// A group without results, or a step with printing turned off, writes nothing.
void ucpWriteMinimalListing(UcpContext& context, const UcpGroupOutcome& outcome) {
  const UcpGroupResults* r = outcome.results;
  if (r == nullptr || context.noPrint) return;
  ProcHost* host = context.host;
  std::vector<std::vector<std::string>> rows;
  for (int32_t i = 0; i < r->estimateCount; ++i) {
    const UcpEstimateRow& e = r->estimates[i];
    rows.push_back({ucpParameterComponent(e.kind), ucpParameterName(e.kind), number(e.estimate),
                    number(e.standardError), number(e.tValue), number(e.pValue)});
  }
  table(host, "Final Estimates of the Free Parameters",
        {"Component", "Parameter", "Estimate", "Approx Std Error", "t Value", "Approx Pr > |t|"},
        {0, 0, 1, 1, 1, 1}, rows);
  const UcpFitRecord& f = r->fit;
  table(host, "Likelihood Based Fit Statistics", {"Statistic", "Value"}, {0, 1},
        {{"Non-missing Observations Used", std::to_string(f.observations)},
         {"Diffuse Elements", std::to_string(f.diffuseCount)},
         {"Estimated Parameters", std::to_string(f.parameterCount)},
         {"Diffuse Log Likelihood", number(f.logLikelihood)},
         {"AIC (smaller is better)", number(f.aic)},
         {"AICC (smaller is better)", number(f.aicc)},
         {"BIC (smaller is better)", number(f.bic)}});
  // Without forecasts the listing ends after the first two tables.
  if (r->forecasted == 0) return;
  const UcpForecastSeries& fc = r->forecast;
  const UcpByGroupData* group = outcome.group;
  rows.clear();
  // The series hold the n values of the span and then the lead, so only the lead is listed: n =
  // 100 and lead = 12 give t from 100 to 111. The ID values are counted from the start of the
  // group instead, hence the shift by forecastFirst: with 20 there, t = 100 reads ID 120.
  for (int32_t t = fc.n; t < fc.n + fc.lead; ++t) {
    const size_t at = static_cast<size_t>(group->forecastFirst + t);
    const double id = group != nullptr && at < group->ids.size() ? group->ids[at] : t + 1.0;
    rows.push_back({number(id), number(fc.predicted[t]), number(fc.standardError[t]),
                    number(fc.lower[t]), number(fc.upper[t])});
  }
  // The title is kept in a named string because the table takes a bare pointer to its text, which
  // must live through the call. With 500 replications it reads "Forecasts (bootstrap standard
  // errors, 500 replications)".
  const std::string title = r->bootstrapReplications > 0
                                ? "Forecasts (bootstrap standard errors, " +
                                      std::to_string(r->bootstrapReplications) + " replications)"
                                : std::string("Forecasts");
  table(host, title.c_str(), {"ID", "Forecast", "Standard Error", "Lower", "Upper"},
        {1, 1, 1, 1, 1}, rows);
}

}  // namespace ucm
