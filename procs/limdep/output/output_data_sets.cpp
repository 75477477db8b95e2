// The OUT= data set of the OUTPUT statement: its variables (the input data set's, then one per
// requested statistic, response, equation, regressor and category, named uniquely), created
// once, and per BY group one row per input observation with the predictions of every equation.
#include "procs/limdep/output/output_data_sets.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/groups/group_read.h"
#include "procs/limdep/frame/host_thunks.h"
#include "runtime/missing.h"

namespace limdep {
namespace {

// Builds the OUT= columns from the model and the requested keywords, then fills them row by row,
// and holds the naming, creation and closing steps that OUTEST= shares. ldvDefineOutputVariables
// runs first: it records for each column a kind, an equation and an item. ldvWriteOutputDataSet
// later uses these to pick a number out of the equation's prediction, so the item numbering chosen
// at definition must agree with the layout of the prediction vectors. Names, labels and variables
// are parallel lists whose index is the column position. A null handle means there is nothing to
// write or close, and ldvCloseOutputDataSets restores that state.
constexpr size_t kNameLimit = 32, kLabelLimit = 256;

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// above 127 can have.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Names are compared without regard to case, so Age and AGE count as the same variable.
bool taken(const OutputDataSetDefinition& definition, const std::string& name) {
  const std::string key = upper(name);
  for (const std::string& existing : definition.names)
    if (upper(existing) == key) return true;
  return false;
}

// The bits here are indexed by keyword code, the layout keywordRequests produces, not by the flag
// order of the statement.
bool requested(const LdvOutputDataSets& sets, int32_t keyword) {
  return (sets.requests >> keyword) & 1u;
}

// The request bits of the OUTPUT statement (flag k at bit k - 1, PREDICTED 1 ... TE2 12) by
// keyword code.
uint32_t keywordRequests(uint32_t flags) {
  // The position in this table is the flag's bit number, so the order must not change. For
  // example, flags 5 (bits 0 and 2) request kOutPredicted and kOutXbeta.
  constexpr int32_t kByFlag[12] = {kOutPredicted,   kOutResidual, kOutXbeta, kOutErrStd,
                                   kOutMarginal,    kOutProb,     kOutMills, kOutExpected,
                                   kOutConditional, kOutProbAll,  kOutTe1,   kOutTe2};
  uint32_t out = 0;
  for (int32_t k = 0; k < 12; ++k)
    if ((flags >> k) & 1u) out |= 1u << kByFlag[k];
  return out;
}

// Gives null for a response that is null, has no equation or has an index outside the list, so
// callers test the result once. The pointer refers into setup.equations and is valid only while
// that vector is not resized.
const EquationRecord* equationOf(const ModelSetup& setup, const ResponseRecord* response) {
  if (response == nullptr || !response->hasEquation || response->equationIndex < 0 ||
      static_cast<size_t>(response->equationIndex) >= setup.equations.size())
    return nullptr;
  return &setup.equations[static_cast<size_t>(response->equationIndex)];
}

// The length comes from nameLength, so the name need not end in a null character. A response
// without a variable gives an empty name.
std::string responseName(const ResponseRecord& response) {
  return response.variable != nullptr
             ? std::string(response.variable->name, response.variable->nameLength)
             : std::string();
}

// Whether the keyword has a variable for the response (keywords named per response).
bool appliesTo(const ModelSetup& setup, int32_t keyword, const ResponseRecord& response) {
  // Without an equation there is no prediction to read from, so such a response gets no column for
  // any keyword.
  const EquationRecord* equation = equationOf(setup, &response);
  if (equation == nullptr) return false;
  const bool discrete = response.kind == kResponseDiscrete;
  switch (keyword) {
    case kOutPredicted:
      return true;
    case kOutResidual:
    case kOutExpected:
      return !discrete;
    case kOutProb:
      return discrete;
    // Censored and truncated responses qualify by themselves. A continuous one needs a selection,
    // and the model's selection response must be discrete with at most two categories.
    case kOutConditional: {
      if (response.kind == kResponseCensored || response.kind == kResponseTruncated) return true;
      if (response.kind != kResponseContinuous || response.selection == nullptr) return false;
      const EquationRecord* selection = equationOf(setup, setup.selectionResponse);
      return selection != nullptr && setup.selectionResponse->kind == kResponseDiscrete &&
             ldvResponseCategories(*selection) <= 2;
    }
    case kOutMills:
      return response.kind == kResponseCensored || response.kind == kResponseTruncated ||
             (discrete && ldvResponseCategories(*equation) <= 2);
    case kOutTe1:
    case kOutTe2:
      return response.kind == kResponseFrontier;
    default:
      return false;
  }
}

struct KeywordNaming {
  int32_t keyword;
  const char* prefix;
  int32_t label;
};

// Prefix and label for the keywords named per response. TE1 and TE2 are complete names, to which
// addPerResponse does not append the response's name.
constexpr KeywordNaming kResponseKeywords[] = {
    {kOutPredicted, "P_", kMsgPredictedLabel},
    {kOutResidual, "Resid_", kMsgResidualLabel},
    {kOutProb, "Prob_", kMsgObservedLevelProbabilityLabel},
    {kOutExpected, "Expct_", kMsgExpectedLabel},
    {kOutConditional, "Cexpct_", kMsgConditionalExpectedLabel},
    {kOutMills, "Mills_", kMsgMillsRatioLabel},
    {kOutTe1, "TE1", kMsgTe1Label},
    {kOutTe2, "TE2", kMsgTe2Label}};

// An unlisted keyword would fall back to the first entry, P_, so a keyword newly passed to
// addPerResponse also needs a row in the table.
const KeywordNaming& namingOf(int32_t keyword) {
  for (const KeywordNaming& k : kResponseKeywords)
    if (k.keyword == keyword) return k;
  return kResponseKeywords[0];
}

// Adds one column for each response the keyword applies to. The column stores the response's
// equation index, through which the writer later finds the prediction.
void addPerResponse(ProcedureContext& context, const ModelSetup& setup, LdvOutputDataSets& sets,
                    int32_t keyword) {
  if (!requested(sets, keyword)) return;
  const KeywordNaming& naming = namingOf(keyword);
  for (const ResponseRecord* response : setup.responses) {
    if (response == nullptr || !appliesTo(setup, keyword, *response)) continue;
    const std::string name = responseName(*response);
    OutputVariable v;
    v.kind = keyword;
    v.equation = response->equationIndex;
    // Only the predicted level of a discrete character response is text; the other columns added
    // here are numeric.
    v.character =
        keyword == kOutPredicted && response->kind == kResponseDiscrete && response->character;
    const bool frontier = keyword == kOutTe1 || keyword == kOutTe2;
    ldvAddOutputVariable(context, sets.out, frontier ? naming.prefix : naming.prefix + name,
                         ldvMessageText(kLdvMessageSet, naming.label, {name}), v, "OUT");
  }
}

// Unlike addPerResponse, this adds a column for each equation without asking what kind of response
// it has.
void addPerEquation(ProcedureContext& context, const ModelSetup& setup, LdvOutputDataSets& sets,
                    int32_t keyword, const char* prefix, int32_t label) {
  if (!requested(sets, keyword)) return;
  for (size_t e = 0; e < setup.equations.size(); ++e) {
    OutputVariable v;
    v.kind = keyword;
    v.equation = static_cast<int32_t>(e);
    const std::string& name = setup.equations[e].name;
    ldvAddOutputVariable(context, sets.out, prefix + name,
                         ldvMessageText(kLdvMessageSet, label, {name}), v, "OUT");
  }
}

// Adds one column per regressor, or one per regressor and category when the response is discrete.
// Regressors come from ldvMarginalRegressors, and their order there fixes the item numbers.
void addMarginal(ProcedureContext& context, const ModelSetup& setup, LdvOutputDataSets& sets) {
  if (!requested(sets, kOutMarginal)) return;
  for (size_t e = 0; e < setup.equations.size(); ++e) {
    const EquationRecord& equation = setup.equations[e];
    const bool discrete =
        equation.response != nullptr && equation.response->kind == kResponseDiscrete;
    const int32_t k = ldvResponseCategories(equation);
    const auto regressors = ldvMarginalRegressors(equation);
    for (size_t j = 0; j < regressors.size(); ++j) {
      const std::string regressor = regressors[j]->name();
      for (int32_t c = 0; c < (discrete ? k : 1); ++c) {
        OutputVariable v;
        v.kind = kOutMarginal;
        v.equation = static_cast<int32_t>(e);
        // The categories of one regressor lie next to each other. With k = 3, the third category
        // (c = 2) of the second regressor (j = 1) is item 1 * 3 + 2 = 5, and its name starts with
        // Meff_P3_.
        v.item = static_cast<int32_t>(j) * k + c;
        const std::string name =
            discrete ? "Meff_P" + std::to_string(c + 1) + "_" + regressor : "Meff_" + regressor;
        const std::string label =
            discrete ? ldvMessageText(kLdvMessageSet, kMsgMarginalEffectOnLevelLabel,
                                      {regressor, equation.name, std::to_string(c + 1)})
                     : ldvMessageText(kLdvMessageSet, kMsgMarginalEffectLabel,
                                      {regressor, equation.name});
        ldvAddOutputVariable(context, sets.out, name, label, v, "OUT");
      }
    }
  }
}

// Adds one probability column per category of each discrete response. The item counts from 0 and
// the name from 1, so item 0 of response y is Prob1_y.
void addProbAll(ProcedureContext& context, const ModelSetup& setup, LdvOutputDataSets& sets) {
  if (!requested(sets, kOutProbAll)) return;
  for (const ResponseRecord* response : setup.responses) {
    const EquationRecord* equation = equationOf(setup, response);
    if (equation == nullptr || response->kind != kResponseDiscrete) continue;
    const std::string name = responseName(*response);
    for (int32_t c = 0; c < ldvResponseCategories(*equation); ++c) {
      OutputVariable v;
      v.kind = kOutProbAll;
      v.equation = response->equationIndex;
      v.item = c;
      ldvAddOutputVariable(
          context, sets.out, "Prob" + std::to_string(c + 1) + "_" + name,
          ldvMessageText(kLdvMessageSet, kMsgLevelProbabilityLabel, {name, std::to_string(c + 1)}),
          v, "OUT");
    }
  }
}

// TE1 and TE2 need a model of exactly one response, a stochastic frontier.
void checkFrontierRequest(ProcedureContext& context, const ModelSetup& setup,
                          LdvOutputDataSets& sets) {
  const uint32_t te = (1u << kOutTe1) | (1u << kOutTe2);
  if ((sets.requests & te) == 0) return;
  if (setup.responses.size() == 1 && setup.responses[0]->kind == kResponseFrontier) return;
  ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgEfficiencyNeedsFrontier);
  // Clearing the bits is what drops the columns: addPerResponse then finds TE1 and TE2 not
  // requested. The other requests stay in force.
  sets.requests &= ~te;
}

// Only the first OUTPUT statement is used. The requests must be translated and the frontier check
// made before any column is added, since the add functions read sets.requests.
int32_t defineOut(ProcedureContext& context, const ModelSetup& setup, LdvOutputDataSets& sets) {
  ProcHost* host = context.host;
  sets.requests = keywordRequests(context.statements.outputs.front().requests);
  checkFrontierRequest(context, setup, sets);
  // The input data set's variables come first, as they are.
  const int32_t inputs = host->variableCount(context.dataSet);
  for (int32_t v = 0; v < inputs; ++v) {
    OutputVariable variable;
    variable.kind = -1;
    variable.column = v;
    variable.character = host->variableKind(context.dataSet, v) == kProcVarCharacter;
    // Input names are taken unchanged and before the generated ones, so in a clash the generated
    // name gives way: if the input already has P_y, the prediction becomes P_y_1.
    sets.out.names.emplace_back(host->variableName(context.dataSet, v));
    sets.out.labels.emplace_back();
    sets.out.variables.push_back(variable);
  }
  // The order of these calls is the column order of the data set after the input variables.
  addPerResponse(context, setup, sets, kOutPredicted);
  addPerResponse(context, setup, sets, kOutResidual);
  addPerEquation(context, setup, sets, kOutXbeta, "Xbeta_", kMsgLinearPredictorLabel);
  addPerEquation(context, setup, sets, kOutErrStd, "ErrStd_", kMsgErrorStdLabel);
  addMarginal(context, setup, sets);
  addPerResponse(context, setup, sets, kOutProb);
  addProbAll(context, setup, sets);
  addPerResponse(context, setup, sets, kOutExpected);
  addPerResponse(context, setup, sets, kOutConditional);
  addPerResponse(context, setup, sets, kOutMills);
  addPerResponse(context, setup, sets, kOutTe1);
  addPerResponse(context, setup, sets, kOutTe2);
  return ldvCreateOutputDataSet(context, context.outputDataSet, sets.out);
}

}  // namespace

std::string ldvPredictedLevelText(const ResponseLevelTexts& levels, const ModelSetup& setup,
                                  const ResponseRecord& response, int32_t category) {
  // The response's place in the model's list, found by address, selects its level texts. A
  // response that is not in the list ends with r equal to the list's size.
  size_t r = 0;
  while (r < setup.responses.size() && setup.responses[r] != &response) ++r;
  if (r >= levels.size() || category < 0) return {};
  int32_t level = category;
  // Without a map the category is itself the level position. With a map of {-1, 0, -1, 1} and
  // category 1, the search starts at position 1, passes 0 and -1, and stops at position 3, so the
  // fourth level's text is returned.
  if (!response.usedLevelMap.empty()) {
    level = -1;
    for (size_t l = static_cast<size_t>(category); l < response.usedLevelMap.size(); ++l)
      if (response.usedLevelMap[l] >= category) {
        level = static_cast<int32_t>(l);
        break;
      }
  }
  const auto& texts = levels[r];
  // Also covers a search that found nothing, where level is still -1.
  if (level < 0 || static_cast<size_t>(level) >= texts.size()) return {};
  const std::string& text = texts[static_cast<size_t>(level)];
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  // A text of blanks only has no first non-blank, and is returned as empty rather than passed to
  // substr.
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

double ldvPredictedLevelValue(const std::string& text) {
  if (text.empty()) return kRtMissing;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The whole text must be consumed: "12" gives 12, while "12a" gives missing instead of 12.
  return end != text.c_str() && *end == '\0' ? value : static_cast<double>(kRtMissing);
}

PredictionModel ldvPredictionModel(const ModelSetup& setup, const EquationRecord& equation) {
  PredictionModel model;
  const ResponseRecord* response = equation.response;
  // The selection response itself is excluded, so its own equation is not treated as conditional
  // on itself.
  if (response != nullptr && response->selection != nullptr && setup.selectionResponse != nullptr &&
      response != setup.selectionResponse) {
    model.selectionEquation = equationOf(setup, setup.selectionResponse);
    model.selectionCorrelation = response->selection->correlation;
    // A correlation that is not active is passed as null, while the selection equation stays set.
    if (!ldvParameterActive(model.selectionCorrelation)) model.selectionCorrelation = nullptr;
  }
  return model;
}

void ldvAddOutputVariable(ProcedureContext& context, OutputDataSetDefinition& definition,
                          const std::string& name, const std::string& label,
                          OutputVariable variable, const char* option) {
  // Used in the messages only; the variable goes into whichever definition the caller passed.
  const std::string dataSet =
      context.outputDataSet != nullptr && std::string_view(option) == "OUT"
          ? context.outputDataSet->text
          : (context.outestDataSet != nullptr ? context.outestDataSet->text : "");
  std::string candidate = name.substr(0, kNameLimit);
  // Each round extends the candidate of the round before: with X and X_1 both taken, the next name
  // tried is X_1_2.
  for (int32_t k = 1; taken(definition, candidate); ++k) {
    if (k > 100) {
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgOutputNoUniqueName,
                 {name, option, dataSet});
      variable.written = false;
      // Returns before anything is pushed, so the variable gets no column and the three lists stay
      // the same length.
      return;
    }
    std::string suffix(1, '_');
    suffix.append(std::to_string(k));
    // Makes room for the suffix within the limit. A 32-character name is cut to 30 before _1 is
    // added, giving 32 again.
    if (candidate.size() + suffix.size() >= kNameLimit)
      candidate.resize(kNameLimit - suffix.size());
    candidate.append(suffix);
  }
  // Reported after the search for a unique name, so that the message can show the name finally
  // used. It depends on the original length, not on whether a suffix was added.
  if (name.size() > kNameLimit)
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgOutputNameCut,
               {std::to_string(name.size()), name, option, dataSet,
                std::to_string(candidate.size()), candidate});
  std::string text = label;
  if (text.size() > kLabelLimit) {
    text.resize(kLabelLimit);
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgOutputLabelCut,
               {candidate, option, dataSet, std::to_string(kLabelLimit)});
  }
  // The three lists must grow together, because ldvCreateOutputDataSet and the writers use one
  // index for all of them.
  definition.names.push_back(candidate);
  definition.labels.push_back(text);
  definition.variables.push_back(variable);
}

int32_t ldvCreateOutputDataSet(ProcedureContext& context, const ProcWord* name,
                               OutputDataSetDefinition& definition) {
  ProcHost* host = context.host;
  // The column definitions hold pointers into definition.names, so the names must not change
  // before createOutput has returned.
  std::vector<ProcColumnDef> columns;
  for (size_t k = 0; k < definition.variables.size(); ++k)
    columns.push_back({definition.names[k].c_str(),
                       definition.variables[k].character ? kProcVarCharacter : kProcVarNumeric});
  // Copied input variables keep their own kind (dates stay dates).
  for (size_t k = 0; k < definition.variables.size(); ++k)
    if (definition.variables[k].kind == -1 && definition.variables[k].column >= 0)
      columns[k].kind = host->variableKind(context.dataSet, definition.variables[k].column);
  // A zero return with a null handle also counts as failure. The handle is then set to null, which
  // makes the writers and the closing step pass over this data set.
  if (host->createOutput(host, name, columns.data(), static_cast<int32_t>(columns.size()), 0,
                         &definition.handle) != 0 ||
      definition.handle == nullptr) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgOutputCannotCreate, {name->text});
    definition.handle = nullptr;
    return 1;
  }
  std::vector<int32_t> numbers;
  std::vector<ProcVariableAttrs> attrs;
  for (size_t k = 0; k < definition.variables.size(); ++k) {
    // Copied input and BY variables carry empty labels and are left out here, so no label is set
    // for them.
    if (definition.labels[k].empty()) continue;
    // The host is given column numbers counted from 1, while k counts from 0.
    numbers.push_back(static_cast<int32_t>(k) + 1);
    attrs.push_back({definition.labels[k].c_str(), nullptr});
  }
  // Labels are optional: a host that does not supply defineVariables gets the data set without
  // them.
  if (!numbers.empty() && host->defineVariables != nullptr)
    host->defineVariables(definition.handle, numbers.data(), static_cast<int32_t>(numbers.size()),
                          attrs.data());
  return 0;
}

int32_t ldvDefineOutputVariables(ProcedureContext& context, const ModelSetup& setup,
                                 LdvOutputDataSets& sets) {
  if (sets.defined) return 0;
  // Set before the work starts, so a repeated call returns at once. Without it a second call would
  // append all columns again and create the data sets anew.
  sets.defined = true;
  // OUTEST= comes first, and if it cannot be created OUT= is not attempted.
  if (context.outestDataSet != nullptr && ldvDefineOutestVariables(context, setup, sets) != 0)
    return 1;
  if (context.outputDataSet != nullptr && !context.statements.outputs.empty() &&
      defineOut(context, setup, sets) != 0)
    return 1;
  return 0;
}

void ldvWriteOutputDataSet(ProcedureContext& context, const ModelSetup& setup,
                           const GroupReading& reading, const OutputGroupRows& rows,
                           const GroupFitOutputs& fit, LdvOutputDataSets& sets) {
  OutputDataSetDefinition& out = sets.out;
  // Both are needed: the handle to write to, and the likelihood context whose source supplies the
  // observations.
  if (out.handle == nullptr || fit.likelihood == nullptr) return;
  ProcHost* host = context.host;
  LdvLikelihoodContext& likelihood = *fit.likelihood;
  const size_t equations = setup.equations.size();
  std::vector<EquationPrediction> predictions(equations);
  std::vector<PredictionModel> models(equations);
  std::vector<bool> bounded(equations, true), withObserved(equations, true);
  // A jointly estimated selection model gives the statistics of the observed outcome only for
  // the selection equation and the equations its conditions select.
  const bool jointSelection = setup.selectionResponse != nullptr && !context.twoStep;
  // These facts do not depend on the observation, so they are worked out once per call rather than
  // for each row.
  for (size_t e = 0; e < equations; ++e) {
    const EquationRecord& equation = setup.equations[e];
    models[e] = ldvPredictionModel(setup, equation);
    // An equation with parameters beyond the bound has its statistics in p.values set to missing
    // on every row.
    bounded[e] = ldvParametersWithinMagnitude(equation, kLdvPredictionMagnitudeBound);
    withObserved[e] = !jointSelection || equation.response == setup.selectionResponse ||
                      (equation.response != nullptr && equation.response->selection != nullptr);
  }
  std::vector<double> numbers(out.variables.size(), kRtMissing);
  std::vector<std::string> texts(out.variables.size());
  std::vector<const char*> pointers(out.variables.size(), nullptr);
  // Sets the source to its start. It must come before the row loop, which then advances it once
  // for each row that was not left out.
  likelihood.source.first(likelihood, 0);
  size_t dropped = 0, kept = 0;
  for (int64_t i = 0; i < rows.count; ++i) {
    const int64_t row = rows.first + i;
    // Observations the group's read left out have no stored row: their predictions are missing.
    const bool left = dropped < reading.droppedObservations.size() &&
                      reading.droppedObservations[dropped] == i + 1;
    if (left) ++dropped;
    // The source must not advance for a row that was left out: it has no stored observation, and
    // advancing would pair each later row with the wrong predictions.
    const bool current = !left && likelihood.source.next(likelihood) != 0;
    // Counts kept rows only, because twoStepRatios has one entry per kept row rather than one per
    // input row.
    const size_t keptRow = current ? kept++ : 0;
    for (size_t e = 0; e < equations; ++e) {
      EquationPrediction& p = predictions[e];
      const EquationRecord& equation = setup.equations[e];
      if (!current || !bounded[e]) {
        ldvPredictObservation(likelihood, equation, models[e], kRtMissing, false, p);
        // The fill makes each entry of p.values missing, whatever the prediction call stored
        // there.
        std::fill(std::begin(p.values), std::end(p.values), kRtMissing);
        continue;
      }
      double x = kRtMissing;
      if (ldvLinearPredictor(likelihood, &x, equation) != 0) x = kRtMissing;
      ldvPredictObservation(likelihood, equation, models[e], x, withObserved[e], p);
      // For the two-step outcome equation this replaces the conditional expectation just computed.
      // With x = 1.5, a coefficient of -0.4 and a ratio of 0.5 it is 1.5 - 0.2 = 1.3. A missing
      // ratio, or a kept row beyond the end of the ratios, gives missing.
      if (static_cast<int32_t>(e) == fit.twoStepEquation && fit.twoStepRatios != nullptr) {
        const double ratio =
            keptRow < fit.twoStepRatios->size() ? (*fit.twoStepRatios)[keptRow] : kRtMissing;
        p.values[kOutConditional] = std::isfinite(ratio) && std::isfinite(x)
                                        ? x + fit.twoStepRatioCoefficient * ratio
                                        : kRtMissing;
      }
    }
    for (size_t k = 0; k < out.variables.size(); ++k) {
      const OutputVariable& v = out.variables[k];
      numbers[k] = kRtMissing;
      texts[k].clear();
      // Copied variables are read straight from the input row, so they keep their values even when
      // the row has no predictions.
      if (v.kind == -1) {
        if (v.character) {
          const char* text = hostGetCharacterValue(host, context.dataSet, v.column, row);
          texts[k] = text != nullptr ? text : "";
        } else {
          const double* column = hostGetNumericValue(host, context.dataSet, v.column);
          numbers[k] = column != nullptr ? column[row] : kRtMissing;
        }
      } else if (v.equation >= 0 && static_cast<size_t>(v.equation) < equations) {
        const EquationPrediction& p = predictions[static_cast<size_t>(v.equation)];
        const ResponseRecord& response = *setup.equations[static_cast<size_t>(v.equation)].response;
        const auto item = static_cast<size_t>(v.item);
        // The predicted category is turned into its level text first. A character column stores
        // that text, and a numeric one stores the number it spells.
        if (v.kind == kOutPredicted && response.kind == kResponseDiscrete) {
          const std::string level =
              current ? ldvPredictedLevelText(sets.levelTexts, setup, response, p.predictedCategory)
                      : std::string();
          if (v.character)
            texts[k] = level;
          else
            numbers[k] = ldvPredictedLevelValue(level);
        } else if (v.kind == kOutMarginal) {
          // The size test covers a prediction that filled fewer entries than there are columns;
          // the test of current keeps rows without an observation missing.
          numbers[k] = item < p.marginal.size() && current ? p.marginal[item] : kRtMissing;
        } else if (v.kind == kOutProbAll) {
          numbers[k] = item < p.probAll.size() && current ? p.probAll[item] : kRtMissing;
        } else {
          // The remaining statistics sit in p.values under their keyword code, so kind serves
          // directly as the index.
          numbers[k] = p.values[v.kind];
        }
      }
      // NaN and infinities from the predictions or the input are all written as the one missing
      // value.
      if (!std::isfinite(numbers[k])) numbers[k] = kRtMissing;
      // Taken anew for each row, because assigning a longer text may move the string's buffer.
      pointers[k] = texts[k].c_str();
    }
    // A row that cannot be written gives a warning, and the loop goes on with the next one.
    if (host->putRow(out.handle, numbers.data(), pointers.data()) != 0)
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgOutputRowNotWritten,
                 {context.outputDataSet->text});
  }
  // Mills ratios are defined for censored, truncated and two-category responses only.
  if (requested(sets, kOutMills) && equations > 0) {
    const ResponseRecord* first = setup.equations[0].response;
    bool threeOrMore = false;
    for (const EquationRecord& equation : setup.equations)
      threeOrMore = threeOrMore || ldvResponseCategories(equation) >= 3;
    // The note looks at the first equation's response only, but a discrete one qualifies as soon
    // as any equation of the model has three or more categories.
    if (first != nullptr &&
        (first->kind == kResponseContinuous || (first->kind == kResponseDiscrete && threeOrMore)))
      ldvMessage(context, kProcNote, kLdvMessageSet, kMsgMillsRatioNotForResponse);
  }
}

void ldvCloseOutputDataSets(ProcedureContext& context, LdvOutputDataSets& sets) {
  for (OutputDataSetDefinition* definition : {&sets.out, &sets.outest}) {
    if (definition->handle == nullptr) continue;
    if (context.host->closeOutput(context.host, definition->handle, 1) != 0)
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgOutputNotCommitted);
    // Cleared even when the commit failed, so a second call does not close the same handle again.
    definition->handle = nullptr;
  }
}

}  // namespace limdep
