// One BY group's observations: with BY variables the group gets its own levelization on a fresh
// copy of the statements' design; each observation is evaluated (levels, design row, values),
// checked with the per-group message limits, and kept as one row of the group's buffer.
#include "procs/limdep/groups/group_read.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <span>
#include <string>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/groups/observed_levels.h"
#include "procs/limdep/groups/read_boxcox.h"
#include "procs/limdep/groups/read_selection.h"
#include "procs/limdep/design/column_labels.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/statements/procedure_grammar.h"
#include "procs/limdep/levelization/design_copy.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/levelization/levelize_failure_text.h"
#include "runtime/numeric_limits.h"

namespace limdep {
namespace {

// Design values of larger magnitude exclude an observation.
constexpr double kLdvDesignValueBound = kRtSqrtLargestHundredth;

// The evaluation's status bits that leave an observation out of the group.
constexpr int32_t kUnusable =
    kObsWeightUnusable | kObsValueMissing | kObsResponseMissing | kObsCellUnusable;

// The key of one column of a design effect: its constructed members' column indices and the
// formatted texts of its CLASS levels (a level known in one levelization is found in another by
// its text).
std::vector<std::string> columnKey(const DesignRowSpec& design, const DesignEffect& effect,
                                   int32_t column) {
  std::vector<std::string> key;
  if (effect.tupleWidth <= 0 || effect.indexTuples.empty()) {
    key.push_back(std::to_string(column));
    return key;
  }
  const int32_t* tuple =
      effect.indexTuples.data() + static_cast<int64_t>(column) * effect.tupleWidth;
  const size_t members = effect.constructed.size();
  for (size_t z = 0; z < members; ++z) key.push_back(std::to_string(tuple[z]));
  for (size_t p = 0; p < effect.classVariables.size(); ++p) {
    const int32_t level = tuple[members + p];
    const auto& variable = design.classTable[static_cast<size_t>(effect.classVariables[p])];
    key.push_back(level < 0 ? std::string() : effLevelText(variable, level));
  }
  return key;
}

// The group's buffer of kept rows, from its named pool: exactly the rows kept. A pool without
// room gives message 2006 with the bytes wanted and ends the group.
int32_t ldvStoreGroupRows(ProcedureContext& context, HostPool* pool, std::span<const double> kept,
                          LdvRowBuffer& rows) {
  rows = LdvRowBuffer(LdvPoolAllocator<double>(pool));
  try {
    rows.reserve(kept.size());
  } catch (const std::bad_alloc&) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgOutOfMemory,
               {std::to_string(kept.size() * sizeof(double))});
    return 1;
  }
  rows.assign(kept.begin(), kept.end());
  return 0;
}

}  // namespace

void ldvMapGroupParameters(const DesignRowSpec& named, const DesignRowSpec& group,
                           ModelSetup& setup) {
  std::map<int32_t, std::map<std::vector<std::string>, int32_t>> keyed;
  for (int32_t k = 0; k < setup.parameters.count; ++k) {
    ParameterRecord& parameter = *setup.parameterAt(k);
    if (parameter.kind != kParamRegression && parameter.kind != kParamHetero) continue;
    const int32_t e = parameter.effectIndex;
    if (e < 0 || e >= named.effectCount() || e >= group.effectCount()) continue;
    const DesignEffect& namedEffect = named.effects[static_cast<size_t>(e)];
    const DesignEffect& groupEffect = group.effects[static_cast<size_t>(e)];
    const int32_t j = parameter.namedEffectColumn;
    if (j < 0 || j >= namedEffect.columnCount) continue;
    // The group's columns by key, made once per effect (the same design maps one to one).
    int32_t found = j < groupEffect.columnCount ? j : -1;
    if (&named != &group) {
      auto& columns = keyed[e];
      if (columns.empty())
        for (int32_t c = 0; c < groupEffect.columnCount; ++c)
          columns.emplace(columnKey(group, groupEffect, c), c);
      const auto at = columns.find(columnKey(named, namedEffect, j));
      found = at != columns.end() ? at->second : -1;
    }
    if (found < 0) {
      parameter.state = 2;
      continue;
    }
    parameter.effectColumn = found;
    parameter.designColumn = groupEffect.firstColumn + found;
    parameter.state = 0;
    // With an intercept, the last level of a classification effect is its reference.
    const bool classification = !groupEffect.combined.empty() && groupEffect.columnCount > 1;
    const int32_t equation = parameter.equationIndex;
    const bool intercept = equation >= 0 &&
                           static_cast<size_t>(equation) < setup.equations.size() &&
                           setup.equations[static_cast<size_t>(equation)].response != nullptr &&
                           !setup.equations[static_cast<size_t>(equation)].response->model->noInt;
    if (classification && intercept && found == groupEffect.columnCount - 1) parameter.state = 1;
  }
}

GroupObservationEvaluator::GroupObservationEvaluator(ProcedureContext& context, StepDesign& step,
                                                     ModelSetup& setup,
                                                     const ObservationRowLayout& layout,
                                                     bool report)
    : step_(step), setup_(setup), layout_(layout) {
  checks_.context = &context;
  checks_.layout = &layout;
  checks_.report = report;
  responses_.assign(step.levelize.responseVariables.size(), 0.0);
  values_.assign(static_cast<size_t>(layout.responseValueCount + layout.limitValueCount), 0.0);
  levels_.assign(static_cast<size_t>(layout.responseCount), 0);
  // Sample selection: the selection response decides which outcome an observation shows; the
  // other outcomes' values are neither checked nor needed (they are often missing).
  selection_ = setup.sampleSelection && setup.selectionResponse != nullptr;
  const auto selectionAt =
      std::find(setup.responses.begin(), setup.responses.end(), setup.selectionResponse);
  selectionIndex_ = static_cast<size_t>(selectionAt - setup.responses.begin());
  selectionClass_ = selection_ && selectionIndex_ < step.responses.size()
                        ? step.responses[selectionIndex_].classIndex
                        : -1;
  unobserved_.assign(step.responses.size(), 0);
  skipValues_.assign(values_.size(), 0);
  if (selection_) checks_.skipValues = &skipValues_;
}

int32_t GroupObservationEvaluator::level(int32_t classIndex) const {
  const std::vector<int32_t>& levels = step_.levelize.rows.levelIndex;
  return classIndex >= 0 && static_cast<size_t>(classIndex) < levels.size()
             ? levels[static_cast<size_t>(classIndex)]
             : -1;
}

uint32_t GroupObservationEvaluator::evaluate(double* row) {
  LevelizeContext& levelize = step_.levelize;
  const LevelizeDataSource& source = levelize.source;
  const ObservationRowLayout& layout = layout_;
  const DesignRowSpec& design = *levelize.design;
  selected_ = nullptr;
  weight_ = 1;
  frequency_ = 1;
  int32_t status = zcywf(&levelize, responses_.data(), &weight_, &frequency_);
  // Selection models check the responses the observation shows below.
  if (selection_) status &= ~kObsResponseMissing;
  std::fill(row, row + layout.rowSize / 8, 0.0);
  if ((status & kUnusable) != 0) return kObsNotEvaluated;
  const double* frequencyValue = layout.hasFrequency ? &frequency_ : nullptr;
  const double* weightValue = layout.hasWeight ? &weight_ : nullptr;
  effFillDesignRow(&levelize.rows, nullptr, nullptr, row);
  for (size_t r = 0; r < step_.responses.size() && r < layout.valueIndex.size(); ++r)
    if (layout.valueIndex[r] >= 0) {
      // A discrete response's value is its level (a character one has no number).
      const int32_t classIndex = step_.responses[r].classIndex;
      values_[static_cast<size_t>(layout.valueIndex[r])] =
          classIndex >= 0 ? level(classIndex)
                          : source.number(source.context, step_.responses[r].variableNumber);
    }
  for (size_t i = 0; i < step_.limitVariables.size(); ++i)
    values_[static_cast<size_t>(layout.responseValueCount) + i] =
        source.number(source.context, step_.limitVariables[i]);
  if (selection_) {
    SelectionValue value;
    value.number =
        setup_.selectionResponse->character
            ? std::nan("")
            : source.number(source.context, step_.responses[selectionIndex_].variableNumber);
    std::string text;
    const int32_t selectionLevel = level(selectionClass_);
    if (selectionLevel >= 0)
      text = effLevelText(design.classTable[static_cast<size_t>(selectionClass_)], selectionLevel);
    value.text = text;
    selected_ = ldvSelectOutcome(setup_.selectRecords, value);
    for (size_t r = 0; r < step_.responses.size(); ++r) {
      const SelectionRecord* own = setup_.responses[r]->selection;
      unobserved_[r] = own != nullptr && own != selected_ ? 1 : 0;
      if (r < layout.valueIndex.size() && layout.valueIndex[r] >= 0)
        skipValues_[static_cast<size_t>(layout.valueIndex[r])] = unobserved_[r];
    }
  }
  // Selection models screen the design values of the equations the observation shows only:
  // the selection equation and the selected outcome's.
  uint32_t flags =
      ldvCheckObservationValues(checks_, row, frequencyValue, weightValue, values_.data(),
                                selection_ ? uint32_t{kObsDesignOutOfRange} : 0u);
  if (selection_) {
    flags &= ~static_cast<uint32_t>(kObsDesignOutOfRange);
    for (const ResponseRecord* shown :
         {setup_.selectionResponse, selected_ != nullptr ? selected_->response : nullptr}) {
      const int32_t e = shown != nullptr ? shown->equationIndex : -1;
      if (e >= 0 && static_cast<size_t>(e) < setup_.equations.size())
        flags = ldvCheckDesignValues(setup_.equations[static_cast<size_t>(e)], row,
                                     kLdvDesignValueBound, flags);
    }
  }
  std::fill(levels_.begin(), levels_.end(), 0);
  if ((flags & kObsValueOutOfRange) == 0)
    for (size_t r = 0; r < step_.responses.size(); ++r) {
      const int32_t responseLevel = level(step_.responses[r].classIndex);
      if (unobserved_[r] != 0) {
        levels_[r] = responseLevel;
        continue;
      }
      flags = ldvCheckResponseValue(checks_, *setup_.responses[r], static_cast<int32_t>(r),
                                    values_.data(), levels_.data(), responseLevel, flags);
    }
  // The row: design values, the floored frequency, the weight, the data values, level codes.
  if (layout.hasFrequency)
    row[static_cast<size_t>(layout.frequencyOffset / 8)] = std::floor(frequency_ + 1e-8);
  if (layout.hasWeight) row[static_cast<size_t>(layout.weightOffset / 8)] = weight_;
  if (!values_.empty())
    std::memcpy(row + layout.valuesOffset / 8, values_.data(),
                static_cast<size_t>(layout.valuesBytes));
  if (!levels_.empty())
    std::memcpy(reinterpret_cast<char*>(row) + layout.levelsOffset, levels_.data(),
                levels_.size() * sizeof(int32_t));
  return flags;
}

ObservationEvaluator GroupObservationEvaluator::evaluator() {
  ObservationEvaluator out;
  out.context = this;
  out.evaluate = [](void* self, double* row) {
    return static_cast<GroupObservationEvaluator*>(self)->evaluate(row);
  };
  return out;
}

GroupLevelScope::~GroupLevelScope() {
  step_.levelize.pool = step_.pool;
  step_.levelize.tree.pool = step_.pool;
  step_.levelize.design = &step_.design;
}

int32_t ldvReadByGroup(ProcedureContext& context, StepDesign& step, ModelSetup& setup,
                       const GroupRows& group, int32_t parameterCount, GroupReading& out) {
  LevelizeContext& levelize = step.levelize;
  // What the last group left out of the model is back in it.
  ldvRestoreDroppedParameters(setup);
  step.rows.first = group.first;
  step.rows.count = group.count;
  step.rows.row = -1;
  if (group.ownLevels) {
    // The group's design and everything its levelization makes live in the group's own pool
    // (the step's pool otherwise) until the group ends (GroupLevelScope).
    HostPool* levelPool = group.designPool != nullptr ? group.designPool : step.pool;
    ldvCopyLevelTable(context, step.templateDesign, &step.groupDesign, levelPool);
    levelize.pool = levelPool;
    levelize.tree.pool = levelPool;
    const int32_t status =
        effLevelizeGroup(&levelize, &step.groupDesign, effHostRowsSource(&step.rows));
    if (status != 0) {
      // What failed, in the user's words: the variables without a value to use, named; any other
      // status after the message that says why.
      const std::string text =
          ldvLevelizeFailureText(context, step.groupDesign, group.first, group.count, status);
      context.host->log(context.host, kProcError, 0, 0, text.c_str());
      if (status >= kLevelStatusResourceFailure) ldvEndStep(context, status);
      return 1;
    }
  }
  const DesignRowSpec& design = *levelize.design;
  ldvMapGroupParameters(step.design, design, setup);
  // A discrete response needs two levels in the group.
  for (size_t r = 0; r < step.responses.size(); ++r) {
    const int32_t classIndex = step.responses[r].classIndex;
    if (classIndex < 0 || static_cast<size_t>(classIndex) >= design.classTable.size() ||
        design.classTable[static_cast<size_t>(classIndex)].levels.levelCount >= 2)
      continue;
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgDiscreteFewerThanTwoLevels,
               {design.classTable[static_cast<size_t>(classIndex)].name});
    return 1;
  }
  // The levels of each discrete response in the group's design, and the weighted counts of its
  // kept observations by level: the fit's categories are the levels observed.
  std::vector<int32_t> levelCounts(setup.responses.size(), 0);
  std::vector<int32_t> responseClass(setup.responses.size(), -1);
  for (size_t r = 0; r < setup.responses.size() && r < step.responses.size(); ++r) {
    const int32_t classIndex = step.responses[r].classIndex;
    if (classIndex < 0 || static_cast<size_t>(classIndex) >= design.classTable.size()) continue;
    responseClass[r] = classIndex;
    levelCounts[r] = design.classTable[static_cast<size_t>(classIndex)].levels.levelCount;
  }
  ObservedLevelTallies observedLevels = ldvObservedLevelTallies(setup, levelCounts);
  out.layout = ldvLayOutObservationRow(setup, design.columnTotal);
  const ObservationRowLayout& layout = out.layout;
  const auto rowDoubles = static_cast<size_t>(layout.rowSize / 8);
  std::vector<double> row(rowDoubles, 0.0);
  GroupObservationEvaluator evaluation(context, step, setup, layout, true);

  // Sample selection: the weighted counts of the selection response's levels and of each
  // outcome's selected observations (by level for a discrete outcome).
  const bool selection = setup.sampleSelection && setup.selectionResponse != nullptr;
  const auto selectionAt =
      std::find(setup.responses.begin(), setup.responses.end(), setup.selectionResponse);
  const size_t selectionIndex = static_cast<size_t>(selectionAt - setup.responses.begin());
  const int32_t selectionClass = selection && selectionIndex < step.responses.size()
                                     ? step.responses[selectionIndex].classIndex
                                     : -1;
  SelectionTallies& tallies = out.selection;
  tallies.reset(selectionClass >= 0
                    ? static_cast<size_t>(
                          design.classTable[static_cast<size_t>(selectionClass)].levels.levelCount)
                    : 0,
                setup.selectRecords.size());
  std::vector<int32_t> outcomeClass(setup.selectRecords.size(), -1);
  for (size_t r = 0; r < setup.selectRecords.size(); ++r) {
    const auto at =
        std::find(setup.responses.begin(), setup.responses.end(), setup.selectRecords[r]->response);
    const size_t index = static_cast<size_t>(at - setup.responses.begin());
    if (index >= step.responses.size() || step.responses[index].classIndex < 0) continue;
    outcomeClass[r] = step.responses[index].classIndex;
    tallies.outcomeLevelTotals[r].assign(
        static_cast<size_t>(
            design.classTable[static_cast<size_t>(outcomeClass[r])].levels.levelCount),
        0.0);
  }
  ObservationMessageLimit boxCoxMessages;

  // The kept rows gather in the group's buffer, made in its named pool with room for every row
  // of the group, so that they are neither copied as they grow nor held twice. Where the pool
  // has no such room they gather on the heap, and the buffer is made once their number is known.
  const size_t roomForAll = static_cast<size_t>(std::max<int64_t>(group.count, 0)) * rowDoubles;
  LdvRowBuffer inPool{LdvPoolAllocator<double>(group.rowPool)};
  bool keptInPool = true;
  try {
    inPool.reserve(roomForAll);
  } catch (const std::bad_alloc&) {
    keptInPool = false;
  }
  std::vector<double> onHeap;
  if (!keptInPool) onHeap.reserve(roomForAll);
  // Observations left out because a value is finite but too large to square.
  int64_t hugeValueRows = 0;
  const LevelizeDataSource& source = levelize.source;
  source.rewind(source.context);
  while (source.next(source.context) != 0) {
    ++out.read;
    const uint32_t flags = evaluation.evaluate(row.data());
    const double frequency = evaluation.frequency(), weight = evaluation.weight();
    out.totals.add(flags != 0, layout.hasFrequency ? &frequency : nullptr,
                   layout.hasWeight ? &weight : nullptr);
    if (flags != 0) {
      out.droppedObservations.push_back(out.read);
      if ((flags & (kObsDesignOutOfRange | kObsValueOutOfRange)) != 0 &&
          ldvRowHasHugeValue(layout, row.data()))
        ++hugeValueRows;
      continue;
    }
    if (setup.boxCoxPresent) {
      double* values = row.data() + layout.valuesOffset / 8;
      ldvCheckBoxCoxValues(context, setup, layout, row.data(), values, boxCoxMessages);
    }
    const SelectionRecord* selected = selection ? evaluation.selected() : nullptr;
    const double counted = (layout.hasWeight ? weight : 1.0) *
                           (layout.hasFrequency ? std::floor(frequency + 1e-8) : 1.0);
    for (size_t r = 0; r < observedLevels.size(); ++r) {
      if (observedLevels[r].empty()) continue;
      const int32_t level = evaluation.level(responseClass[r]);
      if (level >= 0 && static_cast<size_t>(level) < observedLevels[r].size())
        observedLevels[r][static_cast<size_t>(level)] += counted;
    }
    if (selection) {
      const int32_t level = evaluation.level(selectionClass);
      if (level >= 0 && static_cast<size_t>(level) < tallies.levelTotals.size())
        tallies.levelTotals[static_cast<size_t>(level)] += counted;
      const auto at = std::find(setup.selectRecords.begin(), setup.selectRecords.end(), selected);
      if (selected != nullptr && at != setup.selectRecords.end()) {
        const auto r = static_cast<size_t>(at - setup.selectRecords.begin());
        tallies.outcomeTotals[r] += counted;
        const int32_t outcomeLevel = evaluation.level(outcomeClass[r]);
        if (outcomeLevel >= 0 &&
            static_cast<size_t>(outcomeLevel) < tallies.outcomeLevelTotals[r].size())
          tallies.outcomeLevelTotals[r][static_cast<size_t>(outcomeLevel)] += counted;
      }
    }
    if (keptInPool)
      inPool.insert(inPool.end(), row.begin(), row.end());
    else
      onHeap.insert(onHeap.end(), row.begin(), row.end());
    if (selection) {
      const auto at = std::find(setup.selectRecords.begin(), setup.selectRecords.end(), selected);
      out.selectedRecords.push_back(at == setup.selectRecords.end()
                                        ? -1
                                        : static_cast<int32_t>(at - setup.selectRecords.begin()));
    }
  }
  ldvReportCensoredMoves(context, setup, evaluation.checks());
  if (hugeValueRows > 0)
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgHugeValues,
               {std::to_string(hugeValueRows), std::to_string(out.read)});
  if (ldvCheckGroupTotals(context, out.totals, layout.hasFrequency, layout.hasWeight) != 0)
    return 1;
  if (setup.boxCoxPresent) ldvRestartBoxCoxPowers(setup);
  if (selection && selectionClass >= 0) {
    const DesignVariable& variable = design.classTable[static_cast<size_t>(selectionClass)];
    std::vector<std::string> texts;
    for (int32_t level = 0; level < variable.levels.levelCount; ++level)
      texts.push_back(effLevelText(variable, level));
    if (ldvCheckSelectionLevels(context, setup, tallies, texts) != 0) return 1;
  }
  if (selection && layout.hasWeight && !setup.weightNoNormalize)
    ldvRescaleSelectionTallies(tallies, out.kept(), out.totals.weightSum);
  // Fewer observations than parameters leave the model without an estimate: an error.
  if (out.kept() < parameterCount) {
    ldvMessage(context, kProcError, kLdvMessageSet,
               context.byVariableCount > 0 ? kMsgByGroupTooFew : kMsgTooFewObservations,
               {std::to_string(out.kept())});
    return 1;
  }
  if (ldvFitObservedLevels(context, setup, observedLevels, levelCounts) != 0) return 1;
  if (selection && ldvCheckSelectedOutcomes(context, setup, tallies, context.twoStep) != 0)
    return 1;
  // Rows left out leave room over: the buffer is made again with exactly the rows kept.
  if (keptInPool && inPool.size() == inPool.capacity()) {
    out.rows = std::move(inPool);
    return 0;
  }
  if (keptInPool)
    return ldvStoreGroupRows(context, group.rowPool, inPool, out.rows);
  return ldvStoreGroupRows(context, group.rowPool, onHeap, out.rows);
}

int32_t ldvFreeParameterCount(const ModelSetup& setup) {
  int32_t free = 0;
  for (int32_t k = 0; k < setup.parameters.count; ++k)
    if (setup.parameterAt(k)->state == 0) ++free;
  return free;
}

std::vector<std::vector<std::string>> ldvResponseLevelTexts(const StepDesign& step,
                                                            const ModelSetup& setup) {
  std::vector<std::vector<std::string>> texts(setup.responses.size());
  const DesignRowSpec* design = step.levelize.design;
  for (size_t r = 0; r < texts.size() && r < step.responses.size() && design != nullptr; ++r) {
    const int32_t classIndex = step.responses[r].classIndex;
    if (classIndex < 0 || static_cast<size_t>(classIndex) >= design->classTable.size()) continue;
    const auto& variable = design->classTable[static_cast<size_t>(classIndex)];
    for (int32_t level = 0; level < variable.levels.levelCount; ++level)
      texts[r].push_back(effLevelText(variable, level));
  }
  return texts;
}

}  // namespace limdep
