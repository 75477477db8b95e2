// The UCMScore document: the model's names and inputs, then the component description, the
// transforms, the input differencing and the final state, each group left after its items.
#include "manager/ucm_score.h"

#include <span>
#include <string>
#include <vector>

#include "manager/score_items.h"

namespace {

std::u16string indexed(std::u16string_view prefix, int32_t i) {
  const std::string digits = std::to_string(i);
  return std::u16string(prefix) + std::u16string(digits.begin(), digits.end());
}

template <typename T>
std::span<const T> span(const T* data, int32_t count) {
  return data != nullptr && count > 0 ? std::span<const T>(data, static_cast<size_t>(count))
                                      : std::span<const T>();
}

void writeFilters(ScoreItems& items, std::u16string_view group, const UvFilter* filters,
                  int32_t count) {
  items.enter(group).integer(u"nfilt", count);
  for (int32_t k = 0; k < count && filters != nullptr; ++k) {
    const UvFilter& f = filters[k];
    items.enter(indexed(u"F", k))
        .integer(u"df", f.termCount)
        .integers(u"dptr", span(f.lags, f.termCount))
        .reals(u"vptr", span(f.coefficients, f.termCount))
        .leave();
  }
  items.leave();
}

void writeInputs(ScoreItems& items, const uv_ucm& u) {
  items.enter(u"inputInfo");
  for (int32_t i = 0; i < u.nindep && u.inputInfo != nullptr; ++i) {
    const UvInputInfo& x = u.inputInfo[i];
    items.enter(indexed(u"X", i))
        .integer(u"Random", x.Random != 0)
        .real(u"variance", x.variance)
        .integer(u"noest", x.noest != 0)
        .integer(u"set", x.set != 0)
        .integer(u"init_parm", x.init_parm != 0)
        .integer(u"splineType", x.splineType != 0)
        .integer(u"nknotsGiven", x.nknotsGiven != 0)
        .integer(u"degree", x.degree)
        .real(u"minInput", x.minInput)
        .real(u"maxInput", x.maxInput)
        .integer(u"nKnots", x.nKnots)
        .reals(u"knots", span(x.knots, x.nKnots))
        .leave();
  }
  items.leave();
}

void writeIrregular(ScoreItems& items, const UvIrregular& r) {
  items.enter(u"Irregular")
      .integer(u"noest", r.noest != 0)
      .integer(u"set", r.set != 0)
      .integer(u"init_parm", r.init_parm != 0)
      .integer(u"checkBreak", r.checkBreak)
      .real(u"variance", r.variance)
      .integer(u"narfact", r.narfact)
      .integer(u"nmafact", r.nmafact)
      .integer(u"p", r.p)
      .integer(u"sp", r.sp)
      .integer(u"q", r.q)
      .integer(u"sq", r.sq)
      .integer(u"noestar", r.noestar != 0)
      .integer(u"noestsar", r.noestsar != 0)
      .integer(u"noestma", r.noestma != 0)
      .integer(u"noestsma", r.noestsma != 0)
      .integer(u"smult", r.smult);
  if (r.narfact != 0) writeFilters(items, u"arPoly", r.arPoly, r.narfact);
  if (r.nmafact != 0) writeFilters(items, u"maPoly", r.maPoly, r.nmafact);
  items.leave();
}

void writeWalk(ScoreItems& items, std::u16string_view group, const UvWalk& w) {
  items.enter(group)
      .integer(u"noest", w.noest != 0)
      .integer(u"set", w.set != 0)
      .integer(u"init_parm", w.init_parm != 0)
      .integer(u"checkBreak", w.checkBreak)
      .real(u"variance", w.variance)
      .leave();
}

void writeSeasons(ScoreItems& items, const uv_ucm& u) {
  items.integer(u"nseason", u.nseason);
  if (u.nseason > 0 && u.Season != nullptr) {
    items.enter(u"Season");
    for (int32_t i = 0; i < u.nseason; ++i) {
      const UvSeason& s = u.Season[i];
      items.enter(indexed(u"S", i))
          .integer(u"type", s.type)
          .integer(u"slength", s.slength)
          .integer(u"sindex", s.sindex)
          .integer(u"noest", s.noest != 0)
          .integer(u"set", s.set != 0)
          .integer(u"init_parm", s.init_parm != 0)
          .integer(u"checkBreak", s.checkBreak)
          .real(u"variance", s.variance)
          .leave();
    }
    items.leave();
  }
  items.integer(u"ntrseason", u.ntrseason);
  if (u.ntrseason > 0 && u.TrSeason != nullptr) {
    items.enter(u"TrSeason");
    for (int32_t i = 0; i < u.ntrseason; ++i) {
      const UvTrSeason& s = u.TrSeason[i];
      items.enter(indexed(u"S", i))
          .integer(u"slength", s.slength)
          .integer(u"sindex", s.sindex)
          .integer(u"noest", s.noest != 0)
          .integer(u"set", s.set != 0)
          .integer(u"init_parm", s.init_parm != 0)
          .integer(u"checkBreak", s.checkBreak)
          .real(u"variance", s.variance)
          .integer(u"nharm", s.nharm)
          .integers(u"harm", span(s.harm, s.nharm))
          .leave();
    }
    items.leave();
  }
  items.integer(u"nbseason", u.nbseason);
  if (u.nbseason > 0 && u.BlockSeason != nullptr) {
    items.enter(u"BlockSeason");
    for (int32_t i = 0; i < u.nbseason; ++i) {
      const UvBlockSeason& s = u.BlockSeason[i];
      items.enter(indexed(u"S", i))
          .integer(u"type", s.type)
          .integer(u"slength", s.slength)
          .integer(u"offset", s.offset)
          .integer(u"blocksize", s.blocksize)
          .integer(u"noest", s.noest != 0)
          .integer(u"set", s.set != 0)
          .integer(u"init_parm", s.init_parm != 0)
          .integer(u"checkBreak", s.checkBreak)
          .real(u"variance", s.variance)
          .leave();
    }
    items.leave();
  }
  items.integer(u"nsplseason", u.nsplseason);
  if (u.nsplseason > 0 && u.SplineSeason != nullptr) {
    items.enter(u"SplineSeason");
    for (int32_t i = 0; i < u.nsplseason; ++i) {
      const UvSplineSeason& s = u.SplineSeason[i];
      items.enter(indexed(u"S", i))
          .integer(u"slength", s.slength)
          .integer(u"offset", s.offset)
          .integer(u"degree", s.degree)
          .integer(u"noest", s.noest != 0)
          .integer(u"set", s.set != 0)
          .integer(u"init_parm", s.init_parm != 0)
          .real(u"variance", s.variance)
          .integer(u"checkBreak", s.checkBreak)
          .integer(u"nGroups", s.nGroups);
      auto knots = [&](std::u16string_view name, const UvKnotList& k) {
        items.enter(name)
            .integer(u"nknots", k.nknots)
            .integers(u"knots", span(k.knots, k.nknots))
            .leave();
      };
      items.enter(u"knotSpace");
      if (s.knotSpace != nullptr) knots(u"K0", *s.knotSpace);
      items.leave();
      if (s.nGroups > 0 && s.knotGroups != nullptr) {
        items.enter(u"knotGroups");
        for (int32_t g = 0; g < s.nGroups; ++g) knots(indexed(u"K", g), s.knotGroups[g]);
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
  items.enter(u"Cycle");
  for (int32_t i = 0; i < u.ncycle; ++i) {
    const UvCycle& c = u.Cycle[i];
    items.enter(indexed(u"C", i))
        .integer(u"order", c.order)
        .real(u"variance", c.variance)
        .real(u"lambda", c.lambda)
        .real(u"rho", c.rho)
        .integer(u"checkBreak", c.checkBreak)
        .integer(u"noest_rho", c.noest_rho != 0)
        .integer(u"noest_period", c.noest_period != 0)
        .integer(u"noest_variance", c.noest_variance != 0)
        .integer(u"stationary", c.stationary != 0)
        .integer(u"set_rho", c.set_rho != 0)
        .integer(u"set_period", c.set_period != 0)
        .integer(u"set_variance", c.set_variance != 0)
        .integer(u"init_parm", c.init_parm != 0)
        .leave();
  }
  items.leave();
}

void writeDescription(ScoreItems& items, const uv_ucm& u) {
  items.enter(u"uv_ucm")
      .integer(u"nindep", u.nindep)
      .integer(u"nx", u.nx)
      .integer(u"nsplreg", u.nsplreg)
      .integer(u"nrand", u.nrand)
      .integer(u"nrandGroupSize", u.nrandGroupSize)
      .integers(u"randGroupSize", span(u.randGroupSize, u.nrandGroupSize));
  writeInputs(items, u);
  items.integer(u"nfilt", u.nfilt)
      .integer(u"extraDiffuse_est", u.extraDiffuse_est)
      .integer(u"extraDiffuse_for", u.extraDiffuse_for)
      .integer(u"syntaxPROFILE", u.syntaxPROFILE)
      .integer(u"PROFILE", u.PROFILE)
      .integer(u"noEstCheck", u.noEstCheck)
      .integer(u"useUtil", u.useUtil)
      .integer(u"noSmooth", u.noSmooth != 0)
      .integer(u"irregPresent", u.irregPresent != 0);
  if (u.irregPresent != 0) writeIrregular(items, u.Irregular);
  items.integer(u"levelPresent", u.levelPresent != 0);
  if (u.levelPresent != 0) writeWalk(items, u"Level", u.Level);
  items.integer(u"slopePresent", u.slopePresent != 0);
  if (u.slopePresent != 0) writeWalk(items, u"Slope", u.Slope);
  items.integer(u"autoregPresent", u.autoregPresent != 0);
  if (u.autoregPresent != 0) {
    const UvAutoreg& a = u.Autoreg;
    items.enter(u"Autoreg")
        .real(u"variance", a.variance)
        .real(u"rho", a.rho)
        .integer(u"checkBreak", a.checkBreak)
        .integer(u"noest_rho", a.noest_rho != 0)
        .integer(u"noest_variance", a.noest_variance != 0)
        .integer(u"stationary", a.stationary != 0)
        .integer(u"set_rho", a.set_rho != 0)
        .integer(u"set_variance", a.set_variance != 0)
        .integer(u"init_parm", a.init_parm != 0)
        .leave();
  }
  items.integer(u"deplagsPresent", u.deplagsPresent != 0);
  if (u.deplagsPresent != 0) {
    const UvDepLags& d = u.Deplags;
    items.enter(u"Deplags")
        .integer(u"noest", d.noest != 0)
        .integer(u"nfactor", d.nfactor)
        .integer(u"maxdegree", d.maxdegree)
        .integer(u"init_parm", d.init_parm != 0);
    writeFilters(items, u"filt", d.filt, d.nfactor);
    items.leave();
  }
  writeCycles(items, u);
  writeSeasons(items, u);
  items.integer(u"nstsh", u.nstsh)
      .integer(u"checkAO", u.checkAO)
      .integer(u"checkSTBreak", u.checkSTBreak)
      .leave();
}

void writeStorage(ScoreItems& items, const MgrUcmScoreInput& in) {
  const UcmScoreSnapshot& snapshot = *in.snapshot;
  const UcmScoreState& state = snapshot.state;
  const int32_t n = in.inputCount;
  items.root().enter(u"ucmScoreStorage").integer(u"nindep", n);
  items.enter(u"ucmScoreInfo")
      .integer(u"m", state.a)
      .integer(u"d", state.b)
      .integer(u"invalidPrior", state.diffuseFlag)
      .integer(u"checkEst", state.b > 0 ? 1 : 0)
      .integer(u"lastTimeIndex", in.lastTimeIndex)
      .integer(u"stateInfoL", state.c)
      .reals(u"finalStateInfo", span(state.stateBlock, state.c))
      .leave();
  writeDescription(items, *state.description);
  items.enter(u"vTrans");
  for (int32_t k = 0; k <= n && snapshot.transforms != nullptr && k <= snapshot.inputCount; ++k)
    items.enter(indexed(u"yxTrans", k))
        .integer(u"trnscode", snapshot.transforms[k].code)
        .integer(u"trnsopt", snapshot.transforms[k].option)
        .real(u"trnsparm", snapshot.transforms[k].parameter)
        .leave();
  items.leave();
  if (n > 0 && snapshot.differencing != nullptr) {
    items.enter(u"difLag");
    for (int32_t i = 0; i < n && i < snapshot.inputCount; ++i) {
      const UcmXDif& x = snapshot.differencing[i];
      const int32_t ndif = x.ndif < 0 ? 0 : x.ndif;
      items.enter(indexed(u"XDif", i))
          .integer(u"delay", x.delay < 0 ? 0 : x.delay)
          .integer(u"ndif", ndif);
      if (ndif > 0) items.integers(u"difList", span(x.difList, ndif));
      items.leave();
    }
    items.leave();
  }
  const bool tails = snapshot.tails != nullptr && snapshot.tailLengths != nullptr;
  items.enter(u"pastXData").integers(u"xlengths", span(tails ? snapshot.tailLengths : nullptr, n));
  for (int32_t i = 0; i < n; ++i)
    items.enter(indexed(u"X", i))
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
  if (in.snapshot == nullptr || in.snapshot->state.description == nullptr ||
      (in.snapshot->state.c > 0 && in.snapshot->state.stateBlock == nullptr))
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
      .enter(u"modelInfo")
      .text(u"depVar", in.dependentName)
      .text(u"modelName", in.modelName)
      .text(u"modelLabel", in.modelLabel)
      .leave();
  std::vector<std::u16string> symbols;
  for (int32_t k = 0; k <= n; ++k)
    symbols.emplace_back(in.symbols != nullptr ? in.symbols[k] : std::u16string_view{});
  items.enter(u"DSInfo")
      .integer(u"nSymbols", n + 1)
      .texts(u"symbols", symbols)
      .integer(u"nPredict", n);
  if (n > 0 && in.inputFlags != nullptr) items.integers(u"useInput", span(in.inputFlags, n));
  items.leave();
  items.enter(u"futureXData").integer(u"lead", in.lead);
  for (int32_t i = 0; i < n; ++i)
    if (in.inputFlags != nullptr && in.inputFlags[i] != 0 && in.inputSeries != nullptr &&
        in.inputSeries[i] != nullptr)
      items.reals(indexed(u"x", i), std::span<const double>(in.inputSeries[i] + in.first,
                                                            static_cast<size_t>(in.lead)));
  items.leave();
  items.enter(u"postAdjustData").integer(u"postLength", in.post.count);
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
