// Box-Cox transforms while a BY group is read.
#include "procs/limdep/groups/read_boxcox.h"

#include <algorithm>
#include <string>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "runtime/numeric_limits.h"

namespace limdep {
namespace {

// Withdraws Box-Cox transformations that a group's values do not allow, then prepares the powers
// for the fit. ldvCheckBoxCoxValues runs on one kept observation at a time and clears the flag of
// the response or coefficient concerned, so later observations pass over it and it is reported
// once. ldvRestartBoxCoxPowers has to follow the last observation, because it decides from what is
// left in the groups which powers stay in the model.
constexpr double kSmallestPositive = kRtHalfEpsilonRounded;

// The variable's name: a qualified parameter name ("wage.education") without its equation.
std::string variableName(const std::string& name) {
  const size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

void report(ProcedureContext& context, ObservationMessageLimit& messages, const std::string& name,
            double value) {
  const int32_t which = messages.next();
  if (which == 1)
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgBoxCoxNotPositive,
               {name, ldvNumberText(value)});
  if (which == 2) ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgBoxCoxMoreNotPositive);
}

}  // namespace

void ldvCheckBoxCoxValues(ProcedureContext& context, ModelSetup& setup,
                          const ObservationRowLayout& layout, const double* design,
                          const double* values, ObservationMessageLimit& messages) {
  for (size_t r = 0; r < setup.responses.size() && r < layout.valueIndex.size(); ++r) {
    ResponseRecord& response = *setup.responses[r];
    const int32_t index = layout.valueIndex[r];
    // An index of -1 belongs to a CLASS response, which has no number in the row. A NaN compares
    // false, so it does not end the transformation.
    if (!response.responseTransformed || index < 0 || !(values[index] < kSmallestPositive))
      continue;
    response.responseTransformed = false;
    // The groups let go of the response too, since ldvRestartBoxCoxPowers looks at this pointer
    // and not at the flag.
    for (BoxCoxGroup& group : setup.boxCoxStorage)
      if (group.transformedResponse == &response) group.transformedResponse = nullptr;
    report(context, messages,
           std::string(response.variable->name, static_cast<size_t>(response.variable->nameLength)),
           values[index]);
  }
  for (int32_t k = 0; k < setup.parameters.count; ++k) {
    ParameterRecord& parameter = *setup.parameterAt(k);
    // State 2 is a parameter outside the model, and a negative column has no design value to test.
    if (!parameter.boxCoxTransformed || parameter.state == 2 || parameter.designColumn < 0 ||
        !(design[parameter.designColumn] < kSmallestPositive))
      continue;
    parameter.boxCoxTransformed = false;
    // The group is reached through boxCoxParameter, so the coefficient leaves its member list
    // before that pointer is cleared.
    if (parameter.boxCoxParameter != nullptr && parameter.boxCoxParameter->boxCoxGroup != nullptr) {
      auto& members = parameter.boxCoxParameter->boxCoxGroup->parameters;
      members.erase(std::remove(members.begin(), members.end(), &parameter), members.end());
    }
    parameter.boxCoxParameter = nullptr;
    report(context, messages, variableName(parameter.name()), design[parameter.designColumn]);
  }
}

void ldvRestartBoxCoxPowers(ModelSetup& setup) {
  for (int32_t k = 0; k < setup.parameters.count; ++k) {
    ParameterRecord& power = *setup.parameterAt(k);
    if (power.kind != kParamBoxCox) continue;
    const BoxCoxGroup* group = power.boxCoxGroup;
    // A power without a group counts as transforming and stays.
    const bool transforms =
        group == nullptr || group->transformedResponse != nullptr ||
        std::any_of(group->parameters.begin(), group->parameters.end(),
                    [](const ParameterRecord* p) { return p->boxCoxTransformed; });
    if (!transforms) {
      power.state = 2;
      continue;
    }
    // At power 1 the transform (x^1 - 1) / 1 is x - 1, a plain shift, so the fit starts from the
    // linear form. valuePointer is set to the record's own value, so reading through it gives this
    // 1.
    power.value = 1.0;
    power.valuePointer = &power.value;
  }
}

}  // namespace limdep
