// Reach flags of the built-in parameters by owner kind, and the marks and flags of the named
// parameters from the families the dependency analysis found.
#include "procs/statespace/stored/parm_reach.h"

#include "tidemark/host/abi.h"

namespace ssm {
namespace {

// Only sets flags, apart from the two clears below, so it relies on `r` arriving zeroed from
// sspNewReachTables. A kind or subKind with no case here leaves the record unchanged, and the
// parameter then reaches nothing.
void elementReach(const SspElement& el, const SspBuiltinParm& p, SspBuiltinReach& r) {
  switch (el.kind) {
    case kSspStateGeneral:
      if (p.subKind == 0) r.transition = 1;
      if (p.subKind == 1) r.disturbanceCov = 1;
      if (p.subKind == 2) r.initialCov = 1;
      break;
    case kSspStateWhiteNoise:
      r.disturbanceCov = r.initialCov = 1;
      break;
    case kSspStateRandomWalk:
    case kSspStateLocalLinear:
    case kSspStateSeason:
      r.disturbanceCov = 1;
      break;
    case kSspStateCycle:
      if (el.continuousTime != 0) r.spacing = 1;
      // Role 2 enters T, Q and P* together, role 1 only T, and every other role only the two
      // covariances. With dampingIsOne set, a role 2 parameter ends with transition = 1,
      // disturbanceCov = 1 and initialCov = 0, because the clear below runs after this choice.
      if (p.role == 2) {
        r.transition = r.disturbanceCov = r.initialCov = 1;
      } else if (p.role == 1) {
        r.transition = 1;
      } else {
        r.disturbanceCov = r.initialCov = 1;
      }
      // A unit damping has no stationary initial covariance.
      if (el.dampingIsOne != 0) r.initialCov = 0;
      break;
    case kSspStateVarma: {
      // A block without an ARMA record counts as having no moving-average part. With q = 0 a
      // subKind 4 parameter reaches T and P* but not Q; with q = 1 it reaches all three.
      const bool movingAverage = el.arma != nullptr && el.arma->spec.q > 0;
      if (p.subKind == 4) {
        r.transition = r.initialCov = 1;
        if (movingAverage) r.disturbanceCov = 1;
      } else {
        r.disturbanceCov = r.initialCov = 1;
      }
      // A diffuse ARMA block starts without an initial covariance.
      if (el.arma != nullptr && el.arma->spec.diffuse != 0) r.initialCov = 0;
      break;
    }
    default:
      break;
  }
}

// The trend counterpart of elementReach, under the same need for a zeroed record. The meaning of
// subKind depends on the trend kind: 2 reaches T and P* for a damped local linear trend, but only
// Q for a random walk.
void trendReach(const SspTrend& t, const SspBuiltinParm& p, SspBuiltinReach& r) {
  switch (t.kind) {
    case kSspTrendRandomWalk:
    case kSspTrendLocalLinear:
    case kSspTrendPolySpline:
      if (p.subKind == 4 || p.subKind == 5) {
        r.initialCov = 1;
      } else {
        r.disturbanceCov = 1;
      }
      // The spline shares the covariance rules of the two kinds above but also depends on the
      // spacing, which later turns on perTime in sspBuiltinParmReach.
      if (t.kind == kSspTrendPolySpline) r.spacing = 1;
      break;
    case kSspTrendDampedLocalLinear:
      if (p.subKind == 2) {
        r.transition = r.initialCov = 1;
      } else if (p.subKind == 4) {
        r.initialCov = 1;
      } else {
        r.disturbanceCov = 1;
      }
      break;
    case kSspTrendDecay:
    case kSspTrendDecayOu:
      if (p.subKind == 2 && p.role == 2) {
        r.transition = r.disturbanceCov = r.initialCov = 1;
      } else {
        r.disturbanceCov = r.initialCov = 1;
      }
      r.spacing = 1;
      break;
    case kSspTrendGrowth:
    case kSspTrendGrowthOu:
      // Unlike the decay kinds above, the growth kinds never set initialCov, whatever the subKind
      // and role.
      if (p.subKind == 2 && p.role == 2) {
        r.transition = r.disturbanceCov = 1;
      } else {
        r.disturbanceCov = 1;
      }
      r.spacing = 1;
      break;
    case kSspTrendArma:
      if (p.subKind == 3 && p.role == 2) {
        r.transition = r.disturbanceCov = r.initialCov = 1;
      } else {
        r.disturbanceCov = r.initialCov = 1;
      }
      // Has to follow the branches above, since both of them set initialCov; a trend with diffuse
      // states drops it again.
      if (t.diffuseCount > 0) r.initialCov = 0;
      break;
    default:
      break;
  }
}

// Quietly ignores a missing mark array and an owner outside 0..count-1, so callers can pass null
// for the kinds they don't want marked and need not check entry indices.
void mark(int32_t* marks, int32_t count, int32_t owner) {
  if (marks != nullptr && owner >= 0 && owner < count) marks[owner] = 1;
}

// Marks the owners of a family's entries with a positive count: by owner kind, or only the
// elements when `elementsOnly`.
void markEntries(const SspModelPart& model, const SspDependentEntry* entries, int32_t count,
                 int32_t* elements, int32_t* trends, int32_t* irregulars, bool elementsOnly) {
  if (entries == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    const SspDependentEntry& x = entries[i];
    if (x.count <= 0) continue;
    if (x.ownerKind == 0) mark(elements, model.stateCount, x.ownerIndex);
    if (elementsOnly) continue;
    if (x.ownerKind == 1) mark(trends, model.trendCount, x.ownerIndex);
    if (x.ownerKind == 2) mark(irregulars, model.irregCount, x.ownerIndex);
  }
}

// Whether some element (trend) marked in `marks` has the given constancy flag clear.
template <class Marks, class Clear>
bool someMarkedVaries(const Marks* marks, int32_t count, Clear clear) {
  // A null mark array means nothing is marked. The predicate is called only for marked indices, so
  // the records of unmarked blocks are never read.
  if (marks == nullptr) return false;
  for (int32_t g = 0; g < count; ++g)
    if (marks[g] != 0 && clear(g)) return true;
  return false;
}

// A trend's two constancy flags are those the model assembly left in its record: [0] the
// transition, [1] the covariances do not change with time.
bool trendFlagClear(const SspModelPart& model, int32_t g, int32_t which) {
  // Does no range check: `g` must be below trendCount, which someMarkedVaries ensures through the
  // count it is given.
  const SspTrend& t = model.trendRecords[g];
  return (which == 0 ? t.transitionConstant : t.covariancesConstant) == 0;
}

}  // namespace

int32_t sspNewReachTables(const SspModelPart& model, HostPool* pool, SspReachTables& tables) {
  // Cleared first so that every failure return leaves null pointers or pool memory, never stale
  // values. Blocks already taken are not given back on failure; they stay with the pool.
  tables = SspReachTables{};
  if (pool == nullptr) return -1;
  const auto take = [&](int64_t bytes) {
    // A request for zero bytes gives null without touching the pool, so the check below treats
    // null as a failure only when the matching count is positive.
    return bytes > 0 ? pool->allocate(pool, bytes, kPoolZeroFill) : nullptr;
  };
  const int32_t named = model.namedParmCount > 0 ? model.namedParmCount : 0;
  const int32_t builtin = model.unnamedParmCount > 0 ? model.unnamedParmCount : 0;
  tables.builtin = static_cast<SspBuiltinReach*>(take(int64_t{builtin} * sizeof(SspBuiltinReach)));
  tables.named = static_cast<SspNamedReach*>(take(int64_t{named} * sizeof(SspNamedReach)));
  if ((builtin > 0 && tables.builtin == nullptr) || (named > 0 && tables.named == nullptr))
    return -1;
  tables.builtinCount = builtin;
  tables.namedCount = named;
  // Each named parameter gets one block holding both mark sets, each laid out as elements, trends,
  // irregulars. With 2 elements, 1 trend and 1 irregular, `per` is 4 and the block has 8 int32:
  // the first set starts at 0, 2 and 3, the second at 4, 6 and 7.
  const int64_t per = int64_t{model.stateCount} + model.trendCount + model.irregCount;
  for (int32_t j = 0; j < named && per > 0; ++j) {
    auto* block = static_cast<int32_t*>(take(2 * per * static_cast<int64_t>(sizeof(int32_t))));
    if (block == nullptr) return -1;
    SspNamedReach& r = tables.named[j];
    int32_t* at = block;
    for (int32_t set = 0; set < 2; ++set) {
      int32_t*& elements = set == 0 ? r.elementMarks1 : r.elementMarks2;
      int32_t*& trends = set == 0 ? r.trendMarks1 : r.trendMarks2;
      int32_t*& irregulars = set == 0 ? r.irregMarks1 : r.irregMarks2;
      // A kind the model lacks gets a null pointer rather than one that aliases the next array;
      // mark and someMarkedVaries both accept null.
      elements = model.stateCount > 0 ? at : nullptr;
      at += model.stateCount;
      trends = model.trendCount > 0 ? at : nullptr;
      at += model.trendCount;
      irregulars = model.irregCount > 0 ? at : nullptr;
      at += model.irregCount;
    }
  }
  return 0;
}

void sspBuiltinParmReach(const SspModelPart& model, const SspReachInputs& in,
                         SspReachTables& tables) {
  if (model.unnamedParmRecords == nullptr || tables.builtin == nullptr) return;
  for (int32_t k = 0; k < tables.builtinCount && k < model.unnamedParmCount; ++k) {
    const SspBuiltinParm& p = model.unnamedParmRecords[k];
    SspBuiltinReach& r = tables.builtin[k];
    switch (p.ownerKind) {
      case 0:
        if (p.owner >= 0 && p.owner < model.stateCount)
          elementReach(model.stateRecords[p.owner], p, r);
        break;
      case 1:
        if (p.owner >= 0 && p.owner < model.trendCount)
          trendReach(model.trendRecords[p.owner], p, r);
        break;
      case 2: {
        // An irregular carried in the state acts through Q and P*; otherwise it reaches the
        // observation variance. Without the layout's records, or with an owner out of range, it
        // counts as not in the state.
        const bool inState = in.irregulars != nullptr && p.owner >= 0 &&
                             p.owner < model.irregCount && in.irregulars[p.owner].inState != 0;
        if (inState) {
          r.disturbanceCov = r.initialCov = 1;
        } else {
          r.observationVar = 1;
        }
        break;
      }
      case 3:
        r.transition = 1;
        break;
      default:
        break;
    }
    // Both derived flags read what the switch has just set, so they must come after it. A random
    // walk variance sets only disturbanceCov: with laggedResponses = 1 it gets perTime = 1, with 0
    // it stays 0.
    if (r.transition != 0 && in.perTime != 0) r.transitionDeriv = 1;
    if (r.spacing != 0 || (r.disturbanceCov != 0 && in.laggedResponses > 0)) r.perTime = 1;
  }
}

void sspNamedParmMarks(const SspModelPart& model, SspReachTables& tables) {
  if (model.namedParmRecords == nullptr || tables.named == nullptr) return;
  const int32_t n = tables.namedCount < model.namedParmCount ? tables.namedCount
                                                              : model.namedParmCount;
  for (int32_t j = 0; j < n; ++j) {
    const SspNamedParm& p = model.namedParmRecords[j];
    SspNamedReach& r = tables.named[j];
    // Skips only the first mark set; the second has its own loop below, so a parameter found in
    // cov2 alone is still marked there.
    if (p.cov1.count == 0 && p.cov3.count == 0) continue;
    markEntries(model, p.cov1Entries, p.cov1EntryCount, r.elementMarks1, r.trendMarks1,
                r.irregMarks1, false);
    // cov3 adds to the same element marks as cov1 but passes no trend or irregular arrays, so only
    // its element owners are recorded.
    markEntries(model, p.cov3Entries, p.cov3EntryCount, r.elementMarks1, nullptr, nullptr, true);
  }
  for (int32_t j = 0; j < n; ++j) {
    const SspNamedParm& p = model.namedParmRecords[j];
    SspNamedReach& r = tables.named[j];
    if (p.cov2.count == 0) continue;
    markEntries(model, p.cov2Entries, p.cov2EntryCount, r.elementMarks2, r.trendMarks2,
                r.irregMarks2, false);
  }
}

// Run this after sspNamedParmMarks: lagDependence is read from the first mark set, and with the
// marks still zero it would see only the cov1 count.
void sspNamedParmFlags(const SspModelPart& model, const SspReachInputs& in,
                       SspReachTables& tables) {
  if (model.namedParmRecords == nullptr || tables.named == nullptr) return;
  const int32_t n = tables.namedCount < model.namedParmCount ? tables.namedCount
                                                              : model.namedParmCount;
  const auto elementClear = [&](int32_t which) {
    // `which` is captured by value because the returned predicate outlives this call's parameter;
    // the model is held by reference and outlives both.
    return [&model, which](int32_t g) {
      const SspElement& el = model.stateRecords[g];
      return (which == 0 ? el.transitionConstant : el.covariancesConstant) == 0;
    };
  };
  const auto trendClear = [&](int32_t which) {
    return [&model, which](int32_t g) { return trendFlagClear(model, g, which); };
  };
  for (int32_t j = 0; j < n; ++j) {
    const SspNamedParm& p = model.namedParmRecords[j];
    SspNamedReach& r = tables.named[j];
    r.varies = r.perTime = 0;
    if (someMarkedVaries(p.transitionBlocks, model.stateCount, elementClear(0))) {
      r.varies = r.perTime = 1;
      // Both flags are already 1, so the remaining tests could add nothing.
      continue;
    }
    // Sets perTime without varies: the transition is re-formed at each time point although no
    // marked block is flagged as time-varying.
    if (in.perTime != 0 && p.transition.count != 0) r.perTime = 1;
    if (someMarkedVaries(p.transitionTrends, model.trendCount, trendClear(0)))
      r.varies = r.perTime = 1;
  }
  // A separate loop, since the `continue` above would otherwise leave lagDependence unset for
  // parameters with a varying transition. Irregular marks and the second mark set play no part in
  // it.
  for (int32_t j = 0; j < n; ++j) {
    const SspNamedParm& p = model.namedParmRecords[j];
    SspNamedReach& r = tables.named[j];
    r.lagDependence =
        (in.laggedResponses > 0 && p.cov1.count > 0) ||
                someMarkedVaries(r.elementMarks1, model.stateCount, elementClear(1)) ||
                someMarkedVaries(r.trendMarks1, model.trendCount, trendClear(1))
            ? 1
            : 0;
  }
}

}  // namespace ssm
