// The pinned component record of a score document, filled from the engine's description field
// by field; see score_components.h.
#include "engines/ucm/score_components.h"

#include "engines/ucm/ucm_status.h"
#include "statespace/pool_slices.h"

using ssn_detail::allocateZeroed;

namespace {

// Copies a list of `count` source entries into pool memory through `convert`; null when the
// list is empty. False when memory runs out.
template <typename To, typename From, typename Convert>
bool copyList(HostPool* pool, const From* from, int32_t count, const To*& to, Convert convert) {
  // Cleared before any return, so the caller's field is null both for an empty list and after a
  // failed allocation; only the return value tells the two apart.
  to = nullptr;
  // An empty list is a success. The count is copied elsewhere and stays as it was, so a source
  // with nindep 3 and a null inputInfo yields a record with nindep 3 and null inputs; test the
  // pointer before looping to the count.
  if (from == nullptr || count <= 0) return true;
  To* list = allocateZeroed<To>(pool, count);
  if (list == nullptr) return false;
  for (int32_t i = 0; i < count; ++i) list[i] = convert(from[i]);
  // Published only once all entries are converted, through a pointer to const, so the list is not
  // changed through the record afterwards.
  to = list;
  return true;
}

UcmScoreFactor factorOf(const UvFilter& f) {
  // Shallow: the lag and coefficient arrays stay the source's. The values are positional, with 0
  // in the second member, so the order must follow the struct's declaration.
  return UcmScoreFactor{f.termCount, 0, f.lags, f.coefficients};
}

UcmScoreKnotList knotsOf(const UvKnotList& k) { return UcmScoreKnotList{k.nknots, 0, k.knots}; }

UcmScoreInput inputOf(const UvInputInfo& x) {
  // Value-initialised, so a member with no assignment below is zero rather than indeterminate.
  UcmScoreInput to{};
  to.variance = x.variance;
  to.minInput = x.minInput;
  to.maxInput = x.maxInput;
  // Borrowed from the source, not copied.
  to.knots = x.knots;
  to.degree = x.degree;
  to.nKnots = x.nKnots;
  to.Random = x.Random;
  to.noest = x.noest;
  to.set = x.set;
  to.init_parm = x.init_parm;
  to.splineType = x.splineType;
  to.nknotsGiven = x.nknotsGiven;
  return to;
}

UcmScoreWalk walkOf(const UvWalk& w) {
  return UcmScoreWalk{w.variance, w.checkBreak, w.noest, w.set, w.init_parm, 0};
}

UcmScoreSeason seasonOf(const UvSeason& s) {
  // Positional as well: swapping neighbours of one type, such as slength and sindex, would still
  // compile and silently mix up the values.
  return UcmScoreSeason{s.variance, s.slength, s.sindex, s.checkBreak,
                        s.type,     s.noest,   s.set,    s.init_parm};
}

UcmScoreTrSeason trSeasonOf(const UvTrSeason& s) {
  UcmScoreTrSeason to{};
  to.variance = s.variance;
  // The harmonic array is shared with the source; only the pointer moves.
  to.harm = s.harm;
  to.slength = s.slength;
  to.sindex = s.sindex;
  to.checkBreak = s.checkBreak;
  to.nharm = s.nharm;
  to.noest = s.noest;
  to.set = s.set;
  to.init_parm = s.init_parm;
  return to;
}

UcmScoreBlockSeason blockSeasonOf(const UvBlockSeason& s) {
  UcmScoreBlockSeason to{};
  to.variance = s.variance;
  to.slength = s.slength;
  to.blocksize = s.blocksize;
  to.offset = s.offset;
  to.checkBreak = s.checkBreak;
  to.type = s.type;
  to.noest = s.noest;
  to.set = s.set;
  to.init_parm = s.init_parm;
  return to;
}

UcmScoreCycle cycleOf(const UvCycle& c) {
  UcmScoreCycle to{};
  to.lambda = c.lambda;
  to.rho = c.rho;
  to.variance = c.variance;
  to.order = c.order;
  to.checkBreak = c.checkBreak;
  to.noest_rho = c.noest_rho;
  to.noest_period = c.noest_period;
  to.noest_variance = c.noest_variance;
  to.stationary = c.stationary;
  to.set_rho = c.set_rho;
  to.set_period = c.set_period;
  to.set_variance = c.set_variance;
  to.init_parm = c.init_parm;
  return to;
}

bool fillIrregular(HostPool* pool, const UvIrregular& r, UcmScoreIrregular& to) {
  to.variance = r.variance;
  to.checkBreak = r.checkBreak;
  to.narfact = r.narfact;
  to.nmafact = r.nmafact;
  to.p = r.p;
  to.sp = r.sp;
  to.q = r.q;
  to.sq = r.sq;
  to.smult = r.smult;
  to.noest = r.noest;
  to.set = r.set;
  to.init_parm = r.init_parm;
  to.noestar = r.noestar;
  to.noestsar = r.noestsar;
  to.noestma = r.noestma;
  to.noestsma = r.noestsma;
  // The second copy runs only if the first succeeds. With narfact 2 and nmafact 0, arPoly gets two
  // entries and maPoly stays null, which still counts as success.
  return copyList(pool, r.arPoly, r.narfact, to.arPoly, factorOf) &&
         copyList(pool, r.maPoly, r.nmafact, to.maPoly, factorOf);
}

bool fillAutoregAndLags(HostPool* pool, const uv_ucm& u, UcmScoreComponents& to) {
  const UvAutoreg& a = u.Autoreg;
  to.autoreg.rho = a.rho;
  to.autoreg.variance = a.variance;
  to.autoreg.checkBreak = a.checkBreak;
  to.autoreg.noest_rho = a.noest_rho;
  to.autoreg.noest_variance = a.noest_variance;
  to.autoreg.set_rho = a.set_rho;
  to.autoreg.set_variance = a.set_variance;
  to.autoreg.stationary = a.stationary;
  to.autoreg.init_parm = a.init_parm;
  const UvDepLags& d = u.Deplags;
  to.dependentLags.nfactor = d.nfactor;
  to.dependentLags.maxdegree = d.maxdegree;
  to.dependentLags.noest = d.noest;
  to.dependentLags.init_parm = d.init_parm;
  // The only step here that can fail; the scalars above are already set by then.
  return copyList(pool, d.filt, d.nfactor, to.dependentLags.filt, factorOf);
}

// A spline season with its own copies of its knot lists.
bool fillSplineSeasons(HostPool* pool, const uv_ucm& u, UcmScoreComponents& to) {
  to.splineSeasons = nullptr;
  if (u.SplineSeason == nullptr || u.nsplseason <= 0) return true;
  // Written out instead of using copyList because each entry needs allocations of its own, and a
  // convert function is given neither the pool nor a way to report failure.
  auto* list = allocateZeroed<UcmScoreSplineSeason>(pool, u.nsplseason);
  if (list == nullptr) return false;
  for (int32_t i = 0; i < u.nsplseason; ++i) {
    const UvSplineSeason& s = u.SplineSeason[i];
    UcmScoreSplineSeason& c = list[i];
    c.variance = s.variance;
    c.slength = s.slength;
    c.offset = s.offset;
    c.degree = s.degree;
    c.nGroups = s.nGroups;
    c.checkBreak = s.checkBreak;
    c.noest = s.noest;
    c.set = s.set;
    c.init_parm = s.init_parm;
    // knotSpace points to a single list, so it is copied as an array of one, or none when null;
    // knotGroups holds nGroups of them. The list entries are new, but their knot values still
    // belong to the source.
    if (!copyList(pool, s.knotSpace, s.knotSpace != nullptr ? 1 : 0, c.knotSpace, knotsOf) ||
        !copyList(pool, s.knotGroups, s.nGroups, c.knotGroups, knotsOf))
      return false;
  }
  // Set last, so a failure part way leaves the field null instead of exposing half-filled seasons.
  to.splineSeasons = list;
  return true;
}

}  // namespace

int32_t ucmFillScoreComponents(const uv_ucm& u, HostPool* pool, const UcmScoreComponents** out) {
  *out = nullptr;
  auto* to = allocateZeroed<UcmScoreComponents>(pool, 1);
  if (to == nullptr) return kUcmNoMemory;
  to->nindep = u.nindep;
  to->nx = u.nx;
  to->nsplreg = u.nsplreg;
  to->nrand = u.nrand;
  to->nrandGroupSize = u.nrandGroupSize;
  to->nfilt = u.nfilt;
  to->extraDiffuse_est = u.extraDiffuse_est;
  to->extraDiffuse_for = u.extraDiffuse_for;
  to->syntaxPROFILE = u.syntaxPROFILE;
  to->PROFILE = u.PROFILE;
  to->noEstCheck = u.noEstCheck;
  to->useUtil = u.useUtil;
  to->nseason = u.nseason;
  to->ntrseason = u.ntrseason;
  to->nbseason = u.nbseason;
  to->nsplseason = u.nsplseason;
  to->ncycle = u.ncycle;
  to->nstsh = u.nstsh;
  to->checkAO = u.checkAO;
  to->checkSTBreak = u.checkSTBreak;
  to->noSmooth = u.noSmooth;
  to->irregPresent = u.irregPresent;
  to->levelPresent = u.levelPresent;
  to->slopePresent = u.slopePresent;
  to->autoregPresent = u.autoregPresent;
  to->deplagsPresent = u.deplagsPresent;
  to->randGroupSize = u.randGroupSize;
  // Level and slope are copied whatever their present flags say, so a reader must check
  // levelPresent and slopePresent before using them.
  to->level = walkOf(u.Level);
  to->slope = walkOf(u.Slope);
  // The chain stops at the first failure. Running out of pool memory is the only way a step
  // returns false, so one status covers them all.
  const bool filled =
      copyList(pool, u.inputInfo, u.nindep, to->inputs, inputOf) &&
      copyList(pool, u.Season, u.nseason, to->seasons, seasonOf) &&
      copyList(pool, u.TrSeason, u.ntrseason, to->trigonometricSeasons, trSeasonOf) &&
      copyList(pool, u.BlockSeason, u.nbseason, to->blockSeasons, blockSeasonOf) &&
      copyList(pool, u.Cycle, u.ncycle, to->cycles, cycleOf) && fillSplineSeasons(pool, u, *to) &&
      fillIrregular(pool, u.Irregular, to->irregular) && fillAutoregAndLags(pool, u, *to);
  // *out is still null here, and the partly filled record is left in the pool, not released.
  if (!filled) return kUcmNoMemory;
  *out = to;
  return 0;
}
