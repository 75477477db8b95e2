// The UCMScore document: the model's names and inputs, then the component description, the
// transforms, the input differencing and the final state, each group left after its items.
#include "manager/ucm_score.h"

#include <array>
#include <span>
#include <string>
#include <vector>

#include "engines/ucm/score_layout.h"
#include "manager/score_items.h"
#include "spec/item_kinds.h"

namespace {

std::u16string indexed(std::u16string_view prefix, int32_t i) {
  std::u16string name(prefix);
  for (const char digit : std::to_string(i)) name.push_back(static_cast<char16_t>(digit));
  return name;
}

template <typename T>
std::span<const T> span(const T* data, int32_t count) {
  return data != nullptr && count > 0 ? std::span<const T>(data, static_cast<size_t>(count))
                                      : std::span<const T>();
}

// The scalar items of a component record, in the order of its table.
template <typename Record, size_t N>
ScoreItems& writeItems(ScoreItems& items, const Record& record,
                       const std::array<UcmScoreField<Record>, N>& fields) {
  for (const UcmScoreField<Record>& field : fields) {
    switch (field.value) {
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
  return items;
}

void writeFilters(ScoreItems& items, std::u16string_view group, const UvFilter* filters,
                  int32_t count) {
  items.enter(group).integer(u"nfilt", count);
  for (int32_t k = 0; k < count && filters != nullptr; ++k) {
    const UvFilter& f = filters[k];
    items.enter(indexed(UcmScoreGroup::kFactorPrefix, k))
        .integer(u"df", f.termCount)
        .integers(u"dptr", span(f.lags, f.termCount))
        .reals(u"vptr", span(f.coefficients, f.termCount))
        .leave();
  }
  items.leave();
}

void writeInputs(ScoreItems& items, const uv_ucm& u) {
  items.enter(UcmScoreGroup::kInputs);
  for (int32_t i = 0; i < u.nindep && u.inputInfo != nullptr; ++i) {
    const UvInputInfo& x = u.inputInfo[i];
    writeItems(items.enter(indexed(UcmScoreGroup::kInputPrefix, i)), x, kUcmScoreInputItems)
        .reals(u"knots", span(x.knots, x.nKnots))
        .leave();
  }
  items.leave();
}

void writeIrregular(ScoreItems& items, const UvIrregular& r) {
  writeItems(items.enter(UcmScoreGroup::kIrregular), r, kUcmScoreIrregularItems);
  if (r.narfact != 0) writeFilters(items, UcmScoreGroup::kArFactors, r.arPoly, r.narfact);
  if (r.nmafact != 0) writeFilters(items, UcmScoreGroup::kMaFactors, r.maPoly, r.nmafact);
  items.leave();
}

void writeWalk(ScoreItems& items, std::u16string_view group, const UvWalk& w) {
  writeItems(items.enter(group), w, kUcmScoreWalkItems).leave();
}

void writeSeasons(ScoreItems& items, const uv_ucm& u) {
  items.integer(u"nseason", u.nseason);
  if (u.nseason > 0 && u.Season != nullptr) {
    items.enter(UcmScoreGroup::kSeasons);
    for (int32_t i = 0; i < u.nseason; ++i) {
      const UvSeason& s = u.Season[i];
      writeItems(items.enter(indexed(UcmScoreGroup::kSeasonPrefix, i)), s, kUcmScoreSeasonItems)
          .leave();
    }
    items.leave();
  }
  items.integer(u"ntrseason", u.ntrseason);
  if (u.ntrseason > 0 && u.TrSeason != nullptr) {
    items.enter(UcmScoreGroup::kTrigonometricSeasons);
    for (int32_t i = 0; i < u.ntrseason; ++i) {
      const UvTrSeason& s = u.TrSeason[i];
      writeItems(items.enter(indexed(UcmScoreGroup::kSeasonPrefix, i)), s, kUcmScoreTrSeasonItems)
          .integers(u"harm", span(s.harm, s.nharm))
          .leave();
    }
    items.leave();
  }
  items.integer(u"nbseason", u.nbseason);
  if (u.nbseason > 0 && u.BlockSeason != nullptr) {
    items.enter(UcmScoreGroup::kBlockSeasons);
    for (int32_t i = 0; i < u.nbseason; ++i) {
      const UvBlockSeason& s = u.BlockSeason[i];
      writeItems(items.enter(indexed(UcmScoreGroup::kSeasonPrefix, i)), s,
                 kUcmScoreBlockSeasonItems)
          .leave();
    }
    items.leave();
  }
  items.integer(u"nsplseason", u.nsplseason);
  if (u.nsplseason > 0 && u.SplineSeason != nullptr) {
    items.enter(UcmScoreGroup::kSplineSeasons);
    for (int32_t i = 0; i < u.nsplseason; ++i) {
      const UvSplineSeason& s = u.SplineSeason[i];
      writeItems(items.enter(indexed(UcmScoreGroup::kSeasonPrefix, i)), s,
                 kUcmScoreSplineSeasonItems);
      auto knots = [&](std::u16string_view name, const UvKnotList& k) {
        items.enter(name)
            .integer(u"nknots", k.nknots)
            .integers(u"knots", span(k.knots, k.nknots))
            .leave();
      };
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

void writeCycles(ScoreItems& items, const uv_ucm& u) {
  items.integer(u"ncycle", u.ncycle);
  if (u.ncycle <= 0 || u.Cycle == nullptr) return;
  items.enter(UcmScoreGroup::kCycles);
  for (int32_t i = 0; i < u.ncycle; ++i) {
    const UvCycle& c = u.Cycle[i];
    writeItems(items.enter(indexed(UcmScoreGroup::kCyclePrefix, i)), c, kUcmScoreCycleItems)
        .leave();
  }
  items.leave();
}

void writeDescription(ScoreItems& items, const uv_ucm& u) {
  writeItems(items.enter(UcmScoreGroup::kDescription), u, kUcmScoreDescriptionHead)
      .integers(u"randGroupSize", span(u.randGroupSize, u.nrandGroupSize));
  writeInputs(items, u);
  writeItems(items, u, kUcmScoreDescriptionMiddle).integer(u"irregPresent", u.irregPresent != 0);
  if (u.irregPresent != 0) writeIrregular(items, u.Irregular);
  items.integer(u"levelPresent", u.levelPresent != 0);
  if (u.levelPresent != 0) writeWalk(items, UcmScoreGroup::kLevel, u.Level);
  items.integer(u"slopePresent", u.slopePresent != 0);
  if (u.slopePresent != 0) writeWalk(items, UcmScoreGroup::kSlope, u.Slope);
  items.integer(u"autoregPresent", u.autoregPresent != 0);
  if (u.autoregPresent != 0) {
    const UvAutoreg& a = u.Autoreg;
    writeItems(items.enter(UcmScoreGroup::kAutoreg), a, kUcmScoreAutoregItems).leave();
  }
  items.integer(u"deplagsPresent", u.deplagsPresent != 0);
  if (u.deplagsPresent != 0) {
    const UvDepLags& d = u.Deplags;
    items.enter(UcmScoreGroup::kDependentLags)
        .integer(u"noest", d.noest != 0)
        .integer(u"nfactor", d.nfactor)
        .integer(u"maxdegree", d.maxdegree)
        .integer(u"init_parm", d.init_parm != 0);
    writeFilters(items, UcmScoreGroup::kDependentLagFactors, d.filt, d.nfactor);
    items.leave();
  }
  writeCycles(items, u);
  writeSeasons(items, u);
  writeItems(items, u, kUcmScoreDescriptionTail).leave();
}

void writeStorage(ScoreItems& items, const MgrUcmScoreInput& in) {
  const UcmScoreRecord& snapshot = *in.score;
  const int32_t n = in.inputCount;
  items.root().enter(UcmScoreGroup::kStorage).integer(u"nindep", n);
  items.enter(UcmScoreGroup::kStateInfo)
      .integer(u"m", snapshot.stateElements)
      .integer(u"d", snapshot.augmentedColumns)
      .integer(u"invalidPrior", snapshot.diffuseFlag)
      .integer(u"checkEst", snapshot.augmentedColumns > 0 ? 1 : 0)
      .integer(u"lastTimeIndex", in.lastTimeIndex)
      .integer(u"stateInfoL", snapshot.stateBlockLength)
      .reals(u"finalStateInfo", span(snapshot.stateBlock, snapshot.stateBlockLength))
      .leave();
  writeDescription(items, *snapshot.components);
  items.enter(UcmScoreGroup::kTransforms);
  for (int32_t k = 0; k <= n && snapshot.transforms != nullptr && k <= snapshot.inputCount; ++k)
    items.enter(indexed(UcmScoreGroup::kTransformPrefix, k))
        .integer(u"trnscode", snapshot.transforms[k].code)
        .integer(u"trnsopt", snapshot.transforms[k].option)
        .real(u"trnsparm", snapshot.transforms[k].parameter)
        .leave();
  items.leave();
  if (n > 0 && snapshot.differencing != nullptr) {
    items.enter(UcmScoreGroup::kDifferencing);
    for (int32_t i = 0; i < n && i < snapshot.inputCount; ++i) {
      const UcmXDif& x = snapshot.differencing[i];
      const int32_t ndif = x.ndif < 0 ? 0 : x.ndif;
      items.enter(indexed(UcmScoreGroup::kDifferencingPrefix, i))
          .integer(u"delay", x.delay < 0 ? 0 : x.delay)
          .integer(u"ndif", ndif);
      if (ndif > 0) items.integers(u"difList", span(x.difList, ndif));
      items.leave();
    }
    items.leave();
  }
  const bool tails = snapshot.tails != nullptr && snapshot.tailLengths != nullptr;
  items.enter(UcmScoreGroup::kPastInputs)
      .integers(u"xlengths", span(tails ? snapshot.tailLengths : nullptr, n));
  for (int32_t i = 0; i < n; ++i)
    items.enter(indexed(UcmScoreGroup::kInputPrefix, i))
        .reals(u"pastXData", tails && i < snapshot.inputCount
                                 ? span(snapshot.tails[i], snapshot.tailLengths[i])
                                 : std::span<const double>())
        .leave();
  items.leave().leave();
}

struct StoreHolder {
  XmlisStore* store = nullptr;
  ~StoreHolder() {
    if (store != nullptr) store->close(store);
  }
};

}  // namespace

int32_t mgrWriteUcmScore(const MgrUcmScoreInput& in, char16_t** text, int64_t* length) {
  *text = nullptr;
  *length = 0;
  if (in.score == nullptr || in.score->components == nullptr ||
      (in.score->stateBlockLength > 0 && in.score->stateBlock == nullptr))
    return -3;
  XmlisSettings settings{};
  settings.containerService = static_cast<ContainerService*>(in.containerService);
  settings.memoryService = in.pool;
  settings.content = mgrCountedName(u"UCMScore");
  settings.source = mgrCountedName(u"ZEBENGINE");
  StoreHolder holder;
  if (mgrCreateScoreItemStore(&settings, &holder.store) != 0) return -2;
  ScoreItems items(holder.store);
  const int32_t n = in.inputCount < 0 ? 0 : in.inputCount;
  items.root()
      .enter(kScoreModelInfoGroup)
      .text(u"depVar", in.dependentName)
      .text(u"modelName", in.modelName)
      .text(u"modelLabel", in.modelLabel)
      .leave();
  std::vector<std::u16string> symbols;
  for (int32_t k = 0; k <= n; ++k)
    symbols.emplace_back(in.symbols != nullptr ? in.symbols[k] : std::u16string_view{});
  items.enter(UcmScoreGroup::kDataSetInfo)
      .integer(u"nSymbols", n + 1)
      .texts(u"symbols", symbols)
      .integer(u"nPredict", n);
  if (n > 0 && in.inputFlags != nullptr) items.integers(u"useInput", span(in.inputFlags, n));
  items.leave();
  items.enter(UcmScoreGroup::kFutureInputs).integer(u"lead", in.lead);
  for (int32_t i = 0; i < n; ++i)
    if (in.inputFlags != nullptr && in.inputFlags[i] != 0 && in.inputSeries != nullptr &&
        in.inputSeries[i] != nullptr)
      items.reals(indexed(u"x", i), std::span<const double>(in.inputSeries[i] + in.first,
                                                            static_cast<size_t>(in.lead)));
  items.leave();
  items.enter(UcmScoreGroup::kPostAdjustments).integer(u"postLength", in.post.count);
  if (in.post.count > 0 && in.post.values != nullptr && in.post.operations != nullptr)
    items.integers(u"postOp", span(in.post.operations, in.post.count))
        .reals(u"post", span(in.post.values, in.post.count));
  items.leave();
  writeStorage(items, in);
  if (items.status() != 0) return items.status() == -5 ? -1 : -2;
  const int32_t status = xisSerialize(holder.store, text, length);
  if (status != 0) {
    *text = nullptr;
    *length = 0;
    return status == -11 ? -1 : -2;
  }
  return 0;
}
