// The step of the unobserved components procedure: statements, then each BY group read and
// checked, estimated, forecast and (when asked for) bootstrapped by the computation extension,
// its results listed and its OUTFOR= and OUTEST= rows written. Output data sets are committed
// only when the step succeeds.
#include "procs/ucm/ucm_main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engines/ucm/cycle_period.h"
#include "procs/common/by_group_label.h"
#include "procs/common/output_protocol.h"
#include "procs/common/proc_runtime.h"
#include "procs/common/procedure_frame.h"
#include "procs/ucm/output_datasets.h"
#include "procs/ucm/output_driver.h"
#include "procs/ucm/output_parameter_tables.h"
#include "procs/ucm/output_parameters.h"
#include "procs/ucm/output_parm_dataset.h"
#include "procs/ucm/parameter_table_order.h"
#include "procs/ucm/ucm_by_group.h"
#include "procs/ucm/ucm_context.h"
#include "procs/ucm/ucm_description.h"
#include "procs/ucm/ucm_driver.h"
#include "procs/ucm/ucm_model_record.h"
#include "procs/ucm/ucm_output_rows.h"
#include "procs/ucm/ucm_parm_input.h"
#include "runtime/table_word.h"

namespace ucm {
namespace {

std::string formatNumber(double value) {
  if (rtIsMissing(value) || !std::isfinite(value)) return ".";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

void writeTable(ProcHost* host, const std::string& title, const std::vector<const char*>& headers,
                const std::vector<uint8_t>& numeric,
                const std::vector<std::vector<std::string>>& rows) {
  std::vector<const char*> cells;
  for (const auto& row : rows)
    for (const auto& cell : row) cells.push_back(cell.c_str());
  const ProcTable table{title.c_str(),  static_cast<int32_t>(headers.size()), headers.data(),
                        numeric.data(), static_cast<int64_t>(rows.size()),    cells.data()};
  host->writeTable(host, &table);
}

struct Outputs {
  ProcOutputDataSet* outfor = nullptr;
  ProcOutputDataSet* outest = nullptr;
  ProcOutputDataSet* outparm = nullptr;
  ProcOutputDataSet* outgls = nullptr;
  std::vector<ProcColumnDef> outforColumns, outestColumns, outglsColumns;
  std::vector<UcpOutVariable> components;  // the component variables of OUT=
};

void setAttrs(UcpContext& context, ProcOutputDataSet* out, const std::vector<int32_t>& numbers,
              const std::vector<ProcVariableAttrs>& attrs) {
  if (procs::ucpSetOutputVariableAttrs(context.host, out, numbers.data(),
                                       static_cast<int32_t>(numbers.size()), attrs.data()) != 0)
    ucpEndStep(context, kProcStatusOutputFailed);
}

void openOutputs(UcpContext& context, Outputs& outputs) {
  ProcHost* host = context.host;
  std::vector<ProcColumnDef> by;
  for (int32_t v : context.byVariables)
    by.push_back({host->variableName(context.data, v), host->variableKind(context.data, v)});
  if (context.outfor != nullptr) {
    outputs.outforColumns = by;
    if (context.idVariable >= 0)
      outputs.outforColumns.push_back({host->variableName(context.data, context.idVariable),
                                       host->variableKind(context.data, context.idVariable)});
    for (const UcpVariable& variable : context.variables)
      outputs.outforColumns.push_back({variable.name.c_str(), kProcVarNumeric});
    for (const char* name : {"FORECAST", "RESIDUAL", "STD", "LCL", "UCL"})
      outputs.outforColumns.push_back({name, kProcVarNumeric});
    outputs.components = ucpOutComponentVariables(context);
    for (const UcpOutVariable& variable : outputs.components)
      outputs.outforColumns.push_back({variable.name.c_str(), kProcVarNumeric});
    if (host->createOutput(host, context.outfor, outputs.outforColumns.data(),
                           static_cast<int32_t>(outputs.outforColumns.size()), 0,
                           &outputs.outfor) != 0)
      ucpEndStep(context, kProcStatusOutputFailed);
    // The ID variable keeps the interval's format; the forecast columns get their labels.
    std::vector<int32_t> numbers;
    std::vector<ProcVariableAttrs> attrs;
    std::string idFormat;
    const auto first = static_cast<int32_t>(by.size()) + 1;
    if (context.idVariable >= 0 && context.hasInterval) {
      char name[40] = {};
      int16_t length = 0, width = 9, narrow = 7;
      ucpIntervalFormat(&context.interval, name, &length, &width, &narrow);
      idFormat = std::string(name, static_cast<size_t>(length)) + std::to_string(width) + ".";
      numbers.push_back(first);
      attrs.push_back({nullptr, idFormat.c_str()});
    }
    const int32_t forecastColumn =
        first + (context.idVariable >= 0 ? 1 : 0) + static_cast<int32_t>(context.variables.size());
    const char* const labels[] = {"Forecast", "Residual", "Standard Error of the Forecast",
                                  "Lower Confidence Limit", "Upper Confidence Limit"};
    for (int32_t k = 0; k < 5; ++k) {
      numbers.push_back(forecastColumn + k);
      attrs.push_back({labels[k], nullptr});
    }
    setAttrs(context, outputs.outfor, numbers, attrs);
  }
  if (context.outest != nullptr) {
    outputs.outestColumns = by;
    for (const char* name : {"COMPONENT", "PARAMETER", "TYPE", "_STATUS_"})
      outputs.outestColumns.push_back({name, kProcVarCharacter});
    for (const char* name : {"ESTIMATE", "STD", "TVALUE", "PVALUE"})
      outputs.outestColumns.push_back({name, kProcVarNumeric});
    if (host->createOutput(host, context.outest, outputs.outestColumns.data(),
                           static_cast<int32_t>(outputs.outestColumns.size()), 0,
                           &outputs.outest) != 0)
      ucpEndStep(context, kProcStatusOutputFailed);
    const ProcVariableAttrs attrs[] = {{"Component", nullptr},
                                       {"Parameter", nullptr},
                                       {"Type of the Parameter", nullptr},
                                       {"Convergence Status", nullptr},
                                       {"Estimate", nullptr},
                                       {"Standard Error", nullptr},
                                       {"t Value", "7.2"},
                                       {"Approx Pr > |t|", "PVALUE6.4"}};
    std::vector<int32_t> numbers;
    for (int32_t k = 0; k < 8; ++k) numbers.push_back(static_cast<int32_t>(by.size()) + 1 + k);
    setAttrs(context, outputs.outest, numbers, {std::begin(attrs), std::end(attrs)});
  }
  outputs.outparm = ucpOpenParmDataSet(context, by);
  if (context.outgls != nullptr) {
    outputs.outglsColumns = by;
    outputs.outglsColumns.push_back({"Obs", kProcVarNumeric});
    if (context.idVariable >= 0)
      outputs.outglsColumns.push_back({host->variableName(context.data, context.idVariable),
                                       host->variableKind(context.data, context.idVariable)});
    outputs.outglsColumns.push_back({context.variables[0].name.c_str(), kProcVarNumeric});
    for (const char* name : {"FORECAST", "RESIDUAL", "STD"})
      outputs.outglsColumns.push_back({name, kProcVarNumeric});
    if (host->createOutput(host, context.outgls, outputs.outglsColumns.data(),
                           static_cast<int32_t>(outputs.outglsColumns.size()), 0,
                           &outputs.outgls) != 0)
      ucpEndStep(context, kProcStatusOutputFailed);
  }
}

void putRow(UcpContext& context, ProcOutputDataSet* out, const std::vector<double>& numbers,
            const std::vector<std::string>& texts) {
  std::vector<const char*> pointers;
  for (const auto& text : texts) pointers.push_back(text.c_str());
  if (context.host->putRow(out, numbers.data(), pointers.data()) != 0)
    ucpEndStep(context, kProcStatusOutputFailed);
}

// The BY values of a row as the output data sets carry them (numbers and texts by column).
void byCells(UcpContext& context, int64_t row, std::vector<double>& numbers,
             std::vector<std::string>& texts) {
  for (int32_t v : context.byVariables) {
    const bool character = context.host->variableKind(context.data, v) == kProcVarCharacter;
    numbers.push_back(character ? kRtMissing : context.host->numericColumn(context.data, v)[row]);
    texts.push_back(character ? context.host->textValue(context.data, v, row) : "");
  }
}

// Rows of the forecast span and the lead: the data and the forecasts with their limits
// (missing when the group was not forecast).
void writeOutforRows(UcpContext& context, const Outputs& outputs, const UcpByGroupData& group,
                     const UcpGroupResults* results) {
  if (outputs.outfor == nullptr) return;
  for (int32_t i = group.forecastFirst; i < group.forecastFirst + group.forecastCount + group.lead;
       ++i) {
    std::vector<double> numbers;
    std::vector<std::string> texts;
    byCells(context, group.firstRow, numbers, texts);
    if (context.idVariable >= 0) {
      numbers.push_back(i < static_cast<int32_t>(group.ids.size()) ? group.ids[i] : kRtMissing);
      texts.emplace_back();
    }
    const bool inData = i < group.firstUsed + group.usedCount;
    numbers.push_back(inData ? group.dependent[i] : kRtMissing);
    texts.emplace_back();
    for (const auto& regressor : group.regressors) {
      numbers.push_back(i < group.observations ? regressor[i] : kRtMissing);
      texts.emplace_back();
    }
    const int32_t t = i - group.forecastFirst;
    const bool forecast = results != nullptr && results->forecasted != 0;
    const UcpForecastSeries* f = forecast ? &results->forecast : nullptr;
    for (const double* series :
         {f ? f->predicted : nullptr, f ? f->error : nullptr, f ? f->standardError : nullptr,
          f ? f->lower : nullptr, f ? f->upper : nullptr}) {
      numbers.push_back(series != nullptr ? series[t] : kRtMissing);
      texts.emplace_back();
    }
    ucpOutComponentValues(outputs.components, results, t, inData ? group.dependent[i] : kRtMissing,
                          numbers);
    texts.resize(numbers.size());
    putRow(context, outputs.outfor, numbers, texts);
  }
}

// One row per parameter of the model, estimated or held at its given value, labelled as the
// parameter tables label it, in the order of the estimates data set; a cycle's period row is
// followed by the frequency it comes from. Written for the groups whose estimation gave
// results; the status column tells how the search ended.
void writeOutestRows(UcpContext& context, const Outputs& outputs, const UcpByGroupData& group,
                     const UcpGroupResults* results) {
  if (outputs.outest == nullptr || results == nullptr) return;
  const int32_t convergence = ucpConvergenceCode(results->searchStatus);
  const std::string status = ucpMessageText(convergence == 0   ? 521
                                            : convergence <= 2 ? 522
                                                               : 523,
                                            {});
  auto put = [&](const std::string& component, const std::string& name, int32_t type,
                 double estimate, double stdErr) {
    std::vector<double> numbers;
    std::vector<std::string> texts;
    byCells(context, group.firstRow, numbers, texts);
    for (const std::string& text : {component, name, ucpMessageText(type, {}), status}) {
      numbers.push_back(kRtMissing);
      texts.push_back(text);
    }
    double row[4];
    ucpFillEstimateRow(estimate, stdErr, row);
    for (double value : row) {
      numbers.push_back(value);
      texts.emplace_back();
    }
    putRow(context, outputs.outest, numbers, texts);
  };
  constexpr int32_t kFixedType = 15, kEstimatedType = 16, kFrequencyType = 17;
  constexpr int32_t kFrequencyLabel = 12;
  UcpOutputGroup catalogue;
  ucpFillParameters(context, *results, catalogue);
  for (size_t i : ucpParameterTableRows(catalogue.parameters, UcpParameterTable::kOutest)) {
    const UcpParameterOut& p = catalogue.parameters[i];
    // A fixed value has no standard error: its test columns stay missing.
    const double estimate = p.estimated ? p.estimate : p.initial;
    const double stdErr = p.estimated ? ucpParameterTests(p).standardError : kRtMissing;
    put(p.component, p.parameter, p.estimated ? kEstimatedType : kFixedType, estimate, stdErr);
    if (p.group == UcpParameterGroup::kCyclePeriod) {
      // 2 pi / period, with the standard error carried back the same way.
      const UcmCyclePeriod frequency = ucmCyclePeriod(estimate, stdErr);
      put(p.component, ucpLabelText(kFrequencyLabel), kFrequencyType, frequency.period,
          frequency.standardError);
    }
  }
}

// Rows of the estimation span: the observation number, the dependent value and, after the
// diffuse part of the GLS run, the GLS prediction, residual and standard error.
void writeOutglsRows(UcpContext& context, const Outputs& outputs, const UcpByGroupData& group,
                     const UcpGroupResults* results) {
  if (outputs.outgls == nullptr || results == nullptr || results->gls == nullptr) return;
  const UvcGlsResiduals& gls = *results->gls;
  for (int32_t j = 0; j < std::min(gls.count, group.estimationCount); ++j) {
    const int32_t i = group.estimationFirst + j;
    std::vector<double> numbers;
    std::vector<std::string> texts;
    byCells(context, group.firstRow, numbers, texts);
    numbers.push_back(i + 1);
    if (context.idVariable >= 0)
      numbers.push_back(i < static_cast<int32_t>(group.ids.size()) ? group.ids[i] : kRtMissing);
    numbers.push_back(group.dependent[i]);
    const bool predicted = j >= gls.skipCount;
    const double v = gls.variances[j];
    numbers.push_back(predicted ? gls.predictions[j] : kRtMissing);
    numbers.push_back(predicted ? gls.residuals[j] : kRtMissing);
    numbers.push_back(predicted && !rtIsMissing(v) && std::isfinite(v) && v > 0 ? std::sqrt(v)
                                                                                : kRtMissing);
    texts.resize(numbers.size());
    putRow(context, outputs.outgls, numbers, texts);
  }
}

void showDescription(UcpContext& context, const std::vector<UcpParameter>& parameters) {
  std::vector<std::vector<std::string>> rows;
  for (const UcpParameter& parameter : parameters)
    rows.push_back({parameter.component, parameter.parameter, formatNumber(parameter.value),
                    parameter.fixed ? "Fixed" : "Estimated"});
  writeTable(context.host, "Model Parameters", {"Component", "Parameter", "Value", "Status"},
             {0, 0, 1, 0}, rows);
}

void showGroup(UcpContext& context, const UcpByGroupData& group, const std::string& byText) {
  std::vector<std::vector<std::string>> rows;
  if (!byText.empty()) rows.push_back({"BY group", byText});
  rows.push_back({"Data set", context.dataName});
  rows.push_back({"Dependent variable", context.variables[0].name});
  rows.push_back({"Observations read", std::to_string(group.observations)});
  rows.push_back({"Observations used", std::to_string(group.usedCount)});
  rows.push_back({"Missing values used", std::to_string(group.usedCount - group.usedNonMissing)});
  rows.push_back({"Estimation span", std::to_string(group.estimationCount)});
  rows.push_back({"Forecast span", std::to_string(group.forecastCount)});
  rows.push_back({"Lead", std::to_string(group.lead)});
  writeTable(context.host, "Observations and Spans", {"Item", "Value"}, {0, 1}, rows);
}

// The note on a group that is skipped, with the reason when the group's reading gave one;
// without a BY statement the data as a whole are not analysed.
std::string skippedGroupNote(const std::string& byText, const std::string& reason) {
  std::string note =
      byText.empty() ? "the data are not analysed" : "the BY group " + byText + " is skipped";
  if (!reason.empty()) note += ": " + reason;
  return note;
}

void runProcedure(UcpContext& context) {
  ucpParseStatements(context);
  ucpOpenParameterDataSet(context);
  ProcHost* host = context.host;
  ProcByGroups groups{};
  const int32_t byStatus = host->byGroups(
      host, context.data, context.byVariables.data(), context.byDescending.data(),
      static_cast<int32_t>(context.byVariables.size()), context.byNotSorted ? 1 : 0, &groups);
  if (byStatus != 0) ucpEndStep(context, kProcStatusStatementError);
  // The checks depend only on the statements: a rejected model stops before any BY group.
  UcpModelRecord record;
  if (ucpDescribeModel(context, record) != 0) ucpEndStep(context, context.status);
  ucpPrepareComponentLabels(context);
  const std::vector<UcpParameter> parameters = ucpDescribeModel(context);
  Outputs outputs;
  openOutputs(context, outputs);
  UcpComputation computation(context);
  UcpOutputSession output(context);
  // The opening text and the input data set head the step's output.
  if (!context.noPrint) {
    UcpDataSetInfo info;
    info.name = context.dataName;
    if (host->dataSetLabel != nullptr) info.label = host->dataSetLabel(context.data);
    if (context.idVariable >= 0)
      info.idVariable = host->variableName(context.data, context.idVariable);
    output.writeDataSetInfo(info);
    showDescription(context, parameters);
  }
  int32_t lastStatus = 0;
  int64_t analysed = 0;
  for (int64_t g = 0; g < groups.count; ++g) {
    // The message texts of the group before stay in the cache only until the next group.
    if (context.runtime != nullptr) procs::zmsgsav(*context.runtime, 0, 0);
    const int64_t first = groups.starts[g];
    const int64_t count = groups.starts[g + 1] - first;
    const std::string byText =
        procs::procByGroupText(host, context.data, context.byVariables, first);
    // Every table and graph of the group names it.
    const procs::ProcByGroupScope byLabel(host, byText);
    UcpByGroupData group;
    lastStatus = ucpReadParameterDataSet(context, first, byText, record) != 0
                     ? kUcpGroupSkipped
                     : ucpReadByGroup(context, first, count, group);
    if (lastStatus != kUcpGroupOk) {
      // A skipped group has its message; the step's status is that of its last group.
      lastStatus = kUcpGroupSkippedStatus;
      procs::procNote(host, skippedGroupNote(byText, group.skipReason));
      continue;
    }
    ++analysed;
    if (!context.noPrint) showGroup(context, group, byText);
    UcpGroupOutcome outcome;
    outcome.byText = byText;
    outcome.group = &group;
    outcome.model = &record;
    computation.runGroup(group, record, outcome);
    lastStatus = outcome.status;
    output.writeGroup(outcome);
    writeOutforRows(context, outputs, group, outcome.results);
    writeOutestRows(context, outputs, group, outcome.results);
    if (outputs.outparm != nullptr) {
      std::vector<double> byNumbers;
      std::vector<std::string> byTexts;
      byCells(context, group.firstRow, byNumbers, byTexts);
      ucpWriteParmRows(context, outputs.outparm, byNumbers, byTexts, outcome.results);
    }
    writeOutglsRows(context, outputs, group, outcome.results);
    // An interrupt ends the step after the group it stopped; the output so far is kept.
    if (host->attentionRequested != nullptr && host->attentionRequested(host) != 0) break;
  }
  for (ProcOutputDataSet* out : {outputs.outfor, outputs.outest, outputs.outparm, outputs.outgls})
    if (out != nullptr && host->closeOutput(host, out, 1) != 0)
      ucpEndStep(context, kProcStatusOutputFailed);
  // The host learns whether any group was analysed: a step that skipped them all produced
  // nothing, which its status (that of the last group) does not tell.
  if (host->reportGroups != nullptr) host->reportGroups(host, groups.count, analysed);
  // The step ends with the status of its last BY group (108 skipped, 112 or 116 failed).
  context.status = std::max(context.status, lastStatus);
}

// The step's status: the driver's, or that of the ProcStepEnd that ended it early (the step's
// own way out); 1016 when memory ran out. No exception leaves the step: any other failure is
// logged and gives 3000.
int32_t runStep(UcpContext& context) {
  constexpr int32_t kUnexpected = -1;
  static constexpr RtWordStatuses kStepFailures{kProcStatusNoMemory, kUnexpected,
                                                kProcStatusStatementError};
  const int32_t status = rtNoThrow(kStepFailures, [&] {
    try {
      runProcedure(context);
      return context.status;
    } catch (const procs::ProcStepEnd& end) {
      return end.status;
    }
  });
  if (status != kUnexpected) return status;
  procs::procError(context.host, "the procedure failed unexpectedly");
  return kProcStatusStatementError;
}

}  // namespace

void ucpProcedureMain(void*, void*, void*, void*) {
  ProcHost* host = procs::procKeptHost();
  if (host == nullptr) return;
  // The message texts come from the host's catalogue through its service vector, for the whole
  // step.
  procs::procKeepHostVector(host->hostVector);
  procs::ProcRuntime runtime;
  procs::ucpStartup(runtime, host, ucpCatalogueText);
  procs::zmsgsav(runtime, -1, -1);
  UcpContext context;
  context.host = host;
  context.runtime = &runtime;
  // The host runs the cleanup when it ends the step; a host that refuses it gets a step that
  // does no work and ends with 0.
  if (host->attachStepCleanup == nullptr ||
      host->attachStepCleanup(host, ucpStepCleanup, &context) != 0) {
    procs::zmsgsav(runtime, -2, 0);
    procs::procKeepHostVector(nullptr);
    host->endProcedure(host, 0);
    return;
  }
  const int32_t status = runStep(context);
  procs::zmsgsav(runtime, -2, 0);
  procs::procKeepHostVector(nullptr);
  host->endProcedure(host, status);
}

}  // namespace ucm
