// What the output writers of the stored-model and scoring paths read the same way from the run
// model: symbol names, the response names, the ID variable's display format and the "Time"
// column of per-row tables.
#pragma once

#include <string>
#include <vector>

#include "procs/statespace/output/time_column.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// The name of a program symbol, cut to 32 characters ("" for none).
std::string sspRunSymbolName(const SspExeSymbol* symbol);
// The names of the run model's responses, in MODEL order.
std::vector<std::string> sspRunResponseNames(const SspRunModel& run);
// The ID variable's display format (sspIdFormatText of its format), "" without.
std::string sspRunIdFormat(const SspIdInfo& id);
// The "Time" column of the current BY group: with time IDs, the ID value of every observation
// row headed by the ID variable's name and shown in its format; else no column.
SspTimeColumnSpec sspRunTimeColumnSpec(const SspRunModel& run);

}  // namespace ssm
