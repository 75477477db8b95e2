// Box-Cox groups and powers of an equation.
#include "procs/limdep/model/boxcox_powers.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "procs/limdep/design/row_spec.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/model/parameter_list.h"

namespace limdep {
namespace {

// Compares without regard to case. The casts to unsigned char are needed because toupper is
// undefined for negative char values.
bool sameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// Takes nameLength characters rather than reading up to a terminator, so the result does not
// depend on the entry's buffer being terminated.
std::string nameOf(const NameEntry* entry) {
  return std::string(entry->name, static_cast<size_t>(entry->nameLength));
}

void warn(ProcedureContext& context, int32_t number, const std::vector<std::string>& arguments) {
  ldvMessage(context, kProcWarning, kLdvMessageSet, number, arguments);
}

NameEntry* lookUp(ProcedureContext& context, const std::string& name) {
  return ldvFindName(context, name.c_str(), static_cast<int64_t>(name.size()));
}

// Whether the parameter's effect (or the variable itself) involves classification levels.
bool hasClassLevels(const ModelSetup& setup, const NameEntry* entry) {
  if ((entry->flags & kNameClass) != 0) return true;
  const ParameterRecord* p = entry->parameter;
  // A parameter without an effect index, or a setup without a current design, has no effect to
  // look at and counts as free of classification levels.
  if (p == nullptr || p->effectIndex < 0 || setup.currentDesign == nullptr) return false;
  const DesignEffect& effect = setup.currentDesign->effects[static_cast<size_t>(p->effectIndex)];
  return !effect.crossed.empty() || !effect.nested.empty();
}

// The group's variable entry when it may be transformed; null after a message.
NameEntry* acceptVariable(ProcedureContext& context, const ModelSetup& setup,
                          const ModelRecord& model, const EquationRecord& equation,
                          const std::string& name) {
  // With several equations a name can be entered in qualified form, so a plain name that is not
  // found is tried again as "equation.name".
  const bool several = setup.equations.size() > 1;
  NameEntry* entry = lookUp(context, name);
  if (entry == nullptr && several) entry = lookUp(context, equation.name + "." + name);
  if (entry == nullptr) {
    warn(context, kMsgBoxCoxUnknownVariable, {name});
    return nullptr;
  }
  const uint32_t flags = entry->flags;
  // A name that is only a parameter is refused here; one that is also a regressor goes on.
  // hasClassLevels merely picks which of the two warnings is given.
  if ((flags & kNameParameter) != 0 && (flags & kNameRegressor) == 0) {
    warn(context, hasClassLevels(setup, entry) ? kMsgBoxCoxClassEffect : kMsgBoxCoxUnknownVariable,
         {name});
    return nullptr;
  }
  if ((flags & (kNameRegressor | kNameResponse)) == 0) {
    warn(context, kMsgBoxCoxUnknownVariable, {name});
    return nullptr;
  }
  if (sameText(name, "Intercept")) {
    warn(context, kMsgBoxCoxIntercept, {name});
    return nullptr;
  }
  // Membership is tested by entry pointer, not by text, so both lists must refer to the entries
  // that the name lookup returns.
  const bool inModel =
      std::find(model.regressors.begin(), model.regressors.end(), entry) != model.regressors.end();
  const bool isResponse =
      std::any_of(model.responses.begin(), model.responses.end(),
                  [&](const ResponseRecord* r) { return r->variable == entry; });
  if (!inModel && !isResponse) {
    warn(context, kMsgBoxCoxVariableNotInModel, {name});
    return nullptr;
  }
  // The response is settled before the classification test below, so a continuous response is
  // never turned away by that test.
  if (isResponse) {
    if (entry->response->kind != kResponseContinuous) {
      warn(context, kMsgBoxCoxDependentNotContinuous, {name});
      return nullptr;
    }
    // This is the one refusal without a message: the caller leaves the variable out of the group
    // silently.
    if (entry->response != equation.response) return nullptr;  // another equation's response
    return entry;
  }
  if ((flags & kNameClass) != 0) {
    warn(context, kMsgBoxCoxClassEffect, {name});
    return nullptr;
  }
  return entry;
}

// The first group of the equation holding `entry`; a later one warns 2067.
BoxCoxGroup* groupOf(ProcedureContext& context, const EquationRecord& equation,
                     const NameEntry* entry) {
  // Reads power of each matching group, so the equation's list may hold only groups whose power is
  // set; ldvNameBoxCoxParameters lists a group only after setting it. With a variable in three
  // groups the first wins and two warnings follow.
  BoxCoxGroup* first = nullptr;
  for (BoxCoxGroup* group : equation.boxCoxGroups) {
    if (std::find(group->variables.begin(), group->variables.end(), entry) ==
        group->variables.end())
      continue;
    if (first == nullptr) {
      first = group;
      continue;
    }
    warn(context, kMsgPowerAlreadyTransforms,
         {first->power->name(), nameOf(entry), group->power->name(), nameOf(entry)});
  }
  return first;
}

}  // namespace

// For "x y = lam, z" the result is {x, y} with power name lam, then {z} with an empty power name.
// On a false return, groups keeps those completed before the bad item.
bool ldvReadBoxCoxSpec(const LdvItemList& items, std::vector<BoxCoxSpecGroup>& groups) {
  groups.clear();
  BoxCoxSpecGroup group;
  for (int32_t at = 0; at < items.count; ++at) {
    const ProcWord& item = items.items[at];
    // Once the power name is read, a further name needs a comma first: "x = lam z" fails to parse.
    if (item.itemKind == kProcItemName && group.powerName.empty()) {
      group.variables.emplace_back(item.text);
    } else if (std::strcmp(item.text, "=") == 0 && !group.variables.empty() &&
               group.powerName.empty() && at + 1 < items.count &&
               items.items[at + 1].itemKind == kProcItemName) {
      // Consumes two items, the "=" and the name after it; the condition above has already checked
      // that the second one exists.
      group.powerName = items.items[++at].text;
    } else if (std::strcmp(item.text, ",") == 0 && !group.variables.empty()) {
      // A leading or doubled comma fails because the current group has no variables. A trailing
      // comma is accepted, as the empty group it leaves is not stored below.
      groups.push_back(std::move(group));
      // The group was moved from, so it is built afresh; the tests on its power name and variables
      // rely on both being empty.
      group = BoxCoxSpecGroup{};
    } else {
      return false;
    }
  }
  if (!group.variables.empty()) groups.push_back(std::move(group));
  return true;
}

int32_t ldvNameBoxCoxParameters(ProcedureContext& context, ModelSetup& setup,
                                const ModelRecord& model, EquationRecord& equation) {
  // A specification that does not parse is treated like an absent one: the result is 0 and no
  // message is given here.
  std::vector<BoxCoxSpecGroup> spec;
  if (!model.statement->boxCox || !ldvReadBoxCoxSpec(model.statement->boxCoxItems, spec) ||
      spec.empty())
    return 0;
  if (context.twoStep) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgHeckitBoxCox);
    return 1;
  }
  const bool several = setup.equations.size() > 1;
  for (size_t g = 0; g < spec.size(); ++g) {
    // Counts groups as written, including those that end up without a valid variable and so
    // without a power.
    ++setup.boxCoxGroupCount;
    std::string power;
    if (!spec[g].powerName.empty()) {
      // A power may not share its name with a regressor or response. The name is looked up as
      // written, before the equation suffix is added.
      const NameEntry* known = lookUp(context, spec[g].powerName);
      if (known != nullptr && (known->flags & (kNameRegressor | kNameResponse)) != 0) {
        ldvMessage(context, kProcError, kLdvMessageSet, kMsgBoxCoxPowerNameTaken,
                   {spec[g].powerName});
        return 1;
      }
      power = several ? spec[g].powerName + "." + equation.name : spec[g].powerName;
    } else {
      // The number is the group's position in the specification, so a dropped group leaves a gap:
      // if group 1 has no valid variable, group 2 is still _Lambda2, or _Lambda2.y1 in equation y1
      // of several.
      power = "_Lambda" + std::to_string(g + 1) + (several ? "." + equation.name : "");
    }
    // The parameter and the equation keep pointers to this element, so growing the storage must
    // not move the elements already in it.
    BoxCoxGroup& group = setup.boxCoxStorage.emplace_back();
    for (const std::string& name : spec[g].variables) {
      NameEntry* entry = acceptVariable(context, setup, model, equation, name);
      // A variable repeated within one group is kept once, so only repeats across groups reach the
      // warning in groupOf.
      if (entry != nullptr &&
          std::find(group.variables.begin(), group.variables.end(), entry) == group.variables.end())
        group.variables.push_back(entry);
    }
    if (group.variables.empty()) continue;  // no power and not listed
    ParameterRecord* parameter = nullptr;
    if (ldvDefineParameterName(context, setup, power, &parameter, -1, -1, 0, 0, kParamBoxCox, {}) !=
        0)
      return 1;
    // Group and parameter point at each other; both links must be in place before
    // ldvLinkBoxCoxPowers reads the power through the equation's groups.
    group.power = parameter;
    parameter->boxCoxGroup = &group;
    equation.boxCoxGroups.push_back(&group);
  }
  return 0;
}

// Must run after ldvNameBoxCoxParameters for this equation, because it works from the groups
// stored there.
void ldvLinkBoxCoxPowers(ProcedureContext& context, ModelSetup& setup, EquationRecord& equation) {
  ResponseRecord& response = *equation.response;
  // The response is handled before the coefficients, so its power is pushed ahead of theirs. For
  // "y x = lam" both parts meet the same power, and the unique push keeps it once.
  if (BoxCoxGroup* group = groupOf(context, equation, response.variable); group != nullptr) {
    response.boxCoxPower = group->power;
    response.responseTransformed = true;
    const auto position = std::find(setup.responses.begin(), setup.responses.end(), &response);
    group->power->equationIndex = static_cast<int32_t>(position - setup.responses.begin());
    group->transformedResponse = &response;
    ldvPtrVectorPushUnique(context, equation.boxCoxParameters, group->power);
  }
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    auto* coefficient = static_cast<ParameterRecord*>(equation.regressionParameters.items[k]);
    if (coefficient->effectIndex < 0 || setup.currentDesign == nullptr) continue;
    const DesignEffect& effect =
        setup.currentDesign->effects[static_cast<size_t>(coefficient->effectIndex)];
    // The power is attached to a single coefficient, so effects that span several columns are
    // passed over.
    if (effect.columnCount != 1) continue;
    const NameEntry* variable = nullptr;
    // An effect matches only when its whole label is a regressor's name, so one whose label
    // differs from every regressor name stays untransformed.
    for (const NameEntry* regressor : response.model->regressors)
      if (sameText(nameOf(regressor), effect.label)) variable = regressor;
    if (variable == nullptr) continue;
    BoxCoxGroup* group = groupOf(context, equation, variable);
    if (group == nullptr) continue;
    coefficient->boxCoxParameter = group->power;
    coefficient->boxCoxTransformed = true;
    ldvPtrVectorPushUnique(context, equation.boxCoxParameters, group->power);
    group->parameters.push_back(coefficient);
  }
  // The powers join the common list only after all coefficients are linked, which keeps this
  // equation's powers together when they are new to that list.
  for (int32_t k = 0; k < equation.boxCoxParameters.count; ++k)
    ldvPtrVectorPushUnique(context, setup.parameters, equation.boxCoxParameters.items[k]);
  if (equation.boxCoxParameters.count > 0) setup.boxCoxPresent = true;
}

}  // namespace limdep
