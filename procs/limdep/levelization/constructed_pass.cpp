// The constructed-effect pass of the levelization and the basis source of the design rows.
#include "procs/limdep/levelization/constructed_pass.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <span>

#include "procs/limdep/design/constructed_basis.h"
#include "procs/limdep/levelization/levelize_messages.h"
#include "procs/limdep/design/spline_effect.h"
#include "tidemark/host/procedure_abi.h"

namespace limdep {

namespace {

using Sample = KnotSample;

// The sorted samples collected in memory.
std::vector<Sample> sortedSamples(LevelizeContext* context, const std::vector<int32_t>& members) {
  // One list per member, filled by a single pass over the data. Every observation that is kept
  // adds one (value, count) pair to each list, so the lists have equal length and one empty list
  // means all are empty.
  std::vector<std::vector<std::pair<double, double>>> collected(members.size());
  const LevelizeDataSource& source = context->source;
  std::vector<double> responses(context->responseVariables.size());
  double weight = 1;
  double frequency = 1;
  // The pass reads the source from its start and leaves it at its end, so a later reader has to
  // rewind it again.
  source.rewind(source.context);
  while (source.next(source.context) != 0) {
    // A nonzero result drops the observation for all members at once. The call also fills the
    // responses and the weight, but only the frequency is used below.
    if (zcywf(context, responses.data(), &weight, &frequency) != 0) continue;
    double count = 1;
    if (context->freqVariable > 0) {
      // Frequencies are cut to whole numbers: 2.7 counts as 2, while 0.6 becomes 0 and drops the
      // observation. The negated test also drops a NaN, which a plain count <= 0 would let
      // through. Without a frequency variable the count stays 1.
      count = std::floor(frequency);
      if (!(count > 0)) continue;
    }
    for (size_t m = 0; m < members.size(); ++m)
      collected[m].emplace_back(context->rows.continuousValues[static_cast<size_t>(members[m])],
                                count);
  }
  std::vector<Sample> samples(members.size());
  for (size_t m = 0; m < members.size(); ++m) {
    // Pairs sort by value and then by count, and equal values stay separate entries. (3,1), (1,2),
    // (1,1) become the values 1, 1, 3 with the frequencies 1, 2, 1, so position i in both vectors
    // belongs to the same entry.
    std::sort(collected[m].begin(), collected[m].end());
    for (const auto& [value, count] : collected[m]) {
      samples[m].values.push_back(value);
      samples[m].frequencies.push_back(count);
    }
  }
  return samples;
}

// Gives 0 when the knots are placed, 1 when the sorted sample is empty, 3 when the utility files
// fail, or else the result of effPlaceSplineKnots. The caller must have checked that the record
// has a spline part, because it is dereferenced at once.
int32_t placeKnots(LevelizeConstructed* bound, const DesignRowSpec& design,
                   const std::vector<ContinuousSummary>& summaries, ConstructedEffect& record) {
  SplineSpec& spec = *record.spline;
  const std::vector<int32_t>& members = record.continuousList;
  std::vector<Sample> samples;
  // Only this method needs the sorted values. For the others samples stays empty, the data are not
  // read again, and the placement works from the centres and half ranges.
  if (spec.knotMethod == 5) {
    // Both host services are needed for the spill; if either is absent the samples are held in
    // memory.
    if (bound->spillHost != nullptr && bound->spillHost->openUtilityFile != nullptr &&
        bound->spillHost->runSortJob != nullptr) {
      int32_t failure = 0;
      samples = effSpillKnotSamples(bound, members, &failure);
      if (failure != 0) {
        raiseStatus(bound->records->status, failure);
        return 3;
      }
    } else {
      samples = sortedSamples(bound->context, members);
    }
    // The first member speaks for all, as the samples come from the same observations. A spline
    // without members also ends here with 1.
    if (samples.empty() || samples[0].empty()) return 1;
  }
  std::vector<KnotVariableData> data(members.size());
  for (size_t m = 0; m < members.size(); ++m) {
    const auto k = static_cast<size_t>(members[m]);
    // An index outside the summaries leaves the defaults of KnotVariableData in place. A negative
    // index turns into a huge unsigned number and fails the same test.
    if (k < summaries.size()) {
      data[m].centre = summaries[k].centre;
      data[m].halfRange = summaries[k].halfRange;
    }
    if (k < design.continuousTable.size()) data[m].name = design.continuousTable[k].name;
    if (!samples.empty()) {
      data[m].sorted = samples[m].values;
      data[m].frequencies = samples[m].frequencies;
      // This is a plain pointer to the reader that samples[m] owns, or null for a sample in
      // memory. The samples must therefore outlive the placement call and the failed() check after
      // it.
      data[m].sample = samples[m].reader();
    }
  }
  int32_t status = 0;
  const int32_t result = effPlaceSplineKnots(spec, data, bound->messages, status);
  // A sorted file that cannot be read back fails like the sort itself.
  for (const Sample& sample : samples)
    if (sample.spilled != nullptr && sample.spilled->failed())
      status = std::max<int32_t>(status, kProcStatusUtilityFailed);
  // The status is raised even when the result is 0, since a read failure shows up only in the
  // status.
  raiseStatus(bound->records->status, status);
  // Knots computed from a file that failed on reading rest on missing values, so a result of 0
  // becomes 3 here. A nonzero result of the placement is passed on unchanged.
  if (result == 0 && status == kProcStatusUtilityFailed) return 3;
  return result;
}

}  // namespace

int32_t effConstructedEffectPass(LevelizeConstructed* bound, DesignRowSpec* design,
                                 const std::vector<ContinuousSummary>& summaries) {
  if (bound->records == nullptr) return 0;
  std::vector<ConstructedEffect>& records = bound->records->records;
  // Rebuilt on every run in the order of the class table, so that a class variable's index also
  // finds its level count.
  bound->classLevelCounts.clear();
  for (const DesignVariable& variable : design->classTable)
    bound->classLevelCounts.push_back(variable.levels.levelCount);
  // The records of one statement share their spline part: its knots are placed once.
  std::set<const SplineSpec*> placed;
  for (ConstructedEffect& record : records) {
    if (record.kind != ConstructedKind::kSpline || record.spline == nullptr) continue;
    // The set compares addresses, not contents. If records 0 and 1 point to the same spline,
    // record 0 places the knots and record 1 is skipped.
    if (!placed.insert(record.spline.get()).second) continue;
    if (const int32_t result = placeKnots(bound, *design, summaries, record); result != 0) {
      // The larger status wins, so an earlier and more severe design status is never lowered.
      design->status = std::max(design->status, bound->records->status);
      return result;
    }
  }
  // The lag tables point into these trees, so both the trees and the flag are reset just before
  // the data pass that builds them anew. Until the flag is set again, the lag lookup and the lag
  // check are passed over.
  bound->groupTrees.clear();
  bound->hasLagEffects = false;
  if (const int32_t result = effConstructedDataPass(bound, design, summaries); result != 0) {
    design->status = std::max(design->status, bound->records->status);
    return result;
  }
  // Sizing comes last because column counts depend on the knots, the level counts and what the
  // data pass found. A failure above returns before any record is sized.
  for (int32_t k = 0; k < static_cast<int32_t>(records.size()); ++k)
    effSizeConstructedRecord(records, k, bound->classLevelCounts, design->fullRank());
  return 0;
}

int32_t effCheckMultiMemberMissing(const LevelizeConstructed& bound,
                                   const LevelizeContext& levelize) {
  if (bound.records == nullptr) return 0;
  for (const ConstructedEffect& record : bound.records->records) {
    if (record.kind != ConstructedKind::kMultiMember || record.classList.empty()) continue;
    // With three members, a count of 0 or 3 is agreement and passes, while 1 or 2 is an error. A
    // member beyond missingIsLevel counts as not having missing as a level.
    size_t asLevel = 0;
    for (int32_t member : record.classList)
      if (static_cast<size_t>(member) < levelize.missingIsLevel.size() &&
          levelize.missingIsLevel[static_cast<size_t>(member)] != 0)
        ++asLevel;
    if (asLevel == 0 || asLevel == record.classList.size()) continue;
    // Without a message function the error is still returned, just silently. The first effect in
    // disagreement ends the check.
    if (levelize.messages.issue != nullptr)
      levelize.messages.issue(levelize.messages.context, kLevelizeMessageSet,
                              kEffectMsgMixedMissingLevels, record.name.data(),
                              static_cast<int32_t>(record.name.size()));
    return kLevelizeStatusDesignError;
  }
  return 0;
}

// The hook keeps only the bare pointer, so bound must outlive it.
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

namespace {

ConstructedRowInputs rowInputs(const LevelizeConstructed& bound, const LevelizeContext& levelize) {
  ConstructedRowInputs inputs;
  inputs.levelIndex = levelize.rows.levelIndex;
  inputs.continuousValues = levelize.rows.continuousValues;
  inputs.classLevelCounts = bound.classLevelCounts;
  // Without a design the coding counts as not full rank.
  inputs.fullRankCoding = levelize.design != nullptr && levelize.design->fullRank();
  return inputs;
}

bool missingAt(const LevelizeContext& levelize, int32_t continuous) {
  // An index outside the row's values counts as missing, so callers need no range check of their
  // own.
  return continuous < 0 ||
         static_cast<size_t>(continuous) >= levelize.rows.continuousValues.size() ||
         effLevelizeIsMissing(levelize.rows.continuousValues[static_cast<size_t>(continuous)]);
}

int32_t levelAt(const LevelizeContext& levelize, int32_t classIndex) {
  // An index outside the row gives -1, which callers treat like any other negative level: the
  // value is missing.
  return classIndex >= 0 && static_cast<size_t>(classIndex) < levelize.rows.levelIndex.size()
             ? levelize.rows.levelIndex[static_cast<size_t>(classIndex)]
             : -1;
}

// Whether a multi-member record can be used; sets *allMissing when every member is missing and
// the effect allows it.
bool multiMemberUsable(const ConstructedEffect& record, const LevelizeContext& levelize,
                       bool* allMissing) {
  const bool weighted = !record.continuousList.empty();
  size_t known = 0;
  double sum = 0.0;
  for (size_t c = 0; c < record.classList.size(); ++c) {
    // A member with a missing level is left out together with its weight, so a missing weight
    // beside it does no harm.
    if (levelAt(levelize, record.classList[c]) < 0) continue;
    ++known;
    if (!weighted || c >= record.continuousList.size()) continue;
    // A known member with a missing weight makes the whole effect unusable, even if other members
    // are complete.
    if (missingAt(levelize, record.continuousList[c])) return false;
    sum += levelize.rows.continuousValues[static_cast<size_t>(record.continuousList[c])];
  }
  if (known == 0) {
    *allMissing = record.memberFlag1;
    return record.memberFlag1;
  }
  // The weight sum matters only when the second flag is set and there are weights. Weights 0.5 and
  // -0.5 then sum to 0 and the observation is unusable; 2 and 1 sum to 3 and pass.
  return !(record.memberFlag2 && weighted) || (!effLevelizeIsMissing(sum) && sum != 0.0);
}

}  // namespace

int32_t effCheckConstructedMembers(int32_t* status, const LevelizeConstructed& bound,
                                   const LevelizeContext& levelize, int32_t effect) {
  if ((*status & kObsCellUnusable) != 0) return 0;
  const DesignRowSpec& design = *levelize.design;
  // An effect number outside the design has nothing to check and counts as usable. The design and
  // bound.records must not be null here; the observation hook tests the records beforehand.
  if (effect < 0 || static_cast<size_t>(effect) >= design.effects.size()) return 1;
  const std::vector<ConstructedEffect>& records = bound.records->records;
  for (int32_t index : design.effects[static_cast<size_t>(effect)].constructed) {
    if (index < 0 || static_cast<size_t>(index) >= records.size()) continue;
    const ConstructedEffect& record = records[static_cast<size_t>(index)];
    bool usable = true;
    switch (record.kind) {
      case ConstructedKind::kMultiMember: {
        bool allMissing = false;
        usable = multiMemberUsable(record, levelize, &allMissing);
        // This bit does not make the observation unusable; the loop goes on to the effect's other
        // records.
        if (allMissing) *status |= kObsAllMembersMissing;
        break;
      }
      case ConstructedKind::kCollection:
        for (int32_t c : record.classList) usable = usable && levelAt(levelize, c) >= 0;
        for (int32_t k : record.continuousList) usable = usable && !missingAt(levelize, k);
        break;
      case ConstructedKind::kLag:
        // Reads what effFindLaggedLevels stored for this observation, so that call must come
        // first. Only -1 fails; -2 passes. Without built lag tables the stored level is not
        // consulted.
        usable = !bound.hasLagEffects || record.lag == nullptr || record.lag->currentLagged != -1;
        break;
      default:
        for (int32_t k : record.continuousList) usable = usable && !missingAt(levelize, k);
        break;
    }
    if (!usable) {
      *status |= kObsCellUnusable | kObsValueMissing;
      // The first unusable record settles the result, and later records are not looked at.
      return 0;
    }
  }
  return 1;
}

int32_t effFindLaggedLevels(LevelizeConstructed* bound, const LevelizeContext& levelize) {
  if (!bound->hasLagEffects || bound->records == nullptr) return 0;
  const DesignMask* mask = levelize.design->selectionMask;
  const ConstructedRowInputs inputs = rowInputs(*bound, levelize);
  int32_t status = 0;
  std::vector<ConstructedEffect>& records = bound->records->records;
  for (size_t k = 0; k < records.size(); ++k) {
    ConstructedEffect& record = records[k];
    if (record.kind != ConstructedKind::kLag || record.lag == nullptr) continue;
    // A record is passed over only if the mask is active and holds '0' for it. A record beyond the
    // end of the mask is still looked up.
    if (mask != nullptr && mask->active == '1' && k < mask->constructed.size() &&
        mask->constructed[k] == '0')
      continue;
    // Cleared first, so that the previous observation's level is not in the record while
    // effLaggedLevel works on it.
    record.lag->currentLagged = -1;
    record.lag->currentLagged = effLaggedLevel(inputs, *record.lag);
    if (record.lag->currentLagged == -1) status |= kObsValueMissing;
  }
  return status;
}

ConstructedObservationHook effConstructedObservationHook(LevelizeConstructed* bound) {
  ConstructedObservationHook hook;
  hook.context = bound;
  // Has to run before checkMembers for each observation, since that check reads the levels stored
  // here.
  hook.lagLevels = [](void* context, LevelizeContext& levelize) {
    return effFindLaggedLevels(static_cast<LevelizeConstructed*>(context), levelize);
  };
  hook.checkMembers = [](void* context, LevelizeContext& levelize, int32_t effect,
                         int32_t* status) {
    const auto* bound = static_cast<const LevelizeConstructed*>(context);
    // Without constructed records every effect passes.
    if (bound->records == nullptr) return 1;
    return effCheckConstructedMembers(status, *bound, levelize, effect);
  };
  hook.markUsage = [](void* context, const DesignEffect& effect, DesignMask& mask) {
    const auto* bound = static_cast<const LevelizeConstructed*>(context);
    if (bound->records == nullptr) return;
    // Marks are only ever set, so several effects can be gathered into one mask and duplicates do
    // no harm. An index outside the mask is ignored.
    const auto mark = [](std::string& bytes, int32_t index) {
      if (index >= 0 && static_cast<size_t>(index) < bytes.size())
        bytes[static_cast<size_t>(index)] = '1';
    };
    for (int32_t index : effect.constructed) {
      if (index < 0 || static_cast<size_t>(index) >= bound->records->records.size()) continue;
      const ConstructedEffect& record = bound->records->records[static_cast<size_t>(index)];
      for (int32_t c : record.classList) mark(mask.classVariables, c);
      for (int32_t k : record.continuousList) mark(mask.continuous, k);
      // A lag record names further class variables in its LagSpec, apart from classList, and these
      // are marked too.
      if (record.lag != nullptr) {
        for (int32_t c : record.lag->groupClass) mark(mask.classVariables, c);
        if (record.lag->periodClass != 0) mark(mask.classVariables, record.lag->periodClass);
        mark(mask.classVariables, record.lag->effectClass);
      }
    }
  };
  return hook;
}

// The callbacks check neither the records pointer nor k: the records must be set before the first
// call, and k must lie in 0 to count - 1.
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
  // The text belongs to the record, so the pointer holds only while the record and its name stay
  // unchanged.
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
    const DesignRowContext& rows = bound->context->rows;
    ConstructedRowInputs inputs;
    inputs.levelIndex = rows.levelIndex;
    inputs.continuousValues = rows.continuousValues;
    inputs.classLevelCounts = bound->classLevelCounts;
    // The coding comes from the design of the row context, whereas rowInputs takes it from the
    // levelization's design.
    inputs.fullRankCoding = rows.design != nullptr && rows.design->fullRank();
    effComputeConstructedBasis(inputs, records, k);
    return effConstructedColumns(records, k).data();
  };
  return source;
}

}  // namespace limdep
