// The ENDOTEST and OVERID requests checked against the model once its parameter list is built:
// the tested equation's endogenous regressors and their instruments, the parameters the test
// fits add and the store of each test's restrictions.
#include <algorithm>
#include <cstring>
#include <string>

#include "procs/limdep/estimation/specification_tests.h"
#include "procs/limdep/estimation/test_statistics.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/model/parameter_list.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/frame/name_table.h"
#include "procs/limdep/frame/text_services.h"

namespace limdep {
namespace {

std::string nameOf(const NameEntry* entry) {
  return entry != nullptr ? std::string(entry->name, static_cast<size_t>(entry->nameLength))
                          : std::string();
}

std::string itemText(const ProcWord& item) { return item.text != nullptr ? item.text : ""; }

NameEntry* findName(ProcedureContext& context, const std::string& name) {
  return ldvFindName(context, name.c_str(), static_cast<int64_t>(name.size()));
}

bool regressorOf(const ResponseRecord& response, const NameEntry* variable) {
  const std::vector<NameEntry*>& regressors = response.model->regressors;
  return std::find(regressors.begin(), regressors.end(), variable) != regressors.end();
}

// A response of the model whose equation is estimated (null otherwise).
ResponseRecord* modelledResponse(const ModelSetup& setup, NameEntry* entry) {
  if (entry == nullptr || entry->response == nullptr) return nullptr;
  ResponseRecord* response = entry->response;
  if (std::find(setup.responses.begin(), setup.responses.end(), response) == setup.responses.end())
    return nullptr;
  return response->equationIndex >= 0 ? response : nullptr;
}

EquationRecord& equationOf(ModelSetup& setup, const ResponseRecord& response) {
  return setup.equations[static_cast<size_t>(response.equationIndex)];
}

void dropRequest(ProcedureContext& context, const ResponseRecord& tested) {
  ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgSpecificationTestDropped,
             {nameOf(tested.variable)});
}

// One response's ENDOTEST request: 0 when it stands (its test made), 1 dropped, -1 when a
// parameter could not be defined.
int32_t resolveEndogeneity(ProcedureContext& context, ModelSetup& setup, ResponseRecord& tested,
                           EndogeneityTest& test) {
  test.tested = &tested;
  const std::string testedName = nameOf(tested.variable);
  for (int32_t i = 0; i < tested.endoTestItems.count; ++i) {
    const std::string name = itemText(tested.endoTestItems.items[i]);
    ResponseRecord* endogenous = modelledResponse(setup, findName(context, name));
    if (endogenous == nullptr) {
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgEndotestNotAResponse, {name});
      dropRequest(context, tested);
      return 1;
    }
    if (std::find(test.endogenous.begin(), test.endogenous.end(), endogenous) ==
        test.endogenous.end())
      test.endogenous.push_back(endogenous);
  }
  if (test.endogenous.empty()) return 1;
  for (const ResponseRecord* endogenous : test.endogenous) {
    const std::string name = nameOf(endogenous->variable);
    if (!regressorOf(tested, endogenous->variable)) {
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgEndogenousNotARegressor, {name});
      dropRequest(context, tested);
      return 1;
    }
    // Without a regressor of its own equation that the tested equation lacks, the residual is a
    // linear combination of the tested equation's regressors and the test has nothing to test.
    const std::vector<NameEntry*>& own = endogenous->model->regressors;
    if (std::all_of(own.begin(), own.end(),
                    [&](const NameEntry* v) { return regressorOf(tested, v); })) {
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgEndotestNoInstrument,
                 {name, testedName});
      dropRequest(context, tested);
      return 1;
    }
    if ((endogenous->variable->flags & kNameClass) != 0)
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgEndogenousIsClass, {name});
  }
  std::vector<std::string> names;
  for (const ResponseRecord* endogenous : test.endogenous) {
    const std::string name = "Resid." + testedName + "." + nameOf(endogenous->variable);
    ParameterRecord* residual = nullptr;
    if (ldvDefineParameterName(context, setup, name, &residual, -1, -1, -1, tested.equationIndex,
                               kParamRegression, "") != 0)
      return -1;
    test.residuals.push_back(residual);
    names.push_back(name);
  }
  ldvAddZeroTest(test.store, names, kTestWald);
  return 0;
}

// The coefficient of `instrument` in an equation (null when the equation has none).
ParameterRecord* coefficientOf(const EquationRecord& equation, const std::string& instrument) {
  const std::string name = equation.name + "." + instrument;
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    auto* p = static_cast<ParameterRecord*>(equation.regressionParameters.items[k]);
    const std::string own = p->name();
    if (ldvCompareNames(own.data(), static_cast<int64_t>(own.size()), name.data(),
                        static_cast<int64_t>(name.size())) == 0)
      return p;
  }
  return nullptr;
}

// The OVERID names: the parser may hand "y2.z" on as several items ("y2." and "z", or "y2", "."
// and "z"); the pieces around a period are joined again.
std::vector<std::string> joinedNames(const LdvItemList& items) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < items.count; ++i) {
    const std::string text = itemText(items.items[i]);
    if (text.empty()) continue;
    if (!names.empty() && (names.back().back() == '.' || text.front() == '.'))
      names.back() += text;
    else
      names.push_back(text);
  }
  return names;
}

// The sub-model of an over-identification test: the tested equation and the equations whose
// coefficients the instruments mirror, and one correlation parameter for each pair of them
// that the joint kernels correlate (the logistic discrete equations, last in the model, are
// independent). The main fit's correlations stay untouched by the test fits.
int32_t defineSubModel(ProcedureContext& context, ModelSetup& setup, const ResponseRecord& tested,
                       OverIdTest& test) {
  test.equations.push_back(tested.equationIndex);
  for (const ParameterRecord* source : test.sources)
    test.equations.push_back(source->equationIndex);
  std::sort(test.equations.begin(), test.equations.end());
  test.equations.erase(std::unique(test.equations.begin(), test.equations.end()),
                       test.equations.end());
  if (context.twoStep) return 0;
  const auto correlated =
      static_cast<int32_t>(setup.equations.size()) - setup.logisticDiscreteCount;
  const std::string& testedName = equationOf(setup, tested).name;
  for (size_t i = 0; i < test.equations.size(); ++i)
    for (size_t j = i + 1; j < test.equations.size(); ++j) {
      const int32_t a = test.equations[i], b = test.equations[j];
      if (b >= correlated) continue;
      const std::string name = "_Rho." + testedName + "." +
                               setup.equations[static_cast<size_t>(a)].name + "." +
                               setup.equations[static_cast<size_t>(b)].name;
      // The pair's equation indexes sit where the model's own correlations keep them.
      ParameterRecord* rho = nullptr;
      if (ldvDefineParameterName(context, setup, name, &rho, -1, -1, a, b, kParamCorrelation, "") !=
          0)
        return 1;
      test.correlations.push_back(rho);
    }
  return 0;
}

// One response's OVERID request, as resolveEndogeneity.
int32_t resolveOverId(ProcedureContext& context, ModelSetup& setup, ResponseRecord& tested,
                      OverIdTest& test) {
  test.tested = &tested;
  const std::string testedName = nameOf(tested.variable);
  std::vector<std::string> names;
  for (const std::string& text : joinedNames(tested.overIdItems)) {
    const size_t dot = text.find('.');
    const std::string endogenousName = text.substr(0, dot);
    const std::string instrument = dot == std::string::npos ? "" : text.substr(dot + 1);
    ResponseRecord* endogenous = modelledResponse(setup, findName(context, endogenousName));
    if (endogenous == nullptr) {
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgOveridNotAResponse, {text});
      dropRequest(context, tested);
      return 1;
    }
    if (!regressorOf(tested, endogenous->variable)) {
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgOveridNotARegressor,
                 {endogenousName, instrument});
      dropRequest(context, tested);
      return 1;
    }
    NameEntry* variable = instrument.empty() ? nullptr : findName(context, instrument);
    ParameterRecord* source = variable == nullptr || !regressorOf(*endogenous, variable)
                                  ? nullptr
                                  : coefficientOf(equationOf(setup, *endogenous), instrument);
    if (source == nullptr) {
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgOveridNotARegressor,
                 {endogenousName, instrument});
      dropRequest(context, tested);
      return 1;
    }
    if (regressorOf(tested, variable)) {
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgOveridInTestedEquation,
                 {instrument, testedName});
      dropRequest(context, tested);
      return 1;
    }
    if (std::find(test.sources.begin(), test.sources.end(), source) != test.sources.end())
      continue;  // the same instrument named twice
    const std::string name = testedName + "." + nameOf(variable);
    ParameterRecord* coefficient = nullptr;
    setup.overIdRunning = true;
    const int32_t defined = ldvDefineParameterName(
        context, setup, name, &coefficient, source->effectIndex, source->effectColumn,
        source->designColumn, tested.equationIndex, kParamRegression, "");
    setup.overIdRunning = false;
    if (defined != 0) return -1;
    test.instruments.push_back(coefficient);
    test.sources.push_back(source);
    names.push_back(name);
  }
  if (names.empty()) return 1;
  if (defineSubModel(context, setup, tested, test) != 0) return -1;
  ldvAddZeroTest(test.store, names, kTestLikelihoodRatio);
  return 0;
}

}  // namespace

int32_t ldvResolveSpecificationTests(ProcedureContext& context, ModelSetup& setup,
                                     SpecificationTests& tests) {
  for (ResponseRecord* response : setup.responses) {
    if (!response->endoTest || response->equationIndex < 0) continue;
    EndogeneityTest& test = tests.endogeneity.emplace_back();
    const int32_t status = resolveEndogeneity(context, setup, *response, test);
    if (status < 0) return 1;
    if (status > 0) {
      response->endoTest = false;
      tests.endogeneity.pop_back();
    }
  }
  for (ResponseRecord* response : setup.responses) {
    const bool used = std::any_of(
        tests.endogeneity.begin(), tests.endogeneity.end(), [&](const EndogeneityTest& test) {
          return std::find(test.endogenous.begin(), test.endogenous.end(), response) !=
                 test.endogenous.end();
        });
    if (used) tests.residualResponses.push_back(response);
  }
  for (ResponseRecord* response : setup.responses) {
    if (!response->overId || response->equationIndex < 0) continue;
    OverIdTest& test = tests.overId.emplace_back();
    const int32_t status = resolveOverId(context, setup, *response, test);
    if (status < 0) return 1;
    if (status > 0) {
      response->overId = false;
      tests.overId.pop_back();
    }
  }
  return 0;
}

}  // namespace limdep
