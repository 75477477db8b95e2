// The TREND and IRREG fillers: trend rows per kind, their Q and P0 elements, their diffuse
// loading and element parameters (the ARMA element rows are arma_trend's); the irregulars,
// with those carried in the state.
#include "procs/statespace/model/fill_trend.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "procs/statespace/model/arma_trend.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/trend_initial_cov.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

// One value group of a TREND (variance, slope variance, damping): where its values are, and
// whether it holds one value per series.
struct TrendGroup {
  // Points into the declaration's storage, a symbol's value or the parameter slots. It is null
  // when the group has no values, which groupValue turns into its fallback.
  double* values;
  // False for a fixed, symbol-given or matched group, which holds a single value at index 0 that
  // each series reads.
  bool perSeries;
};

// Reads one series' value without assuming the group has any: a null pointer and a missing value
// both give the fallback. With perSeries false the index stays 0, so series 2 of a shared group
// reads values[0] and not beyond the one value stored.
double groupValue(const TrendGroup& g, int32_t series, double fallback) {
  if (g.values == nullptr) return fallback;
  const double v = g.values[g.perSeries ? series : 0];
  return rtIsMissing(v) ? fallback : v;
}

// A group is estimated only when neither source supplies it. The same test decides whether it gets
// parameter slots and, for an unmatched trend, whether its values are indexed by series, so the
// two uses have to agree.
bool isFree(const HostProgramSymbol* symbol, int32_t fixed) {
  return symbol == nullptr && fixed == 0;
}

// The width is the trend's total over its series: width 6 with 2 series gives 3 states each. A
// series count below 1 is treated as one series owning the whole width.
int32_t elementsPerSeries(const SspTrendDecl& t) {
  return t.seriesCount >= 1 ? t.width / t.seriesCount : t.width;
}

// Where a value group's values and first parameter number live in the declaration.
SspParmSlots groupSlots(SspTrendDecl& t, int32_t role) {
  // The addresses returned lie inside the declaration, so the shared numbering template writes the
  // parameter number and value pointer straight into it. A role not listed falls to the variance.
  switch (role) {
    case kSspRoleTrendFourth:
      return {&t.fourthValue, &t.fourthElementParameter};
    case kSspRoleTrendFifth:
      return {&t.fifthValue, &t.fifthElementParameter};
    case kSspRoleTrendSlopeVariance:
      return {&t.slopeVarianceValue, &t.slopeVarianceElementParameter};
    case kSspRoleTrendDamping:
      return {&t.dampingValue, &t.dampingElementParameter};
    default:
      return {&t.varianceValue, &t.varianceElementParameter};
  }
}

}  // namespace

// Symbol-given groups are pointed at their symbol first. They are not free, so the numbering that
// follows leaves those pointers alone, while free groups get pointers to their new slots.
void sspNumberTrendParms(SspAssembly& a, int32_t trend) {
  SspTrendDecl& t = a.context.decls.trendDecls[trend];
  const int32_t n = t.seriesCount >= 1 ? t.seriesCount : 1;
  // Number of values a free group takes: three unmatched series give a free variance three slots,
  // but a matched trend takes one slot that its series share.
  const int32_t c = t.match != 0 ? 1 : n;
  if (t.varianceSymbol != nullptr) t.varianceValue = t.varianceSymbol->value;
  if (t.slopeVarianceSymbol != nullptr) t.slopeVarianceValue = t.slopeVarianceSymbol->value;
  if (t.dampingSymbol != nullptr) t.dampingValue = t.dampingSymbol->value;
  // Remembered before anything is numbered, because the trend's parameter count is the distance
  // the slot cursor moves from here.
  const int32_t first = a.slot;
  const bool arma = t.kind == kSspTrendArma;
  SspTrendFreeGroups groups;
  groups.kind = t.kind;
  groups.order = t.order;
  // Initial variances become parameters only when the statement replaces the diffuse start and
  // does not fix them. The P0 and loading code tests noDiffuse alone, since fixed ones replace the
  // diffuse start as well.
  groups.initialVariancesGiven = t.noDiffuse != 0 && t.initialVariancesFixed == 0;
  groups.varianceFree = isFree(t.varianceSymbol, t.varianceFixed);
  groups.slopeVarianceFree = isFree(t.slopeVarianceSymbol, t.slopeVarianceFixed);
  groups.dampingFree = isFree(t.dampingSymbol, t.dampingFixed);
  const SspBuiltinParmStore store = sspAssemblyParmStore(a);
  sspNumberTrendGroups(store, groups, trend, c, [&](int32_t role) { return groupSlots(t, role); });
  // Coefficients come after the value groups in parameter order. They are numbered with the real
  // series count n plus the match flag, not with c, since the terms are reached by series.
  if (arma && t.armaTerms != nullptr)
    sspNumberArmaTrendCoefficients(store, trend, n, t.match != 0,
                                   [&](int32_t j) -> SspTrendArmaTerm& { return t.armaTerms[j]; });
  t.elementParameterCount = a.slot - first;
}

namespace {

// Callback through which the shared P0 rule asks for series j's values. The user pointer is the
// declaration set in sspFillTrendInitialCov, and a value not available comes back as missing.
SspTrendInitialValues declInitialValues(const void* user, int32_t j) {
  const SspTrendDecl& trend = *static_cast<const SspTrendDecl*>(user);
  // Mirrors the numbering: values[j] exists only for an estimated, unmatched group. Indexing a
  // fixed or symbol-given group by series would read past its single value.
  const auto perSeries = [&](const HostProgramSymbol* symbol, int32_t fixed) {
    return trend.match == 0 && symbol == nullptr && fixed == 0;
  };
  const TrendGroup variance{trend.varianceValue,
                            perSeries(trend.varianceSymbol, trend.varianceFixed)};
  const TrendGroup slope{trend.slopeVarianceValue,
                         perSeries(trend.slopeVarianceSymbol, trend.slopeVarianceFixed)};
  const TrendGroup damping{trend.dampingValue, perSeries(trend.dampingSymbol, trend.dampingFixed)};
  // Estimated initial variances are not known at layout; given ones are.
  const bool given = trend.initialVariancesFixed != 0;
  // The order is positional: variance, slope variance, damping, then the first and second initial
  // variances. The last two are read as single values and are reported only when fixed.
  return {groupValue(variance, j, kRtMissing), groupValue(slope, j, kRtMissing),
          groupValue(damping, j, kRtMissing),
          given ? groupValue({trend.fourthValue, false}, 0, kRtMissing) : kRtMissing,
          given ? groupValue({trend.fifthValue, false}, 0, kRtMissing) : kRtMissing};
}

}  // namespace

// An ARIMA-type trend returns at once because sspLayArmaTrendSeries receives P0 itself and lays
// those elements with the transition rows.
int32_t sspFillTrendInitialCov(double* initialCov, int32_t t, const SspTrendDecl& trend) {
  if (trend.kind == kSspTrendArma) return 0;
  SspTrendInitialView view;
  view.kind = trend.kind;
  view.seriesCount = trend.seriesCount;
  view.statesPerSeries = elementsPerSeries(trend);
  view.allDiffuse = trend.diffuse != 0;
  view.initialVariancesGiven = trend.noDiffuse != 0;
  // The view holds a callback and a pointer to the declaration instead of copied values, so the
  // declaration must stay alive through the layout call below.
  view.values = declInitialValues;
  view.user = &trend;
  sspTrendLayoutInitialCov(view, initialCov, t);
  return 0;
}

// Walks the series in state order and gives each selected state the next free column. The shared
// counter ties the two together, so skipping a state does not leave a gap in the columns.
int32_t sspTrendLoadingUnits(const SspTrendDiffuseShape& trend, const SspDiffuseLoadingTarget& a,
                             int32_t t, int32_t column) {
  // Given initial variances stand in for the diffuse start of every kind but the ARIMA type.
  if (a.loading == nullptr || a.columns < 1 ||
      (trend.initialVariancesGiven && trend.kind != kSspTrendArma))
    return 0;
  // A range test on the kind codes: anything outside random walk to ARIMA type loads nothing, so
  // the branches below meet only codes within that range.
  if (trend.kind < kSspTrendRandomWalk || trend.kind > kSspTrendArma) return 0;
  int32_t loaded = 0;
  // False once the trend's own columns, A's columns or the states run out.
  const auto load = [&](int32_t element) {
    // Tested before the write, so a short matrix or an exhausted column budget ends the loading
    // instead of writing outside A. The caller then returns the number already written.
    if (loaded >= trend.diffuseCount || column + loaded >= a.columns || element >= a.stateDim)
      return false;
    // A is stored by rows: with 3 columns, state 2, column 0 and one unit already loaded, the
    // index is 2 * 3 + 0 + 1 = 7. The cast widens the product before it can overflow 32 bits.
    a.loading[static_cast<int64_t>(element) * a.columns + column + loaded] = 1.0;
    ++loaded;
    return true;
  };
  const int32_t n = trend.seriesCount >= 1 ? trend.seriesCount : 1;
  if (trend.kind == kSspTrendArma) {
    int32_t start = t;
    for (int32_t j = 0; j < n; ++j) {
      const SspTrendArmaTerm* term =
          trend.armaTerm != nullptr ? trend.armaTerm(trend.user, j) : nullptr;
      if (term == nullptr) break;
      // States due to differencing: d = 1, season length 12 and sD = 1 give k = 13.
      const int32_t k = term->d + term->seasonLength * term->sd;
      const bool apart = k > 0 && !trend.allDiffuse && term->differencedNotDiffuse != 0;
      // The differencing states sit at the end of the series' span. With a span of 15 and k = 13,
      // states 2 to 14 are loaded when kept apart; otherwise the loop starts at 0.
      for (int32_t e = apart ? term->stateSpan - k : 0; e < term->stateSpan; ++e)
        if (!load(start + e)) return loaded;
      // Series may have different spans, so the next start is accumulated from the terms and not
      // computed as j times a common width.
      start += term->stateSpan;
    }
    return loaded;
  }
  const int32_t per = trend.statesPerSeries;
  // With two series of two states each and only the level diffuse, states t and t + 2 get a unit,
  // in adjacent columns. The min below also keeps a series without states from loading one.
  const bool levelOnly = sspTrendDampingInTransition(trend.kind) && !trend.allDiffuse;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t e = 0; e < (levelOnly ? std::min(per, 1) : per); ++e)
      if (!load(t + j * per + e)) return loaded;
  return loaded;
}

// Writes one series only; the caller steps s by the states per series. The transition rows go to
// the sink even when Q is null, and only the variance part is skipped.
void sspLayTrendSeries(int32_t kind, int32_t s, int32_t per, const SspTrendSeriesLayValues& values,
                       const SspTransitionRowSink& sink, double* disturbanceCov) {
  const auto laidOut = [](double v) { return rtIsMissing(v) ? 0.0 : v; };
  sspLayTrendSeriesRows(kind, s, per, laidOut(values.damping), sink);
  if (disturbanceCov == nullptr) return;
  const bool twoVariances = kind == kSspTrendLocalLinear || kind == kSspTrendDampedLocalLinear;
  if (kind == kSspTrendRandomWalk || twoVariances)
    sspPackedAt(disturbanceCov, s, s) = laidOut(values.variance);
  // The slope is the state right after the level, so its variance belongs at s + 1. Kinds outside
  // these tests get no Q element written here.
  if (twoVariances) sspPackedAt(disturbanceCov, s + 1, s + 1) = laidOut(values.slopeVariance);
}

namespace {

// Returns null past the last series or without terms, which ends the series loop in
// sspTrendLoadingUnits before it would read outside the array.
const SspTrendArmaTerm* declArmaTerm(const void* user, int32_t series) {
  const auto& trend = *static_cast<const SspTrendDecl*>(user);
  const int32_t n = trend.seriesCount >= 1 ? trend.seriesCount : 1;
  return trend.armaTerms != nullptr && series < n ? &trend.armaTerms[series] : nullptr;
}

// The trend's diffuse-loading entries from state t and augmentation column `column`.
void fillTrendLoading(const SspContext& c, int32_t t, int32_t column, const SspTrendDecl& trend) {
  // Translates the declaration into the neutral shape that the loading rule takes. The shape
  // borrows the declaration through its user pointer and lives only for this call.
  SspTrendDiffuseShape shape;
  shape.kind = trend.kind;
  shape.seriesCount = trend.seriesCount;
  shape.statesPerSeries = elementsPerSeries(trend);
  shape.diffuseCount = trend.diffuseCount;
  shape.initialVariancesGiven = trend.noDiffuse != 0;
  shape.allDiffuse = trend.diffuse != 0;
  shape.armaTerm = declArmaTerm;
  shape.user = &trend;
  sspTrendLoadingUnits(shape, {c.model.diffuseLoading, c.model.augDim, c.model.stateDim}, t,
                       column);
}

}  // namespace

// The running state and column cursors are read and recorded but not advanced here. Numbering
// comes before the layout because it sets the value pointers the layout reads.
int32_t sspAssembleTrend(SspAssembly& a, int32_t trend) {
  SspContext& c = a.context;
  SspTrendDecl& t = c.decls.trendDecls[trend];
  const int32_t first = a.stateIndex;
  t.firstStateIndex = first;
  t.firstAugmentationColumn = a.augColumn;
  sspNumberTrendParms(a, trend);
  const int32_t n = t.seriesCount >= 1 ? t.seriesCount : 1;
  const int32_t per = elementsPerSeries(t);
  if (t.kind == kSspTrendArma) {
    const TrendGroup variance{t.varianceValue,
                              t.match == 0 && t.varianceSymbol == nullptr && t.varianceFixed == 0};
    // The running entry cursor is passed by address so that the rows continue from the entries
    // laid before. A nonzero result is kept in the assembly's overflow flag and does not stop the
    // loading below.
    if (t.armaTerms != nullptr &&
        sspLayArmaTrendSeries(
            first, n, t.diffuse != 0,
            [&](int32_t j) -> SspTrendArmaTerm& { return t.armaTerms[j]; },
            [&](int32_t j) { return groupValue(variance, j, kRtMissing); },
            {c.model.transition, &a.entry, c.model.disturbanceCov, c.model.initialCov,
             c.model.stateDim}) != 0)
      a.overflow = 1;
    if (t.diffuseCount > 0) fillTrendLoading(c, first, a.augColumn, t);
  } else {
    // The fixed values (a number, or a program constant, whose value the trial runs gave);
    // a parameter's or a varying symbol's value is the builds'. A fixed group holds one value.
    const auto fixedValue = [](double* values, int32_t fixed) {
      // Only fixed groups are read here. An estimated or merely symbol-given value is reported as
      // missing, so its entry is laid as 0 even if a number is already stored.
      return fixed != 0 ? groupValue({values, false}, 0, kRtMissing) : kRtMissing;
    };
    const SspTrendSeriesLayValues values{fixedValue(t.varianceValue, t.varianceFixed),
                                         fixedValue(t.slopeVarianceValue, t.slopeVarianceFixed),
                                         fixedValue(t.dampingValue, t.dampingFixed)};
    // Each series gets the same fixed values, since a fixed group holds one. Series j starts at
    // first + j * per: with first = 4 and per = 2, the second begins at state 6.
    for (int32_t j = 0; j < n; ++j)
      sspLayTrendSeries(t.kind, first + j * per, per, values, sspAssemblyRowSink(a),
                        c.model.disturbanceCov);
    sspFillTrendInitialCov(c.model.initialCov, first, t);
    fillTrendLoading(c, first, a.augColumn, t);
  }
  // The flag belongs to the whole assembly, so an overflow already recorded before this trend also
  // makes the result nonzero.
  return a.overflow != 0 ? kSspAssemblyOverflow : 0;
}

void sspAssembleIrreg(SspAssembly& a, int32_t k) {
  SspContext& c = a.context;
  SspIrregDecl& irreg = c.decls.irregDecls[k];
  // -1 marks an irregular that occupies no state, and the numbering below receives that mark with
  // the parameter.
  const int32_t state = irreg.carriedInState != 0 ? a.stateIndex : -1;
  if (irreg.varianceSymbol == nullptr && irreg.varianceFixed == 0) {
    // The value pointer is taken before the parameter is numbered, the same order as in
    // sspNumberTrendGroups, so that it refers to the slot about to be used.
    irreg.varianceValue = sspSlotValues(a);
    irreg.varianceElementParameter = sspNumberIrregularVariance(sspAssemblyParmStore(a), k, state);
    c.model.hasIrregParm = 1;
  } else if (irreg.varianceSymbol != nullptr) {
    irreg.varianceValue = irreg.varianceSymbol->value;
  }
  // An irregular outside the state is finished once its variance is settled; its state index, Q
  // and P0 are left as they were.
  if (irreg.carriedInState == 0) return;
  irreg.stateIndex = state;
  sspLayCarriedIrregular(c.model.disturbanceCov, c.model.initialCov, state, irreg.varianceValue);
}

void sspLayCarriedIrregular(double* disturbanceCov, double* initialCov, int32_t state,
                            const double* variance) {
  // A known variance of 2.5 is laid as 2.5 in both matrices, while a null or missing one gives 0
  // in Q and 1 in P0. A known zero is kept as zero in both.
  const bool known = variance != nullptr && !rtIsMissing(*variance);
  if (disturbanceCov != nullptr)
    sspPackedAt(disturbanceCov, state, state) = known ? *variance : 0.0;
  if (initialCov != nullptr) sspPackedAt(initialCov, state, state) = known ? *variance : 1.0;
}

void sspBuildCarriedIrregular(double* disturbanceCov, double* initialCov, int32_t state,
                              int32_t stateDim, double variance, bool initial) {
  // The range check also covers the -1 used for an irregular without a state, so nothing is
  // written for it.
  if (state < 0 || state >= stateDim) return;
  if (disturbanceCov != nullptr) sspPackedAt(disturbanceCov, state, state) = variance;
  if (initial && initialCov != nullptr) sspPackedAt(initialCov, state, state) = variance;
}

}  // namespace ssm
