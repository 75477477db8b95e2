// The sizes of an ARMA trend element: its state span, estimated-coefficient count and
// differencing recursion; its work areas and derivative slots, carved once from the step pool;
// and the moments record that refreshes the slots.
#include <algorithm>

#include "procs/statespace/model/arma_trend.h"

namespace ssm {
namespace {

// Lags are the multiples of step: order 2 with step 12 gives lags 12 and 24. The coefficients only
// get their room here; sspLayArmaTermWork copies held values in, and coefficientsFromPacf fills
// those that are estimated.
void fillPolynomial(SspLagPolynomial& polynomial, int32_t order, int32_t step,
                    SspStepAlloc& arena) {
  polynomial.lagCount = order;
  polynomial.lags = arena.make<int32_t>(order);
  polynomial.coefficients = arena.make<double>(order);
  for (int32_t k = 0; k < order; ++k) polynomial.lags[k] = (k + 1) * step;
}

// The view shares the record's arrays, so coefficients written into the record later are seen
// through the slots without another call. It must be taken after the records have their arrays.
FactorPolynomial view(const SspLagPolynomial& polynomial) {
  return {polynomial.lagCount, polynomial.lags, polynomial.coefficients};
}

// Widened before the multiplication, so a long season with a high seasonal order cannot overflow
// 32 bits. With d = 1, season 12 and sd = 1 the span is 13.
int64_t differencingSpan(const SspTrendArmaTerm& term) {
  return term.d + static_cast<int64_t>(term.seasonLength) * term.sd;
}

// The factor views by position: an absent nonseasonal factor in front of a seasonal one is an
// empty factor, so that the moments find each part where they expect it.
void setFactorViews(const SspTrendArmaTerm& term, SspArmaSlots& slots) {
  const FactorPolynomial empty{0, nullptr, nullptr};
  slots.arFactorCount = 0;
  if (term.p > 0) slots.arFactors[slots.arFactorCount++] = view(term.arPolynomials[0]);
  if (term.sp > 0) {
    if (term.p <= 0) slots.arFactors[slots.arFactorCount++] = empty;
    // The record list has no placeholder, unlike the views: with p = 0 the seasonal record is at
    // index 0, while its view goes to index 1.
    slots.arFactors[slots.arFactorCount++] = view(term.arPolynomials[term.p > 0 ? 1 : 0]);
  }
  // Stored one past the counted factors and deliberately not counted: sspArmaMomentsBlock hands it
  // over separately as lagFactor, and carveSlots adds one to the count when it sizes the
  // autocovariance work.
  if (term.differencedNotDiffuse == 0 && term.differencing.lagCount > 0)
    slots.arFactors[slots.arFactorCount] = view(term.differencing);
  slots.maFactorCount = 0;
  if (term.q > 0) slots.maFactors[slots.maFactorCount++] = view(term.maPolynomials[0]);
  if (term.sq > 0) {
    if (term.q <= 0) slots.maFactors[slots.maFactorCount++] = empty;
    slots.maFactors[slots.maFactorCount++] = view(term.maPolynomials[term.q > 0 ? 1 : 0]);
  }
}

// Terms of each part whose coefficients are estimated, in slot order.
void partTerms(const SspTrendArmaTerm& term, int32_t terms[4]) {
  terms[kSspArmaAr] = term.arEstimated != 0 ? std::max(term.p, 0) : 0;
  terms[kSspArmaSar] = term.sarEstimated != 0 ? std::max(term.sp, 0) : 0;
  terms[kSspArmaMa] = term.maEstimated != 0 ? std::max(term.q, 0) : 0;
  terms[kSspArmaSma] = term.smaEstimated != 0 ? std::max(term.sq, 0) : 0;
}

// A table of count rows, each a separate array. A zero length still gives each row one double, so
// no row is requested with zero elements.
double** table(SspStepAlloc& arena, int32_t count, int64_t length) {
  double** rows = arena.make<double*>(count);
  for (int32_t i = 0; i < count; ++i) rows[i] = arena.make<double>(std::max<int64_t>(length, 1));
  return rows;
}

// Works in two passes, because the sizes come from a block and sspArmaMomentsBlock needs slots to
// build one. A local record holding just the factor views serves the size query; the lasting
// record is then carved to those sizes.
void carveSlots(SspTrendArmaTerm& term, SspStepAlloc& arena) {
  SspArmaSlots scratch{};
  setFactorViews(term, scratch);
  term.slots = &scratch;
  // Sized with the variance slot: whether the variance depends on the parameters is settled
  // later, by the layout, and one spare slot costs little.
  ArmaBlock block = sspArmaMomentsBlock(term);
  block.varianceDerivatives = 1;
  // Detached before the query, so that a failed query leaves the element without slots rather than
  // pointing at a local record. The block still points into scratch, which outlives the query.
  term.slots = nullptr;
  ArmaBlockSizes sizes{};
  if (ssnArmaBlockSizes(&block, &sizes) != 0) return;

  SspArmaSlots& slots = *arena.make<SspArmaSlots>();
  slots = scratch;
  slots.dimension = sizes.dimension;
  slots.packedSize = sizes.packedSize;
  slots.slotCount = sizes.entryCount;
  slots.covSlots = table(arena, sizes.entryCount, sizes.packedSize);
  slots.initSlots = table(arena, sizes.entryCount, sizes.packedSize);
  slots.rowSlots = table(arena, sizes.entryCount, sizes.dimension);
  slots.lagEntryCount = sizes.lagEntryCount;
  slots.lagCovDerivs = table(arena, sizes.lagEntryCount, sizes.packedSize);
  slots.lagInitDerivs = table(arena, sizes.lagEntryCount, sizes.packedSize);
  for (FactorPolynomial* record : {&slots.lagWork, &slots.lagFactorWork}) {
    const int64_t room =
        std::max<int64_t>(record == &slots.lagWork ? sizes.lagWorkTerms : sizes.lagFactorWorkTerms,
                          1);
    record->termCount = 0;
    record->coefficients = arena.make<double>(room);
    record->lags = arena.make<int32_t>(room);
  }
  int32_t terms[4];
  partTerms(term, terms);
  int32_t largest = 1;
  for (int32_t part = 0; part < 4; ++part) {
    // One square table per part, its side the number of estimated terms: an estimated AR part of
    // order 2 gets two rows of two doubles, and a fixed part gets no rows.
    slots.coefDerivs[part] = table(arena, terms[part], terms[part]);
    largest = std::max({largest, terms[part], term.p, term.sp, term.q, term.sq});
  }
  slots.momentsWorkDoubles = sizes.workDoubles;
  slots.momentsWork = arena.make<double>(std::max<int64_t>(sizes.workDoubles, 1));
  // Counts the differencing view that lies past arFactorCount: with p = 1, no seasonal AR and
  // differencing multiplied in, arFactorCount is 1 but two factors are expanded.
  const int32_t arCount =
      slots.arFactorCount + (term.differencedNotDiffuse == 0 && term.differencing.lagCount > 0);
  const ArmaWorkSize rows = ssnArmaAutocovariancesWork(arCount, slots.arFactors,
                                                       slots.maFactorCount, slots.maFactors,
                                                       slots.dimension);
  slots.rowsWork = arena.make<double>(std::max<int64_t>(rows.doubles, 1));
  slots.rowsIntWork = arena.make<int32_t>(std::max<int64_t>(rows.ints, 1));
  slots.row = arena.make<double>(slots.dimension);
  // Scratch for turning partial autocorrelations into coefficients, two doubles per term of the
  // largest order, fixed parts included: p = 3 and q = 1 give 6 doubles.
  slots.pacfWork = arena.make<double>(2 * static_cast<int64_t>(largest));
  term.slots = &slots;
}

}  // namespace

// Must run before sspArmaWorkSize, which decides from the span whether to carve slots.
// Differencing multiplied in lengthens the AR side before the maximum is taken; differencing kept
// apart adds its own states afterwards. With all six orders 1 and season 12, the first gives
// max(26, 14) = 26 states and the second max(13, 14) + 13 = 27.
void sspBlockLagSpan(SspTrendArmaTerm& term) {
  const int64_t s = term.seasonLength;
  const int64_t differencing = differencingSpan(term);
  int64_t b = term.p + s * term.sp;
  if (term.differencedNotDiffuse == 0) b += differencing;
  const int64_t c = term.q + s * term.sq;
  int64_t span = b <= 0 && c <= 0 ? 1 : std::max(b, c + 1);
  if (term.differencedNotDiffuse != 0) span += differencing;
  term.stateSpan = static_cast<int32_t>(span);
}

int32_t sspCountActiveTerms(const SspTrendArmaTerm& term) {
  int32_t terms[4];
  partTerms(term, terms);
  return terms[0] + terms[1] + terms[2] + terms[3];
}

// Estimated parts take consecutive parameter numbers from first, and a part with nothing to
// estimate gets -1, which coefficientsFromPacf skips. Term counts 2, 0, 1, 0 with first = 3 give
// 3, -1, 5, -1.
void sspNumberArmaParts(SspTrendArmaTerm& term, int32_t first) {
  int32_t terms[4];
  partTerms(term, terms);
  for (int32_t part = 0; part < 4; ++part) {
    term.firstParm[part] = terms[part] > 0 ? first : -1;
    first += terms[part];
  }
}

// The caller provides room for 2g + 1 terms, g being d + s * D, since a multiplication briefly
// more than doubles the list before merging. For d = 2 and D = 0 the second pass holds lags 1, 2,
// 1 with coefficients 1, -1, 1, which merge to 2 at lag 1 and -1 at lag 2.
int32_t sspOrderTerms(int32_t d, int32_t D, int32_t s, SspLagPolynomial& record) {
  // The polynomial 1 - sum c_k B^lag_k times (1 - B^m) adds (m, 1) and (lag_k + m, -c_k) to
  // the terms; merging after each factor keeps the count at most the degree.
  int32_t count = 0;
  const auto multiply = [&](int32_t m) {
    // Fixed before the loop, which appends to the same arrays: a moving bound would multiply the
    // new terms again.
    const int32_t before = count;
    for (int32_t k = 0; k < before; ++k) {
      record.lags[count] = record.lags[k] + m;
      record.coefficients[count++] = -record.coefficients[k];
    }
    record.lags[count] = m;
    record.coefficients[count++] = 1.0;
    count = ssnSortMergeTerms(record.lags, record.coefficients, count);
  };
  for (int32_t k = 0; k < d; ++k) multiply(1);
  for (int32_t k = 0; k < D; ++k) multiply(s);
  record.lagCount = count;
  return count;
}

// Replaces the polynomial records with new ones, so coefficients held earlier are lost unless the
// caller saves them, as sspLayArmaTermWork does. The polynomial counts must cover each positive
// order, because the records are filled without a bound check.
int32_t sspArmaWorkSize(SspTrendArmaTerm& term, SspStepAlloc& arena) {
  const int32_t s = term.seasonLength;
  term.arPolynomials = arena.make<SspLagPolynomial>(term.arPolynomialCount);
  int32_t k = 0;
  if (term.p > 0) fillPolynomial(term.arPolynomials[k++], term.p, 1, arena);
  if (term.sp > 0) fillPolynomial(term.arPolynomials[k], term.sp, s, arena);
  term.maPolynomials = arena.make<SspLagPolynomial>(term.maPolynomialCount);
  k = 0;
  if (term.q > 0) fillPolynomial(term.maPolynomials[k++], term.q, 1, arena);
  if (term.sq > 0) fillPolynomial(term.maPolynomials[k], term.sq, s, arena);
  // The stationarity test needs two doubles per lag of the largest lag.
  const int64_t largest = std::max<int64_t>(
      {1, term.p, static_cast<int64_t>(s) * term.sp, term.q, static_cast<int64_t>(s) * term.sq});
  term.work = arena.make<SspTrendWork>();
  term.work->size = static_cast<int32_t>(2 * largest);
  term.work->doubles = arena.make<double>(2 * largest);

  term.differencing = SspLagPolynomial{};
  const int64_t g = differencingSpan(term);
  // Beyond the limit the recursion stays empty; sspArmaElementRows then builds one of its own for
  // the call.
  if (g > 0 && g <= kLargestArmaOrder) {
    term.differencing.lags = arena.make<int32_t>(2 * g + 1);
    term.differencing.coefficients = arena.make<double>(2 * g + 1);
    sspOrderTerms(term.d, term.sd, s, term.differencing);
  }
  term.slots = nullptr;
  // Outside these bounds slots stays null, which sspArmaElementMoments and sspArmaBlockIndex
  // report as 1 and sspArmaSlotOf as -1.
  if (term.stateSpan >= 1 && term.stateSpan <= kLargestArmaOrder && (g == 0 || g <= term.stateSpan))
    carveSlots(term, arena);
  return 0;
}

void sspLayArmaTermWork(SspTrendArmaTerm& term, SspStepAlloc& arena) {
  // The records held before (at most a regular and a seasonal factor a side), by value.
  const auto held = [](const SspLagPolynomial* polys, int32_t count, int32_t k) {
    return polys != nullptr && k < count ? polys[k] : SspLagPolynomial{};
  };
  const SspLagPolynomial ar[2] = {held(term.arPolynomials, term.arPolynomialCount, 0),
                                  held(term.arPolynomials, term.arPolynomialCount, 1)};
  const SspLagPolynomial ma[2] = {held(term.maPolynomials, term.maPolynomialCount, 0),
                                  held(term.maPolynomials, term.maPolynomialCount, 1)};
  // The span comes first because sspArmaWorkSize reads it. The old coefficients go back last, into
  // arrays the slots already view, so the slots see them too.
  sspBlockLagSpan(term);
  sspArmaWorkSize(term, arena);
  const auto keep = [](const SspLagPolynomial& from, SspLagPolynomial& to) {
    // On a first layout no coefficients are held, and the new array is left as allocated.
    if (from.coefficients == nullptr || to.coefficients == nullptr) return;
    std::copy_n(from.coefficients, std::min(from.lagCount, to.lagCount), to.coefficients);
  };
  for (int32_t k = 0; k < std::min(term.arPolynomialCount, 2); ++k)
    keep(ar[k], term.arPolynomials[k]);
  for (int32_t k = 0; k < std::min(term.maPolynomialCount, 2); ++k)
    keep(ma[k], term.maPolynomials[k]);
}

// Built afresh on each call, so that a position, parameter numbers or variance flag set after
// carving are picked up. The block owns nothing: its pointers lead into the slots and the
// element's records. Without slots it comes back zeroed.
ArmaBlock sspArmaMomentsBlock(SspTrendArmaTerm& term) {
  ArmaBlock block{};
  SspArmaSlots* slots = term.slots;
  if (slots == nullptr) return block;
  block.blockStart = term.position;
  block.varianceDerivatives = term.varianceDependsOnParameters != 0 ? 1 : 0;
  block.lagSpan = term.seasonLength;
  block.lagOrderA = term.differencing.lagCount > 0 ? term.d : 0;
  block.lagOrderB = term.differencing.lagCount > 0 ? term.sd : 0;
  // The address one past the counted AR factors, where setFactorViews puts the differencing when
  // it is multiplied in. When it is kept apart that entry stays empty and excludeLagBlock is set.
  block.lagFactor = term.differencing.lagCount > 0 ? &slots->arFactors[slots->arFactorCount]
                                                    : nullptr;
  block.arFactorCount = slots->arFactorCount;
  block.arFactors = slots->arFactors;
  block.maFactorCount = slots->maFactorCount;
  block.maFactors = slots->maFactors;
  // A free flag needs both the estimation request and a positive order, the same condition under
  // which partTerms gives the part derivative rows.
  block.arFree = term.arEstimated != 0 && term.p > 0 ? 1 : 0;
  block.seasonalArFree = term.sarEstimated != 0 && term.sp > 0 ? 1 : 0;
  block.maFree = term.maEstimated != 0 && term.q > 0 ? 1 : 0;
  block.seasonalMaFree = term.smaEstimated != 0 && term.sq > 0 ? 1 : 0;
  block.dimension = term.stateSpan;
  block.excludeLagBlock = term.differencedNotDiffuse != 0 ? 1 : 0;
  block.covDerivs = slots->covSlots;
  block.initDerivs = slots->initSlots;
  block.transitionDerivs = slots->rowSlots;
  block.lagWork = &slots->lagWork;
  block.lagFactorWork = &slots->lagFactorWork;
  block.arLagCovDerivs = slots->lagCovDerivs;
  block.arLagInitDerivs = slots->lagInitDerivs;
  block.arPacfIndex = term.firstParm[kSspArmaAr];
  block.arCoefDerivs = slots->coefDerivs[kSspArmaAr];
  block.seasonalArPacfIndex = term.firstParm[kSspArmaSar];
  block.seasonalArCoefDerivs = slots->coefDerivs[kSspArmaSar];
  block.maPacfIndex = term.firstParm[kSspArmaMa];
  block.maCoefDerivs = slots->coefDerivs[kSspArmaMa];
  block.seasonalMaPacfIndex = term.firstParm[kSspArmaSma];
  block.seasonalMaCoefDerivs = slots->coefDerivs[kSspArmaSma];
  return block;
}

// Returns 1 when no slots were carved, otherwise the moments routine's own code. The derivatives
// land in the element's slots, overwriting those of the previous call.
int32_t sspArmaElementMoments(SspTrendArmaTerm& term, double variance, const double* parmValues,
                              int32_t stationary) {
  if (term.slots == nullptr) return 1;
  ArmaBlock block = sspArmaMomentsBlock(term);
  return ssnArmaBlockMoments(&block, variance, parmValues, stationary, term.slots->momentsWork);
}

// When the variance depends on the parameters it takes slot 0 and moves the columns up by one:
// column 0 is then in slot 1, otherwise in slot 0. A negative column or one past the carved slots
// gives -1.
int32_t sspArmaSlotOf(const SspTrendArmaTerm& term, int32_t column) {
  if (term.slots == nullptr || column < 0) return -1;
  const int32_t slot = column + (term.varianceDependsOnParameters != 0 ? 1 : 0);
  return slot < term.slots->slotCount ? slot : -1;
}

}  // namespace ssm
