// The model summaries of the state space procedure, written once per step before the BY
// groups: ModelSummary (numbers of equations, states, diffuse elements and parameters) and, on
// request, StateSummary and DiffuseStateSummary (which declarations make up the state vector
// and the diffuse vector, and how many elements each gives).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// The writers both run paths share. A state summary row: the declaration's name and the number
// of elements it gives.
struct SspSummaryRow {
  std::string name;
  int32_t dimension;
};
// The declarations as both run paths' summaries list them: the used STATE blocks (those held
// among the regression columns marked), the used TREND items, the IRREG items carried in the
// state, every response's regression variables, the lagged-response states (the DEPLAG name and
// its lag states per response taking part) and the DISTRIBUTEd responses.
struct SspSummaryItem {
  std::string name;
  int32_t width = 0;
  int32_t diffuseCount = 0;
  bool regression = false;
};
struct SspSummaryModel {
  std::vector<SspSummaryItem> states;
  std::vector<SspSummaryItem> trends;
  std::vector<std::string> irregulars;
  std::vector<std::string> regressors;
  std::vector<SspSummaryRow> deplags;
  std::vector<std::string> aggregates;
};
// StateSummary's rows: the state blocks but the regression ones, the trends, the irregulars,
// the lagged responses, the aggregates. DiffuseStateSummary's: the blocks and trends with a
// diffuse part, then the regression blocks (even with none), the regression variables, the
// lagged responses and the aggregates.
std::vector<SspSummaryRow> sspStateSummaryRows(const SspSummaryModel& model);
std::vector<SspSummaryRow> sspDiffuseSummaryRows(const SspSummaryModel& model);

// StateSummary (diffuse false) or DiffuseStateSummary with name cells `width` wide.
void sspWriteStateSummaryTable(void* manager, bool diffuse, int32_t width,
                               const std::vector<SspSummaryRow>& rows);
// The four rows of ModelSummary; the Value column is as wide as the larger of the state and
// diffuse dimensions.
struct SspModelSummaryCounts {
  int32_t responses;
  int32_t states;
  int32_t diffuse;
  int32_t parameters;
  int32_t widthBase;
};
void sspWriteModelSummary(void* manager, const SspModelSummaryCounts& counts);

// What ModelSummary and the state summaries show, as each run path fills it from its own
// records (the main path: sspSummaryViewOf; the stored-model path: its run model).
struct SspSummaryView {
  int32_t responses = 0;
  int32_t stateDim = 0;
  int32_t augmentedDim = 0;
  int32_t parameters = 0;
  int32_t accumulated = 0;  // responses accumulated in the state (ACCUMULATE)
  bool aggregated = false;  // some response carried in the state (DISTRIBUTE)
  SspSummaryModel model;
};
// The main path's view, from the step's declarations and model dimensions.
SspSummaryView sspSummaryViewOf(const SspContext& context);

// ModelSummary: responses, states (less the responses accumulated in the state), diffuse
// elements and parameters; returns 0 (a refused output operation ends the step). Nothing under
// the no-print option.
int32_t sspTabModelSummary(SspContext& context, const SspSummaryView& view);
// StateSummary when the state dimension is not 0, DiffuseStateSummary when the diffuse
// dimension is not 0, their name cells as wide as the step's names (the longest row name when
// the step declared none, as in a scoring run). Nothing under the no-print option.
void sspTabStateSummary(SspContext& context, const SspSummaryView& view);

// The row text of a response carried in the state: its name followed by as much of "_AGGR" as
// fits in 32 characters.
std::string sspAggregateRowName(const std::string& response);

}  // namespace ssm
