// The outlier and break tables of one BY group: on request (OUTLIER PRINT=DETAIL or ALLCOMP)
// every time point's additive-outlier statistic and every one-element state block's break
// statistic ("AdditiveOutliers", "LevelShifts", "SlopeChange", "StructuralBreak"), and the most
// significant outliers and breaks of the estimation span ("OutlierSummary").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/ucm/output_model.h"
#include "procs/ucm/ucm_context.h"
#include "procs/ucm/ucm_results.h"

namespace ucm {

struct UcpOutlierOutput {
  int32_t points = 0;  // time points of the estimation span
  bool hasId = false;
  std::string idName, idFormat;
  int32_t idWidth = 0;
  const double* timeValues = nullptr;        // ID values of the estimation span, or null
  const double* additiveOutliers = nullptr;  // estimate, variance, chi-square per time point
  std::vector<UvcBreakRecord> breaks;
  bool printDetail = false;  // the per-time-point tables
  bool summaryOff = false;
  double alpha = 0.05, maxPercent = 1;
  int32_t maxCount = 5;
  // The names that break types of the regression part show: each random regressor's and each
  // spline regressor's variable, in the model's order.
  std::vector<std::string> randomRegressors, splineRegressors;
};

// Fills `o` from the run's settings, a group's results and its output record (the ID variable
// and the estimation span's ID values).
void ucpFillOutlierOutput(const UcpContext& context, const UcpGroupResults& results,
                          const UcpOutputGroup& g, UcpOutlierOutput& o);

// The additive outlier table and one table per tested one-element block (level, slope,
// irregular, autoregression, random regressor), when detail was asked for. The tables named
// "StructuralBreak" carry the component in their label ("Structural Breaks: Irregular").
void ucpWriteBreakTables(void* manager, const UcpOutlierOutput& o);
void ucpWriteBreakTable(void* manager, const UcpOutlierOutput& o, int32_t block, bool additive);
// The significant outliers and breaks, smallest p value first (MAXNUM=, MAXPCT=, ALPHA=).
void ucpWriteOutlierSummary(void* manager, const UcpOutlierOutput& o);

// The outlier tables of a group whose estimation succeeded: the break tables and the summary
// after the outlier and break pass, or a note when the model asked for checks that did not run.
void ucpWriteOutlierOutput(void* manager, const UcpContext& context, const UcpGroupResults& results,
                           const UcpOutputGroup& g);

// The break type text of a summary row: additive outlier, or the tested component's name
// (numbered seasons, cycles, block seasons and spline seasons).
std::string ucpBreakTypeText(int32_t kind, int32_t instance);
// The same with the regressors' names of `o`: a random or spline regressor's break shows its
// variable.
std::string ucpBreakTypeText(const UcpOutlierOutput& o, int32_t kind, int32_t instance);

}  // namespace ucm
