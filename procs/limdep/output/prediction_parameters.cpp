// Parameter values applied by name: the list of each entry's kind is searched for the entry's
// name, in every equation or, for correlations, once in the model's list.
#include "procs/limdep/output/prediction_parameters.h"

#include "procs/limdep/likelihood/model_evaluation.h"

namespace limdep {
namespace {

// Sets the first parameter of the list named `name`; the others are left alone.
void applyToList(const PtrVector& list, const ParameterValueEntry& entry) {
  for (int32_t k = 0; k < list.count; ++k) {
    ParameterRecord* p = ldvParameterAt(list, k);
    if (p == nullptr || p->name() != entry.name) continue;
    p->value = entry.estimate;
    if (p->valuePointer != nullptr) *p->valuePointer = entry.estimate;
    return;
  }
}

const PtrVector* equationList(const EquationRecord& equation, int32_t kind) {
  switch (kind) {
    case kParamRegression:
      return &equation.regressionParameters;
    case kParamScale:
    case kParamHetero:
      return &equation.scaleParameters;
    case kParamLimit:
      return &equation.limitParameters;
    case kParamBoxCox:
      return &equation.boxCoxParameters;
    case kParamFrontier:
      return &equation.frontierParameters;
    default:
      return nullptr;
  }
}

}  // namespace

void ldvApplyParameterValues(ModelSetup& setup, const std::vector<ParameterValueEntry>& entries) {
  for (int32_t i = 0; i < setup.parameters.count && static_cast<size_t>(i) < entries.size(); ++i) {
    const ParameterRecord* own = setup.parameterAt(i);
    if (own == nullptr || own->state != 0) continue;  // a dropped parameter keeps its value
    const ParameterValueEntry& entry = entries[static_cast<size_t>(i)];
    if (entry.kind == kParamCorrelation) {
      applyToList(setup.correlationParameters, entry);
      continue;
    }
    for (const EquationRecord& equation : setup.equations)
      if (const PtrVector* list = equationList(equation, entry.kind)) applyToList(*list, entry);
  }
}

}  // namespace limdep
