// The procedure's tables for one BY group: estimation and forecast spans, fit summary and
// residual statistics of fit, forecasts with post-sample predictions, component and derived
// series, component significance and the convergence status (the parameter tables are
// output_parameter_tables.h's). Each writer follows the table protocol on the manager it is
// given.
#pragma once

#include "procs/ucm/output_model.h"
#include "procs/ucm/ucm_message_group.h"

namespace ucm {

void ucpWriteSpans(void* manager, const UcpOutputGroup& g, int32_t selector);
void ucpWriteFitSummary(void* manager, const UcpOutputGroup& g);
void ucpWriteResidualDiagnostics(void* manager, const UcpOutputGroup& g);
// The shape of "FitStatistics": the eight statistics of fit of one set of predictions.
void ucpWriteFitStatisticsTable(void* manager, const UcpFitStatisticsOut& statistics,
                                const char* tableName, int32_t labelMessage,
                                const char* templateName);
void ucpWriteForecastsTable(void* manager, const UcpOutputGroup& g);
// One component or derived series table (filtered = 1: filtered, 0: smoothed).
void ucpWriteComponentTable(void* manager, const UcpOutputGroup& g, const UcpSeriesOut& series,
                            int32_t filtered);
void ucpWriteComponentSeries(void* manager, const UcpOutputGroup& g);
void ucpWriteDerivedSeries(void* manager, const UcpOutputGroup& g);
void ucpWriteComponentSignificance(void* manager, const UcpOutputGroup& g);
void ucpWriteConvergenceStatus(void* manager, const UcpOutputGroup& g);
// TrendInformation, SeasonDescription and CycleDescription, each when its component exists.
void ucpWriteComponentDescriptions(void* manager, const UcpOutputGroup& g);

// The derived series of `code` among g.derived, or null.
const UcpSeriesOut* ucpDerivedSeries(const UcpOutputGroup& g, int32_t code);
// Name, label message and argument of a series table or plot (filtered = 1 or 0).
struct UcpSeriesNames {
  std::string name;
  int32_t labelMessage = 0;
  std::string labelArgument;
  int32_t infoMessage = 0;  // 0: no component information
  std::string infoArgument;
};
UcpSeriesNames ucpSeriesNames(const UcpSeriesOut& series, int32_t filtered);

}  // namespace ucm
