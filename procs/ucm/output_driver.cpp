// Output of each BY group of the unobserved components procedure.
#include "procs/ucm/output_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engines/ucm/component_item.h"
#include "engines/ucm/work_model.h"
#include "framework/fit_statistics.h"
#include "procs/common/output_protocol.h"
#include "procs/common/procedure_frame.h"
#include "procs/ucm/output_decomposition.h"
#include "procs/ucm/output_descriptions.h"
#include "procs/ucm/output_format.h"
#include "procs/ucm/output_likelihood_grid.h"
#include "procs/ucm/output_outlier_tables.h"
#include "procs/ucm/output_parameter_tables.h"
#include "procs/ucm/output_parameters.h"
#include "procs/ucm/output_plots.h"
#include "procs/ucm/output_regression.h"
#include "procs/ucm/output_score_check.h"
#include "procs/ucm/output_season_panels.h"
#include "procs/ucm/output_tables.h"
#include "procs/ucm/output_text.h"
#include "procs/ucm/transfer_parameter_rows.h"
#include "procs/ucm/ucm_grammar.h"
#include "procs/ucm/ucm_message_numbers.h"
#include "runtime/missing.h"

namespace ucm {
namespace {

// The first statement of this name in the chain, or null when the step has none. The chain starts
// at context.root, which is the PROC statement itself.
const ProcStatement* statement(const UcpContext& context, const char* name) {
  for (const ProcStatement* s = context.root; s != nullptr; s = s->next)
    if (std::strcmp(s->name, name) == 0) return s;
  return nullptr;
}

using procs::flagSet;

// The statement of a component, for its print and plot requests.
const UcpComponent* componentStatement(const UcpContext& c, int32_t code, int32_t instance) {
  // Kinds that can occur once ignore the instance. For the others it indexes the context's list,
  // and null comes back when it is past the end. A code without a case also gives null, and
  // fillComponents then leaves that series' requests at their defaults. The instance must not be
  // negative, as just its upper bound is checked.
  switch (code) {
    case kUcpIrregular:
      return &c.irregular;
    case kUcpLevel:
      return &c.level;
    case kUcpSlope:
      return &c.slope;
    case kUcpAutoreg:
      return &c.autoreg;
    case kUcpSeason:
      return instance < static_cast<int32_t>(c.seasons.size()) ? &c.seasons[instance] : nullptr;
    case kUcpCycle:
      return instance < static_cast<int32_t>(c.cycles.size()) ? &c.cycles[instance] : nullptr;
    case kUcpBlockSeason:
      return instance < static_cast<int32_t>(c.blockSeasons.size()) ? &c.blockSeasons[instance]
                                                                    : nullptr;
    case kUcpTransfer:
      return instance < static_cast<int32_t>(c.transfers.size()) ? &c.transfers[instance] : nullptr;
    default:
      return nullptr;
  }
}

void spanRows(const UcpContext& context, const UcpSpanSummary& summary,
              std::vector<UcpSpanRowOut>& rows) {
  rows.clear();
  // Summaries and variables are paired by position, and the loop stops at the shorter list. The
  // first and last positions belong to the span, so they repeat on each row.
  for (size_t v = 0; v < summary.variables.size() && v < context.variables.size(); ++v) {
    const SeriesSummary& s = summary.variables[v];
    rows.push_back({context.variables[v].name, summary.first, summary.last, s.nobs, s.nmiss,
                    s.minimum, s.maximum, s.mean, s.stdDev});
  }
}

// The estimate of a parameter kind for component instance j, or the statement's value.
double estimateOf(const UcpGroupResults& r, std::initializer_list<int32_t> kinds, int32_t j,
                  double given) {
  // The estimates are searched in their own order, so with several kinds the first estimate that
  // fits any of them wins, whatever the order of the kinds. Without a match the variance, damping
  // or frequency was not estimated and `given` is returned.
  for (int32_t k = 0; k < r.estimateCount; ++k)
    for (int32_t kind : kinds)
      if (r.estimates[k].kind == kind && r.estimates[k].component == j)
        return r.estimates[k].estimate;
  return given;
}

void describeComponents(const UcpContext& c, const UcpGroupResults& r, UcpOutputGroup& g) {
  // The last point of the span, not of the lead. The level and slope shown in the descriptions are
  // the smoothed ones at this point.
  const int32_t last = r.forecast.n - 1;
  for (const UcpSeriesOut& s : g.components) {
    // An empty span gives last = -1, and without smoothing there is no series to read; in both
    // cases the level and slope fields keep their earlier values.
    if (last < 0 || s.smoothed == nullptr) continue;
    if (s.code == kUcpLevel) {
      g.levelEstimate = s.smoothed[last];
      g.levelVariance = s.smoothedVariance[last];
    } else if (s.code == kUcpSlope) {
      g.slopeEstimate = s.smoothed[last];
      g.slopeVariance = s.smoothedVariance[last];
    }
  }
  const bool severalSeasons = c.seasons.size() > 1, severalCycles = c.cycles.size() > 1;
  // Descriptions are appended in the order of the context's seasons, and ucpDescribeMoreComponents
  // later finds them again by the same index.
  for (size_t j = 0; j < c.seasons.size(); ++j) {
    const UcpSeason& season = c.seasons[j];
    g.seasonDescriptions.push_back(
        {severalSeasons ? "Season " + std::to_string(j + 1) : "Season", season.trigonometric,
         season.length,
         estimateOf(r, {kParamSeasonVariance, kParamHarmonicSeasonVariance},
                    static_cast<int32_t>(j), season.variance)});
  }
  for (size_t j = 0; j < c.cycles.size(); ++j) {
    const UcpCycle& cycle = c.cycles[j];
    UcpCycleDescription d;
    d.name = severalCycles ? "Cycle " + std::to_string(j + 1) : "Cycle";
    d.order = cycle.order;
    const int32_t i = static_cast<int32_t>(j);
    d.rho = estimateOf(r, {kParamCycleDamping}, i, cycle.rho);
    // A cycle counts as undamped only when its damping factor is fixed at exactly 1; an estimated
    // factor makes it damped even if the estimate is 1.
    d.damped = !(cycle.rhoFixed && cycle.rho == 1);
    // The statement gives a period but the estimate is a frequency, so the given value is
    // converted first: a period of 12 gives 2*pi/12, about 0.5236. A missing period stays missing
    // unless the frequency was estimated.
    const double given = !rtIsMissing(cycle.period) ? 2 * M_PI / cycle.period : kRtMissing;
    d.frequency = estimateOf(r, {kParamCycleFrequency}, i, given);
    // Turned back from the frequency finally chosen, so that the two agree: 0.5236 gives about 12.
    // A zero or missing frequency has no period, and the test also keeps the division from using
    // zero.
    d.period = !rtIsMissing(d.frequency) && d.frequency > 0 ? 2 * M_PI / d.frequency : kRtMissing;
    d.errorVariance = estimateOf(r, {kParamCycleVariance}, i, cycle.variance);
    // Missing until ucpDescribeMoreComponents finds a final-state test for this cycle.
    d.amplitude = kRtMissing;
    d.levelRatio = kRtMissing;
    g.cycleDescriptions.push_back(d);
  }
}

// The annual panels the SEASON statements ask for (S_ANNUAL, F_ANNUAL), filtered before
// smoothed; a component without a usable axis stops the panels of the group.
void plotSeasonPanels(const UcpContext& context, const UcpOutputGroup& g, void* manager) {
  // Indexed by the series' instance below, so the list has to keep the order of the statements.
  std::vector<const ProcStatement*> seasons;
  for (const ProcStatement* s = context.root; s != nullptr; s = s->next)
    if (std::strcmp(s->name, "SEASON") == 0) seasons.push_back(s);
  for (const UcpSeriesOut& s : g.components) {
    if (s.code != kUcpSeason || s.instance >= static_cast<int32_t>(seasons.size())) continue;
    for (const auto& [annualFlag, filtered] : {std::pair{pos::kSeasonPlotFilteredAnnual, 1},
                                               std::pair{pos::kSeasonPlotSmoothedAnnual, 0}}) {
      if (!flagSet(seasons[s.instance], annualFlag)) continue;
      // A nonzero result means the panel could not be drawn. The message is issued once and the
      // remaining panels, also those of later seasons, are left out.
      if (ucpPlotSeasonPanel(manager, g, s, filtered) != 0) {
        hostIssueMessage(1, kUcpMessageGroup, kMsgSeasonTooFewCyclesForPanels, nullptr);
        return;
      }
    }
  }
}

// The significance rows: the irregular's test at the last point when the outlier check ran,
// then the final-state tests of the components in the state, numbered within a kind when the
// model has more than one of it.
void significanceRows(const UcpGroupResults& r, std::vector<UcpSignificanceOut>& rows) {
  rows.clear();
  if (r.additiveOutliers != nullptr)
    rows.push_back({"Irregular", r.irregularDegrees, r.irregularChiSquare, r.irregularPValue});
  // Both lists are indexed by series code, so a code must stay below 32. Counting needs its own
  // pass before the naming, because the first of two components must already know that it gets a
  // number.
  std::vector<int32_t> counts(32, 0), seen(32, 0);
  for (int32_t i = 0; i < r.significanceCount; ++i)
    ++counts[ucpSeriesCodeOfKind(r.significance[i].kind)];
  for (int32_t i = 0; i < r.significanceCount; ++i) {
    const UvcSignificanceRow& t = r.significance[i];
    const int32_t code = ucpSeriesCodeOfKind(t.kind);
    std::string name = ucpComponentSeriesName(t.kind);
    const int32_t number = ++seen[code];
    // Two components of one code get " 1" and " 2" after their name; a single one keeps the bare
    // name. Kinds that share a series code also share the numbering.
    if (counts[code] > 1) name.append(1, ' ').append(std::to_string(number));
    rows.push_back({name, t.df, t.chiSquare, t.pValue});
  }
}

// The dependent and ID variables' names and formats and the run's display settings.
void describeRun(const UcpContext& context, UcpOutputGroup& g) {
  ProcHost* host = context.host;
  // Without variables the name is empty. The label is set to the name as well.
  g.depName = context.variables.empty() ? "" : context.variables[0].name;
  g.depLabel = g.depName;
  g.hasId = context.idVariable >= 0;
  if (g.hasId) {
    g.idName = host->variableName(context.data, context.idVariable);
    char name[40] = {};
    int16_t length = 0, width = 9, narrow = 7;
    if (context.hasInterval) {
      // The call fills in the name, its length and the width, from which the format is put
      // together: a name of five characters, MONYY, and width 7 give "MONYY7.". Without an
      // interval the ID is shown as DATE9.
      ucpIntervalFormat(&context.interval, name, &length, &width, &narrow);
      g.idFormat = std::string(name, static_cast<size_t>(length)) + std::to_string(width) + ".";
      g.idWidth = width;
    } else {
      g.idFormat = "DATE9.";
      g.idWidth = 9;
    }
  }
  g.forecastAlpha = context.alpha;
  g.estimateAlpha = context.estimateAlpha;
  g.estimateVerbose = context.estimateVerbose;
  g.alternateLikelihoodRows = context.alternateLikelihoodRows;
  g.debugNoRecovery = !context.run.recovery;
  g.noPlotLimits = flagSet(context.root, pos::kProcNoClm);
}

// Print requests of the FORECAST statement (the component statements' are read per component).
void readPrintRequests(const UcpContext& context, UcpOutputGroup& g) {
  const ProcStatement* forecast = statement(context, "FORECAST");
  // Combined with each FORECAST request below, so that asking for all turns on the four tables
  // without their own flags.
  const bool printAll = flagSet(forecast, pos::kForPrintAll);
  g.printFitSpanForecasts = flagSet(forecast, pos::kForPrintForecasts) || printAll;
  g.printTrend = flagSet(forecast, pos::kForPrintTrend) || printAll;
  g.printDecomposition = flagSet(forecast, pos::kForPrintDecomp) || printAll;
  g.printFilteredDecomposition = flagSet(forecast, pos::kForPrintFilteredDecomp) || printAll;
}

// Plot requests: the PROC statement's PLOTS= and the ESTIMATE and FORECAST statements' PLOT=.
void readPlotRequests(const UcpContext& context, UcpOutputGroup& g) {
  const ProcStatement* forecast = statement(context, "FORECAST");
  const ProcStatement* estimate = statement(context, "ESTIMATE");
  const ProcStatement* proc = context.root;
  using namespace pos;
  // The ESTIMATE statement's request for all plots reaches further than its own plots: forecastAll
  // below starts from this value, so the forecast and decomposition plots come on too. The PROC
  // statement's request for all residual plots enters only residualAll.
  const bool all = context.plotsAll || flagSet(estimate, kEstPlotAll);
  const bool residualAll = all || flagSet(proc, kProcPlotResidualAll);
  // A residual plot asked for by the PROC statement or by the ESTIMATE statement.
  auto residualPlot = [&](ProcFlag procFlag, EstimateFlag estimateFlag) {
    return residualAll || flagSet(proc, procFlag) || flagSet(estimate, estimateFlag);
  };
  // Not a residual plot, so it does not go through residualPlot and a request for all residual
  // plots leaves it off.
  g.plotModel = all || flagSet(estimate, kEstPlotModel);
  g.plotResidual = residualPlot(kProcPlotResidual, kEstPlotResidual);
  g.plotResidualHistogram = residualPlot(kProcPlotHistogram, kEstPlotHistogram);
  g.plotResidualAcf = residualPlot(kProcPlotAcf, kEstPlotAcf);
  g.plotResidualPacf = residualPlot(kProcPlotPacf, kEstPlotPacf);
  g.plotResidualPanel = residualPlot(kProcPlotPanel, kEstPlotPanel);
  g.plotResidualLoess = residualPlot(kProcPlotLoess, kEstPlotLoess);
  g.plotResidualWhiteNoise = residualPlot(kProcPlotWhiteNoise, kEstPlotWhiteNoise);
  g.plotCusum = residualPlot(kProcPlotCusum, kEstPlotCusum);
  g.plotCusumSq = residualPlot(kProcPlotCusumSq, kEstPlotCusumSq);
  g.plotResidualQq = residualPlot(kProcPlotQq, kEstPlotQq);
  // Worked out after the requests above are complete. A request for the model plot alone also
  // counts, and then the default residual panel is not drawn.
  const bool anyModelPlot = g.plotModel || g.plotResidual || g.plotResidualHistogram ||
                            g.plotResidualAcf || g.plotResidualPacf || g.plotResidualPanel ||
                            g.plotResidualLoess || g.plotResidualWhiteNoise || g.plotCusum ||
                            g.plotCusumSq || g.plotResidualQq;
  // Without a request the residual panel is drawn, unless PLOT=NONE.
  if (!anyModelPlot && !flagSet(estimate, kEstPlotNone)) g.plotResidualPanel = true;
  const bool forecastAll = all || flagSet(forecast, kForPlotAll);
  // On by default and turned off by PLOT=NONE alone, unlike the requests after it. With
  // plotForecasts also set, writeGroup draws both forecast plots.
  g.plotForecastsOnly = !flagSet(forecast, kForPlotNone);
  g.plotForecasts = forecastAll || flagSet(forecast, kForPlotForecasts);
  g.plotTrend = forecastAll || flagSet(forecast, kForPlotTrend);
  // The decomposition plots can be asked for by the PROC statement too; their standard-error plots
  // follow just the FORECAST statement and the requests for all.
  g.plotDecomposition =
      forecastAll || flagSet(forecast, kForPlotDecomp) || flagSet(proc, kProcPlotSmoothDecomp);
  g.plotFilteredDecomposition = forecastAll || flagSet(forecast, kForPlotFilteredDecomp) ||
                                flagSet(proc, kProcPlotFilterDecomp);
  g.plotFilteredDecompositionVar = forecastAll || flagSet(forecast, kForPlotFilteredDecompVar);
  g.plotDecompositionVar = forecastAll || flagSet(forecast, kForPlotDecompVar);
}

// The forecast span and the lead, then the estimation span where it lies within the forecast
// span's run; `scratch` keeps the span's time values.
void fillSpans(const UcpContext& context, const UcpGroupOutcome& outcome, UcpOutputGroup& g,
               UcpOutputScratch& scratch) {
  const UcpByGroupData& group = *outcome.group;
  const UcpForecastSeries& f = outcome.results->forecast;
  // Positions in the group's arrays count from the start of the group, while the forecast series
  // start at the span. forecastFirst is the shift between the two.
  g.spanSkipCount = group.forecastFirst;
  g.spanLength = f.n;
  g.lead = f.lead;
  g.groupLength = group.firstUsed + group.usedCount;
  g.spanBackCount = context.forecastBack;
  // From here on g holds pointers into the group, the results and the scratch, not copies. All
  // three have to outlive g and stay unchanged while it is in use.
  g.spanValues = group.dependent.data() + group.forecastFirst;
  scratch.spanTimes.clear();
  if (g.hasId) {
    // Covers the lead as well, where the group may have no ID values left; those times are
    // missing. The plots can thus read spanTimeValues up to the last lead point.
    for (int32_t i = 0; i < f.n + f.lead; ++i) {
      const size_t at = static_cast<size_t>(group.forecastFirst + i);
      scratch.spanTimes.push_back(at < group.ids.size() ? group.ids[at] : kRtMissing);
    }
    // Taken after the loop, because adding values can move the vector's storage.
    g.spanTimeValues = scratch.spanTimes.data();
  }
  // A negative diffuseEnd in the results means no diffuse states. The flag keeps that fact before
  // the next line raises the value to 0: -1 becomes true and 0, while 0 itself becomes false and
  // 0.
  g.noDiffuseStates = f.diffuseEnd < 0;
  g.diffuseEnd = std::max(0, f.diffuseEnd);
  g.predictions = f.predicted;
  g.predictionErrors = f.error;
  g.predictionVariances = f.predictionVariance;

  // The estimation span, where it lies within the forecast span's run.
  const int32_t offset = group.estimationFirst - group.forecastFirst;
  // The estimation arrays are windows into the forecast arrays, so the estimation span must lie
  // wholly inside. With an offset of 12, 120 estimation points and 144 forecast points, 132 fits.
  // With 140 estimation points, 152 does not, and the estimation fields stay as they were.
  if (offset >= 0 && offset + group.estimationCount <= f.n) {
    g.estimationSkipCount = group.estimationFirst;
    g.estimationLength = group.estimationCount;
    g.estimationValues = g.spanValues + offset;
    g.estimationTimeValues = g.hasId ? g.spanTimeValues + offset : nullptr;
    g.estimationPredictions = f.predicted + offset;
    g.estimationErrors = f.error + offset;
    g.estimationVariances = f.predictionVariance + offset;
    g.estimationDiffuseEnd = std::max(0, g.diffuseEnd - offset);
  }
}

// The fit record, the convergence code and the statistics of fit of the estimation span.
void fillFit(const UcpGroupOutcome& outcome, UcpOutputGroup& g) {
  const UcpByGroupData& group = *outcome.group;
  const UcpGroupResults* r = outcome.results;
  // Copied before the statistics are computed, since they take the parameter count from g.fit.
  g.fit = r->fit;
  g.convergenceStatus = ucpConvergenceCode(r->searchStatus);
  g.iterationCount = r->searchIterations;
  if (g.estimationLength > 0) {
    // The diffuse points are left out of the statistics: a diffuse end of 12 starts them at 13,
    // and no diffuse states starts them at 0.
    const int32_t d = g.noDiffuseStates ? g.estimationDiffuseEnd : g.estimationDiffuseEnd + 1;
    g.fitStatistics = ucpPredictionFitStatistics(g.estimationValues, g.estimationPredictions, d,
                                                 g.estimationLength, g.fit.parameterCount);
  }
  // After the refit the statistics are those of the predictions with the fixed regression
  // coefficients known, which then count among the parameters.
  if (r->refitStatistics != 0 && r->gls != nullptr) {
    // Replaces any statistics set above. The values are read from the group and not through g, so
    // this works also when the estimation span is not inside the forecast span. With 5 parameters
    // and 2 known coefficients, 7 are counted.
    const UvcGlsResiduals& refit = *r->gls;
    g.fitStatistics = ucpPredictionFitStatistics(
        group.dependent.data() + group.estimationFirst, refit.predictions, refit.skipCount,
        std::min(refit.count, group.estimationCount), g.fit.parameterCount + refit.knownCount);
  }
}

// The component series with their statements' print and plot requests, the model's kinds of
// component, and the decomposition sums the computation gives.
void fillComponents(const UcpContext& context, const UcpGroupResults* r, UcpOutputGroup& g) {
  const ProcStatement* proc = context.root;
  // Counted in a first pass, so that each series can carry the number of its kind in kindCount,
  // even the first one.
  std::vector<int32_t> counts(32, 0), seen(32, 0);
  for (int32_t k = 0; k < r->componentCount; ++k)
    ++counts[ucpSeriesCodeOfKind(r->components[k].kind)];
  g.components.clear();
  for (int32_t k = 0; k < r->componentCount; ++k) {
    const UcpComponentSeries& c = r->components[k];
    UcpSeriesOut s;
    s.code = ucpSeriesCodeOfKind(c.kind);
    // A kind without a series code has no output and is skipped before an instance number is given
    // out.
    if (s.code == 0) continue;
    // Instances follow the order of the results within a code. They are then used as indexes into
    // the context's lists, so both must have the same order.
    s.instance = seen[s.code]++;
    s.kindCount = counts[s.code];
    s.filtered = c.filtered;
    s.filteredVariance = c.filteredVariance;
    s.smoothed = c.smoothed;
    s.smoothedVariance = c.smoothedVariance;
    if (const UcpComponent* statementOf = componentStatement(context, s.code, s.instance)) {
      s.printFiltered = statementOf->printFilter;
      // With the request to print all, the smoothed series are printed but the filtered ones still
      // need their own request.
      s.printSmoothed = statementOf->printSmooth || context.printAll;
      // PLOTS=FILTER(...) and SMOOTH(...) name components: IRREGULAR, LEVEL, SLOPE, CYCLE, SEASON
      // follow ALL in the flags of each list.
      const int32_t named = s.code == kUcpIrregular ? 1
                            : s.code == kUcpLevel   ? 2
                            : s.code == kUcpSlope   ? 3
                            : s.code == kUcpCycle   ? 4
                            : s.code == kUcpSeason  ? 5
                                                    : 0;
      // The component's own statement, ALL in the PROC list or the component's name in that list
      // is enough. A season is named by the fifth flag after ALL; a component with `named` at 0,
      // such as a block season, cannot be asked for by name.
      s.plotFiltered =
          statementOf->plotFilter || flagSet(proc, pos::kProcPlotFilterAll) ||
          (named > 0 && flagSet(proc, procs::positionAfter(pos::kProcPlotFilterAll, named)));
      s.plotSmoothed =
          statementOf->plotSmooth || flagSet(proc, pos::kProcPlotSmoothAll) ||
          (named > 0 && flagSet(proc, procs::positionAfter(pos::kProcPlotSmoothAll, named)));
    }
    if (s.code == kUcpSeason && s.instance < static_cast<int32_t>(context.seasons.size()))
      s.seasonLength = context.seasons[s.instance].length;
    if (s.code == kUcpCycle && s.instance < static_cast<int32_t>(context.cycles.size()))
      s.period = context.cycles[s.instance].period;
    if (s.code == kUcpTransfer && s.instance < static_cast<int32_t>(context.transfers.size()))
      s.inputName = context.variables[context.transfers[s.instance].variable].name;
    // Collected over all the series; with hasRegression these flags decide which decomposition
    // standard-error plots are drawn. Block seasons count as seasons here, and spline seasons are
    // noted apart.
    g.hasLevel |= s.code == kUcpLevel;
    g.hasSlope |= s.code == kUcpSlope;
    g.hasSeasons |= s.code == kUcpSeason || s.code == kUcpBlockSeason;
    g.hasCycleOrAutoreg |= s.code == kUcpCycle || s.code == kUcpAutoreg;
    g.components.push_back(s);
  }
  // Decided from the statements and not from the series, so it holds for any of the five ways to
  // bring in a regression effect.
  g.hasRegression = context.regressorCount > 0 || context.depLag.present ||
                    !context.transfers.empty() || !context.randomRegs.empty() ||
                    !context.splineRegs.empty();
  g.hasSplineSeasons = !context.splineSeasons.empty();
  // Derived series: the decomposition sums the computation gives.
  g.derived.clear();
  // A sum with neither version is left out, so a search for it in g.derived finds nothing. Its
  // kind is used as the output code directly, without the mapping that components need.
  for (const UcpComponentSeries& sum : r->decomposition) {
    if (sum.smoothed == nullptr && sum.filtered == nullptr) continue;
    UcpSeriesOut d;
    d.code = sum.kind;
    d.filtered = sum.filtered;
    d.filteredVariance = sum.filteredVariance;
    d.smoothed = sum.smoothed;
    d.smoothedVariance = sum.smoothedVariance;
    g.derived.push_back(d);
  }
}

}  // namespace

// The order matters: describeRun sets hasId before fillSpans reads it, fillSpans sets the
// estimation arrays for fillFit, and the descriptions need the components and then each other.
// Several steps append to lists, so g should be new for each group. It keeps pointers into
// `scratch`, which must live as long as g.
void ucpFillOutputGroup(const UcpContext& context, const UcpGroupOutcome& outcome,
                        UcpOutputGroup& g, UcpOutputScratch& scratch) {
  const UcpByGroupData& group = *outcome.group;
  const UcpGroupResults* r = outcome.results;
  describeRun(context, g);
  readPrintRequests(context, g);
  readPlotRequests(context, g);
  fillSpans(context, outcome, g, scratch);
  fillFit(outcome, g);
  ucpFillParameters(context, *r, g);  // every parameter of the model, estimated or fixed
  fillComponents(context, r, g);
  ucpFillRegressionOutput(context, outcome, g);
  describeComponents(context, *r, g);
  ucpDescribeMoreComponents(context, *r, g);
  significanceRows(*r, g.significance);
  spanRows(context, group.estimationSummary, g.estimationSpanRows);
  spanRows(context, group.forecastSummary, g.forecastSpanRows);
}

// The kept host vector is process-wide state: the previous one is remembered first, and the
// destructor puts it back.
UcpOutputSession::UcpOutputSession(UcpContext& context)
    : context_(context), previousVector_(procs::procKeptHostVector()) {
  procs::procKeepHostVector(context.host->hostVector);
  const int32_t status = hostOutputInit(&root_, context.host->outputContext);
  if (status < 0 || root_ == nullptr) {
    procs::procError(context.host, "the output system could not be set up");
    ucpEndStep(context, kProcStatusOutputFailed);
  }
  procs::OutputRecords r;
  r.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "manager");
  // The new object's entry starts as null and is the place where the create operation returns the
  // manager, which is read back after the dispatch.
  r.handle(kKeyNewObject, nullptr).integer(kKeyMessageGroup, kUcpMessageGroup);
  const int32_t created = ucpDispatchObjectOp(root_, nullptr, kOpCreate, r.size(), r.data());
  manager_ = r.handleOf(kKeyNewObject);
  if (created < 0 || manager_ == nullptr) {
    procs::procError(context.host, "the output manager could not be created");
    ucpEndStep(context, kProcStatusOutputFailed);
  }
  // Made last because it works on the manager.
  groups_ = std::make_unique<UcpOutputGroups>(manager_);
}

void UcpOutputSession::writeDataSetInfo(const UcpDataSetInfo& info) {
  ucpWriteDataSetInfo(manager_, info);
}

UcpOutputSession::~UcpOutputSession() {
  // The groups use the manager, so they go before it is released. The previous host vector is put
  // back last.
  groups_.reset();
  ucpReleaseObject(manager_);
  procs::procKeepHostVector(previousVector_);
}

void ucpWriteBootstrapSummary(void* manager, int32_t requested, int32_t succeeded, int32_t seed) {
  // No replications asked for means no table.
  if (requested <= 0) return;
  char buffer[256];
  const int32_t n = hostCopyMessageText(buffer, sizeof buffer, kUcpMessageGroup, 7310, nullptr);
  OutputTextObject* label = hostOutputName(buffer, n);
  procs::OutputTableWriter t(manager, "BootstrapSummary", label);
  const int32_t statistic =
      t.textColumn("Statistic", hostOutputCatalogText(kUcpMessageGroup, 7311), 40);
  int32_t* value = t.integerColumn("Value", hostOutputCatalogText(kUcpMessageGroup, 7102));
  procs::OutputRecords dynamics;
  dynamics.dynamicText("Label", label);
  t.publish("nuv.UCM.BootstrapSummary", dynamics);
  // Pairs of a message number for the row's text and its value: 200 requested, 198 succeeded and
  // seed 7 give three rows in that order.
  const std::pair<int32_t, int32_t> rows[] = {{7312, requested}, {7313, succeeded}, {7314, seed}};
  for (const auto& [message, v] : rows) {
    const int32_t length =
        hostCopyMessageText(buffer, sizeof buffer, kUcpMessageGroup, message, nullptr);
    // The returned length, not a terminator, decides how much of the buffer is the text.
    t.setText(statistic, std::string(buffer, static_cast<size_t>(length)));
    *value = v;
    t.row();
  }
  t.finish();
}

// Writes one BY group in four output groups: data, iterations, estimates and results. A group
// without results or without an estimated model writes nothing at all.
void UcpOutputSession::writeGroup(const UcpGroupOutcome& outcome) {
  if (outcome.results == nullptr || outcome.results->estimated == 0) return;
  // Both live to the end of the call, because g points into scratch and the writers below read
  // through it.
  UcpOutputGroup g;
  UcpOutputScratch scratch;
  ucpFillOutputGroup(context_, outcome, g, scratch);
  const ProcStatement* estimate = statement(context_, "ESTIMATE");
  const ProcStatement* forecast = statement(context_, "FORECAST");
  const bool print = !context_.noPrint;
  // NOPRINT overrides both statements, while PRINT=NONE on one of them silences just that
  // statement's tables.
  const bool estimatePrint = print && !flagSet(estimate, pos::kEstPrintNone);
  const bool forecastPrint = print && !flagSet(forecast, pos::kForPrintNone);
  // Does not depend on printing, so most plots are still made under NOPRINT; the regression effect
  // plots below also need `print`.
  const bool graphics = context_.host->graphicsEnabled(context_.host) != 0 && !context_.plotsNone;
  // The groups a step that prints opens around the writers that belong to them.
  UcpOutputGroups& groups = *groups_;
  auto open = [&](UcpOutputGroupKind kind) {
    if (print) groups.group(kind, false);
  };
  auto close = [&](UcpOutputGroupKind kind) { groups.group(kind, true); };
  open(UcpOutputGroupKind::kData);
  if (print) {
    ucpWriteSpans(manager_, g, 0);
    ucpWriteSpans(manager_, g, 1);
  }
  close(UcpOutputGroupKind::kData);
  open(UcpOutputGroupKind::kIterations);
  if (estimatePrint) {
    ucpWriteFixedParameters(manager_, g);
    ucpWriteInitialParameters(manager_, g);
    ucpWriteFitSummary(manager_, g);
  }
  // Tests `print` alone, so the convergence status appears even when the ESTIMATE statement has
  // PRINT=NONE.
  if (print) ucpWriteConvergenceStatus(manager_, g);
  close(UcpOutputGroupKind::kIterations);
  open(UcpOutputGroupKind::kEstimates);
  if (estimatePrint) {
    ucpWriteParameterEstimates(manager_, g);
    ucpWriteResidualDiagnostics(manager_, g);
    ucpWriteGlsDiagnostics(manager_, g);
    ucpWriteComponentSignificance(manager_, g);
    ucpWriteComponentDescriptions(manager_, g);
    ucpWriteOutlierOutput(manager_, context_, *outcome.results, g);
  }
  if (graphics) ucpPlotModel(manager_, g);
  // The grid needs the fitted model as well as its request, and is left out when the results carry
  // no model.
  if (graphics && context_.run.check.likSurface && outcome.results->fitModel != nullptr)
    ucpPlotFittedLikelihoodGrid(manager_, *outcome.results->fitModel);
  close(UcpOutputGroupKind::kEstimates);
  // Leaves after the estimates group is closed and before the results group is opened, so no group
  // is left open for a model that was estimated but not forecast.
  if (outcome.results->forecasted == 0) return;
  open(UcpOutputGroupKind::kResults);
  if (forecastPrint) {
    ucpWriteForecastsTable(manager_, g);
    ucpWriteComponentSeries(manager_, g);
    ucpWriteDerivedSeries(manager_, g);
    ucpWriteRegressorTables(manager_, g);
  }
  if (graphics) {
    ucpPlotComponents(manager_, g);
    if (print) ucpPlotRegressionEffects(manager_, g);
    plotSeasonPanels(context_, g, manager_);
    if (g.plotForecastsOnly) ucpPlotForecasts(manager_, g, 0);
    if (g.plotForecasts) ucpPlotForecasts(manager_, g, 1);
    // PLOT=NONE on the FORECAST statement also drops decomposition plots that the PROC statement
    // asked for, since the whole call is skipped.
    if (!flagSet(forecast, pos::kForPlotNone)) ucpPlotDecompositionVariance(manager_, g);
  }
  // Tests neither `print` nor `graphics`: the SCORE request alone decides, provided the outcome
  // has the series and the input pool.
  if (flagSet(forecast, pos::kForScore) && outcome.series != nullptr &&
      outcome.inputPool != nullptr)
    ucpWriteScoreTable(outcome.inputPool, manager_, *outcome.results, *outcome.series);
  // The requested count and the seed come from the statements and the number that succeeded from
  // the outcome, so the table can show a shortfall.
  if (print && outcome.bootstrap != nullptr)
    ucpWriteBootstrapSummary(manager_, context_.bootstrapReplications,
                             outcome.bootstrap->replications, context_.bootstrapSeed);
  close(UcpOutputGroupKind::kResults);
}

}  // namespace ucm
