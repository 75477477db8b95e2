// The predictive statistics engine. Per equation a sub-sample table holds, for each draw of the
// sub-sample, its first value and one predicted value per observation; the quantile service
// then gives column by column (so statistics row V is observation V) the mean and quantiles.
#include "procs/limdep/bayes/predictive_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "procs/common/output_protocol.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/output/column_table.h"
#include "random/procedure_stream.h"
#include "random/variates.h"
#include "runtime/missing.h"
#include "tidemark/host/service_loading.h"
#include "tidemark/host/vxrowan_abi.h"

namespace limdep {
namespace {

// Bounds the memory of one sub-sample table at 1000 times (observations + 1) doubles.
constexpr int64_t kMostSubsample = 1000;
// The order is part of the layout: position q here fills quantiles[q], which is published under
// the P005, P025, P50, P975 and P995 columns in turn.
constexpr double kProbabilities[] = {0.005, 0.025, 0.5, 0.975, 0.995};
constexpr int32_t kMostTruncatedTries = 100;
// Longer regressor names are cut to this many bytes when published, shorter ones are padded with
// blanks.
constexpr int32_t kRegressorNameWidth = 256;

bool missing(double v) { return rtIsMissing(v) || !std::isfinite(v); }

// The draws of one quantity: c rows of (1 + observations) values.
struct SubsampleTable {
  // Values lie row by row: column 0 holds the draw's first value, and observation i (from zero) of
  // draw j is at j * columns + 1 + i.
  bool wanted = false;
  std::vector<double> values;
  int64_t columns = 0;
};

// The stream's memory is given back with std::free rather than delete, hence a deleter of its own.
struct RandomStreamDeleter {
  void operator()(RandomStream* s) const { std::free(s); }
};

// The statistics of one sub-sample table, the rows of its statistics table filled from them.
int32_t summarise(const BayesPredictiveRun& run, QuantileExtension* extension,
                  const SubsampleTable& sub, int64_t rows, int32_t e,
                  const std::vector<double>& observed,
                  const std::vector<std::vector<double>>& regressorValues,
                  const std::vector<std::string>& regressors, bool observedColumn,
                  PredictiveStatisticsTable& out) {
  // The table only points at the sub-sample's values. The rows are declared as a single chain
  // whatever chains the draws came from, because they are a spaced pick across the whole sample.
  BayesSampleTable table{};
  table.rowCount = rows;
  table.columnCount = static_cast<int32_t>(sub.columns);
  table.chainCount = 1;
  table.values = sub.values.data();
  ColumnStatistics* statistics =
      extension->createStatistics(extension, 1, &table, std::max(1, run.threadCount));
  if (statistics == nullptr) return 1;
  const auto relay = [&]() {
    if (run.relay && statistics->messages != nullptr) run.relay(statistics->messages);
  };
  if (statistics->ops->compute(statistics) == static_cast<int32_t>(kQuantileStatusFailed) ||
      statistics->ops->quantiles(statistics, kProbabilities, 5, kQuantileLinear) != 0) {
    // The messages are reached through the statistics object, so they have to be relayed before it
    // is released.
    relay();
    statistics->ops->release(statistics);
    return 1;
  }
  const int64_t observations = sub.columns - 1;
  // Column 0 is the draw's first value and not an observation, so the walk starts at 1, while the
  // observed and regressor vectors are read at v - 1. Each observation is repeated once per
  // regressor: 50 observations and 3 regressors give 150 rows, and an equation without plotted
  // regressors gives none.
  for (int64_t v = 1; v <= observations; ++v) {
    const double* row = statistics->ops->row(statistics, v);
    for (size_t k = 0; k < regressors.size(); ++k) {
      PredictiveStatisticsRow r;
      r.observation = static_cast<double>(v);
      r.mean = row != nullptr ? row[0] : kRtMissing;
      // In a statistics row the mean stands at 0 and the five requested quantiles start at 3.
      for (int q = 0; q < 5; ++q) r.quantiles[q] = row != nullptr ? row[3 + q] : kRtMissing;
      r.observed = observedColumn ? observed[static_cast<size_t>(v - 1)] : kRtMissing;
      r.regressorValue = regressorValues[static_cast<size_t>(v - 1)][k];
      r.regressor = regressors[k];
      out.rows.push_back(std::move(r));
    }
  }
  (void)e;
  statistics->ops->release(statistics);
  return 0;
}

// The table is marked as made before any draw is processed, so a run that fails later, or has no
// draws, leaves a made table without rows.
PredictiveStatisticsTable statTable(PredictiveMode mode, const char* name) {
  PredictiveStatisticsTable t;
  t.made = true;
  t.name = name;
  t.columns = bayPredictiveColumnNames(mode);
  return t;
}

}  // namespace

// For the posterior with 5000 draws per thread, 4 threads and thinning 10, c starts at 1000 and n
// is 20000 / 10 = 2000. The spacing is then 2, and rows 0, 2, ... 1998 are used.
PredictiveSubsample bayPredictiveSubsample(PredictiveMode mode, const BayesSettings& settings,
                                           int32_t threadCount, int64_t sampleRows) {
  PredictiveSubsample s;
  int64_t c = 0, n = 0;
  if (mode == PredictiveMode::kPrior) {
    c = std::min<int64_t>(settings.priorDraws, kMostSubsample);
    n = settings.priorDraws;
  } else {
    c = std::min<int64_t>(settings.drawsPerThread, kMostSubsample);
    // A thinning of 0 or less counts as 1, which also keeps the division below valid.
    const int64_t thinning = std::max(1, settings.thinning);
    n = int64_t{std::max(1, threadCount)} * settings.drawsPerThread / thinning;
  }
  // The sample's real length has the last word: with 500 rows, the example of 1000 from 2000
  // becomes 500 draws at spacing 1.
  n = std::min(n, sampleRows);
  c = std::max<int64_t>(0, std::min(c, n));
  s.count = c;
  // The division rounds down, so the last row used, (c - 1) * (n / c), stays below n. With c =
  // 1000 and n = 1500 the spacing is 1, and the first 1000 rows are taken.
  s.spacing = c > 0 && c < n ? n / c : 1;
  return s;
}

// bayPublishPredictiveTable relies on this order: the first nine names label numbers and the tenth
// labels the regressor's name.
std::array<std::string, 10> bayPredictiveColumnNames(PredictiveMode mode) {
  const std::string p = mode == PredictiveMode::kPrior ? "Prior" : "Post";
  return {"Observation", p + "Mean", p + "P005", p + "P025", p + "P50",
          p + "P975",    p + "P995", "Obs",      "Mle",      p + "Reg"};
}

double baySimulateObservation(const SimulationInputs& in, RandomStream* random,
                              bool* frontierExhausted) {
  // The flag is cleared on every call, so it speaks for this simulation alone.
  if (frontierExhausted != nullptr) *frontierExhausted = false;
  // A discrete response takes nothing from the stream and does not need the linear predictor.
  if (in.modelType == 1) return in.predicted;
  if (missing(in.xbeta)) return kRtMissing;
  if (in.modelType == 4) {
    if (missing(in.sigmaV) || missing(in.sigmaU)) return kRtMissing;
    // v is drawn before u in all three distributions. Swapping them would change the results
    // obtained from a given seed.
    const double v = dstDrawNormal(random) * in.sigmaV;
    double u = 0;
    if (in.frontierDistribution == 1) {
      u = dstDrawExponential(random) * in.sigmaU;
    } else if (in.frontierDistribution == 2) {
      do u = dstDrawNormal(random) * in.sigmaU;
      while (!(u > 0));
    } else {
      if (missing(in.mu)) return kRtMissing;
      // The loop makes at most 100 draws in all, the first included. With mu = -2 and sigmaU = 1
      // about 2.3% of draws are positive, so roughly one observation in ten would still exhaust
      // its tries.
      int32_t tries = 0;
      do u = dstDrawNormal(random) * in.sigmaU + in.mu;
      while (!(u > 0) && ++tries < kMostTruncatedTries);
      if (!(u > 0)) {
        if (frontierExhausted != nullptr) *frontierExhausted = true;
        return kRtMissing;
      }
    }
    // With a linear predictor of 2, v = 0.1 and u = 0.5, type 1 gives 1.6 and any other type 2.6.
    return in.frontierType == 1 ? in.xbeta + v - u : in.xbeta + v + u;
  }
  if (missing(in.scale)) return kRtMissing;
  const double y = dstDrawNormal(random) * in.scale + in.xbeta;
  return in.modelType == 2 && in.clamp ? in.clamp(y) : y;
}

// Each equation is handled on its own: its tables are allocated, a stream is opened, every chosen
// draw is loaded and run over all observations, and the filled tables are summarised. The model
// keeps the last loaded draw on return; it is not reset here.
int32_t bayPosteriorPredictive(BayesPredictiveRun& run) {
  if (run.model == nullptr || run.draws == nullptr || run.settings == nullptr) return 1;
  PredictiveModelSource& model = *run.model;
  // The sampler runs one chain per thread unless more chains were asked for (GELMAN).
  const int32_t chains = run.draws->chainCount > 0 ? run.draws->chainCount : run.threadCount;
  const PredictiveSubsample sub =
      bayPredictiveSubsample(run.mode, *run.settings, chains, run.draws->rowCount);
  const int64_t n = model.observationCount();
  // The first column is not a parameter, so a sample offers one value fewer than it has columns.
  // If that is less than the model needs, loadDraw refuses the draw.
  const int32_t parameters = std::min(run.activeCount, std::max(0, run.draws->columnCount - 1));
  QuantileExtension* extension =
      hostLoadService<QuantileExtension>(run.services, u"vxrowan", nullptr);
  if (extension == nullptr) return 1;
  // Releases the quantile service on every way out, including the early failures below. The
  // statistics objects made from it are released before that, inside summarise.
  struct Release {
    QuantileExtension* e;
    ~Release() { e->release(e); }
  } release{extension};

  run.tables.assign(static_cast<size_t>(model.equationCount()), {});
  for (int32_t e = 0; e < model.equationCount(); ++e) {
    const bool discrete = model.discrete(e);
    if (discrete) run.discreteEquation = true;
    PredictiveEquationTables& tables = run.tables[static_cast<size_t>(e)];
    SubsampleTable xbeta, residual, observation;
    xbeta.wanted = run.xbeta;
    residual.wanted = run.residual && !discrete;
    observation.wanted = run.observation;
    if (xbeta.wanted) tables.xbeta = statTable(run.mode, "StatXbeta");
    if (residual.wanted) tables.residual = statTable(run.mode, "StatResid");
    if (observation.wanted) tables.observation = statTable(run.mode, "StatObsrv");
    for (SubsampleTable* t : {&xbeta, &residual, &observation})
      if (t->wanted) {
        t->columns = n + 1;
        // Cells start as missing, so observations the source does not deliver stay missing instead
        // of reading as zero.
        t->values.assign(static_cast<size_t>(sub.count * t->columns), kRtMissing);
      }

    // The settings' seed when positive, else one the stream chooses from the clock.
    const int32_t seed = run.settings->seed;
    // The stream is opened anew for each equation, so with a positive seed an equation's simulated
    // values do not depend on the equations before it.
    std::unique_ptr<RandomStream, RandomStreamDeleter> random(
        rngCreateProcedureStream(seed >= 1 ? static_cast<uint64_t>(seed) : 0, nullptr));
    if (random == nullptr || rngInstallVariateMethods(random.get()) != 0) return 1;

    const std::vector<std::string> regressors = model.regressors(e);
    std::vector<double> observed;
    std::vector<std::vector<double>> regressorValues;
    for (int64_t j = 0; j < sub.count; ++j) {
      // Draw j is sample row j * spacing. With spacing 2 and 6 columns, draw 3 starts at value 36.
      const double* draw = run.draws->values + j * sub.spacing * run.draws->columnCount;
      for (SubsampleTable* t : {&xbeta, &residual, &observation})
        if (t->wanted) t->values[static_cast<size_t>(j * t->columns)] = draw[0];
      if (model.loadDraw(draw + 1, parameters) != 0) return 1;
      model.first();
      // The count is tested before next(), so a row can never run over into the next draw's cells.
      for (int64_t i = 0; i < n && model.next(); ++i) {
        PredictiveValues values;
        if (model.predict(e, residual.wanted, observation.wanted, random.get(), values) != 0) {
          if (model.frontierExhausted() && run.message) run.message(kMsgFrontierDrawsNotPositive);
          return 1;
        }
        // With 50 observations a row has 51 cells, so the first observation of draw 2 lands at 2 *
        // 51 + 1 = 103.
        const auto at = static_cast<size_t>(j * (n + 1) + 1 + i);
        if (xbeta.wanted) xbeta.values[at] = values.xbeta;
        if (residual.wanted) residual.values[at] = values.residual;
        if (observation.wanted) observation.values[at] = values.simulated;
        // Observed responses and regressor values do not vary with the draw, so they are collected
        // during the first one. They belong to the current observation and must be read before
        // next() moves on.
        if (j == 0) {
          observed.push_back(model.observed(e));
          std::vector<double> x;
          for (size_t k = 0; k < regressors.size(); ++k)
            x.push_back(model.regressorValue(e, static_cast<int32_t>(k)));
          regressorValues.push_back(std::move(x));
        }
      }
    }
    // Without draws there is nothing to summarise; the equation's tables stay without rows and the
    // run goes on.
    if (sub.count == 0) continue;
    if (xbeta.wanted && summarise(run, extension, xbeta, sub.count, e, observed, regressorValues,
                                  regressors, false, tables.xbeta) != 0)
      return 1;
    if (residual.wanted && summarise(run, extension, residual, sub.count, e, observed,
                                     regressorValues, regressors, false, tables.residual) != 0)
      return 1;
    // Only this table fills its Obs column, since the observed response is comparable with a
    // simulated one but not with a linear predictor or a residual.
    if (observation.wanted && summarise(run, extension, observation, sub.count, e, observed,
                                        regressorValues, regressors, true, tables.observation) != 0)
      return 1;
  }
  return 0;
}

PublishedPlotData bayPublishPredictiveTable(void* manager, const PredictiveStatisticsTable& table,
                                            const std::string& name, const std::string& label) {
  PublishedPlotData out;
  // A missing manager or a table that was not made gives an empty result, not an error.
  if (manager == nullptr || !table.made) return out;
  // Nine double columns, then the regressor's name as text.
  ColumnTable data(name);
  for (size_t c = 0; c < 9; ++c) data.addColumn(table.columns[c], kColumnDouble);
  const int32_t reg = data.addColumn(table.columns[9], kColumnCharacter, kRegressorNameWidth);
  std::vector<char> record(static_cast<size_t>(data.rowLength()));
  for (const PredictiveStatisticsRow& r : table.rows) {
    // The order has to match the nine numeric columns added above.
    const double values[9] = {r.observation,  r.mean,          r.quantiles[0],
                              r.quantiles[1], r.quantiles[2],  r.quantiles[3],
                              r.quantiles[4], r.observed,      r.regressorValue};
    for (size_t c = 0; c < 9; ++c)
      std::memcpy(record.data() + data.columns()[c].offset, &values[c], sizeof(double));
    char* text = record.data() + data.columns()[static_cast<size_t>(reg)].offset;
    // The record buffer is reused for every row, so the text is blanked first; otherwise a short
    // name would keep the tail of a longer one before it.
    std::memset(text, ' ', kRegressorNameWidth);
    std::memcpy(text, r.regressor.data(), std::min<size_t>(r.regressor.size(), kRegressorNameWidth));
    data.addRow(record.data());
  }
  GenericRowTableRequest request;
  request.manager = manager;
  request.name = name;
  request.label = label;
  request.templatePath = "nuv.drav.BayesianSample";
  request.plotData = true;
  const PublishedRowTable published = bayWriteGenericRowTable(data, request);
  out.reference = published.reference;
  out.writer = published.writer;
  return out;
}

}  // namespace limdep
