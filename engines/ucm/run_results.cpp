// The result record's layout: the record and its per-element arrays zero-filled from the pool,
// and every double array of fixed length carved, in field order, out of one further block
// whose size a first pass over the same carving counts.
#include "engines/ucm/run_results.h"

#include <cstring>

#include "statespace/pool_slices.h"

using ssn_detail::allocateZeroed;
using ssn_detail::SliceCarver;

namespace {

// An absent component counts 0 whatever its noest holds, so callers may pass the flag of a
// component that is not in the model.
int32_t freeCount(bool present, uint8_t noest) { return present && noest == 0 ? 1 : 0; }

// Carves the record's double arrays (a first pass with a null area only counts).
class Layout {
 public:
  // The record's n and L must be set before this runs. The sum is widened to 64 bits first, so a
  // long span plus its lead cannot overflow.
  Layout(UcmRunResults& r, const uv_ucm& u, SliceCarver& carver)
      : r_(r), u_(u), c_(carver), perTime_(int64_t{r.n} + r.L) {}

  // The order of the takes is the memory layout. The walk reads only counts, lengths and the
  // output option, never the arrays it places, so two passes over an unchanged record ask for the
  // same slices. Changing a count between the passes would make the second one disagree with the
  // size counted.
  void run() {
    for (double** series : {&r_.predicted, &r_.residual, &r_.predictionVariance, &r_.fourth,
                            &r_.smoothed, &r_.smoothedVariance})
      c_.take(*series, perTime_);
    for (UcmArmaGroupResults& group : r_.irregular.arma) {
      c_.take(group.estimates, group.count);
      c_.take(group.variances, group.count);
      c_.take(group.initial, group.count);
    }
    // Component series are carved whether or not the component is present, so presence has to be
    // read from the flags and not from these pointers.
    series(r_.irregular.series);
    series(r_.level.series);
    series(r_.slope.series);
    series(r_.autoreg.series);
    for (int32_t i = 0; i < r_.seasonCount; ++i) {
      UcmSeasonResults& s = r_.seasons[i];
      // Sized by the season's length rather than by harmonicCount, which stays 0 for the seasons
      // taken from u.Season.
      c_.take(s.harmonicStatistics, s.length);
      c_.take(s.harmonicPValues, s.length);
      series(s.series);
    }
    for (int32_t i = 0; i < r_.blockSeasonCount; ++i) series(r_.blockSeasons[i].series);
    for (int32_t i = 0; i < r_.splineSeasonCount; ++i) series(r_.splineSeasons[i].series);
    for (int32_t i = 0; i < r_.cycleCount; ++i) series(r_.cycles[i].series);
    c_.take(r_.regressionEstimates, r_.regressionCapacity);
    c_.take(r_.regressionVariances, r_.regressionCapacity);
    c_.take(r_.depLags.initial, r_.depLags.count);
    c_.take(r_.depLags.estimates, r_.depLags.count);
    c_.take(r_.depLags.standardErrors, r_.depLags.count);
    // Held in 64 bits so that k * (k + 1) is not formed in 32. The covariance has room for one
    // triangle with its diagonal: k = 3 takes 6 doubles, not 9.
    const int64_t k = r_.paramCount;
    if (k > 0) {
      c_.take(r_.coordinates, k);
      c_.take(r_.variances, k);
      c_.take(r_.covariance, k * (k + 1) / 2);
    }
    for (UcmComponentSeries& block : r_.decomposition) series(block);
    c_.take(r_.summaryPredictions, r_.n);
    c_.take(r_.summaryResiduals, r_.n);
    c_.take(r_.summaryVariances, r_.n);
    // Without this option nothing is carved here, and the pointers keep the null of the
    // zero-filled record.
    if (u_.output.finalState != 0) {
      const int64_t R = r_.regressionCapacity;
      c_.take(r_.finalState, R);
      c_.take(r_.finalStateCovariance, R * (R + 1) / 2);
      // The loop variable is a reference to the pointer, because a copy would receive the slice
      // and leave the record's own entry unset.
      for (double*& further : r_.further) c_.take(further, r_.n);
    }
    for (int32_t i = 0; i < r_.inputCount; ++i) {
      c_.take(r_.inputs[i].effect, perTime_);
      c_.take(r_.inputs[i].effectVariance, perTime_);
    }
  }

 private:
  // Takes five arrays of n + L doubles: with n = 100 and L = 12, one component uses 560.
  void series(UcmComponentSeries& s) {
    for (double** array :
         {&s.filtered, &s.filteredVariance, &s.third, &s.smoothed, &s.smoothedVariance})
      c_.take(*array, perTime_);
  }

  UcmRunResults& r_;
  const uv_ucm& u_;
  SliceCarver& c_;
  int64_t perTime_;
};

// Needs the counts already set in the record, and fills in the season lengths that Layout reads
// afterwards. It stops at the first failed allocation and releases nothing itself.
bool allocateTables(HostPool* pool, const uv_ucm& u, UcmRunResults& r) {
  r.seasons = allocateZeroed<UcmSeasonResults>(pool, r.seasonCount);
  r.blockSeasons = allocateZeroed<UcmBlockSeasonResults>(pool, r.blockSeasonCount);
  r.splineSeasons = allocateZeroed<UcmBlockSeasonResults>(pool, r.splineSeasonCount);
  r.cycles = allocateZeroed<UcmCycleResults>(pool, r.cycleCount);
  r.inputs = allocateZeroed<UcmInputResults>(pool, r.inputCount);
  r.regressionFlags = allocateZeroed<int32_t>(pool, r.regressionFlagCount);
  if (r.seasons == nullptr || r.blockSeasons == nullptr || r.splineSeasons == nullptr ||
      r.cycles == nullptr || r.inputs == nullptr || r.regressionFlags == nullptr)
    return false;
  for (int32_t i = 0; i < u.nseason; ++i) {
    UcmSeasonResults& s = r.seasons[i];
    s.seasonIndex = u.Season[i].sindex;
    s.length = u.Season[i].slength;
    s.type = u.Season[i].type;
  }
  for (int32_t i = 0; i < u.ntrseason; ++i) {
    // These seasons follow those of u.Season in the same table: with nseason = 2, TrSeason[0]
    // lands in entry 2.
    UcmSeasonResults& s = r.seasons[u.nseason + i];
    const UvTrSeason& from = u.TrSeason[i];
    s.seasonIndex = from.sindex;
    s.length = from.slength;
    s.type = 1;
    s.harmonicCount = from.nharm;
    s.harmonics = allocateZeroed<int32_t>(pool, from.nharm);
    if (s.harmonics == nullptr) return false;
    // The record keeps its own copy of the harmonic list. The guard avoids calling memcpy with a
    // possibly null source, which is undefined even for 0 bytes.
    if (from.nharm > 0) std::memcpy(s.harmonics, from.harm, sizeof(int32_t) * from.nharm);
  }
  // Runs after both loops above, since each has set the length of its own share of the seasons.
  for (int32_t i = 0; i < r.seasonCount; ++i) {
    UcmSeasonResults& s = r.seasons[i];
    s.harmonicDf = allocateZeroed<int32_t>(pool, s.length);
    if (s.harmonicDf == nullptr) return false;
  }
  for (int32_t i = 0; i < u.nbseason; ++i) {
    UcmBlockSeasonResults& s = r.blockSeasons[i];
    s.blocks = u.BlockSeason[i].slength;
    s.blockSize = u.BlockSeason[i].blocksize;
    s.offset = u.BlockSeason[i].offset;
    s.type = u.BlockSeason[i].type;
  }
  for (int32_t i = 0; i < u.nsplseason; ++i) r.splineSeasons[i].offset = u.SplineSeason[i].offset;
  for (int32_t i = 0; i < r.inputCount; ++i) {
    UcmInputResults& input = r.inputs[i];
    const UvInputInfo& info = u.inputInfo[i];
    input.random = info.Random;
    input.spline = info.splineType;
    // A spline input has one coefficient per basis column: degree 3 with 5 interior knots gives 9.
    // Any other input has one.
    input.coefficientCount = info.splineType ? info.degree + info.nKnots + 1 : 1;
    // Each table holds one pointer per coefficient, and these start null; the arrays they may
    // point to are not allocated here.
    for (double*** table :
         {&input.estimate, &input.estimateVariance, &input.secondEstimate, &input.secondVariance}) {
      *table = allocateZeroed<double*>(pool, input.coefficientCount);
      if (*table == nullptr) return false;
    }
  }
  if (u.nrandGroupSize > 0) {
    r.randomGroupSizes = allocateZeroed<int32_t>(pool, u.nrandGroupSize);
    if (r.randomGroupSizes == nullptr) return false;
    std::memcpy(r.randomGroupSizes, u.randGroupSize, sizeof(int32_t) * u.nrandGroupSize);
  }
  return true;
}

}  // namespace

// Counts the parameters not held fixed, as room for the coordinates, their variances and their
// covariance.
int32_t ucmResultParameterCapacity(const uv_ucm& u) {
  int32_t c = freeCount(u.irregPresent, u.Irregular.noest);
  // The orders count only when there is at least one factor. Each order is held or freed as a
  // whole: p = 2 and q = 1, both free and with no seasonal orders, add 3.
  if (u.irregPresent && (u.Irregular.narfact > 0 || u.Irregular.nmafact > 0)) {
    const UvIrregular& r = u.Irregular;
    c += (r.noestar ? 0 : r.p) + (r.noestsar ? 0 : r.sp) + (r.noestma ? 0 : r.q) +
         (r.noestsma ? 0 : r.sq);
  }
  c += freeCount(u.levelPresent, u.Level.noest) + freeCount(u.slopePresent, u.Slope.noest);
  c += freeCount(u.autoregPresent, u.Autoreg.noest_rho) +
       freeCount(u.autoregPresent, u.Autoreg.noest_variance);
  for (int32_t i = 0; i < u.nseason; ++i) c += freeCount(true, u.Season[i].noest);
  for (int32_t i = 0; i < u.ntrseason; ++i) c += freeCount(true, u.TrSeason[i].noest);
  for (int32_t i = 0; i < u.nbseason; ++i) c += freeCount(true, u.BlockSeason[i].noest);
  for (int32_t i = 0; i < u.nsplseason; ++i) c += freeCount(true, u.SplineSeason[i].noest);
  for (int32_t i = 0; i < u.ncycle; ++i) {
    const UvCycle& cycle = u.Cycle[i];
    c += freeCount(true, cycle.noest_rho) + freeCount(true, cycle.noest_period) +
         freeCount(true, cycle.noest_variance);
  }
  // One flag governs every lag coefficient, so either all terms of all factors count or none do.
  if (u.deplagsPresent && u.Deplags.noest == 0) {
    for (int32_t f = 0; f < u.Deplags.nfactor; ++f) c += u.Deplags.filt[f].termCount;
  }
  // One place is added per input, whatever its kind and even if its variance is held, so the total
  // can exceed the number of parameters actually estimated.
  return c + u.nindep;
}

int32_t ucmRegressionCapacity(const uv_ucm& u) {
  int32_t R = u.nindep;
  // Added for every input on top of the one above, without looking at splineType. A spline of
  // degree 3 with 5 knots therefore reserves 10 places, one more than its 9 basis columns.
  for (int32_t i = 0; i < u.nindep; ++i) R += u.inputInfo[i].degree + u.inputInfo[i].nKnots + 1;
  for (int32_t i = 0; i < u.nsplseason; ++i) {
    const UvSplineSeason& s = u.SplineSeason[i];
    // A spline season without a knotSpace counts as having no knots, so degree 3 reserves 4
    // places.
    R += s.degree + (s.knotSpace != nullptr ? s.knotSpace->nknots : 0) + 1;
  }
  return R;
}

// Sets the scalar counts first, then the tables whose lengths depend on them, then the double
// arrays sized from both. Returns null on a bad argument or a failed allocation; n and L may be 0.
UcmRunResults* ucmAllocWorkModel(HostPool* pool, const uv_ucm& u, int32_t n, int32_t L) {
  if (pool == nullptr || n < 0 || L < 0) return nullptr;
  auto* r = allocateZeroed<UcmRunResults>(pool, 1);
  if (r == nullptr) return nullptr;
  r->pool = pool;
  r->n = n;
  r->L = L;
  r->irregular.present = u.irregPresent;
  r->level.present = u.levelPresent;
  r->slope.present = u.slopePresent;
  r->autoreg.present = u.autoregPresent;
  r->autoreg.stationaryForm = u.Autoreg.stationary;
  r->seasonCount = u.nseason + u.ntrseason;
  r->chosenHarmonicSeasonCount = u.ntrseason;
  r->blockSeasonCount = u.nbseason;
  r->splineSeasonCount = u.nsplseason;
  r->cycleCount = u.ncycle;
  r->transferInputCount = u.transferInputCount;
  r->transferInputs = u.transferInputs;
  if (u.transferInputCount > 0) r->transferOption = u.transferOption;
  r->inputCount = u.nindep;
  r->inputColumns = u.nx;
  r->randomInputs = u.nrand;
  r->randomGroupCount = u.nrandGroupSize;
  r->depLags.present = u.deplagsPresent;
  r->depLags.estimated = u.deplagsPresent && u.Deplags.noest == 0;
  if (u.deplagsPresent)
    for (int32_t f = 0; f < u.Deplags.nfactor; ++f) r->depLags.count += u.Deplags.filt[f].termCount;
  r->paramCount = ucmResultParameterCapacity(u);
  r->regressionCapacity = ucmRegressionCapacity(u);
  r->regressionFlagCount = u.nindep + u.nsplseason;
  const UvIrregular& irregular = u.Irregular;
  const int32_t counts[4] = {irregular.p, irregular.sp, irregular.q, irregular.sq};
  // Listed in the same sequence as counts, so that index g pairs each order with its own flag.
  const uint8_t fixed[4] = {irregular.noestar, irregular.noestsar, irregular.noestma,
                            irregular.noestsma};
  for (int32_t g = 0; g < 4; ++g) {
    // An absent irregular component gets groups of length 0 even if its orders are set, which also
    // keeps estimated at 0.
    r->irregular.arma[g].count = u.irregPresent ? counts[g] : 0;
    r->irregular.arma[g].estimated = r->irregular.arma[g].count > 0 && fixed[g] == 0 ? 1 : 0;
  }
  if (!allocateTables(pool, u, *r)) return nullptr;

  // The counting pass also goes through the record's pointers, but its values do not matter
  // because the second pass sets every one of them again.
  SliceCarver counter(nullptr);
  Layout(*r, u, counter).run();
  // A single zero-filled block serves all the carved arrays, so none of them is an allocation of
  // its own that could be released separately.
  double* block = allocateZeroed<double>(pool, counter.used());
  if (block == nullptr) return nullptr;
  SliceCarver carver(block);
  Layout(*r, u, carver).run();
  return r;
}
