// Lays out the equations by response kind and names the parameters of each in the order of the
// parameter vector: regression coefficients, the two-step inverse Mills ratio, limits, scale,
// frontier terms and heteroscedasticity terms per equation, then the correlations.
#include "procs/limdep/model/parameter_list.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "procs/limdep/design/row_spec.h"
#include "procs/limdep/frame/host_thunks.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/model/boxcox_powers.h"

namespace limdep {
namespace {

// Compares without regard to case. The cast to unsigned char is needed because std::toupper is
// undefined for negative char values, which bytes above 127 can be.
bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Takes nameLength characters and looks for no terminator, so the length field must be right.
std::string nameOf(const NameEntry* entry) {
  return std::string(entry->name, static_cast<size_t>(entry->nameLength));
}

// Issues the message and returns 1, so a caller can report and leave in one statement: return
// fail(...).
int32_t fail(ProcedureContext& context, int32_t number,
             const std::vector<std::string>& arguments = {}) {
  ldvMessage(context, kProcError, kLdvMessageSet, number, arguments);
  return 1;
}

// Compares addresses, not contents: `model` must point at an element of setup.models itself, not
// at a copy, or it is not found.
int32_t modelIndexOf(const ModelSetup& setup, const ModelRecord* model) {
  for (size_t m = 0; m < setup.models.size(); ++m)
    if (&setup.models[m] == model) return static_cast<int32_t>(m);
  return -1;
}

// The level count of the response's CLASS-table entry in the design, 0 when it has none.
int32_t responseLevelCount(const DesignRowSpec& design, const ResponseRecord& response) {
  const std::string name = nameOf(response.variable);
  for (const DesignVariable& entry : design.classTable)
    if (sameText(entry.name, name)) return entry.levels.levelCount;
  return 0;
}

// The five passes over the responses: truncated, plain or frontier, censored, normal discrete,
// logistic discrete. Responses of other kinds get no equation.
void layOutEquations(ModelSetup& setup) {
  // Appends an equation for each response the predicate takes, keeping the order of
  // setup.responses within a pass. The index is read before emplace_back, so it is the position of
  // the new equation. For responses y1 (censored) and y2 (continuous), y2 gets index 0 and y1
  // index 1.
  const auto pass = [&](auto takes, int32_t& counter) {
    for (ResponseRecord* response : setup.responses) {
      if (!takes(*response)) continue;
      response->equationIndex = static_cast<int32_t>(setup.equations.size());
      response->hasEquation = true;
      EquationRecord& equation = setup.equations.emplace_back();
      equation.name = nameOf(response->variable);
      equation.response = response;
      // The counters are only raised here, while the equation list is cleared below, so they must
      // be zero on entry to agree with it.
      ++counter;
    }
  };
  setup.equations.clear();
  pass([](const ResponseRecord& r) { return r.kind == kResponseTruncated; }, setup.truncatedCount);
  pass(
      [](const ResponseRecord& r) {
        return r.kind == kResponseContinuous || r.kind == kResponseFrontier;
      },
      setup.plainCount);
  pass([](const ResponseRecord& r) { return r.kind == kResponseCensored; }, setup.censoredCount);
  pass([](const ResponseRecord& r) { return r.kind == kResponseDiscrete && r.distribution != 2; },
       setup.normalDiscreteCount);
  // The logistic pass must stay last: nameCorrelations subtracts logisticDiscreteCount from the
  // number of equations and treats the indices below the result as the correlated ones.
  pass([](const ResponseRecord& r) { return r.kind == kResponseDiscrete && r.distribution == 2; },
       setup.logisticDiscreteCount);
}

// Carries what the naming helpers share. `several` is fixed once the equations are laid out, so
// that names built in different helpers agree, as the intercept lookup in nameLimits requires.
struct Namer {
  ProcedureContext& context;
  ModelSetup& setup;
  bool several;  // more than one equation: names carry the equation's name
  // "base" with one equation, "base.equation" (or "equation.base" for coefficients) with more.
  std::string suffixed(const std::string& base, const EquationRecord& equation) const {
    return several ? base + "." + equation.name : base;
  }
  std::string prefixed(const std::string& base, const EquationRecord& equation) const {
    return several ? equation.name + "." + base : base;
  }
  int32_t define(const std::string& name, ParameterRecord** out, int32_t equation, int32_t kind,
                 const std::string& label = {}, int32_t effect = -1, int32_t effectColumn = -1,
                 int32_t designColumn = -1) {
    return ldvDefineParameterName(context, setup, name, out, effect, effectColumn, designColumn,
                                  equation, kind, label);
  }
  void push(PtrVector& list, ParameterRecord* parameter) {
    ldvPtrVectorPush(context, list, parameter);
  }
};

// Names one coefficient per design column of each effect, in the order of `effects`. With
// equations y1 and y2, column x of the first becomes "y1.x"; with a single equation it stays "x".
// The prefixed effect label becomes the record's text.
int32_t nameRegressors(Namer& namer, const DesignRowSpec& design,
                       const std::vector<int32_t>& effects, EquationRecord& equation, int32_t e) {
  ModelSetup& setup = namer.setup;
  // True for the outcome equation of a two-step run, whose coefficients also go into the two-step
  // lists.
  const bool selected = namer.context.twoStep && equation.response->selection != nullptr;
  for (int32_t index : effects) {
    const DesignEffect& effect = design.effects[static_cast<size_t>(index)];
    const std::string label = namer.prefixed(effect.label, equation);
    for (int32_t j = 0; j < effect.columnCount; ++j) {
      const int32_t column = effect.firstColumn + j;
      const std::string& columnName = design.columnNames[static_cast<size_t>(column)];
      ParameterRecord* parameter = nullptr;
      if (namer.define(namer.prefixed(columnName, equation), &parameter, e, kParamRegression, label,
                       index, j, column) != 0)
        return 1;
      // The length test comes first so that the nine-character comparison never reads past a
      // shorter label. A result of 0 from hostNameEquals counts as a match.
      parameter->isIntercept =
          effect.label.size() == 9 && hostNameEquals(effect.label.data(), "INTERCEPT", 9) == 0;
      // The lists share pointers to one record, so a change made through one list is seen through
      // the others.
      namer.push(equation.regressionParameters, parameter);
      namer.push(setup.parameters, parameter);
      if (selected) {
        namer.push(setup.twoStepRegressors, parameter);
        namer.push(setup.twoStepParameters, parameter);
      }
    }
  }
  return 0;
}

// Names the thresholds of a discrete response with k levels, which has k - 1 of them. It must run
// after nameRegressors, since an estimated first threshold removes the intercept defined there.
int32_t nameLimits(Namer& namer, const ParameterDesign& design, EquationRecord& equation,
                   int32_t e) {
  ProcedureContext& context = namer.context;
  ModelSetup& setup = namer.setup;
  ResponseRecord& response = *equation.response;
  const int32_t k = responseLevelCount(*design.design, response);
  response.levelCount = k;
  // Also catches a response that is not in the CLASS table, for which the level count is 0.
  if (k < 2) return fail(context, kMsgDiscreteFewerThanTwoLevels, {equation.name});
  if (context.twoStep && k != 2)
    return fail(context, kMsgHeckitSelectionNotBinary, {equation.name});
  equation.isDiscrete = true;
  // With the first threshold fixed, k = 4 gives _Limit2 and _Limit3, and a binary response (k = 2)
  // gets no limit parameter.
  if (!response.model->limit1Varying) {
    // Thresholds after the first: the intercept takes the place of the first one.
    for (int32_t i = 2; i <= k - 1; ++i) {
      ParameterRecord* limit = nullptr;
      if (namer.define(namer.suffixed("_Limit" + std::to_string(i), equation), &limit, e,
                       kParamLimit) != 0)
        return 1;
      namer.push(equation.limitParameters, limit);
      namer.push(setup.parameters, limit);
    }
    return 0;
  }
  // Here k = 4 gives _Limit1, _Limit2 and _Limit3, and k = 2 gives _Limit1 alone.
  equation.firstLimitEstimated = true;
  for (int32_t i = 1; i <= k - 1; ++i) {
    ParameterRecord* limit = nullptr;
    if (namer.define(namer.suffixed("_Limit" + std::to_string(i), equation), &limit, e,
                     kParamLimit) != 0)
      return 1;
    namer.push(equation.limitParameters, limit);
    namer.push(setup.parameters, limit);
    // The removal below is done once, right after _Limit1, and is skipped under noInt because the
    // model then has no intercept.
    if (i > 1 || response.model->noInt) continue;
    // An estimated first limit replaces the intercept.
    const std::string intercept = namer.prefixed("Intercept", equation);
    // Finds the intercept by the name nameRegressors built with the same prefix, such as
    // "y1.Intercept".
    const NameEntry* entry =
        ldvFindName(context, intercept.c_str(), static_cast<int64_t>(intercept.size()));
    if (entry != nullptr && entry->parameter != nullptr) {
      // Leaves the parameter out of both lists, but its record stays in parameterStorage and its
      // name stays defined.
      ldvPtrVectorRemove(context, equation.regressionParameters, entry->parameter);
      ldvPtrVectorRemove(context, setup.parameters, entry->parameter);
    }
  }
  return 0;
}

// Names the variance regressors with "_H." in front: z becomes "_H.z", or "_H.y1.z" with several
// equations. The terms go to scaleParameters behind the sigma, when the equation has one; a
// discrete response has none, so there they start the list.
int32_t nameHetero(Namer& namer, const DesignRowSpec& design, const HeteroModelRecord& hetero,
                   const std::vector<int32_t>& effects, EquationRecord& equation, int32_t e) {
  equation.hasHetero = true;
  equation.heteroConstant = !hetero.noConst;
  equation.heteroLink = hetero.link;
  for (int32_t index : effects) {
    const DesignEffect& effect = design.effects[static_cast<size_t>(index)];
    for (int32_t j = 0; j < effect.columnCount; ++j) {
      const int32_t column = effect.firstColumn + j;
      // An effect of one column is named by its label, and the empty label then leaves the
      // parameter name as its text. An effect of several columns needs the column names to keep
      // its parameters apart, with the effect label as their common text.
      const std::string base =
          effect.columnCount == 1 ? effect.label : design.columnNames[static_cast<size_t>(column)];
      const std::string label =
          effect.columnCount == 1 ? std::string() : "_H." + namer.prefixed(effect.label, equation);
      ParameterRecord* parameter = nullptr;
      if (namer.define("_H." + namer.prefixed(base, equation), &parameter, e, kParamHetero, label,
                       index, j, column) != 0)
        return 1;
      namer.push(equation.scaleParameters, parameter);
      namer.push(namer.setup.parameters, parameter);
    }
  }
  return 0;
}

// Names the correlations between equations. Without selection, each pair of non-logistic equations
// gets one; with selection, each selection record gets one, between the selector and its outcome.
// A two-step run has none, as the lambda coefficient stands in its equation instead.
int32_t nameCorrelations(Namer& namer) {
  ModelSetup& setup = namer.setup;
  if (namer.context.twoStep) return 0;
  // A correlation belongs to two equations: b is kept as equationIndex, and the designColumn
  // fields, which have no column to hold here, take a.
  const auto define = [&](const std::string& name, const std::string& label, int32_t a, int32_t b,
                          ParameterRecord** out) {
    if (namer.define(name, out, b, kParamCorrelation, label) != 0) return 1;
    (*out)->designColumn = (*out)->namedDesignColumn = a;
    namer.push(setup.correlationParameters, *out);
    namer.push(setup.parameters, *out);
    return 0;
  };
  if (setup.selectRecords.empty()) {
    // Logistic equations come last, so the first `correlated` indices are the others. Four
    // equations with one logistic give 3, hence the pairs (0,1), (0,2) and (1,2); a value of 0 or
    // 1 gives no pair.
    const int32_t correlated =
        static_cast<int32_t>(setup.equations.size()) - setup.logisticDiscreteCount;
    for (int32_t a = 0; a < correlated; ++a)
      for (int32_t b = a + 1; b < correlated; ++b) {
        const std::string& first = setup.equations[static_cast<size_t>(a)].name;
        const std::string& second = setup.equations[static_cast<size_t>(b)].name;
        ParameterRecord* rho = nullptr;
        // Counts correlated equations, not all equations: two normal ones beside a logistic one
        // still give the plain name "_Rho".
        const bool two = correlated == 2;
        if (define(two ? "_Rho" : "_Rho." + first + "." + second,
                   two ? "" : "_Rho." + second + "." + first, a, b, &rho) != 0)
          return 1;
      }
    return 0;
  }
  const bool one = setup.selectRecords.size() == 1;
  for (SelectionRecord* record : setup.selectRecords) {
    const ResponseRecord& selector = *setup.selectionResponse;
    const ResponseRecord& outcome = *record->response;
    const std::string s = nameOf(selector.variable), o = nameOf(outcome.variable);
    // The label is the name with the two responses swapped. The record keeps the pointer in
    // `correlation`, tying the parameter to its selection.
    if (define(one ? "_Rho" : "_Rho." + s + "." + o, one ? "" : "_Rho." + o + "." + s,
               selector.equationIndex, outcome.equationIndex, &record->correlation) != 0)
      return 1;
  }
  return 0;
}

}  // namespace

// Creates the parameter record and links it both ways with its name entry. It adds the record to
// no list; the caller pushes it where it belongs, which settles its place in the parameter vector.
int32_t ldvDefineParameterName(ProcedureContext& context, ModelSetup& setup,
                               const std::string& name, ParameterRecord** out, int32_t effectIndex,
                               int32_t effectColumn, int32_t designColumn, int32_t equationIndex,
                               int32_t kind, const std::string& label) {
  const auto length = static_cast<int64_t>(name.size());
  NameEntry* entry = ldvFindName(context, name.c_str(), length);
  // A name may already exist for another use, such as a data-set variable, and is then reused.
  // Only one already flagged as a parameter is a duplicate.
  if (entry != nullptr && (entry->flags & kNameParameter) != 0) {
    // While overIdRunning is set the message is held back, but the duplicate still returns 1.
    if (!setup.overIdRunning)
      ldvMessage(context, kProcError, kLdvMessageSet, kMsgParameterDefinedTwice, {name});
    return 1;
  }
  if (entry != nullptr)
    entry->flags |= kNameParameter;
  else
    entry = ldvFindOrAddName(context, name.c_str(), length, name.c_str(), length, kNameParameter,
                             nullptr);
  // The address of this element goes to the name entry, to `out` and into the parameter lists, so
  // the storage must not move its elements as it grows.
  ParameterRecord& record = setup.parameterStorage.emplace_back();
  record.nameEntry = entry;
  entry->parameter = &record;
  record.effectIndex = effectIndex;
  record.effectColumn = record.namedEffectColumn = effectColumn;
  record.designColumn = record.namedDesignColumn = designColumn;
  record.equationIndex = equationIndex;
  record.kind = kind;
  // Points into the record itself, so a copied record would still refer to the value of the
  // original.
  record.valuePointer = &record.value;
  record.text = nameOf(entry);
  // For a correlation the label is kept apart in labelText and the text stays the name; for other
  // kinds a label replaces the text.
  if (!label.empty()) (kind == kParamCorrelation ? record.labelText : record.text) = label;
  setup.maxNameWidth = std::max(setup.maxNameWidth, static_cast<int32_t>(entry->nameLength));
  // Measures `text` after the label has been applied, so a correlation's labelText does not count.
  setup.maxLabelWidth = std::max(setup.maxLabelWidth, static_cast<int32_t>(record.text.size()));
  *out = &record;
  return 0;
}

// Turns regressor names into effect indices, ignoring case, with the intercept first unless noInt
// is set. It stops with 1 and no message at the first name without an effect, leaving the later
// lists unfilled.
int32_t ldvMatchEffectsByLabel(const ModelSetup& setup, ParameterDesign& design) {
  const auto match = [&](const std::vector<NameEntry*>& regressors, bool intercept,
                         std::vector<int32_t>& out) {
    out.clear();
    const auto find = [&](std::string_view label) {
      for (size_t k = 0; k < design.design->effects.size(); ++k)
        if (sameText(design.design->effects[k].label, label)) return static_cast<int32_t>(k);
      return -1;
    };
    if (intercept) {
      const int32_t k = find("Intercept");
      if (k < 0) return 1;
      out.push_back(k);
    }
    for (const NameEntry* regressor : regressors) {
      const int32_t k = find(nameOf(regressor));
      if (k < 0) return 1;
      out.push_back(k);
    }
    return 0;
  };
  design.modelEffects.resize(setup.models.size());
  for (size_t m = 0; m < setup.models.size(); ++m)
    if (match(setup.models[m].regressors, !setup.models[m].noInt, design.modelEffects[m]) != 0)
      return 1;
  design.heteroEffects.resize(setup.hetero.size());
  // No intercept is looked up for the variance part; its constant is carried by heteroConstant
  // instead.
  for (size_t h = 0; h < setup.hetero.size(); ++h)
    if (match(setup.hetero[h].regressors, false, design.heteroEffects[h]) != 0) return 1;
  return 0;
}

// Needs modelEffects and heteroEffects filled as ldvMatchEffectsByLabel does, index for index with
// setup.models and setup.hetero. The order of the pushes below is the order of the parameter
// vector, so moving a step moves parameters.
int32_t ldvBuildParameters(ProcedureContext& context, ModelSetup& setup,
                           const ParameterDesign& design) {
  setup.currentDesign = design.design;
  setup.responseNames.clear();
  // Each name is followed by a blank, the last one too: "y1 y2 ".
  for (const ResponseRecord* response : setup.responses)
    setup.responseNames += nameOf(response->variable) + " ";
  setup.twoStepNames.clear();
  setup.twoStepOtherNames.clear();
  if (context.twoStep)
    for (const ResponseRecord* response : setup.responses)
      (response->selection != nullptr ? setup.twoStepNames : setup.twoStepOtherNames) +=
          nameOf(response->variable) + " ";
  layOutEquations(setup);

  // A response may not be one of its own model's effects.
  for (const EquationRecord& equation : setup.equations)
    for (const NameEntry* regressor : equation.response->model->regressors)
      if (regressor == equation.response->variable)
        return fail(context, kMsgDependentIsOwnEffect, {equation.name});

  Namer namer{context, setup, setup.equations.size() > 1};
  for (size_t e = 0; e < setup.equations.size(); ++e) {
    EquationRecord& equation = setup.equations[e];
    ResponseRecord& response = *equation.response;
    const auto index = static_cast<int32_t>(e);
    const int32_t m = modelIndexOf(setup, response.model);
    if (nameRegressors(namer, *design.design, design.modelEffects[static_cast<size_t>(m)], equation,
                       index) != 0)
      return 1;
    if (context.twoStep && response.selection != nullptr) {
      // The inverse Mills ratio of the two-step outcome equation.
      const std::string lambda = "_" + equation.name + ".lambda";
      ParameterRecord* parameter = nullptr;
      if (namer.define(lambda, &parameter, index, kParamRegression, lambda) != 0) return 1;
      // Lambda goes into the overall and two-step lists but not into
      // equation.regressionParameters, which holds design columns; it has no effect or column
      // index (-1).
      namer.push(setup.parameters, parameter);
      namer.push(setup.twoStepRegressors, parameter);
      namer.push(setup.twoStepParameters, parameter);
    }
    const int32_t boxCox = ldvNameBoxCoxParameters(context, setup, *response.model, equation);
    ldvLinkBoxCoxPowers(context, setup, equation);
    if (boxCox != 0) return boxCox;
    // A discrete response gets thresholds and no sigma; the other kinds get a sigma.
    if (response.kind == kResponseDiscrete) {
      if (nameLimits(namer, design, equation, index) != 0) return 1;
    } else {
      const bool frontier = response.kind == kResponseFrontier;
      const std::string scale =
          namer.several ? "_Sigma." + equation.name : (frontier ? "_Sigma_v" : "_Sigma");
      ParameterRecord* sigma = nullptr;
      if (namer.define(scale, &sigma, index, kParamScale) != 0) return 1;
      namer.push(equation.scaleParameters, sigma);
      // In a two-step run with second stage 2, sigma stays in the equation's scaleParameters but
      // is no part of the overall vector.
      if (context.optTwoStepSecondStage != 2 || !context.twoStep)
        namer.push(setup.parameters, sigma);
      // With second stage 1 the outcome equation's sigma joins the two-step list, behind its
      // coefficients and lambda.
      if (context.twoStep && context.optTwoStepSecondStage == 1 && response.selection != nullptr)
        namer.push(setup.twoStepParameters, sigma);
    }
    if (response.kind == kResponseFrontier) {
      ParameterRecord* sigmaU = nullptr;
      // This name carries no equation name, so a second frontier equation would end in the
      // duplicate-name error.
      if (namer.define("_Sigma_u", &sigmaU, index, kParamFrontier) != 0) return 1;
      namer.push(equation.frontierParameters, sigmaU);
      namer.push(setup.parameters, sigmaU);
      if (setup.equations.front().response->frontierType == 3) {
        ParameterRecord* mu = nullptr;
        if (namer.define("_Mu", &mu, index, kParamFrontier) != 0) return 1;
        namer.push(equation.frontierParameters, mu);
        namer.push(setup.parameters, mu);
      }
    }
    // Hetero records are matched by the address of their response, and h also picks the effect
    // list, so the two vectors must stay in step.
    for (size_t h = 0; h < setup.hetero.size(); ++h)
      if (setup.hetero[h].response == &response &&
          nameHetero(namer, *design.design, setup.hetero[h], design.heteroEffects[h], equation,
                     index) != 0)
        return 1;
  }
  // Runs after the loop so that the correlations close the vector and each outcome's equationIndex
  // is known.
  return nameCorrelations(namer);
}

}  // namespace limdep
