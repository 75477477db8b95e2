// The procedure's output of time-varying regression coefficients and of the GLS residuals:
// the coefficient tables and plots of random and spline regressors (filtered from the end of
// the diffuse part, smoothed from the first observation of the forecast span, both over the
// lead), and the statistics of fit of the GLS residuals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/ucm/output_model.h"
#include "procs/ucm/ucm_results.h"

namespace ucm {

// The regression terms of the statements with the computation's coefficient series, and the
// statistics of fit of the GLS residuals when the run asks for them.
void ucpFillRegressionOutput(const UcpContext& context, const UcpGroupOutcome& outcome,
                             UcpOutputGroup& g);

// The statistics of fit of one-step predictions from position `first` of n values on
// (pairs: the predictions that are not missing), with k parameters.
UcpFitStatisticsOut ucpPredictionFitStatistics(const double* values, const double* predictions,
                                               int32_t first, int32_t n, int32_t k);

// The label of coefficient c (0-based) of a term, filtered = 1 or 0.
std::string ucpCoefficientLabel(const UcpRegressionTermOut& term, int32_t filtered, int32_t c);
// The first position of a coefficient table or plot: the end of the diffuse part for the
// filtered series, the start of the forecast span for the smoothed one.
int32_t ucpFirstCoefficientPosition(const UcpOutputGroup& g, int32_t filtered);

// Every requested coefficient table: random terms (filtered, then smoothed, numbered by term),
// then spline terms (numbered by coefficient across the spline terms).
void ucpWriteRegressorTables(void* manager, const UcpOutputGroup& g);
// One table: filtered = 1 or 0, coefficient c of term `term`, running number r.
void ucpWriteCoefficientTable(void* manager, const UcpOutputGroup& g,
                              const UcpRegressionTermOut& term, int32_t filtered, int32_t c,
                              int32_t r);
// "GLSFitStatistics".
void ucpWriteGlsDiagnostics(void* manager, const UcpOutputGroup& g);

// Every requested coefficient plot, in the order of the tables.
void ucpPlotRegressionEffects(void* manager, const UcpOutputGroup& g);
void ucpPlotRegressionCoefficient(void* manager, const UcpOutputGroup& g,
                                  const UcpRegressionTermOut& term, int32_t filtered, int32_t c,
                                  int32_t r);

}  // namespace ucm
