// The step's design and its one levelization over the input data set: the design effects of the
// MODEL and HETERO statements gathered into one design (an effect written in several statements
// is one design effect), the levelization bound to the host's rows, formats (word 38), settings
// (words 29 to 31) and level-column naming, and the effects each statement's parameters use.
#include "procs/limdep/levelization/step_design.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "procs/limdep/design/column_labels.h"
#include "procs/limdep/design/step_effects.h"
#include "procs/limdep/frame/host_thunks.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/frame/text_services.h"
#include "procs/limdep/levelization/design_copy.h"
#include "procs/limdep/levelization/levelize_failure_text.h"
#include "procs/limdep/levels/level_naming.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/procedure_services_abi.h"
#include "tidemark/host/service_loading.h"
#include "tidemark/host/step_services_abi.h"

namespace limdep {
namespace {

constexpr int32_t kNoMemory = 1016;

ProcedureContext& contextOf(void* context) { return *static_cast<ProcedureContext*>(context); }

// What the host tells of data-set variable `number` (from 1): name, label, type, length, format.
// The host's attribute query (70, the width of the formatted values) on data-set variables; its
// answers are not needed here, so a refusal changes nothing.
void queryValueWidths(void* context, const int32_t* numbers, int32_t count) {
  ProcedureContext& step = contextOf(context);
  std::vector<int32_t> positive;
  for (int32_t k = 0; k < count; ++k)
    if (numbers[k] > 0) positive.push_back(numbers[k]);
  if (positive.empty()) return;
  std::vector<int32_t> widths(positive.size(), 0);
  hostQueryAttribute(step.readDataSet, kHostAttributeValueWidth, positive.data(), widths.data(),
                     static_cast<int32_t>(positive.size()));
}

bool hostVariableInfo(void* context, int32_t number, DesignVariable* entry) {
  ProcedureContext& step = contextOf(context);
  ProcHost* host = step.host;
  ProcDataSet* data = step.readDataSet;
  if (number < 1 || number > host->variableCount(data)) return false;
  entry->name = host->variableName(data, number - 1);
  entry->type = host->variableKind(data, number - 1) == kProcVarCharacter ? 2 : 1;
  entry->length = 8;
  ProcVariableInfo info{};
  if (host->variableInfo != nullptr && host->variableInfo(data, number - 1, &info) == 0) {
    entry->length = std::max(info.length, 1);
    if (info.label != nullptr && info.label[0] != '\0') entry->label = info.label;
    if (info.formatWidth > 0) entry->formatFlags[0] = entry->formatWidth = info.formatWidth;
  }
  return true;
}

// A CLASS value as the host writes it with the variable's format (word 38) for the current row;
// the built-in default when the host gives no formatted values.
int32_t hostLevelFormat(void* context, const DesignVariable& variable, double number,
                        const char* text, int32_t textLength, char* out, int32_t capacity) {
  const auto* rows = static_cast<const LevelizeHostRows*>(context);
  ProcHost* host = rows->host;
  if (host->formattedValue == nullptr || variable.variableNumber <= 0 || rows->row < 0 ||
      rows->row >= rows->count)
    return effDefaultLevelFormat(nullptr, variable, number, text, textLength, out, capacity);
  const int64_t written = hostGetFormattedText(host, rows->data, variable.variableNumber - 1,
                                               rows->first + rows->row, 0, out, capacity);
  return written < 0 || written > capacity ? -1 : static_cast<int32_t>(written);
}

// A CLASS value written with its variable's loaded format (BEST12. or $w. without one, as the
// host writes rows); the built-in default for a variable without a loaded format.
int32_t loadedLevelFormat(void* context, const DesignVariable& variable, double number,
                          const char* text, int32_t textLength, char* out, int32_t capacity) {
  const auto* formats = static_cast<const LevelFormats*>(context);
  const auto at = formats->byVariable.find(variable.variableNumber);
  if (at == formats->byVariable.end())
    return effDefaultLevelFormat(nullptr, variable, number, text, textLength, out, capacity);
  HostLoadedFormat* format = at->second;
  const int64_t written = variable.type == 1
                              ? format->formatNumber(format, number, 0, out, capacity)
                              : format->formatText(format, text, textLength, 0, out, capacity);
  return written < 0 || written > capacity ? -1 : static_cast<int32_t>(written);
}

// The display format of every CLASS variable of the design from the host's format service:
// its own format, else BEST12. (numbers) or $length. (texts), as the host writes a row. Null
// when the service or a format cannot be had: the values are then formatted by row.
std::unique_ptr<LevelFormats> loadLevelFormats(ProcedureContext& context,
                                               const DesignRowSpec& design) {
  ProcHost* host = context.host;
  if (host->variableInfo == nullptr) return nullptr;
  auto formats = std::make_unique<LevelFormats>();
  formats->service =
      hostLoadService<HostFormatService>(host->services, u"vxteasel", nullptr);
  if (formats->service == nullptr || formats->service->loadFormat == nullptr) return nullptr;
  for (const DesignVariable& variable : design.classTable) {
    const int32_t number = variable.variableNumber;
    if (number <= 0 || formats->byVariable.count(number) != 0) continue;
    ProcVariableInfo info{};
    if (host->variableInfo(context.readDataSet, number - 1, &info) != 0) return nullptr;
    char text[64];
    if (info.format != nullptr && info.format[0] != '\0')
      std::snprintf(text, sizeof text, "%s", info.format);
    else if (variable.type == 1)
      std::snprintf(text, sizeof text, "BEST12.");
    else
      std::snprintf(text, sizeof text, "$%d.", std::max(info.length, 1));
    const auto length = static_cast<int64_t>(std::strlen(text));
    HostLoadedFormat* loaded = formats->service->loadFormat(
        formats->service, text, length, nullptr);
    if (loaded == nullptr || loaded->formatNumber == nullptr || loaded->formatText == nullptr)
      return nullptr;
    formats->byVariable.emplace(number, loaded);
  }
  return formats;
}

// Macro variables and system options read by name (words 31 and 29); a missing value reads as
// none.
LevelizeSettings hostSettings(ProcHost* host) {
  LevelizeSettings settings;
  settings.context = host;
  settings.macroVariable = [](void* context, std::string_view name, double* value) {
    auto* h = static_cast<ProcHost*>(context);
    const std::string text(name);
    return hostGetMacroVariable(h, text.c_str(), value) == 0 && !effLevelizeIsMissing(*value) &&
           *value == *value;
  };
  settings.systemOption = [](void* context, std::string_view name, double* value) {
    auto* h = static_cast<ProcHost*>(context);
    const std::string text(name);
    return hostGetSystemOptionValue(h, text.c_str(), value) == 0 && !effLevelizeIsMissing(*value) &&
           *value == *value;
  };
  return settings;
}

// GLM coding: the index tuples of an effect's columns from the level combinations the pass
// observed (a CLASS block column is one combination, stored crossed levels then nested ones as
// the effect's combined list), the constructed members' columns varying slowest to fastest.
void buildObservedIndexTuples(const DesignRowSpec& design, const LevelizeContext& levelize,
                              size_t e, DesignEffect* effect) {
  const size_t members = effect->constructed.size();
  effect->tupleWidth = static_cast<int32_t>(members + effect->classVariables.size());
  effect->indexTuples.assign(
      static_cast<size_t>(effect->tupleWidth) * static_cast<size_t>(effect->columnCount), -1);
  const int32_t classColumns = std::max(effect->classColumnCount, 1);
  const size_t width = effect->combined.size();
  const std::vector<int32_t>* observed =
      e < levelize.combinations.size() ? &levelize.combinations[e] : nullptr;
  const ConstructedBasisSource& source = design.constructed;
  for (int32_t column = 0; column < effect->columnCount; ++column) {
    int32_t* tuple = effect->indexTuples.data() + static_cast<int64_t>(column) * effect->tupleWidth;
    const int32_t classColumn = column % classColumns;
    int32_t rest = column / classColumns;
    for (size_t z = members; z-- > 0;) {
      const int32_t m =
          source.columnCount != nullptr
              ? std::max(source.columnCount(source.context, effect->constructed[z]), 1)
              : 1;
      tuple[z] = rest % m;
      rest /= m;
    }
    if (width == 0 || observed == nullptr) continue;
    const size_t row = static_cast<size_t>(classColumn) * width;
    if (row + width > observed->size()) continue;
    for (size_t p = 0; p < effect->classVariables.size(); ++p) {
      const auto found =
          std::find(effect->combined.begin(), effect->combined.end(), effect->classVariables[p]);
      if (found == effect->combined.end()) continue;
      tuple[members + p] = (*observed)[row + static_cast<size_t>(found - effect->combined.begin())];
    }
  }
}

// The column labels of every constructed record that has none of its own yet (collections,
// splines and lags; polynomial terms come labelled), and the design's access to them.
void labelConstructedColumns(DesignRowSpec* design, ConstructedDesign* constructed) {
  for (ConstructedEffect& record : constructed->records) {
    if (!record.labels.empty()) continue;
    ConstructedLabelInput input;
    switch (record.kind) {
      case ConstructedKind::kCollection:
        input.kind = kConstructedCollection;
        break;
      case ConstructedKind::kSpline:
        input.kind = kConstructedSpline;
        break;
      case ConstructedKind::kLag:
        input.kind = kConstructedLag;
        break;
      default:
        continue;
    }
    for (int32_t k : record.continuousList)
      if (k >= 0 && static_cast<size_t>(k) < design->continuousTable.size())
        input.continuousMembers.push_back(design->continuousTable[static_cast<size_t>(k)].name);
    input.classMembers = record.classList;
    if (record.spline != nullptr) input.columnsPerVariable = record.spline->columnsPerVariable;
    input.split = record.split;
    record.labels = effLabelConstructedColumns(*design, input, &record.widestLabel);
  }
  design->constructed.columnLabel = [](void* context, int32_t k, int32_t column,
                                       int32_t* length) -> const char* {
    const auto* bound = static_cast<const LevelizeConstructed*>(context);
    const ConstructedEffect& record = bound->records->records[static_cast<size_t>(k)];
    // A polynomial split into one record per term is named by its term alone.
    const bool splitTerm = record.kind == ConstructedKind::kPolynomial && record.split;
    const int32_t at =
        !splitTerm && record.labels.size() > static_cast<size_t>(column) ? column : -1;
    if (at < 0) {
      *length = 0;
      return "";
    }
    const std::string& label = record.labels[static_cast<size_t>(at)];
    *length = static_cast<int32_t>(label.size());
    return label.c_str();
  };
}

// The level-column names of the levelized design, with VALIDVARNAME read through word 30 and
// every finished name made valid by the host's name service.
int32_t nameColumns(void* context, DesignRowSpec* design) {
  auto* step = static_cast<StepDesign*>(context);
  labelConstructedColumns(design, step->constructed.records);
  for (size_t e = 0; e < design->effects.size(); ++e) {
    DesignEffect& effect = design->effects[e];
    if (design->fullRank())
      effBuildIndexTuples(*design, &effect);
    else
      buildObservedIndexTuples(*design, step->levelize, e, &effect);
  }
  LevelNamingServices naming{};
  naming.maxNameLength = step->levelize.maxNameLength;
  naming.context = step->context->host;
  naming.getSystemOptionText = [](void* host, const char* name, char* buffer,
                                  int32_t capacity) -> int32_t {
    auto* h = static_cast<ProcHost*>(host);
    const int64_t length = hostGetSystemOptionText(h, name, buffer, capacity);
    return length < 0 ? -1 : static_cast<int32_t>(std::min<int64_t>(length, capacity - 1));
  };
  naming.normalizeName = [](void* host, char* name, int32_t length) {
    hostNormalizeName(static_cast<ProcHost*>(host), name, length);
  };
  return effNameLevelColumns(design, step->pool, naming);
}

class LevelizeMessageSink : public ConstructedMessageSink {
 public:
  explicit LevelizeMessageSink(ProcedureContext& context) : context_(context) {}
  void issue(int32_t set, int32_t number, const std::vector<std::string>& arguments) override {
    ldvMessage(context_, kProcWarning, set, number, arguments);
  }

 private:
  ProcedureContext& context_;
};

int32_t dataSetNumber(const ProcedureContext& context, const NameEntry* name) {
  if (name == nullptr) return 0;
  const std::string text(name->name, static_cast<size_t>(name->nameLength));
  ProcHost* host = context.host;
  for (int32_t v = 0; v < host->variableCount(context.readDataSet); ++v)
    if (ldvCompareNames(host->variableName(context.readDataSet, v),
                        ldvTextLength(host->variableName(context.readDataSet, v)), text.c_str(),
                        static_cast<int64_t>(text.size())) == 0)
      return v + 1;
  return 0;
}

int32_t indexOrAppend(std::vector<int32_t>& numbers, int32_t number) {
  const auto at = std::find(numbers.begin(), numbers.end(), number);
  if (at != numbers.end()) return static_cast<int32_t>(at - numbers.begin());
  numbers.push_back(number);
  return static_cast<int32_t>(numbers.size()) - 1;
}

const StatementEffects* statementEffectsOf(const StepEffects& effects,
                                           const ProcStatement* statement) {
  for (const StatementEffects& entry : effects.statements)
    if (entry.statement == statement) return &entry;
  return nullptr;
}

// The design of every MODEL and HETERO statement in one: an intercept first when some MODEL
// statement has one, then each statement's design effects, an effect whose label an earlier
// statement gave already being that statement's.
void buildDesign(StepDesign& step, const ModelSetup& setup, const StepEffects& effects) {
  DesignRowSpec& design = step.templateDesign;
  const bool intercept = std::any_of(setup.models.begin(), setup.models.end(),
                                     [](const ModelRecord& m) { return !m.noInt; });
  DesignEffectRequest request;
  request.variables = &step.variables;
  request.continuousNumbers = step.continuousNumbers;
  request.classNumbers = step.classNumbers;
  request.hasEffectRow = false;
  design.constructed = effConstructedBasisSource(&step.constructed);
  design.constructedBuilt = 1;
  for (const StatementRange& range : effects.constructed.statementRanges)
    design.statementRanges.emplace_back(range.first, range.count);
  design.modelFlags |= kDesignNoStandardize | kDesignWholeDataSet;
  effBuildDesignEffects(&design, request);
  design.effects.clear();
  if (intercept) {
    DesignEffect effect;
    effect.label = effect.writtenName = "Intercept";
    design.effects.push_back(std::move(effect));
  }
  const auto effectsOf = [&](const ProcStatement* statement, bool withIntercept) {
    std::vector<int32_t> indices;
    if (withIntercept) indices.push_back(0);
    const StatementEffects* entry = statementEffectsOf(effects, statement);
    if (entry == nullptr) return indices;
    DesignRowSpec own;
    own.constructed = design.constructed;
    own.constructedBuilt = 1;
    own.statementRanges = design.statementRanges;
    DesignEffectRequest statementRequest = request;
    statementRequest.hasEffectRow = true;
    statementRequest.noIntercept = true;
    statementRequest.parseState = entry->state.get();
    effBuildDesignEffects(&own, statementRequest);
    design.labelLengthLimit = std::max(design.labelLengthLimit, own.labelLengthLimit);
    for (DesignEffect& effect : own.effects) {
      const auto same =
          std::find_if(design.effects.begin(), design.effects.end(),
                       [&](const DesignEffect& e) { return e.label == effect.label; });
      if (same != design.effects.end()) {
        indices.push_back(static_cast<int32_t>(same - design.effects.begin()));
        continue;
      }
      indices.push_back(static_cast<int32_t>(design.effects.size()));
      design.effects.push_back(std::move(effect));
    }
    return indices;
  };
  for (const ModelRecord& model : setup.models)
    step.modelEffects.push_back(effectsOf(model.statement->statement, !model.noInt));
  for (const HeteroModelRecord& hetero : setup.hetero)
    step.heteroEffects.push_back(effectsOf(hetero.statement->statement, false));
  for (DesignEffect& effect : design.effects) effect.owner = &design;
  design.modelFlags = static_cast<uint8_t>(intercept ? design.modelFlags & ~kDesignNoIntercept
                                                     : design.modelFlags | kDesignNoIntercept);
  design.modelEffectCount = design.effectCount();
  design.multiplicity.assign(design.effects.size(), 1);
  design.cells.assign(design.effects.size(), EffectCell{0, 0});
  // The coding and member marks the constructed effects gave their CLASS variables.
  if (effects.stepTables != nullptr) {
    const StepConstructedTables& tables = *effects.stepTables;
    for (size_t i = 0; i < tables.classVariables.size() && i < design.classTable.size(); ++i) {
      if (tables.codingKinds[i] != 0)
        design.classTable[i].levels.codingKind = tables.codingKinds[i];
      if (tables.memberFlags[i] != 0) design.classTable[i].memberFlag = 1;
    }
  }
}

int32_t levelizeStep(void* self, ProcedureContext& context, const ModelSetup& setup,
                     ParameterDesign* out) {
  StepDesign& step = *static_cast<StepDesign*>(self);
  step.context = &context;
  // The effect lists and EFFECT statements name the data set's variables: they are read now.
  ldvBindStepEffects(context);
  const StepEffects& effects = *context.effects;

  HostServices* services = context.host->services;
  if (services != nullptr && services->createPool != nullptr) {
    const HostPoolAttributes attributes = hostPoolAttributes();
    step.pool = hostCreatePool(services, &attributes, "LDVLEVELS");
  }
  if (step.pool == nullptr) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgOutOfMemory, {"0"});
    ldvEndStep(context, kNoMemory);
  }

  step.variables = DesignVariableSource{&context, hostVariableInfo, queryValueWidths};
  if (effects.stepTables != nullptr) {
    step.classNumbers = effects.stepTables->classVariables;
    step.continuousNumbers = effects.stepTables->continuousVariables;
  } else {
    step.classNumbers = effects.classList;
    step.continuousNumbers = effects.continuousList;
  }
  // A discrete response's levels are those of a CLASS variable: it joins the CLASS table.
  for (const ResponseRecord* response : setup.responses) {
    RunResponse entry;
    entry.variableNumber = dataSetNumber(context, response->variable);
    if (response->kind == kResponseDiscrete && entry.variableNumber > 0)
      entry.classIndex = indexOrAppend(step.classNumbers, entry.variableNumber);
    step.responses.push_back(entry);
  }
  for (const NameEntry* limit : setup.limitVariables)
    step.limitVariables.push_back(dataSetNumber(context, limit));

  step.constructedMessages = std::make_unique<LevelizeMessageSink>(context);
  step.constructed.records = &context.effects->constructed;
  step.constructed.context = &step.levelize;
  step.constructed.messages = step.constructedMessages.get();
  buildDesign(step, setup, effects);
  // A discrete response's levels go in the order its DISCRETE(ORDER=) asks for: the level order
  // decides which level is the first, and so the sign of every coefficient.
  for (size_t i = 0; i < setup.responses.size(); ++i) {
    const int32_t at = step.responses[i].classIndex;
    if (at >= 0 && static_cast<size_t>(at) < step.templateDesign.classTable.size())
      step.templateDesign.classTable[static_cast<size_t>(at)].levels.orderCode =
          static_cast<char>(setup.responses[i]->order);
  }

  LevelizeContext& levelize = step.levelize;
  step.rows.host = context.host;
  step.rows.data = context.readDataSet;
  step.rows.first = 0;
  step.rows.count = context.host->rowCount(context.readDataSet);
  levelize.source = effHostRowsSource(&step.rows);
  levelize.format = hostLevelFormat;
  levelize.formatContext = &step.rows;
  levelize.formatReadsRow = 1;
  levelize.pool = step.pool;
  levelize.tree =
      LevelTreeServices{step.pool, &context, [](void* target, const char* text) {
                          ldvInternalError(*static_cast<ProcedureContext*>(target), text);
                        }};
  levelize.messages = ldvLevelMessageSink(context);
  levelize.constructedPass = effConstructedPassHook(&step.constructed);
  levelize.constructedMembers = effConstructedObservationHook(&step.constructed);
  step.constructed.spillHost = context.host;
  step.constructed.groupsLevelizeAgain = context.byVariableCount > 0;
  levelize.columnNaming = ColumnNamingHook{&step, nameColumns};
  levelize.settings = hostSettings(context.host);
  levelize.attributes = LevelAttributeQuery{&context, queryValueWidths};
  // The numeric responses and limit variables; a discrete response is read as its level.
  for (const RunResponse& response : step.responses)
    if (response.classIndex < 0) levelize.responseVariables.push_back(response.variableNumber);
  levelize.weightVariable = dataSetNumber(context, setup.weightVariable);
  levelize.freqVariable = dataSetNumber(context, setup.freqVariable);

  ldvCopyLevelTable(context, step.templateDesign, &step.design, step.pool);
  levelize.design = &step.design;
  // A selected outcome has no value where its outcome is not selected, as selection data are
  // written: its missing value neither leaves the observation out of the level pass (the
  // selection equation uses it) nor makes a level. The group reading screens each outcome only
  // where the selection shows it, as it does a numeric outcome.
  levelize.missingIgnored.assign(step.design.classTable.size(), 0);
  for (size_t i = 0; i < setup.responses.size() && i < step.responses.size(); ++i) {
    const int32_t at = step.responses[i].classIndex;
    if (setup.responses[i]->selection != nullptr && at >= 0 &&
        static_cast<size_t>(at) < levelize.missingIgnored.size())
      levelize.missingIgnored[static_cast<size_t>(at)] = 1;
  }
  // With every CLASS format loaded, values are formatted from themselves, which the threaded
  // levelization needs; it may then use the host's threads.
  step.formats = loadLevelFormats(context, step.design);
  if (step.formats != nullptr) {
    levelize.format = loadedLevelFormat;
    levelize.formatContext = step.formats.get();
    levelize.formatReadsRow = 0;
    levelize.settings.host = context.host->services;
  }
  const int32_t status = zlevrgi(&levelize);
  if (status != 0) {
    // What failed, in the user's words: the variables without a value to use, named; any other
    // status after the message that says why.
    const std::string text = ldvLevelizeFailureText(context, step.design, 0, INT64_MAX, status);
    context.host->log(context.host, kProcError, 0, 0, text.c_str());
    // A step status (a thread option that cannot be read, a level list that failed) ends the
    // step with it.
    if (status >= kLevelStatusResourceFailure) ldvEndStep(context, status);
    return 1;
  }
  step.levelized = true;
  // The BY groups levelize copies of the template, each over its own rows.
  if (context.byVariableCount > 0)
    step.templateDesign.modelFlags =
        static_cast<uint8_t>(step.templateDesign.modelFlags & ~kDesignWholeDataSet);
  out->design = &step.design;
  out->modelEffects = step.modelEffects;
  out->heteroEffects = step.heteroEffects;
  return 0;
}

}  // namespace

LevelFormats::~LevelFormats() {
  for (const auto& [number, format] : byVariable)
    if (format != nullptr && format->release != nullptr) format->release(format);
  if (service != nullptr && service->release != nullptr) service->release(service);
}

StepDesign::~StepDesign() {
  if (pool != nullptr && pool->release != nullptr) pool->release(pool);
}

ModelDesignSource ldvStepDesignSource(StepDesign* step) {
  ModelDesignSource source;
  source.context = step;
  source.levelize = levelizeStep;
  return source;
}

}  // namespace limdep
