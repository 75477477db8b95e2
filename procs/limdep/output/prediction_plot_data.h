// The data behind the maximum-likelihood prediction plots of a BY group. For every equation and
// every plotted regressor (neither the intercept nor dropped) the prediction profile: the
// regressor over 50 values from its minimum to its maximum, every other regressor at its mean,
// and the requested statistics at each value; for the residual and the error scale, which need
// the observed response, the statistic of every observation against its value of the regressor.
// Rows are kept per statistic and published as one plot data object each ("MlePred", ...).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "procs/common/output_protocol.h"
#include "procs/limdep/likelihood/kernel_frame.h"
#include "procs/limdep/output/plot_requests.h"
#include "procs/limdep/output/prediction_catalogue.h"
#include "procs/limdep/output/printed_tables.h"

namespace limdep {

inline constexpr int32_t kPredictionGridPoints = 50;

// A regressor's range and mean over the observations its equation uses, and its grid of
// kPredictionGridPoints values from minimum to maximum (empty when no observation was used).
struct RegressorSummary {
  double minimum = 0, maximum = 0, mean = 0;
  std::vector<double> grid;
};

struct PredictionRow {
  int32_t equation = 0;
  double value = 0;
  std::string group;  // the row group label
  double regressor = 0;
  std::string regressorName;
};

struct PredictionTables {
  explicit PredictionTables(size_t equations) : exclusions(equations) {}
  std::array<std::vector<PredictionRow>, kOutKeywordCount> rows;
  std::array<bool, kOutKeywordCount> computed{};  // the statistic was wanted
  std::vector<KeywordCounts> counts;              // per equation
  std::vector<int32_t> plotted;                   // per equation: plotted regressors
  // Per equation, per regressor of its regression list (summaries of plotted ones only).
  std::vector<std::vector<RegressorSummary>> summaries;
  PredictionExclusions exclusions;
  // Per response of the model, its levels' texts: a numeric discrete response's predicted value
  // is its predicted level's number (null: the category number from 1, as for a character one).
  const std::vector<std::vector<std::string>>* levelTexts = nullptr;
};

// The regressors of an equation that get plots, in the equation's order.
std::vector<const ParameterRecord*> ldvPlottedRegressors(const EquationRecord& equation);

// Fills `tables` from the model at its current parameter values, reading the BY group's kept
// observations through the likelihood context's source (its design row is restored on return).
// Nothing is computed when no prediction statistic is wanted.
void ldvBuildPredictionTables(const ModelSetup& setup, LdvLikelihoodContext& likelihood,
                              const PlotRequestFlags& flags, PredictionTables& tables);

// The published data objects of the keywords (null where none). Each stays open, so that the
// graphs can name it, until this record ends.
struct PublishedPredictionTables {
  PublishedPredictionTables() = default;
  ~PublishedPredictionTables() {
    for (auto& writer : writers)
      if (writer != nullptr) writer->finish();
  }
  PublishedPredictionTables(const PublishedPredictionTables&) = delete;
  PublishedPredictionTables& operator=(const PublishedPredictionTables&) = delete;
  std::array<void*, kOutKeywordCount> references{};
  std::array<std::unique_ptr<procs::OutputTableWriter>, kOutKeywordCount> writers;
};

// Publishes the data object of every keyword whose data are wanted and that has rows for some
// equation.
void ldvPublishPredictionTables(const LdvOutputSink& sink, const PlotRequestFlags& flags,
                                const PredictionTables& tables,
                                PublishedPredictionTables& published);

}  // namespace limdep
