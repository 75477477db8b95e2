// The run model as the stored-model path's output writers read it.
#include "procs/statespace/stored/run_output_view.h"

#include <algorithm>

#include "procs/statespace/output/table_conventions.h"

namespace ssm {

std::string sspRunSymbolName(const SspExeSymbol* symbol) {
  if (symbol == nullptr || symbol->name == nullptr) return std::string();
  return sspOutCutName(std::string(symbol->name, symbol->length));
}

std::vector<std::string> sspRunResponseNames(const SspRunModel& run) {
  std::vector<std::string> names;
  for (int32_t i = 0; run.model.responses != nullptr && i < run.model.responseCount; ++i)
    names.push_back(sspRunSymbolName(run.model.responses[i].name));
  return names;
}

std::string sspRunIdFormat(const SspIdInfo& id) {
  return sspIdFormatText(id.formatName, id.formatLength, id.formatWidth, id.formatDecimals);
}

SspTimeColumnSpec sspRunTimeColumnSpec(const SspRunModel& run) {
  SspTimeColumnSpec spec;
  if (run.data.idVariable == 0 || run.data.timeValues == nullptr || run.data.rowCount <= 0)
    return spec;
  spec.idValues = run.data.timeValues;
  const SspIdInfo& id = run.idInfo;
  spec.header.assign(id.name.text, static_cast<size_t>(std::clamp<int16_t>(id.name.length, 0, 32)));
  spec.format = sspRunIdFormat(id);
  spec.formatWidth = id.formatWidth;
  return spec;
}

}  // namespace ssm
