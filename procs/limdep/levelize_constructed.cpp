// The constructed-effect pass of the levelization and the basis source of the design rows.
#include "procs/limdep/levelize_constructed.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <span>

#include "procs/limdep/constructed_basis.h"
#include "procs/limdep/levelize_messages.h"
#include "procs/limdep/spline_effect.h"

namespace limdep {

namespace {

// The sorted values (and frequencies) of one continuous variable over the observations the
// design can use, for percentile knots.
struct Sample {
  // Parallel vectors: entry i of both belongs to the same observation, in ascending order of
  // value.
  std::vector<double> values;
  std::vector<double> frequencies;
};

// Reads the whole data set once more from its start and fills the samples of all members in that
// single pass, so every sample has the same number of entries. Sample m belongs to members[m].
std::vector<Sample> sortedSamples(LevelizeContext* context, const std::vector<int32_t>& members) {
  std::vector<std::vector<std::pair<double, double>>> collected(members.size());
  const LevelizeDataSource& source = context->source;
  std::vector<double> responses(context->responseVariables.size());
  double weight = 1;
  double frequency = 1;
  source.rewind(source.context);
  while (source.next(source.context) != 0) {
    // This call must come before the continuous values are used below, and an observation with any
    // nonzero status is left out of every member's sample.
    if (zcywf(context, responses.data(), &weight, &frequency) != 0) continue;
    double count = 1;
    if (context->freqVariable > 0) {
      // A fractional frequency counts as its whole part: 2.7 gives 2, while 0.4 gives 0 and drops
      // the observation. The negated comparison also drops a NaN, which a plain test for count <=
      // 0 would let through.
      count = std::floor(frequency);
      if (!(count > 0)) continue;
    }
    for (size_t m = 0; m < members.size(); ++m)
      collected[m].emplace_back(context->rows.continuousValues[static_cast<size_t>(members[m])],
                                count);
  }
  std::vector<Sample> samples(members.size());
  for (size_t m = 0; m < members.size(); ++m) {
    // Sorting the pairs keeps each count beside its value. Equal values stay separate entries,
    // each with its own count.
    std::sort(collected[m].begin(), collected[m].end());
    for (const auto& [value, count] : collected[m]) {
      samples[m].values.push_back(value);
      samples[m].frequencies.push_back(count);
    }
  }
  return samples;
}

// Gathers what is known of each member variable and places the knots of the record's spline part.
// Entry m of the gathered data describes member m of the continuous list, and a nonzero result
// makes the caller stop the pass.
int32_t placeKnots(LevelizeConstructed* bound, const DesignRowSpec& design,
                   const std::vector<ContinuousSummary>& summaries, ConstructedEffect& record) {
  SplineSpec& spec = *record.spline;
  const std::vector<int32_t>& members = record.continuousList;
  std::vector<Sample> samples;
  // Only this knot method needs the sorted data, so the others avoid an extra pass over the
  // observations. Looking at the first sample is enough, since all members' samples have equal
  // length; with no usable observation the result is 1 and no placement is tried.
  if (spec.knotMethod == 5) {
    samples = sortedSamples(bound->context, members);
    if (samples.empty() || samples[0].values.empty()) return 1;
  }
  std::vector<KnotVariableData> data(members.size());
  for (size_t m = 0; m < members.size(); ++m) {
    const auto k = static_cast<size_t>(members[m]);
    // A member index past the end of the summaries leaves the entry's centre and half-range at
    // their initial values.
    if (k < summaries.size()) {
      data[m].centre = summaries[k].centre;
      data[m].halfRange = summaries[k].halfRange;
    }
    if (k < design.continuousTable.size()) data[m].name = design.continuousTable[k].name;
    if (!samples.empty()) {
      data[m].sorted = samples[m].values;
      data[m].frequencies = samples[m].frequencies;
    }
  }
  int32_t status = 0;
  const int32_t result = effPlaceSplineKnots(spec, data, bound->messages, status);
  // The status is recorded whatever the result is, so one raised by a placement that returned 0 is
  // kept too.
  raiseStatus(bound->records->status, status);
  return result;
}

}  // namespace

// Runs in a fixed order: level counts, spline knots, the data pass, then the size of each record.
// The first nonzero result ends it, and the records' status is then carried into the design.
// Without constructed effects bound it does nothing and gives 0.
int32_t effConstructedEffectPass(LevelizeConstructed* bound, DesignRowSpec* design,
                                 const std::vector<ContinuousSummary>& summaries) {
  if (bound->records == nullptr) return 0;
  std::vector<ConstructedEffect>& records = bound->records->records;
  // Rebuilt on every run in CLASS-table order. The sizing below and the later row computations
  // both read these counts, so the class table's levels must be final before this pass.
  bound->classLevelCounts.clear();
  for (const DesignVariable& variable : design->classTable)
    bound->classLevelCounts.push_back(variable.levels.levelCount);
  // The records of one statement share their spline part: its knots are placed once.
  std::set<const SplineSpec*> placed;
  for (ConstructedEffect& record : records) {
    if (record.kind != ConstructedKind::kSpline || record.spline == nullptr) continue;
    if (!placed.insert(record.spline.get()).second) continue;
    if (const int32_t result = placeKnots(bound, *design, summaries, record); result != 0) {
      // Taking the maximum keeps a higher status that the design already had.
      design->status = std::max(design->status, bound->records->status);
      return result;
    }
  }
  // Cleared before the data pass so that nothing from an earlier run with the same binding is
  // carried over.
  bound->groupTrees.clear();
  bound->hasLagEffects = false;
  if (const int32_t result = effConstructedDataPass(bound, design, summaries); result != 0) {
    design->status = std::max(design->status, bound->records->status);
    return result;
  }
  for (int32_t k = 0; k < static_cast<int32_t>(records.size()); ++k)
    effSizeConstructedRecord(records, k, bound->classLevelCounts, design->fullRank());
  return 0;
}

// Within one multimember effect, a missing value must be a level for all the CLASS members or for
// none. With three members flagged 1, 0, 1 the count is 2 of 3, so the effect is refused; counts
// of 0 or 3 pass. The first refused record ends the check.
int32_t effCheckMultiMemberMissing(const LevelizeConstructed& bound,
                                   const LevelizeContext& levelize) {
  if (bound.records == nullptr) return 0;
  for (const ConstructedEffect& record : bound.records->records) {
    if (record.kind != ConstructedKind::kMultiMember || record.classList.empty()) continue;
    size_t asLevel = 0;
    for (int32_t member : record.classList)
      if (static_cast<size_t>(member) < levelize.missingIsLevel.size() &&
          levelize.missingIsLevel[static_cast<size_t>(member)] != 0)
        ++asLevel;
    if (asLevel == 0 || asLevel == record.classList.size()) continue;
    // The message is optional, but the error status is returned even when no message service is
    // set.
    if (levelize.messages.issue != nullptr)
      levelize.messages.issue(levelize.messages.context, kLevelizeMessageSet,
                              kMsgMixedMissingLevels, record.name.data(),
                              static_cast<int32_t>(record.name.size()));
    return kLevelizeStatusDesignError;
  }
  return 0;
}

// The callbacks capture nothing and get the binding back through the context pointer, so `bound`
// must outlive the hook.
ConstructedPassHook effConstructedPassHook(LevelizeConstructed* bound) {
  ConstructedPassHook hook;
  hook.context = bound;
  hook.check = [](void* context, const LevelizeContext& levelize) {
    return effCheckMultiMemberMissing(*static_cast<LevelizeConstructed*>(context), levelize);
  };
  hook.run = [](void* context, DesignRowSpec* design,
                const std::vector<ContinuousSummary>& summaries) {
    return effConstructedEffectPass(static_cast<LevelizeConstructed*>(context), design, summaries);
  };
  return hook;
}

// The callbacks read the records through `bound` at each call, so it must outlive the source and
// have its records set. The index k is used unchecked and must lie from 0 to count - 1.
ConstructedBasisSource effConstructedBasisSource(LevelizeConstructed* bound) {
  ConstructedBasisSource source;
  source.context = bound;
  source.count = [](void* context) {
    return static_cast<int32_t>(
        static_cast<LevelizeConstructed*>(context)->records->records.size());
  };
  source.columnCount = [](void* context, int32_t k) {
    return static_cast<LevelizeConstructed*>(context)
        ->records->records[static_cast<size_t>(k)]
        .columnCount;
  };
  // The text belongs to the record: the pointer holds only while the record stays in place and its
  // name is unchanged.
  source.name = [](void* context, int32_t k) {
    return static_cast<LevelizeConstructed*>(context)
        ->records->records[static_cast<size_t>(k)]
        .name.c_str();
  };
  source.computeBasis = [](void* context, int32_t k) -> const double* {
    auto* bound = static_cast<LevelizeConstructed*>(context);
    std::vector<ConstructedEffect>& records = bound->records->records;
    // The design rows ask for every record in order once per row: a new row starts at 0.
    if (k == 0)
      for (ConstructedEffect& record : records) record.rowMark = false;
    // The inputs come from the context's current row, so the row must have been read before its
    // basis is asked for.
    const DesignRowContext& rows = bound->context->rows;
    ConstructedRowInputs inputs;
    inputs.levelIndex = rows.levelIndex;
    inputs.continuousValues = rows.continuousValues;
    inputs.classLevelCounts = bound->classLevelCounts;
    // Without a design bound to the rows, the coding is taken as not full rank.
    inputs.fullRankCoding = rows.design != nullptr && rows.design->fullRank();
    effComputeConstructedBasis(inputs, records, k);
    return effConstructedColumns(records, k).data();
  };
  return source;
}

}  // namespace limdep
