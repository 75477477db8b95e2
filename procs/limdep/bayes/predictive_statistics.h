// Prior and posterior predictive statistics: over a sub-sample of at most 1000 parameter draws,
// the distribution of each observation's linear predictor, residual and a simulated observation,
// summarised per observation by the mean and the 0.5%, 2.5%, 50%, 97.5% and 99.5% quantiles
// (the quantile service `vxrowan`), one row per observation and plotted regressor. The model
// side (loading a draw, predicting an observation) comes through `PredictiveModelSource`; the
// procedure's is `LdvPredictiveModel` (predictive_model.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "procs/common/output_protocol.h"
#include "random/stream.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/vxquarry_abi.h"

namespace limdep {

enum class PredictiveMode { kPrior, kPosterior };

// The draws used: rows 0, spacing, 2 spacing, ... of the sample, `count` of them.
struct PredictiveSubsample {
  int64_t count = 0, spacing = 1;
};
// c = min(draws of the mode, 1000) with the prior draws, or the posterior draws per thread; the
// available draws n are the prior draws, or threads x draws per thread / thinning; spacing n / c
// when c < n, else 1. `sampleRows` caps both, so a sample shorter than the settings say is
// never read past its end.
PredictiveSubsample bayPredictiveSubsample(PredictiveMode mode, const BayesSettings& settings,
                                           int32_t threadCount, int64_t sampleRows);

// "Observation", mean, five quantiles, "Obs", "Mle", and the regressor's name, with the prior's
// or the posterior's prefixes.
std::array<std::string, 10> bayPredictiveColumnNames(PredictiveMode mode);

struct PredictiveStatisticsRow {
  double observation = 0, mean = 0;
  double quantiles[5] = {0, 0, 0, 0, 0};
  double observed = 0, regressorValue = 0;
  std::string regressor;
};

// One statistics table ("StatXbeta", "StatResid" or "StatObsrv") of one equation.
struct PredictiveStatisticsTable {
  bool made = false;
  std::string name;
  std::array<std::string, 10> columns;
  std::vector<PredictiveStatisticsRow> rows;
};

struct PredictiveEquationTables {
  PredictiveStatisticsTable xbeta, residual, observation;
};

// What the predictions of one observation and equation give for the current draw; missing
// values say the quantity cannot be formed.
struct PredictiveValues {
  double xbeta = 0, residual = 0, simulated = 0;
};

// The model of the BY group as the predictive statistics see it.
class PredictiveModelSource {
 public:
  virtual ~PredictiveModelSource() = default;
  virtual int32_t equationCount() const = 0;
  virtual bool discrete(int32_t equation) const = 0;
  virtual int64_t observationCount() const = 0;
  // The regression parameters of the equation that are neither the intercept nor fixed.
  virtual std::vector<std::string> regressors(int32_t equation) const = 0;
  // Loads a draw's parameter values (the active parameters in order); 0, or 1.
  virtual int32_t loadDraw(const double* values, int32_t count) = 0;
  // Walks the group's observations: first() before the first, next() false after the last.
  virtual void first() = 0;
  virtual bool next() = 0;
  // The quantities of the current observation asked for; 0, or 1 when one of them is missing
  // or its simulation fails.
  virtual int32_t predict(int32_t equation, bool residual, bool simulate, RandomStream* random,
                          PredictiveValues& out) = 0;
  // The observed response of the current observation (a discrete one's level number), and the
  // value of the equation's k-th plotted regressor.
  virtual double observed(int32_t equation) const = 0;
  virtual double regressorValue(int32_t equation, int32_t k) const = 0;
  // Whether the last failed prediction was a truncated frontier draw never reached.
  virtual bool frontierExhausted() const { return false; }
};

struct BayesPredictiveRun {
  PredictiveMode mode = PredictiveMode::kPosterior;
  const BayesSampleTable* draws = nullptr;  // the first column is not a parameter
  const BayesSettings* settings = nullptr;
  int32_t threadCount = 1;
  int32_t activeCount = 0;           // parameters after the first column
  HostServices* services = nullptr;  // loads vxrowan
  // The quantities asked for: the linear predictors, the residuals (not of discrete equations)
  // and the simulated observations.
  bool xbeta = false, residual = false, observation = false;
  PredictiveModelSource* model = nullptr;
  // Relays the statistics object's messages to the step's log (ldvRelayMessages).
  std::function<void(HostMessageSink* messages)> relay;
  // A numbered message of the procedure (kMsgFrontierDrawsNotPositive).
  std::function<void(int32_t number)> message;

  // Left here: per equation the statistics tables, and whether an equation was discrete.
  std::vector<PredictiveEquationTables> tables;
  bool discreteEquation = false;
};

// The predictive statistics of every equation: 0, or 1 when a needed value is missing, a
// simulation fails or the statistics cannot be computed (the tables made so far stay).
int32_t bayPosteriorPredictive(BayesPredictiveRun& run);

// The simulated observation of a model: discrete (type 1) its predicted value; censored
// (type 2) a normal draw about the linear predictor clamped by `clamp`; frontier (type 4) the
// linear predictor plus v -/+ u by the frontier type and distribution (1 exponential, 2 half
// normal, 3 truncated normal about mu, at most 100 tries); else a normal draw about the linear
// predictor. Missing when an input is missing or the truncated draw is not reached.
struct SimulationInputs {
  int32_t modelType = 0;
  double xbeta = 0, predicted = 0, scale = 0;
  int32_t frontierType = 1, frontierDistribution = 1;
  double sigmaV = 0, sigmaU = 0, mu = 0;
  std::function<double(double)> clamp;  // censored bounds
};
double baySimulateObservation(const SimulationInputs& in, RandomStream* random,
                              bool* frontierExhausted = nullptr);

// Publishes a statistics table as a plot data object under `name` and `label` ("StatPostObsrv",
// "Statistics of Post Obsrv", ...) for the predictive plots: the reference of the published
// object (null when the table was not made) and its writer, left open for the graphs (hand it
// to the plot run's `openPlotData`).
struct PublishedPlotData {
  void* reference = nullptr;
  std::shared_ptr<procs::OutputTableWriter> writer;
};
PublishedPlotData bayPublishPredictiveTable(void* manager, const PredictiveStatisticsTable& table,
                                            const std::string& name, const std::string& label);

}  // namespace limdep
