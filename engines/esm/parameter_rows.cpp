// The weight rows of a smoothing model object (word 18): one row per smoothing weight of the
// chosen model, named by its component (LEVEL, TREND, SEASON, DAMPING or WEIGHT) and the model,
// with the estimate, standard error, p-value and t value; and the caller's parameter
// specifications (word 17), of which a model takes at most four.
#include <algorithm>
#include <string_view>

#include "engines/esm/esm_object.h"
#include "framework/model_guard.h"
#include "framework/model_operations.h"
#include "framework/output_names.h"
#include "framework/spec_binding.h"
#include "framework/status_trace.h"
#include "runtime/wide_text.h"

namespace {

// A model takes at most four weight specifications (level, trend, season, damping).
constexpr int64_t kMostParameterSpecs = 4;

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kEsmSourceObject, line);
}

// The component name of weight `position` of the model.
std::u16string_view componentName(int32_t model, int32_t position) {
  switch (position) {
    case 0:
      return model == kEsmDouble ? u"WEIGHT" : u"LEVEL";
    case 1:
      return model == kEsmSeasonal || model == kEsmMultSeasonal ? u"SEASON" : u"TREND";
    default:
      return model == kEsmAddWinters || model == kEsmWinters ? u"SEASON" : u"DAMPING";
  }
}

void setName(ModelObject* object, MoNameRow& row, int32_t slot, std::u16string_view name) {
  moNameToWide(object, name.data(), static_cast<int32_t>(name.size()), &row.names[slot]);
}

int32_t buildRows(ModelObject* object, EsmObjectData* data) {
  ModelPrivateState* state = moState(object);
  const EsmState& s = *data->state;
  MoNameRow* rows = moAllocNameTable(object, s.weightCount);
  if (rows == nullptr) return trace(object, kMoNoMemory, __LINE__);
  std::u16string_view variable;
  if (state->variableTableRows > 0 && state->variableTable[0].variableName != nullptr) {
    const MoCountedName& name = *state->variableTable[0].variableName;
    const int64_t length = std::clamp<int64_t>(name.length, 0, kMoNameUnits);
    variable = {name.units, static_cast<size_t>(rtWideTrimLen(name.units, length, kMoTrimBlanks))};
  }
  MoCountedName transform{};
  moTransformName(s.transformCode, &transform);
  const std::u16string_view transformName(
      transform.units, static_cast<size_t>(std::max<int16_t>(0, transform.length)));
  for (int32_t j = 0; j < s.weightCount; ++j) {
    MoNameRow& row = rows[j];
    const std::u16string_view component = componentName(s.modelCode, j);
    setName(object, row, kMoNameVariable, variable);
    setName(object, row, kMoNameSymbol, u"Y");
    setName(object, row, kMoNameRole, u"DEPENDENT");
    setName(object, row, kMoNameComponent, component);
    setName(object, row, kMoNameComponentLabel, component);
    setName(object, row, kMoNameModel, esmModelName(s.modelCode));
    setName(object, row, kMoNameTransform, transformName);
    row.factor = 1;
    row.values[kMoValueEstimate] = s.estimates[j];
    row.values[kMoValueStandardError] = s.stdErrors[j];
    row.values[kMoValueProbability] = s.pValues[j];
    row.values[kMoValueTValue] = s.tValues[j];
  }
  data->rows = MoEstimateTable{rows, s.weightCount};
  return 0;
}

}  // namespace

extern "C" int32_t esmParameterRows(ModelObject* object, MoEstimateTable* out) {
  return moBuiltOnce(
      esmObjectData(object), &EsmObjectData::rows, out,
      [&](EsmObjectData& data) {
        return data.state != nullptr ? 0 : trace(object, kMoNotAllowed, __LINE__);
      },
      [&](EsmObjectData& data) { return buildRows(object, &data); });
}

extern "C" int32_t esmSetValues(ModelObject* object, const ParameterSpec* spec) {
  return moNoThrow([&]() -> int32_t {
    if (esmObjectData(object) == nullptr) return kMoBadArgument;
    const int32_t status = moAddParameterSpecUpTo(object, spec, kMostParameterSpecs);
    if (status == kMoInvalidParameter) return trace(object, status, __LINE__);
    return status;
  });
}
