// The parts of the constructed-effect pass that read the data or the levels beyond the spline
// knots: the weighted sums behind standardized polynomials, the union of a multi-member effect's
// levels, and the period tables through which a lag effect finds an earlier period's level.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "procs/limdep/design/constructed_basis.h"
#include "procs/limdep/design/polynomial_effect.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/levelization/constructed_pass.h"

namespace limdep {

namespace {

// Failure results of the pass (the knots' failure is 3).
constexpr int32_t kPassPolynomialFailure = 4;
constexpr int32_t kPassLagFailure = 5;

// A group tree of a lag table: tuples of grouping levels numbered in ascending order.
class TupleGroups : public LagGroupLookup {
 public:
  // The group numbers are placeholders until the data have been read. The map's lexicographic
  // order of the tuples then decides them.
  std::map<std::vector<int32_t>, int32_t> numbers;
  // Gives -1 for a tuple the data did not hold, which lagPeriodTables takes as "no group".
  int32_t findGroup(std::span<const int32_t> key) const override {
    const auto at = numbers.find(std::vector<int32_t>(key.begin(), key.end()));
    return at == numbers.end() ? -1 : at->second;
  }
};

// Without a message sink the text is dropped, but the callers still return their failure code.
void issue(LevelizeConstructed* bound, int32_t number, const std::vector<std::string>& arguments) {
  if (bound->messages != nullptr) bound->messages->issue(kConstructedMessageSet, number, arguments);
}

std::string continuousName(const DesignRowSpec& design, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < design.continuousTable.size()
             ? design.continuousTable[static_cast<size_t>(index)].name
             : std::string();
}

// The sums of one standardization list over the observations the design can use.
struct ListSums {
  // List 0 is weighted by frequency alone, list 1 by frequency times weight. The spec's
  // statisticSource 1 and 2 select them in that order.
  std::vector<StandardizeSums> sums;  // by position in the list
  double observations = 0;
  double totalFrequency = 0;
  double weightSum = 0;
};

// Sums are taken about each variable's range centre, so the summaries must be finished before this
// pass. Both lists are filled in one reading of the data.
void standardizationSums(LevelizeContext* context, const std::vector<ContinuousSummary>& summaries,
                         const ConstructedDesign& records, ListSums lists[2]) {
  for (int32_t l = 0; l < 2; ++l) {
    lists[l].sums.assign(records.standardizeLists[l].size(), {});
    for (size_t m = 0; m < records.standardizeLists[l].size(); ++m) {
      const auto k = static_cast<size_t>(records.standardizeLists[l][m]);
      // A variable without a summary keeps the centre that StandardizeSums starts with.
      if (k < summaries.size()) lists[l].sums[m].centre = summaries[k].centre;
    }
  }
  // With nothing to standardize, the data are not read at all.
  if (records.standardizeLists[0].empty() && records.standardizeLists[1].empty()) return;
  const LevelizeDataSource& source = context->source;
  std::vector<double> responses(context->responseVariables.size());
  const bool weighted = context->weightVariable > 0;
  const bool counted = context->freqVariable > 0;
  source.rewind(source.context);
  while (source.next(source.context) != 0) {
    double weight = 1;
    double frequency = 1;
    if (zcywf(context, responses.data(), &weight, &frequency) != 0) continue;
    // Applies to both lists, so an observation with weight 0 is also left out of the sums that
    // ignore the weight. Written as a negation, the test rejects NaN as well.
    if (weighted && !(weight > 0)) continue;
    // A frequency of 2.9 counts as 2, and one below 1 drops the observation.
    const double f = counted ? std::floor(frequency) : 1.0;
    if (!(f >= 1)) continue;
    for (int32_t l = 0; l < 2; ++l) {
      // With frequency 2 and weight 0.5, list 0 uses 2 and list 1 uses 1.
      const double w = l == 0 ? f : f * (weighted ? weight : 1.0);
      ListSums& list = lists[l];
      for (size_t m = 0; m < records.standardizeLists[l].size(); ++m) {
        const auto k = static_cast<size_t>(records.standardizeLists[l][m]);
        // With centre 6, value 10 and w = 2, d is 4, so sum grows by 8 and sumSquares by 32.
        const double d = context->rows.continuousValues[k] - list.sums[m].centre;
        list.sums[m].sum += w * d;
        list.sums[m].sumSquares += w * d * d;
      }
      list.observations += 1;
      list.totalFrequency += f;
      list.weightSum += w;
    }
  }
}

// Location and scale of every variable of one polynomial statement.
int32_t standardizePolynomial(LevelizeConstructed* bound,
                              const std::vector<ContinuousSummary>& summaries,
                              const ListSums lists[2], const ConstructedEffect& record) {
  // Writes into the spec itself, which several records may share; the caller therefore comes here
  // once per spec.
  PolynomialSpec& spec = *record.polynomial;
  for (int32_t m = 0; m < spec.variableCount; ++m) {
    // The first variableCount terms are read as the single variables, each giving its continuous
    // index as first element.
    const int32_t k = spec.terms[static_cast<size_t>(m)].front();
    double location = 0.0;
    double scale = 1.0;
    // Sources 1 and 2 use the moments from the data; any other source uses the centre and half
    // range of the summaries.
    if (spec.statisticSource == 1 || spec.statisticSource == 2) {
      const ListSums& list = lists[spec.statisticSource - 1];
      const auto& members = bound->records->standardizeLists[spec.statisticSource - 1];
      const auto at = std::find(members.begin(), members.end(), k);
      // A variable that is not in the list gets default sums, and effPolynomialMoments decides on
      // those.
      const StandardizeSums sums = at == members.end()
                                       ? StandardizeSums{}
                                       : list.sums[static_cast<size_t>(at - members.begin())];
      const int32_t result = effPolynomialMoments(sums, list.weightSum, list.totalFrequency,
                                                  spec.standardization, &location, &scale);
      if (result != 0) {
        // The nonzero result serves as the message number, while the pass itself returns its own
        // code. Variables handled before the failure keep their new location and scale.
        issue(bound, result, {record.statementName.empty() ? record.name : record.statementName});
        return kPassPolynomialFailure;
      }
    } else if (static_cast<size_t>(k) < summaries.size()) {
      // A variable without a summary skips this and keeps location 0 and scale 1.
      effPolynomialRange(summaries[static_cast<size_t>(k)].centre,
                         summaries[static_cast<size_t>(k)].halfRange, &location, &scale);
    }
    if (static_cast<size_t>(m) < spec.location.size())
      spec.location[static_cast<size_t>(m)] = location;
    if (static_cast<size_t>(m) < spec.scale.size()) spec.scale[static_cast<size_t>(m)] = scale;
  }
  return 0;
}

// The level texts of a CLASS variable without their trailing blanks, in level order.
std::vector<std::string> levelTextsOf(const DesignRowSpec& design, int32_t classIndex) {
  std::vector<std::string> texts;
  if (classIndex < 0 || static_cast<size_t>(classIndex) >= design.classTable.size()) return texts;
  const DesignVariable& variable = design.classTable[static_cast<size_t>(classIndex)];
  for (int32_t k = 0; k < variable.levels.levelCount; ++k) {
    // Level texts have a fixed width, so the length comes from levelWidth and not from a
    // terminator.
    std::string text(variable.levels.levelTexts[k], static_cast<size_t>(variable.levelWidth));
    const size_t end = text.find_last_not_of(' ');
    // An all-blank level becomes an empty string and still keeps its place in the order.
    text.erase(end == std::string::npos ? 0 : end + 1);
    texts.push_back(std::move(text));
  }
  return texts;
}

// The table an observation of a lag effect belongs to: 0 main, 1 alternate (indicator zero),
// -1 none (a missing indicator).
int32_t lagTableOf(const LagSpec& lag, const DesignRowContext& rows) {
  // Without an indicator variable all observations belong to the main table.
  if (lag.numericContinuous < 0) return 0;
  const double indicator = rows.continuousValues[static_cast<size_t>(lag.numericContinuous)];
  if (effLevelizeIsMissing(indicator)) return -1;
  return indicator == 0.0 ? 1 : 0;
}

// The tuple of grouping levels of the current observation; false when one is not a level.
bool groupTuple(const LagSpec& lag, const DesignRowContext& rows, std::vector<int32_t>& key) {
  // The caller's vector is reused between observations. After a false result it is only partly
  // filled and must not be looked up.
  key.resize(lag.groupClass.size());
  for (size_t g = 0; g < lag.groupClass.size(); ++g) {
    key[g] = rows.levelIndex[static_cast<size_t>(lag.groupClass[g])];
    if (key[g] < 0) return false;
  }
  return true;
}

int32_t levelCountOf(const DesignRowSpec& design, int32_t classIndex) {
  return classIndex >= 0 && static_cast<size_t>(classIndex) < design.classTable.size()
             ? design.classTable[static_cast<size_t>(classIndex)].levels.levelCount
             : 0;
}

// Group trees of the lag effects with several grouping variables or an indicator: every tuple
// of grouping levels the data hold, numbered in ascending order, per table.
void lagGroupTrees(LevelizeConstructed* bound) {
  // Reads the data once for all listed lag effects and leaves each a table with its group count
  // and lookup, but no periods yet. lagPeriodTables adds those and relies on this having run
  // first.
  LevelizeContext* context = bound->context;
  std::vector<LagSpec*> specs;
  for (int32_t index : bound->records->lagList) {
    ConstructedEffect& record = bound->records->records[static_cast<size_t>(index)];
    if (record.lag == nullptr) continue;
    specs.push_back(record.lag.get());
    for (auto& table : record.lag->tables) table.reset();
  }
  if (specs.empty()) return;
  // Two trees per effect: tree 2s is the main table of effect s and 2s + 1 its alternate one.
  std::vector<std::unique_ptr<TupleGroups>> trees(specs.size() * 2);
  for (auto& tree : trees) tree = std::make_unique<TupleGroups>();
  const LevelizeDataSource& source = context->source;
  std::vector<double> responses(context->responseVariables.size());
  std::vector<int32_t> key;
  source.rewind(source.context);
  while (source.next(source.context) != 0) {
    double weight = 1;
    double frequency = 1;
    // The result is not tested, so observations that standardizationSums skips can still define
    // groups here.
    zcywf(context, responses.data(), &weight, &frequency);
    for (size_t s = 0; s < specs.size(); ++s) {
      const int32_t table = lagTableOf(*specs[s], context->rows);
      if (table < 0 || !groupTuple(*specs[s], context->rows, key)) continue;
      // A repeated tuple changes nothing, as emplace leaves an existing key alone.
      trees[s * 2 + static_cast<size_t>(table)]->numbers.emplace(key, 0);
    }
  }
  for (size_t s = 0; s < specs.size(); ++s) {
    // The alternate table exists only with an indicator (the basis reads its presence so).
    const int32_t tableCount = specs[s]->numericContinuous >= 0 ? 2 : 1;
    for (int32_t t = 0; t < tableCount; ++t) {
      std::unique_ptr<TupleGroups>& tree = trees[s * 2 + static_cast<size_t>(t)];
      int32_t number = 0;
      // Numbered only now, because a tuple found late can sort before earlier ones. Tuples (1,2),
      // (0,3) and (1,0) get the numbers 2, 0 and 1.
      for (auto& [tuple, group] : tree->numbers) group = number++;
      LagTable table;
      table.groupCount = number;
      // The table holds a plain pointer. Moving the tree into bound->groupTrees keeps its address,
      // and the tree must live there as long as the table is used.
      table.groups = tree.get();
      specs[s]->tables[t] = table;
      bound->groupTrees.push_back(std::move(tree));
    }
  }
}

// The period table of one lag effect: per group and period the effect variable's level + 1.
int32_t lagPeriodTables(LevelizeConstructed* bound, const DesignRowSpec& design,
                        ConstructedEffect& record) {
  LagSpec& lag = *record.lag;
  LevelizeContext* context = bound->context;
  lag.periodCount = levelCountOf(design, lag.periodClass);
  const bool indicator = lag.numericContinuous >= 0;
  const std::string statement = record.statementName.empty() ? record.name : record.statementName;
  const std::string indicatorName = indicator ? continuousName(design, lag.numericContinuous) : "";
  // A table that is already present came from lagGroupTrees and has its own group numbers, so it
  // is left as it is.
  if (!lag.tables[0]) {
    // One grouping variable: its level is the group.
    LagTable table;
    table.groupCount = lag.groupClass.empty() ? 0 : levelCountOf(design, lag.groupClass.front());
    lag.tables[0] = table;
  }
  const int32_t tableCount = indicator ? 2 : 1;
  for (int32_t t = 0; t < tableCount; ++t) {
    if (!lag.tables[t]) lag.tables[t] = LagTable{};
    LagTable& table = *lag.tables[t];
    // Each table needs at least one group. With an indicator that includes the alternate table, so
    // an indicator that is never zero ends the pass here.
    if (table.groupCount <= 0) {
      if (indicator) {
        issue(bound, kEffectMsgLagTableNoUsableGroups, {indicatorName});
      } else {
        issue(bound, kEffectMsgLagNoUsableGroups, {statement});
      }
      return kPassLagFailure;
    }
    // One row of periodCount entries per group. Zero means "nothing seen", which is why levels are
    // stored plus one.
    table.periods.assign(
        static_cast<size_t>(table.groupCount) * static_cast<size_t>(lag.periodCount), 0);
  }
  const LevelizeDataSource& source = context->source;
  std::vector<double> responses(context->responseVariables.size());
  std::vector<int32_t> key;
  source.rewind(source.context);
  while (source.next(source.context) != 0) {
    double weight = 1;
    double frequency = 1;
    zcywf(context, responses.data(), &weight, &frequency);
    const DesignRowContext& rows = context->rows;
    const int32_t period = rows.levelIndex[static_cast<size_t>(lag.periodClass)];
    if (period < 0) continue;
    const int32_t which = lagTableOf(lag, rows);
    if (which < 0) continue;
    if (which == 1) {
      // One missing response is enough. The test comes before the group lookup, so even an
      // observation that belongs to no group can fail the pass.
      const bool responseMissing = std::any_of(responses.begin(), responses.end(),
                                               [](double r) { return effLevelizeIsMissing(r); });
      if (!responseMissing) {
        issue(bound, kEffectMsgLagZeroNeedsMissingResponse, {statement, indicatorName});
        return kPassLagFailure;
      }
    }
    LagTable& table = *lag.tables[which];
    int32_t group = -1;
    // With a tree the whole tuple decides the group; without one the level of the first grouping
    // variable is the group number.
    if (table.groups != nullptr) {
      if (groupTuple(lag, rows, key)) group = table.groups->findGroup(key);
    } else if (!lag.groupClass.empty()) {
      group = rows.levelIndex[static_cast<size_t>(lag.groupClass.front())];
    }
    if (group < 0 || group >= table.groupCount) continue;
    const int32_t level = rows.levelIndex[static_cast<size_t>(lag.effectClass)];
    if (level < 0) continue;
    // With 4 periods, group 2 and period 1 use entry 2 * 4 + 1 = 9.
    int32_t& entry =
        table.periods[static_cast<size_t>(group) * static_cast<size_t>(lag.periodCount) +
                      static_cast<size_t>(period)];
    // A group may hold a period only once per table. A second observation fails even if it has the
    // same effect level.
    if (entry != 0) {
      if (!indicator) {
        issue(bound, kEffectMsgLagPeriodTwice, {statement});
      } else {
        issue(bound, which == 0 ? kEffectMsgLagPeriodSharedNonzero : kEffectMsgLagPeriodSharedZero,
              {indicatorName});
      }
      return kPassLagFailure;
    }
    entry = level + 1;
  }
  return 0;
}

}  // namespace

// Returns 0, or the code of the first failure, in which case later records are not processed. The
// sums and group trees are made before the loop because the polynomial and lag cases read them.
int32_t effConstructedDataPass(LevelizeConstructed* bound, DesignRowSpec* design,
                               const std::vector<ContinuousSummary>& summaries) {
  std::vector<ConstructedEffect>& records = bound->records->records;
  ListSums lists[2];
  standardizationSums(bound->context, summaries, *bound->records, lists);
  // Tables of an earlier BY group never carry over.
  for (ConstructedEffect& record : records)
    if (record.lag != nullptr)
      for (auto& table : record.lag->tables) table.reset();
  // Has to follow the reset above, which would otherwise throw away the tables made here.
  lagGroupTrees(bound);
  // Keyed by address, so records that share one spec standardize it once.
  std::set<const PolynomialSpec*> standardized;
  for (ConstructedEffect& record : records) {
    switch (record.kind) {
      case ConstructedKind::kMultiMember: {
        std::vector<std::vector<std::string>> members;
        for (int32_t classIndex : record.classList)
          members.push_back(levelTextsOf(*design, classIndex));
        effUnionMemberLevels(record, members);
        break;
      }
      case ConstructedKind::kPolynomial:
        // The insert stands last on purpose: a record passed over by the earlier tests does not
        // mark the spec as done.
        if (record.continuation || record.polynomial == nullptr ||
            record.polynomial->standardization == 0 ||
            !standardized.insert(record.polynomial.get()).second)
          break;
        if (const int32_t result = standardizePolynomial(bound, summaries, lists, record);
            result != 0)
          return result;
        break;
      case ConstructedKind::kLag:
        if (record.lag == nullptr) break;
        // When the groups are levelized again, the whole-data-set design gets no period tables,
        // and hasLagEffects is not set on its account.
        if ((design->modelFlags & kDesignWholeDataSet) != 0 && bound->groupsLevelizeAgain) break;
        if (const int32_t result = lagPeriodTables(bound, *design, record); result != 0)
          return result;
        bound->hasLagEffects = true;
        break;
      default:
        break;
    }
  }
  return 0;
}

}  // namespace limdep
