// The procedure's plots for one BY group: the model plots (fit, residuals and their
// diagnostics) with the CUSUM plots, the forecast plots and the component and decomposition
// plots. Each publishes a plot data object on the step manager and creates its graphs from it.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/ucm/output_model.h"

namespace ucm {

void ucpPlotModel(void* manager, const UcpOutputGroup& g);
void ucpPlotCusum(void* manager, const UcpOutputGroup& g);
// Mode 0: the forecasts only; mode 1: the predictions over the data and the forecasts.
void ucpPlotForecasts(void* manager, const UcpOutputGroup& g, int32_t mode);
void ucpPlotComponentSeries(void* manager, const UcpOutputGroup& g, const UcpSeriesOut& series,
                            int32_t filtered);
void ucpPlotComponents(void* manager, const UcpOutputGroup& g);
void ucpPlotDecomposition(void* manager, const UcpOutputGroup& g);

// The number of lags of the residual diagnostics: twice the diffuse dimension (120 above 60),
// at least 24, at most half the residuals, at most 60 with the residual panel.
int32_t ucpResidualLags(int32_t diffuseDimension, int32_t residualCount, bool panel);

// The CUSUM bound coefficient: 1.143 at the 1% level, 0.948 at 5%.
double ucpCusumBoundCoefficient(double level);
// The CUSUM-of-squares critical value for k residuals at the 5% or 1% level (Durbin's points
// for m = k/2 - 1 up to 100, Edgerton and Wells' approximation beyond).
double ucpCusumSqCriticalValue(int32_t k, double level);

// The CUSUM statistics of residuals e (missing entries keep the previous row's values): the
// scaled cumulative sum W and cumulative sum of squares S with their 95% and 99% bounds. False
// when fewer than three residuals are finite or their variance is below 1e-12.
struct UcpCusumRows {
  std::vector<double> cusum, cusumSq, l95, u95, l99, u99, sqL95, sqU95, sqL99, sqU99;
};
bool ucpCusumStatistics(const double* e, int32_t n, UcpCusumRows& out);

}  // namespace ucm
