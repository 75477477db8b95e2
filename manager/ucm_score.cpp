// The UCMScore document: the model's names and inputs, then the component description, the
// transforms, the input differencing and the final state, each group left after its items.
#include "manager/ucm_score.h"

#include <array>
#include <span>
#include <string>
#include <vector>

#include "engines/ucm/score_layout.h"
#include "manager/score_items.h"
#include "manager/writer_operations.h"
#include "runtime/text_buffer.h"
#include "spec/item_kinds.h"

namespace {

// Gives the prefix followed by the plain decimal index, without padding: prefix X and index 12
// give X12. Decimal digits are ASCII, so widening each one to char16_t is exact.
std::u16string indexed(std::u16string_view prefix, int32_t i) {
  std::u16string name(prefix);
  for (const char digit : std::to_string(i)) name.push_back(static_cast<char16_t>(digit));
  return name;
}

// A null pointer or a count of zero or less becomes an empty span, so callers can pass a record's
// pointer and count as they stand. The test comes before the cast because a negative count would
// turn into a huge size_t.
template <typename T>
std::span<const T> span(const T* data, int32_t count) {
  return data != nullptr && count > 0 ? std::span<const T>(data, static_cast<size_t>(count))
                                      : std::span<const T>();
}

// The scalar items of a component record, in the order of its table.
template <typename Record, size_t N>
ScoreItems& writeItems(ScoreItems& items, const Record& record,
                       const std::array<UcmScoreField<Record>, N>& fields) {
  // The row order of the table becomes the item order. field.value decides which member pointer is
  // used, so a row must fill the pointer that matches its kind: byte for kFlag and kByte, integer
  // for kInteger, real for kReal.
  for (const UcmScoreField<Record>& field : fields) {
    switch (field.value) {
      // A flag is reduced to 0 or 1, while kByte keeps the number: a byte of 4 is written as 1 by
      // the first and as 4 by the second.
      case UcmScoreValue::kFlag:
        items.integer(field.name, record.*field.byte != 0);
        break;
      case UcmScoreValue::kByte:
        items.integer(field.name, record.*field.byte);
        break;
      case UcmScoreValue::kInteger:
        items.integer(field.name, record.*field.integer);
        break;
      case UcmScoreValue::kReal:
        items.real(field.name, record.*field.real);
        break;
    }
  }
  // Nothing is left here. The cursor stays in the group the caller entered, so the caller can
  // chain further items and must then call leave itself.
  return items;
}

// Writes one list of polynomial factors as a group, for the irregular component and for the
// dependent lags alike. The count item comes first and is written even when it is 0 or filters is
// null; no factor groups follow then.
void writeFilters(ScoreItems& items, std::u16string_view group, const UcmScoreFactor* filters,
                  int32_t count) {
  items.enter(group).integer(UcmScoreItem::kFactorCount, count);
  for (int32_t k = 0; k < count && filters != nullptr; ++k) {
    const UcmScoreFactor& f = filters[k];
    // termCount sizes both arrays: a factor with 2 terms gives two lags and two coefficients,
    // paired by position.
    items.enter(indexed(UcmScoreGroup::kFactorPrefix, k))
        .integer(UcmScoreItem::kFactorDegree, f.termCount)
        .integers(UcmScoreItem::kFactorLags, span(f.lags, f.termCount))
        .reals(UcmScoreItem::kFactorCoefficients, span(f.coefficients, f.termCount))
        .leave();
  }
  items.leave();
}

// Expects the cursor in the description group and returns it there. The inputs group is entered
// even when there are no inputs.
void writeInputs(ScoreItems& items, const UcmScoreComponents& u) {
  items.enter(UcmScoreGroup::kInputs);
  for (int32_t i = 0; i < u.nindep && u.inputs != nullptr; ++i) {
    const UcmScoreInput& x = u.inputs[i];
    writeItems(items.enter(indexed(UcmScoreGroup::kInputPrefix, i)), x,
               kUcmScoreInputItems<UcmScoreInput>)
        .reals(UcmScoreItem::kKnots, span(x.knots, x.nKnots))
        .leave();
  }
  items.leave();
}

void writeIrregular(ScoreItems& items, const UcmScoreIrregular& r) {
  writeItems(items.enter(UcmScoreGroup::kIrregular), r, kUcmScoreIrregularItems<UcmScoreIrregular>);
  // A factor group is entered only for a nonzero count, so a model without AR or MA factors has no
  // such group at all.
  if (r.narfact != 0) writeFilters(items, UcmScoreGroup::kArFactors, r.arPoly, r.narfact);
  if (r.nmafact != 0) writeFilters(items, UcmScoreGroup::kMaFactors, r.maPoly, r.nmafact);
  items.leave();
}

void writeWalk(ScoreItems& items, std::u16string_view group, const UcmScoreWalk& w) {
  writeItems(items.enter(group), w, kUcmScoreWalkItems<UcmScoreWalk>).leave();
}

// Writes the four season kinds in a fixed order. Each count goes into the enclosing description
// group, and the kind's own group follows only if the count is positive and the array is present.
// Numbering restarts at 0 in each group; the equal names do not clash because their parent groups
// differ.
void writeSeasons(ScoreItems& items, const UcmScoreComponents& u) {
  items.integer(UcmScoreItem::kSeasonCount, u.nseason);
  if (u.nseason > 0 && u.seasons != nullptr) {
    items.enter(UcmScoreGroup::kSeasons);
    for (int32_t i = 0; i < u.nseason; ++i) {
      const UcmScoreSeason& s = u.seasons[i];
      writeItems(items.enter(indexed(UcmScoreGroup::kSeasonPrefix, i)), s,
                 kUcmScoreSeasonItems<UcmScoreSeason>)
          .leave();
    }
    items.leave();
  }
  items.integer(UcmScoreItem::kTrigonometricSeasonCount, u.ntrseason);
  if (u.ntrseason > 0 && u.trigonometricSeasons != nullptr) {
    items.enter(UcmScoreGroup::kTrigonometricSeasons);
    for (int32_t i = 0; i < u.ntrseason; ++i) {
      const UcmScoreTrSeason& s = u.trigonometricSeasons[i];
      // The harmonics vary in number from season to season, so they follow the table's scalar
      // items as an array of nharm integers.
      writeItems(items.enter(indexed(UcmScoreGroup::kSeasonPrefix, i)), s,
                 kUcmScoreTrSeasonItems<UcmScoreTrSeason>)
          .integers(UcmScoreItem::kHarmonics, span(s.harm, s.nharm))
          .leave();
    }
    items.leave();
  }
  items.integer(UcmScoreItem::kBlockSeasonCount, u.nbseason);
  if (u.nbseason > 0 && u.blockSeasons != nullptr) {
    items.enter(UcmScoreGroup::kBlockSeasons);
    for (int32_t i = 0; i < u.nbseason; ++i) {
      const UcmScoreBlockSeason& s = u.blockSeasons[i];
      writeItems(items.enter(indexed(UcmScoreGroup::kSeasonPrefix, i)), s,
                 kUcmScoreBlockSeasonItems<UcmScoreBlockSeason>)
          .leave();
    }
    items.leave();
  }
  items.integer(UcmScoreItem::kSplineSeasonCount, u.nsplseason);
  if (u.nsplseason > 0 && u.splineSeasons != nullptr) {
    items.enter(UcmScoreGroup::kSplineSeasons);
    for (int32_t i = 0; i < u.nsplseason; ++i) {
      const UcmScoreSplineSeason& s = u.splineSeasons[i];
      // Unlike the other season kinds, this season's group stays open after its scalars, because
      // the knot groups are nested in it. The leave at the end of the loop body closes it.
      writeItems(items.enter(indexed(UcmScoreGroup::kSeasonPrefix, i)), s,
                 kUcmScoreSplineSeasonItems<UcmScoreSplineSeason>);
      // Writes one knot list as a named group and returns the cursor to the group it started from,
      // so it can be called repeatedly inside either knot group.
      auto knots = [&](std::u16string_view name, const UcmScoreKnotList& k) {
        items.enter(name)
            .integer(UcmScoreItem::kKnotCount, k.nknots)
            .integers(UcmScoreItem::kKnots, span(k.knots, k.nknots))
            .leave();
      };
      // The knot space group is entered even without a list and then stays empty. The knot groups
      // below are entered only if there are some.
      items.enter(UcmScoreGroup::kKnotSpace);
      if (s.knotSpace != nullptr) knots(indexed(UcmScoreGroup::kKnotPrefix, 0), *s.knotSpace);
      items.leave();
      if (s.nGroups > 0 && s.knotGroups != nullptr) {
        items.enter(UcmScoreGroup::kKnotGroups);
        for (int32_t g = 0; g < s.nGroups; ++g)
          knots(indexed(UcmScoreGroup::kKnotPrefix, g), s.knotGroups[g]);
        items.leave();
      }
      items.leave();
    }
    items.leave();
  }
}

void writeCycles(ScoreItems& items, const UcmScoreComponents& u) {
  items.integer(UcmScoreItem::kCycleCount, u.ncycle);
  // Returning here needs no leave, since the cycles group has not been entered yet.
  if (u.ncycle <= 0 || u.cycles == nullptr) return;
  items.enter(UcmScoreGroup::kCycles);
  for (int32_t i = 0; i < u.ncycle; ++i) {
    const UcmScoreCycle& c = u.cycles[i];
    writeItems(items.enter(indexed(UcmScoreGroup::kCyclePrefix, i)), c,
               kUcmScoreCycleItems<UcmScoreCycle>)
        .leave();
  }
  items.leave();
}

// The description group opened by the first statement stays open until the leave in the last one,
// so everything the helpers write between them lands inside it. The record's own scalars are split
// over head, middle and tail tables because nested groups and arrays come between them.
void writeDescription(ScoreItems& items, const UcmScoreComponents& u) {
  writeItems(items.enter(UcmScoreGroup::kDescription), u,
             kUcmScoreDescriptionHead<UcmScoreComponents>)
      .integers(UcmScoreItem::kRandomGroupSizes, span(u.randGroupSize, u.nrandGroupSize));
  writeInputs(items, u);
  writeItems(items, u, kUcmScoreDescriptionMiddle<UcmScoreComponents>)
      .integer(UcmScoreItem::kIrregularPresent, u.irregPresent != 0);
  // Each optional component has its presence item written first, as 0 or 1. With 0 the component's
  // record is not read and no group is entered.
  if (u.irregPresent != 0) writeIrregular(items, u.irregular);
  items.integer(UcmScoreItem::kLevelPresent, u.levelPresent != 0);
  if (u.levelPresent != 0) writeWalk(items, UcmScoreGroup::kLevel, u.level);
  items.integer(UcmScoreItem::kSlopePresent, u.slopePresent != 0);
  if (u.slopePresent != 0) writeWalk(items, UcmScoreGroup::kSlope, u.slope);
  items.integer(UcmScoreItem::kAutoregPresent, u.autoregPresent != 0);
  if (u.autoregPresent != 0)
    writeItems(items.enter(UcmScoreGroup::kAutoreg), u.autoreg,
               kUcmScoreAutoregItems<UcmScoreAutoreg>)
        .leave();
  items.integer(UcmScoreItem::kDependentLagsPresent, u.deplagsPresent != 0);
  if (u.deplagsPresent != 0) {
    const UcmScoreDependentLags& d = u.dependentLags;
    items.enter(UcmScoreGroup::kDependentLags)
        .integer(UcmScoreItem::kNotEstimated, d.noest != 0)
        .integer(UcmScoreItem::kFactorTotal, d.nfactor)
        .integer(UcmScoreItem::kMaximumDegree, d.maxdegree)
        .integer(UcmScoreItem::kInitialParameters, d.init_parm != 0);
    // Called for zero factors too, so this group then exists with a count of 0, unlike the factor
    // groups of the irregular component.
    writeFilters(items, UcmScoreGroup::kDependentLagFactors, d.filt, d.nfactor);
    items.leave();
  }
  writeCycles(items, u);
  writeSeasons(items, u);
  writeItems(items, u, kUcmScoreDescriptionTail<UcmScoreComponents>).leave();
}

// Dereferences in.score and its components without a test; mgrWriteUcmScore has checked both, and
// the state block, before calling. The storage group entered here is closed by the second leave at
// the end.
void writeStorage(ScoreItems& items, const MgrUcmScoreInput& in) {
  const UcmScoreRecord& snapshot = *in.score;
  const int32_t n = in.inputCount;
  items.root().enter(UcmScoreGroup::kStorage).integer(UcmScoreItem::kInputCount, n);
  // The state block is written as one array without being taken apart. With 3 state elements and
  // no augmented columns it holds 3 state values and 3 * 4 / 2 = 6 covariance values, 9 in all.
  items.enter(UcmScoreGroup::kStateInfo)
      .integer(UcmScoreItem::kStateCount, snapshot.stateElements)
      .integer(UcmScoreItem::kDiffuseCount, snapshot.augmentedColumns)
      .integer(UcmScoreItem::kInvalidPrior, snapshot.diffuseFlag)
      .integer(UcmScoreItem::kCheckEstimates, snapshot.augmentedColumns > 0 ? 1 : 0)
      .integer(UcmScoreItem::kLastTimeIndex, in.lastTimeIndex)
      .integer(UcmScoreItem::kStateInfoLength, snapshot.stateBlockLength)
      .reals(UcmScoreItem::kFinalStateInfo, span(snapshot.stateBlock, snapshot.stateBlockLength))
      .leave();
  writeDescription(items, *snapshot.components);
  items.enter(UcmScoreGroup::kTransforms);
  // Index 0 is the dependent series, hence the inclusive bounds: 2 inputs give transforms 0, 1 and
  // 2. The snapshot's own input count also limits the loop, so a larger n does not read past its
  // records.
  for (int32_t k = 0; k <= n && snapshot.transforms != nullptr && k <= snapshot.inputCount; ++k)
    items.enter(indexed(UcmScoreGroup::kTransformPrefix, k))
        .integer(UcmScoreItem::kTransformCode, snapshot.transforms[k].code)
        .integer(UcmScoreItem::kTransformOption, snapshot.transforms[k].option)
        .real(UcmScoreItem::kTransformParameter, snapshot.transforms[k].parameter)
        .leave();
  items.leave();
  if (n > 0 && snapshot.differencing != nullptr) {
    items.enter(UcmScoreGroup::kDifferencing);
    for (int32_t i = 0; i < n && i < snapshot.inputCount; ++i) {
      const UcmXDif& x = snapshot.differencing[i];
      // A negative count is written as 0, and the lag list is then left out.
      const int32_t ndif = x.ndif < 0 ? 0 : x.ndif;
      items.enter(indexed(UcmScoreGroup::kDifferencingPrefix, i))
          .integer(UcmScoreItem::kDelay, x.delay < 0 ? 0 : x.delay)
          .integer(UcmScoreItem::kDifferenceCount, ndif);
      if (ndif > 0) items.integers(UcmScoreItem::kDifferenceLags, span(x.difList, ndif));
      items.leave();
    }
    items.leave();
  }
  // Lengths and values are useful only together, so if either array is null both are treated as
  // absent.
  const bool tails = snapshot.tails != nullptr && snapshot.tailLengths != nullptr;
  items.enter(UcmScoreGroup::kPastInputs)
      .integers(UcmScoreItem::kPastInputLengths, span(tails ? snapshot.tailLengths : nullptr, n));
  // Every input gets its group, with an empty array when it has no past values. The tails test
  // comes first in the condition because both arrays are indexed after it.
  for (int32_t i = 0; i < n; ++i)
    items.enter(indexed(UcmScoreGroup::kInputPrefix, i))
        .reals(UcmScoreItem::kPastInputValues,
               tails && i < snapshot.inputCount ? span(snapshot.tails[i], snapshot.tailLengths[i])
                                                : std::span<const double>())
        .leave();
  items.leave().leave();
}

// Closes the store on every return path once it has been created; a null store needs no closing.
struct StoreHolder {
  XmlisStore* store = nullptr;
  ~StoreHolder() {
    if (store != nullptr) store->close(store);
  }
};

}  // namespace

// Clears the outputs before any check, so the early returns already leave null and 0. The groups
// are then written in document order without a test after each one; the status of items is read
// once, before the text is made.
int32_t mgrWriteUcmScore(const MgrUcmScoreInput& in, char16_t** text, int64_t* length) {
  *text = nullptr;
  *length = 0;
  if (in.score == nullptr || in.score->components == nullptr ||
      (in.score->stateBlockLength > 0 && in.score->stateBlock == nullptr))
    return kUcmScoreNoSnapshot;
  XmlisSettings settings{};
  settings.containerService = static_cast<ContainerService*>(in.containerService);
  settings.memoryService = in.pool;
  settings.content = mgrCountedName(u"UCMScore");
  settings.source = mgrCountedName(u"ZEBENGINE");
  // Declared before items, which works on the same store, so it is destroyed after it.
  StoreHolder holder;
  if (mgrCreateScoreItemStore(&settings, &holder.store) != 0) return kUcmScoreFailed;
  ScoreItems items(holder.store);
  const int32_t n = in.inputCount < 0 ? 0 : in.inputCount;
  items.root()
      .enter(kScoreModelInfoGroup)
      .text(kScoreDependentItem, in.dependentName)
      .text(kScoreModelNameItem, in.modelName)
      .text(kScoreModelLabelItem, in.modelLabel)
      .leave();
  // Always holds n + 1 names, the dependent first, to agree with the symbol count; without symbols
  // they are empty strings.
  std::vector<std::u16string> symbols;
  for (int32_t k = 0; k <= n; ++k)
    symbols.emplace_back(in.symbols != nullptr ? in.symbols[k] : std::u16string_view{});
  items.enter(UcmScoreGroup::kDataSetInfo)
      .integer(UcmScoreItem::kSymbolCount, n + 1)
      .texts(UcmScoreItem::kSymbols, symbols)
      .integer(UcmScoreItem::kPredictorCount, n);
  if (n > 0 && in.inputFlags != nullptr)
    items.integers(UcmScoreItem::kInputUsed, span(in.inputFlags, n));
  items.leave();
  items.enter(UcmScoreGroup::kFutureInputs).integer(UcmScoreItem::kLead, in.lead);
  // Inputs without a set flag or without a series are skipped but keep their number: flags 1, 0, 1
  // give items 0 and 2. The series are indexed by time, so first 100 and lead 12 take elements 100
  // to 111.
  for (int32_t i = 0; i < n; ++i)
    if (in.inputFlags != nullptr && in.inputFlags[i] != 0 && in.inputSeries != nullptr &&
        in.inputSeries[i] != nullptr)
      items.reals(
          indexed(UcmScoreItem::kFutureInputPrefix, i),
          std::span<const double>(in.inputSeries[i] + in.first, static_cast<size_t>(in.lead)));
  items.leave();
  items.enter(UcmScoreGroup::kPostAdjustments).integer(UcmScoreItem::kPostCount, in.post.count);
  // Operations and values are written both or not at all, while the count above is written in
  // either case.
  if (in.post.count > 0 && in.post.values != nullptr && in.post.operations != nullptr)
    items.integers(UcmScoreItem::kPostOperations, span(in.post.operations, in.post.count))
        .reals(UcmScoreItem::kPostValues, span(in.post.values, in.post.count));
  items.leave();
  writeStorage(items, in);
  // Has to precede serialising, so that a document with a failed item is not handed out as
  // complete. Only running out of memory keeps a status of its own.
  if (items.status() != 0)
    return items.status() == kWriterNoMemory ? kUcmScoreNoMemory : kUcmScoreFailed;
  const int32_t status = xisSerialize(holder.store, text, length);
  // Both outputs are reset, so the promise of null and 0 on failure holds whatever the serialiser
  // stored in them.
  if (status != 0) {
    *text = nullptr;
    *length = 0;
    return status == kRtBufferNoMemory ? kUcmScoreNoMemory : kUcmScoreFailed;
  }
  return 0;
}
