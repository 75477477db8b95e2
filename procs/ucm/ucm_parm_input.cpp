// Reading INPARM=: the values are checked here only for what the data set itself can tell
// (its count against NPARM, usable numbers); whether they fit the model's parameters is the
// estimation's check, which knows the parameters.
#include "procs/ucm/ucm_parm_input.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "runtime/missing.h"

namespace ucm {
namespace {

// A number the estimation can start from: not missing, not infinite, not NaN.
bool usable(double value) { return !rtIsMissing(value) && std::isfinite(value); }

int32_t numericColumn(UcpContext& context, const char* name) {
  ProcHost* host = context.host;
  const int32_t column = host->findVariable(context.inparmData, name);
  if (column < 0 || host->variableKind(context.inparmData, column) != kProcVarNumeric) {
    ucpMessage(context, kProcError, 651, {context.inparm->text, name}, context.inparm->line,
               context.inparm->column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  return column;
}

}  // namespace

void ucpOpenParameterDataSet(UcpContext& context) {
  if (context.inparm == nullptr) return;
  ProcHost* host = context.host;
  if (host->openDataSet(host, context.inparm, &context.inparmData) != 0 ||
      context.inparmData == nullptr) {
    context.inparmData = nullptr;
    ucpMessage(context, kProcError, 650, {context.inparm->text}, context.inparm->line,
               context.inparm->column);
    ucpEndStep(context, kProcStatusStatementError);
  }
  context.inparmValueColumn = numericColumn(context, "Parameter");
  context.inparmCountColumn = numericColumn(context, "NPARM");
}

int32_t ucpReadParameterDataSet(UcpContext& context, UcpModelRecord& record) {
  record.startValues.clear();
  record.ucm.startValuesGiven = 0;
  record.ucm.startValues = nullptr;
  record.ucm.startValueCount = 0;
  if (context.inparmData == nullptr) return 0;
  ProcHost* host = context.host;
  const int64_t rows = host->rowCount(context.inparmData);
  const double* values = host->numericColumn(context.inparmData, context.inparmValueColumn);
  const double* counts = host->numericColumn(context.inparmData, context.inparmCountColumn);
  const double stated = rows > 0 && counts != nullptr ? counts[0] : kRtMissing;
  if (rows <= 0 || rows > std::numeric_limits<int32_t>::max() || values == nullptr ||
      !usable(stated) || stated != static_cast<double>(rows)) {
    std::ostringstream given;
    if (usable(stated))
      given << stated;
    else
      given << '.';
    ucpMessage(context, kProcError, 652, {std::to_string(rows), given.str()});
    return 1;
  }
  for (int64_t row = 0; row < rows; ++row) {
    if (!usable(values[row])) {
      ucpMessage(context, kProcError, 653, {std::to_string(row + 1)});
      return 1;
    }
  }
  record.startValues.assign(values, values + rows);
  record.ucm.startValuesGiven = 1;
  record.ucm.startValues = record.startValues.data();
  record.ucm.startValueCount = static_cast<int32_t>(rows);
  return 0;
}

}  // namespace ucm
