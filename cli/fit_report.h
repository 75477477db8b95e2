// The HTML report of `tidemark fit` and `tidemark forecast` (--html): one section per series,
// in the order of the fits, each with the series, its one-step predictions and its forecasts
// with their limits in one plot; the residuals with their autocorrelations and white-noise test
// probabilities; and the tables the command prints for the series. Drawn by the host's graph
// templates and written by its report, as the procedures' reports are.
#pragma once

#include <string>
#include <vector>

#include "cli/fit_results.h"
#include "cli/series_options.h"

namespace cli {

struct FitReportSource {
  std::string title;  // the report's heading: the command and what it ran on
  const std::vector<SeriesFit>* fits = nullptr;
  const TimeAxis* axis = nullptr;
  double alpha = 0.05;  // the limits are 1 - alpha
};

// Writes the report to `file`; the failure in words, or an empty text.
std::string writeFitReport(const std::string& file, const FitReportSource& source);

}  // namespace cli
