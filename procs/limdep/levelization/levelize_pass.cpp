// The levelization data pass: collects the levels of every CLASS variable and the range of every
// continuous one, resolves reference levels given as text, orders the levels, collects the level
// combinations each design effect observes, runs the constructed effects' pass and counts the
// design columns of every effect.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "procs/limdep/levelization/levelize_context.h"
#include "procs/limdep/levelization/unique_column_names.h"
#include "procs/limdep/levelization/data_set_source.h"
#include "procs/limdep/levelization/threaded_collect.h"

namespace limdep {

namespace {

// The length of a text without trailing blanks.
size_t trimmedLength(const char* text, size_t length) {
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
  return length;
}

// Whether some level's text equals the reference text (both left-justified unless the variable
// keeps leading blanks, trailing blanks ignored).
bool referenceTextIsLevel(LevelizeContext* context, LevelPass* pass, size_t i) {
  const DesignVariable& variable = context->design->classTable[i];
  const ClassLevelList& levels = variable.levels;
  const auto width = static_cast<size_t>(variable.levelWidth);
  std::string reference(levels.referenceText != nullptr ? levels.referenceText : "");
  reference.resize(std::max(reference.size(), width), ' ');
  if (levels.keepLeadingBlanks == 0)
    effLeftJustify(reference.data(), static_cast<int32_t>(reference.size()));
  reference.resize(trimmedLength(reference.data(), reference.size()));
  std::string text(width, ' ');
  LevelTreeNode* root = pass->levelTrees[i];
  for (LevelTreeNode* node = ZTREORD(root, &context->tree); node != nullptr;
       node = ZTREORD(root, &context->tree)) {
    const auto* level = reinterpret_cast<const ClassLevelNode*>(node);
    std::memcpy(text.data(), level->formattedValue, width);
    if (levels.keepLeadingBlanks == 0) effLeftJustify(text.data(), static_cast<int32_t>(width));
    const size_t length = trimmedLength(text.data(), width);
    if (length == reference.size() && std::memcmp(text.data(), reference.data(), length) == 0) {
      effTreeUnwrapNode(root, &context->tree);
      return true;
    }
  }
  return false;
}

// Keeps reference codes across BY groups and checks the ones given as text.
int32_t checkReferenceLevels(LevelizeContext* context, LevelPass* pass) {
  DesignRowSpec& design = *context->design;
  context->savedReference.resize(design.classTable.size(), kNoSavedReference);
  for (size_t i = 0; i < design.classTable.size(); ++i) {
    ClassLevelList& levels = design.classTable[i].levels;
    if (context->savedReference[i] != kNoSavedReference)
      levels.referenceCode = context->savedReference[i];
    else
      context->savedReference[i] = levels.referenceCode;
    if (levels.referenceCode != kReferenceByText || pass->levelCounts[i] == 0) continue;
    if (referenceTextIsLevel(context, pass, i)) continue;
    if (context->messages.issue != nullptr)
      context->messages.issue(context->messages.context, kLevelMessageSet,
                              kLevelMsgReferenceLevelNotFound, levels.name, levels.nameLength);
    design.status = std::max(design.status, 112);
    return kLevelizeReferenceNotFound;
  }
  return kLevelizeOk;
}

// The workers of a threaded collection into *workers, 0 for one thread. Gives 0, or 1012 after
// the internal error for a thread option that cannot be read.
int32_t threadWorkers(const LevelizeContext* context, int32_t* workers) {
  *workers = 0;
  const DesignRowSpec& design = *context->design;
  if (context->threadedPass == 0 || design.classTable.empty() ||
      std::any_of(design.classTable.begin(), design.classTable.end(),
                  [](const DesignVariable& variable) { return variable.variableNumber <= 0; }))
    return 0;
  int32_t count = 0;
  if (const char* problem =
          effThreadOptionProblem(effLevelizeWorkerCount(context->settings, &count));
      problem != nullptr) {
    const LevelTreeServices& services = context->tree;
    if (services.reportInternalError != nullptr)
      services.reportInternalError(services.context, problem);
    return kLevelStatusResourceFailure;
  }
  // The workers do not call the caller's level filter: a filtered collection runs on one thread.
  if (context->settings.host != nullptr && context->levelFilter == nullptr) *workers = count;
  return 0;
}

// The level index of every raw value a threaded collection saw: its formatted text looked up
// in the ordered level list (-1 when it is no level, which the evaluation then formats again).
struct RawValueMapping {
  LevelizeContext* context;
  LevelPass* pass;
  size_t index;
};

void mapRawValues(void* argument, const ClassLevelList* levels) {
  auto* mapping = static_cast<RawValueMapping*>(argument);
  auto& indices = mapping->context->rawLevels[mapping->index];
  std::string text;
  for (const auto& [raw, formatted] : mapping->pass->rawFormatted[mapping->index]) {
    text = formatted;
    text.resize(static_cast<size_t>(std::max(levels->levelWidth, 1)), ' ');
    indices.emplace(raw, effFindLevelByText(levels, text.data()));
  }
}

int32_t collectLevels(LevelizeContext* context) {
  DesignRowSpec& design = *context->design;
  // Raw values map to levels only after the threaded collection that saw them.
  context->rawLevels.clear();
  context->rawLevelsDesign = nullptr;
  std::unique_ptr<LevelPass> pass = effCreateLevelPass(context);
  const int32_t wanted = ldvTestThreadVariable(context->settings, "zlev");
  if (wanted >= 0) context->threadedPass = static_cast<uint8_t>(wanted);
  context->threadedCollections = 0;
  int32_t workers = 0;
  if (const int32_t status = threadWorkers(context, &workers); status != 0) return status;
  if (workers > 0 && effCollectLevelsThreaded(pass.get(), workers) != 0) {
    context->threadedCollections |= 1;
  } else {
    // Whatever the threaded form left is discarded: one thread reads everything again.
    if (workers > 0) pass = effCreateLevelPass(context);
    effQueryClassAttributes(context->attributes, design);
    effCollectLevels(pass.get());
  }
  if (const int32_t status = checkReferenceLevels(context, pass.get()); status != 0) return status;
  LevelListServices services{context->pool, context->tree, context->messages, nullptr, nullptr};
  const bool mapsRawValues = (context->threadedCollections & 1) != 0 &&
                             pass->rawFormatted.size() == design.classTable.size();
  if (mapsRawValues) context->rawLevels.assign(design.classTable.size(), {});
  RawValueMapping mapping{context, pass.get(), 0};
  const LevelDesignSettings settings{static_cast<char>(design.classDefaults[0]), design.modelFlags};
  for (size_t i = 0; i < design.classTable.size(); ++i) {
    ClassLevelList& levels = design.classTable[i].levels;
    levels.levelCount = 0;
    if (pass->levelTrees[i] == nullptr) continue;
    mapping.index = i;
    services.mapperContext = mapsRawValues ? &mapping : nullptr;
    services.mapRawValues = mapsRawValues ? mapRawValues : nullptr;
    if (const int32_t status = effBuildLevelList(services, settings, &pass->levelTrees[i], &levels);
        status != 0)
      return status;
  }
  if (mapsRawValues) context->rawLevelsDesign = &design;
  context->summaries.assign(design.continuousTable.size(), ContinuousSummary{});
  for (size_t k = 0; k < design.continuousTable.size(); ++k)
    effRangeCentre(*pass, static_cast<int32_t>(k), &context->summaries[k]);
  return kLevelizeOk;
}

void prepareObservationBuffers(LevelizeContext* context) {
  DesignRowSpec& design = *context->design;
  context->rows.design = &design;
  effPrepareRowContext(&context->rows);
  context->valueBuffers.clear();
  context->maxLevels = 0;
  for (const DesignVariable& variable : design.classTable) {
    context->valueBuffers.emplace_back(static_cast<size_t>(std::max(variable.levelWidth, 1)), ' ');
    context->maxLevels = std::max(context->maxLevels, variable.levels.levelCount);
  }
  design.cells.resize(design.effects.size());
  effLinkResponseLevels(context);
  effResetObservationLayouts(context);  // the level widths are final
  context->usageMaskBuilt = false;  // built again for this design when first needed
  context->levelMemo.forget();      // the level lists are new
}

// The combination collection on the calling thread: a tuple with a missing level is never
// kept (the threaded collection keeps the same rule).
void collectCombinationsHere(LevelizeContext* context,
                             std::vector<std::set<std::vector<int32_t>>>* seen) {
  const DesignRowSpec& design = *context->design;
  const size_t effects = design.effects.size();
  std::vector<double> responses(context->responseVariables.size());
  double weight = 0;
  double frequency = 0;
  const bool keepMissing = (design.designOptions & kDesignKeepMissing) != 0;
  const LevelizeDataSource& source = context->source;
  source.rewind(source.context);
  std::vector<int32_t> key;
  while (source.next(source.context) != 0) {
    const int32_t status = zcywf(context, responses.data(), &weight, &frequency);
    if (!keepMissing && (status & ~(kObsClassNotLevel | kObsAllMembersMissing)) != 0) continue;
    for (size_t e = 0; e < effects; ++e) {
      const DesignEffect& effect = design.effects[e];
      if (effect.combined.empty()) continue;
      key.clear();
      for (int32_t index : effect.nested) key.push_back(context->rows.levelIndex[size_t(index)]);
      for (int32_t index : effect.crossed) key.push_back(context->rows.levelIndex[size_t(index)]);
      if (std::all_of(key.begin(), key.end(), [](int32_t level) { return level >= 0; }))
        (*seen)[e].insert(key);
    }
  }
}

// The distinct level tuples of every effect with CLASS variables, in ascending (nested, crossed)
// order, each stored as crossed levels then nested levels.
int32_t collectCombinations(LevelizeContext* context) {
  DesignRowSpec& design = *context->design;
  const size_t effects = design.effects.size();
  context->combinations.assign(effects, {});
  context->combinationCounts.assign(effects, -1);
  std::vector<std::set<std::vector<int32_t>>> seen(effects);
  int32_t workers = 0;
  if (const int32_t status = threadWorkers(context, &workers); status != 0) return status;
  // Only an effect with CLASS variables has combinations to find: without one the data are not
  // read again (every effect then has the one combination of no levels).
  const bool anyCombined = std::any_of(design.effects.begin(), design.effects.end(),
                                       [](const DesignEffect& e) { return !e.combined.empty(); });
  if (anyCombined) {
    if (workers > 0 && effCollectCombinationsThreaded(context, workers, &seen) != 0)
      context->threadedCollections |= 2;
    else
      collectCombinationsHere(context, &seen);
  }
  for (size_t e = 0; e < effects; ++e) {
    const DesignEffect& effect = design.effects[e];
    if (effect.combined.empty()) {
      context->combinationCounts[e] = 1;
      continue;
    }
    const size_t nested = effect.nested.size();
    const size_t crossed = effect.crossed.size();
    std::vector<int32_t>& table = context->combinations[e];
    table.reserve(seen[e].size() * (nested + crossed));
    for (const std::vector<int32_t>& tuple : seen[e]) {
      table.insert(table.end(), tuple.begin() + static_cast<int64_t>(nested), tuple.end());
      table.insert(table.end(), tuple.begin(), tuple.begin() + static_cast<int64_t>(nested));
    }
    context->combinationCounts[e] = static_cast<int32_t>(seen[e].size());
  }
  return 0;
}

// Coded kinds print a four-letter prefix and the digits of the largest level number (five
// letters for the orthogonal polynomial and balanced step kinds); other kinds print the level
// texts of a character variable.
void setPrintWidths(LevelizeContext* context) {
  const DesignRowSpec& design = *context->design;
  context->printWidths.assign(design.classTable.size(), 0);
  context->longestRawValues.assign(design.classTable.size(), 0);
  for (size_t i = 0; i < design.classTable.size(); ++i) {
    const ClassLevelList& levels = design.classTable[i].levels;
    const auto digits = static_cast<int32_t>(std::floor(std::log10(levels.levelCount + 0.5)));
    switch (levels.codingKind) {
      case kCodingOrthDeviation:
      case kCodingOrthReference:
      case kCodingPolynomial:
      case kCodingOrthStep:
        context->printWidths[i] = digits + 5;
        continue;
      case kCodingOrthPolynomial:
      case kCodingOrthBalancedStep:
        context->printWidths[i] = digits + 6;
        continue;
      default:
        break;
    }
    if (levels.numeric != 0) continue;
    for (int32_t k = 0; k < levels.levelCount; ++k) {
      const auto width = static_cast<int32_t>(
          trimmedLength(levels.levelTexts[k], static_cast<size_t>(levels.levelWidth)));
      context->printWidths[i] = std::max(context->printWidths[i], width);
      context->longestRawValues[i] =
          std::max(context->longestRawValues[i], levels.rawValues[k].length);
    }
  }
}

}  // namespace

int32_t effLevelizeGroup(LevelizeContext* context, DesignRowSpec* group,
                         const LevelizeDataSource& source) {
  context->design = group;
  context->source = source;
  context->summaries.clear();
  context->combinations.clear();
  context->combinationCounts.clear();
  return zlevrgi(context);
}

int32_t zlevrgi(LevelizeContext* context) {
  DesignRowSpec& design = *context->design;
  const size_t classes = design.classTable.size();
  context->missingIsLevel.resize(classes, 0);
  context->missingIgnored.resize(classes, 0);
  for (size_t i = 0; i < classes; ++i)
    if (context->missingIsLevel[i] != 0 && context->missingIgnored[i] != 0)
      context->missingIgnored[i] = 0;
  context->weightGiven = context->weightVariable > 0 ? 1 : 0;
  // A host data set is read as a whole or as the current BY group, as the design says.
  effInstallObservationReader(&context->source, (design.modelFlags & kDesignWholeDataSet) != 0);
  if (context->constructedPass.check != nullptr)
    if (const int32_t status =
            context->constructedPass.check(context->constructedPass.context, *context);
        status != 0)
      return status;

  // A fresh design (a BY group's copy) has no levels yet; the continuous summaries are always
  // those of the data just read.
  const bool levelsWanted = (classes > 0 && design.classTable[0].levels.levelCount == 0) ||
                            !design.continuousTable.empty();
  if (levelsWanted)
    if (const int32_t status = collectLevels(context); status != 0) return status;

  if ((design.designOptions & kDesignKeepMissing) == 0) {
    // With a level filter a variable may rightly have no level (none of its values counted).
    if (context->levelFilter == nullptr)
      for (const DesignVariable& variable : design.classTable)
        if (variable.levels.levelCount == 0) return kLevelizeNoLevels;
    for (const ContinuousSummary& summary : context->summaries)
      if (summary.kind == 0 || !std::isfinite(summary.centre)) return kLevelizeNoLevels;
  }

  prepareObservationBuffers(context);
  context->combinations.assign(design.effects.size(), {});
  context->combinationCounts.assign(design.effects.size(), -1);
  if (!design.fullRank() && classes > 0)
    if (const int32_t status = collectCombinations(context); status != 0) return status;

  setPrintWidths(context);
  if (context->constructedPass.run != nullptr &&
      context->constructedPass.run(context->constructedPass.context, &design, context->summaries) !=
          0)
    return kLevelizeConstructedFailed;

  // Under GLM coding an effect's CLASS block has one column per observed combination.
  if (!design.fullRank())
    for (size_t e = 0; e < design.effects.size(); ++e)
      if (!design.effects[e].combined.empty())
        design.effects[e].classColumnCount = std::max(context->combinationCounts[e], 0);
  effLayoutDesignColumns(&design);
  if (design.fullRank())
    for (DesignEffect& effect : design.effects)
      if (!effect.combined.empty()) effBuildFullRankCombinations(design, &effect);

  if ((design.modelFlags & kDesignNoColumnNames) == 0 && context->columnNaming.run != nullptr) {
    if (const int32_t status = context->columnNaming.run(context->columnNaming.context, &design);
        status != 0)
      return status;
    if ((classes > 0 || design.constructedCount > 0) &&
        (design.designOptions & kDesignSkipUniqueNames) == 0)
      effMakeColumnNamesUnique(&design, context->maxNameLength);
  }
  return kLevelizeOk;
}

void effQueryClassAttributes(const LevelAttributeQuery& query, const DesignRowSpec& design) {
  if (query.query == nullptr) return;
  std::vector<int32_t> numbers;
  for (const DesignVariable& variable : design.classTable)
    if (variable.variableNumber > 0) numbers.push_back(variable.variableNumber);
  if (!numbers.empty())
    query.query(query.context, numbers.data(), static_cast<int32_t>(numbers.size()));
}

}  // namespace limdep
