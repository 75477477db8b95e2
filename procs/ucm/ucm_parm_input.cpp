// Reading INPARM=: the values are checked here only for what the data set itself can tell
// (its count against NPARM, usable numbers); whether they fit the model's parameters is the
// estimation's check, which knows the parameters. A data set with BY variables of the run is
// read per BY group.
#include "procs/ucm/ucm_parm_input.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "procs/ucm/ucm_message_numbers.h"
#include "runtime/missing.h"

namespace ucm {
namespace {

// A number the estimation can start from: not missing, not infinite, not NaN.
bool usable(double value) { return !rtIsMissing(value) && std::isfinite(value); }

int32_t numericColumn(UcpContext& context, const char* name) {
  ProcHost* host = context.host;
  const int32_t column = host->findVariable(context.inparmData, name);
  if (column < 0 || host->variableKind(context.inparmData, column) != kProcVarNumeric) {
    ucpMessage(context, kProcError, kMsgInparmNoNumericVariable, {context.inparm->text, name},
               context.inparm->line, context.inparm->column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  return column;
}

// Text cells compare without their trailing blanks.
std::string_view trimmed(const char* text) {
  std::string_view view = text != nullptr ? text : "";
  while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
  return view;
}

bool sameNumber(double a, double b) {
  if (rtIsMissing(a) || rtIsMissing(b)) return std::memcmp(&a, &b, sizeof a) == 0;
  return a == b;
}

// The INPARM= rows that belong to the BY group whose first DATA= row is `groupRow`: every row
// when INPARM= has none of the BY variables, else the rows whose BY values are the group's.
std::vector<int64_t> groupRows(UcpContext& context, int64_t groupRow) {
  ProcHost* host = context.host;
  std::vector<int64_t> rows;
  const int64_t count = host->rowCount(context.inparmData);
  for (int64_t row = 0; row < count; ++row) {
    bool same = true;
    for (const auto& [variable, column] : context.inparmByColumns) {
      if (host->variableKind(context.data, variable) == kProcVarCharacter)
        same = trimmed(host->textValue(context.data, variable, groupRow)) ==
               trimmed(host->textValue(context.inparmData, column, row));
      else
        same = sameNumber(host->numericColumn(context.data, variable)[groupRow],
                          host->numericColumn(context.inparmData, column)[row]);
      if (!same) break;
    }
    if (same) rows.push_back(row);
  }
  return rows;
}

}  // namespace

void ucpOpenParameterDataSet(UcpContext& context) {
  if (context.inparm == nullptr) return;
  ProcHost* host = context.host;
  if (host->openDataSet(host, context.inparm, &context.inparmData) != 0 ||
      context.inparmData == nullptr) {
    context.inparmData = nullptr;
    ucpMessage(context, kProcError, kMsgInparmCannotOpen, {context.inparm->text},
               context.inparm->line, context.inparm->column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  context.inparmValueColumn = numericColumn(context, "Parameter");
  context.inparmCountColumn = numericColumn(context, "NPARM");
  context.inparmByColumns.clear();
  for (int32_t variable : context.byVariables) {
    const char* name = host->variableName(context.data, variable);
    const int32_t column = host->findVariable(context.inparmData, name);
    if (column < 0) continue;
    if (host->variableKind(context.inparmData, column) !=
        host->variableKind(context.data, variable)) {
      ucpMessage(context, kProcError, kMsgInparmByVariableKindDiffers, {context.inparm->text, name},
                 context.inparm->line, context.inparm->column);
      ucpEndStep(context, kProcStatusStatementError);
    }
    context.inparmByColumns.emplace_back(variable, column);
  }
}

int32_t ucpReadParameterDataSet(UcpContext& context, int64_t groupRow, const std::string& byText,
                                UcpModelRecord& record) {
  record.startValues.clear();
  record.ucm.estimation.startValuesGiven = 0;
  record.ucm.estimation.startValues = nullptr;
  record.ucm.estimation.startValueCount = 0;
  if (context.inparmData == nullptr) return 0;
  ProcHost* host = context.host;
  const std::vector<int64_t> rows = groupRows(context, groupRow);
  if (rows.empty() && !context.inparmByColumns.empty()) {
    ucpMessage(context, kProcNote, kMsgInparmNoByGroupRows, {byText});
    return 0;
  }
  const double* values = host->numericColumn(context.inparmData, context.inparmValueColumn);
  const double* counts = host->numericColumn(context.inparmData, context.inparmCountColumn);
  const auto n = static_cast<int64_t>(rows.size());
  const double stated = n > 0 && counts != nullptr ? counts[rows[0]] : kRtMissing;
  if (n <= 0 || n > std::numeric_limits<int32_t>::max() || values == nullptr || !usable(stated) ||
      stated != static_cast<double>(n)) {
    std::ostringstream given;
    if (usable(stated))
      given << stated;
    else
      given << '.';
    ucpMessage(context, kProcError, kMsgInparmCountDiffersFromNparm,
               {std::to_string(n), given.str()});
    return 1;
  }
  for (int64_t row : rows) {
    if (!usable(values[row])) {
      ucpMessage(context, kProcError, kMsgInparmNoUsableValue, {std::to_string(row + 1)});
      return 1;
    }
    record.startValues.push_back(values[row]);
  }
  record.ucm.estimation.startValuesGiven = 1;
  record.ucm.estimation.startValues = record.startValues.data();
  record.ucm.estimation.startValueCount = static_cast<int32_t>(n);
  return 0;
}

}  // namespace ucm
