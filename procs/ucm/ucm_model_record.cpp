// Fills the engine's component record from what the statements stored, with the checks that
// only the whole model can make.
#include "procs/ucm/ucm_model_record.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "engines/arima/stationarity.h"
#include "engines/ucm/input_placement.h"
#include "engines/ucm/spec_description.h"
#include "procs/ucm/ucm_message_numbers.h"

namespace ucm {
namespace {

// A cycle of period 2 that is still estimated starts just below the Nyquist frequency, where
// the cycle's parameter transform stays differentiable.
constexpr double kNearNyquist = 3.1259628393928294;
// Turns a period into a frequency in radians per observation: a period of 12 gives about 0.5236.
constexpr double kTwoPi = 6.283185307179586;

// Tells a value the user supplied from one left out. Infinities and NaN count as not given, so
// they lead to a free parameter rather than to an error.
bool given(double value) { return !rtIsMissing(value) && std::isfinite(value); }

// Thrown by the describer when the model is rejected or memory runs short; the status is set.
struct Stop {};

// Builds the record in one pass over the stored statements, writing straight into record.ucm. The
// counters it advances there (nseason, ntrseason, nbseason, nsplseason, ncycle) double as the next
// free index, so the record must arrive with them at zero and be described once. Any rejection
// leaves by Stop, with the record partly filled.
class Describer {
 public:
  Describer(UcpContext& context, UcpModelRecord& record)
      : context_(context), record_(record), u_(record.ucm) {}

  void run() {
    u_.noSmooth = context_.noSmooth ? 1 : 0;
    // The search of the engine's own fits, so that both give the same estimates; the run-wide
    // settings of the statements then override it.
    ucmDefaultSearchSettings(u_);
    // Must come before the OUTLIER test below, because runSettings() itself writes checkAO and
    // would switch the summary back on.
    runSettings();
    // The outlier summary is shown unless the OUTLIER statement leaves it no room.
    if (context_.outlierMaxNum <= 0) u_.checkAO = 0;
    irregular();
    walks();
    autoreg();
    seasons();
    blockSeasons();
    splineSeasons();
    cycles();
    regressors();
    transfers();
    depLags();
    // Taken last, since the component methods above add to breakChecks as they go; any earlier and
    // the later components' checks would be left out.
    u_.nstsh = record_.breakChecks;
  }

 private:
  void reject(int32_t number, const std::vector<std::string>& arguments, const UcpComponent* at) {
    // With kMsgNone nothing is logged, but the status is still raised and the description still
    // stops.
    if (number != 0)
      ucpMessage(context_, kProcError, number, arguments, at != nullptr ? at->line : 0,
                 at != nullptr ? at->column : 0);
    // The larger of the two statuses is kept, so a more serious one set earlier is not lowered.
    context_.status = std::max(context_.status, int32_t{kProcStatusStatementError});
    throw Stop{};
  }
  void outOfMemory(const char* what) {
    if (what != nullptr) ucpMessage(context_, kProcError, kMsgNoMemoryFor, {what});
    context_.status = std::max(context_.status, int32_t{kProcStatusNoMemory});
    throw Stop{};
  }
  template <class T>
  T* allocate(int64_t n, const char* what = nullptr) {
    T* block = record_.store.allocate<T>(n);
    // A null block for zero elements is accepted as an empty array; it counts as a failure only
    // when something was asked for.
    if (block == nullptr && n > 0) outOfMemory(what);
    return block;
  }

  // The settings of the whole run: the diagnostic levels give the variance transform and the
  // derivative method (finite differences: the objective alone), the profile code and the
  // profiling decision, the tolerances and diffuse-step options of estimation and forecasting,
  // and the outlier switches (the summary unless NOPRINT suppressed it; the break details when
  // DETAIL or ALLCOMP asked for them).
  void runSettings() {
    const UcpRunSettings& r = context_.run;
    record_.settings = r;
    u_.estimation.varianceTransform = static_cast<uint8_t>(r.check.transformLevel);
    u_.estimation.gradientMethod = static_cast<uint8_t>(r.check.derivativeLevel);
    u_.estimation.technique = r.check.derivativeLevel == 0 ? 0 : 1;
    u_.estimation.noProfile = context_.profileCode != 0 ? 1 : 0;
    u_.syntaxPROFILE = context_.profileCode;
    u_.PROFILE = r.profiling ? 1 : 0;
    u_.extraDiffuse_est = r.estimateExtraDiffuse;
    u_.extraDiffuse_for = r.forecastExtraDiffuse;
    u_.estimation.dtolEstimate = r.dtolEstimate;
    u_.forecast.dtolForecast = r.dtolForecast;
    u_.nfilt = r.nfilt;
    u_.noEstCheck = r.noEstCheck ? 1 : 0;
    u_.useUtil = r.useUtil ? 1 : 0;
    u_.checkAO = r.outlierSummary ? 1 : 0;
    u_.checkSTBreak = r.outlierDetail || r.outlierAllComponents ? 1 : 0;
    u_.estimation.marginalLikelihood = context_.alternateLikelihoodRows;
    u_.output.refitStatistics = r.fixedRegressorsOut ? 1 : 0;
    const UcpDepLag& deplag = context_.depLag;
    u_.estimation.depLagStart = deplag.present && deplag.estimateFromScratch ? 1 : 0;
  }

  // A starting variance: missing when not given (then free), a fixed value as it is, a
  // starting value at least 1e-6. Negative values reject the model.
  void variance(const UcpComponent& c, const char* keyword, double& value, uint8_t& fixed,
                uint8_t& set) {
    // Counted before the variance is looked at, so a component whose variance is left free still
    // has its break check included.
    if (c.breakCheck) ++record_.breakChecks;
    if (!given(c.variance)) {
      value = kRtMissing;
      fixed = 0;
      set = 0;
      return;
    }
    if (c.variance < 0) reject(kMsgNegativeVariance, {keyword}, &c);
    // The floor applies to starting values only: 0 becomes 1e-6 when it is to be estimated, while
    // a variance fixed at 0 stays exactly 0.
    value = c.fixed ? c.variance : std::max(c.variance, 1e-6);
    fixed = c.fixed ? 1 : 0;
    set = 1;
  }

  // One factor polynomial per nonzero order: lags 1..p, then s, 2s, ..., P s. Given
  // coefficients are copied and checked; `names` are the options that gave them.
  UvFilter* factors(int32_t p, int32_t sp, int32_t s, const std::vector<double>& values,
                    const std::vector<double>& seasonalValues, int32_t failure, const char* name,
                    const char* seasonalName, const UcpComponent& c, const char* memoryWhat,
                    int32_t& count) {
    // A factor of order 0 gets no entry, so the seasonal factor is at index 0 when it stands
    // alone. With p = 1, sp = 2 and s = 12 there are two factors, with lags {1} and {12, 24}.
    count = (p > 0 ? 1 : 0) + (sp > 0 ? 1 : 0);
    if (count == 0) return nullptr;
    UvFilter* filters = allocate<UvFilter>(count, memoryWhat);
    // One scratch block serves both factors, so it is sized by the larger of their highest lags, p
    // or sp * s.
    double* work = allocate<double>(2 * std::max(p, sp * s), memoryWhat);
    struct Part {
      int32_t order, step;
      const std::vector<double>* values;
      const char* name;
    };
    int32_t k = 0;
    for (const Part& part :
         {Part{p, 1, &values, name}, Part{sp, s, &seasonalValues, seasonalName}}) {
      if (part.order <= 0) continue;
      UvFilter& f = filters[k++];
      f.termCount = part.order;
      f.lags = allocate<int32_t>(part.order, memoryWhat);
      f.coefficients = allocate<double>(part.order, memoryWhat);
      for (int32_t j = 0; j < part.order; ++j) f.lags[j] = (j + 1) * part.step;
      // A list whose length differs from the order is neither copied nor checked; this is also the
      // path taken when no start values were given.
      if (static_cast<int32_t>(part.values->size()) != part.order) continue;
      std::copy(part.values->begin(), part.values->end(), f.coefficients);
      // A result of 0 means the polynomial is not stationary as given; the message then names the
      // option that supplied this factor.
      if (ucpCheckLagPolynomial(f.lags, f.coefficients, f.termCount, work) == 0)
        reject(failure, {part.name}, &c);
    }
    return filters;
  }

  void irregular() {
    const UcpIrregular& c = context_.irregular;
    if (!c.present) return;
    u_.irregPresent = 1;
    UvIrregular& r = u_.Irregular;
    variance(c, "IRREGULAR", r.variance, r.noest, r.set);
    r.checkBreak = c.breakCheck ? 1 : 0;
    r.smult = c.s;
    r.p = c.p;
    r.sp = c.sp;
    r.q = c.q;
    r.sq = c.sq;
    r.noestar = c.fixAr ? 1 : 0;
    r.noestsar = c.fixSar ? 1 : 0;
    r.noestma = c.fixMa ? 1 : 0;
    r.noestsma = c.fixSma ? 1 : 0;
    r.arPoly = factors(c.p, c.sp, c.s, c.ar, c.sar, kMsgIrregularStartNotStationary,
                       "AR=", "SAR=", c, "AR polynomial in the IRREGULAR component", r.narfact);
    r.maPoly = factors(c.q, c.sq, c.s, c.ma, c.sma, kMsgIrregularStartNotStationary,
                       "MA=", "SMA=", c, "MA polynomial in the IRREGULAR component", r.nmafact);
  }

  void walks() {
    struct Walk {
      const UcpComponent* c;
      uint8_t* present;
      UvWalk* r;
      const char* keyword;
    };
    // Level and slope are filled by the same code; the keyword is what the message for a negative
    // variance quotes.
    for (const Walk& w : {Walk{&context_.level, &u_.levelPresent, &u_.Level, "LEVEL"},
                          Walk{&context_.slope, &u_.slopePresent, &u_.Slope, "SLOPE"}}) {
      if (!w.c->present) continue;
      *w.present = 1;
      variance(*w.c, w.keyword, w.r->variance, w.r->noest, w.r->set);
      w.r->checkBreak = w.c->breakCheck ? 1 : 0;
    }
  }

  void autoreg() {
    const UcpAutoreg& c = context_.autoreg;
    if (!c.present) return;
    u_.autoregPresent = 1;
    UvAutoreg& r = u_.Autoreg;
    variance(c, "AUTOREG", r.variance, r.noest_variance, r.set_variance);
    r.checkBreak = c.breakCheck ? 1 : 0;
    r.stationary = 1;
    if (!given(c.rho)) {
      r.rho = kRtMissing;
      return;
    }
    // A starting value is kept inside the open interval (-1, 1), so 1.0 starts at 0.999. A fixed
    // value is taken exactly as given.
    r.rho = c.rhoFixed ? c.rho : std::clamp(c.rho, -0.999, 0.999);
    r.noest_rho = c.rhoFixed ? 1 : 0;
    r.set_rho = 1;
  }

  void seasons() {
    const auto& all = context_.seasons;
    // The seasons go into two arrays, one for those without a harmonic list and one for those
    // with. Counting first gives each array its exact size, which the two counters then fill up
    // to.
    const auto plainCount = std::count_if(all.begin(), all.end(),
                                          [](const UcpSeason& s) { return !s.hasHarmonicList; });
    u_.Season = allocate<UvSeason>(plainCount);
    u_.TrSeason = allocate<UvTrSeason>(static_cast<int64_t>(all.size()) - plainCount);
    for (size_t i = 0; i < all.size(); ++i) {
      const UcpSeason& c = all[i];
      for (size_t j = 0; j < i; ++j) {
        const UcpSeason& other = all[j];
        // Only seasons of equal length can clash. Two without a list always do, a listed one
        // always clashes with an unlisted one, and two listed ones clash when they share a
        // harmonic: {1, 2} and {3} may stand together for length 12, {1, 2} and {2, 3} may not.
        if (other.length != c.length) continue;
        if (!c.hasHarmonicList && !other.hasHarmonicList)
          reject(kMsgSeasonLengthTwice, {std::to_string(c.length)}, &c);
        if (c.hasHarmonicList != other.hasHarmonicList) reject(kMsgNone, {}, &c);
        if (sharesHarmonic(c.harmonics, other.harmonics)) reject(kMsgNone, {}, &c);
      }
      if (!c.hasHarmonicList) {
        UvSeason& r = u_.Season[u_.nseason++];
        variance(c, "SEASONAL", r.variance, r.noest, r.set);
        r.slength = c.length;
        r.type = c.trigonometric ? 1 : 0;
        // Keeps the position in statement order, which the split into two arrays would otherwise
        // lose. For an unlisted, a listed and another unlisted season, Season holds indexes 0 and
        // 2 and TrSeason holds 1.
        r.sindex = static_cast<int32_t>(i);
        r.checkBreak = c.breakCheck ? 1 : 0;
        continue;
      }
      UvTrSeason& r = u_.TrSeason[u_.ntrseason++];
      variance(c, "SEASONAL", r.variance, r.noest, r.set);
      r.slength = c.length;
      r.nharm = static_cast<int32_t>(c.harmonics.size());
      r.harm = allocate<int32_t>(r.nharm);
      std::copy(c.harmonics.begin(), c.harmonics.end(), r.harm);
      r.sindex = static_cast<int32_t>(i);
      r.checkBreak = c.breakCheck ? 1 : 0;
    }
  }

  static bool sharesHarmonic(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    return std::any_of(a.begin(), a.end(),
                       [&b](int32_t h) { return std::find(b.begin(), b.end(), h) != b.end(); });
  }

  void blockSeasons() {
    const auto& all = context_.blockSeasons;
    u_.BlockSeason = allocate<UvBlockSeason>(static_cast<int64_t>(all.size()));
    for (size_t i = 0; i < all.size(); ++i) {
      const UcpBlockSeason& c = all[i];
      // Only the earlier entries are searched, so the message is placed at the later of the two
      // statements.
      for (size_t j = 0; j < i; ++j)
        if (all[j].blocks == c.blocks && all[j].blockSize == c.blockSize)
          reject(kMsgBlockSeasonTwice, {std::to_string(c.blocks), std::to_string(c.blockSize)}, &c);
      UvBlockSeason& r = u_.BlockSeason[u_.nbseason++];
      variance(c, "BLOCKSEASONAL", r.variance, r.noest, r.set);
      r.slength = c.blocks;
      r.blocksize = c.blockSize;
      r.offset = c.offset;
      r.type = c.trigonometric ? 1 : 0;
      r.checkBreak = c.breakCheck ? 1 : 0;
    }
  }

  void splineSeasons() {
    const auto& all = context_.splineSeasons;
    u_.SplineSeason = allocate<UvSplineSeason>(static_cast<int64_t>(all.size()));
    for (const UcpSplineSeason& c : all) {
      UvSplineSeason& r = u_.SplineSeason[u_.nsplseason++];
      if (c.breakCheck) ++record_.breakChecks;
      // Spline seasons take their variance as given; the engine checks it.
      r.variance = given(c.variance) ? c.variance : kRtMissing;
      r.noest = c.fixed && given(c.variance) ? 1 : 0;
      r.set = given(c.variance) ? 1 : 0;
      r.slength = c.length;
      r.offset = c.offset;
      r.degree = c.degree;
      r.checkBreak = c.breakCheck ? 1 : 0;
      r.knotSpace = allocate<UvKnotList>(1);
      r.knotSpace->nknots = static_cast<int32_t>(c.knots.size());
      r.knotSpace->knots = allocate<int32_t>(r.knotSpace->nknots);
      // The record holds these knots as integers, so each is rounded to the nearest whole number,
      // halves away from zero: 3.5 becomes 4.
      for (size_t k = 0; k < c.knots.size(); ++k)
        r.knotSpace->knots[k] = static_cast<int32_t>(std::lround(c.knots[k]));
    }
  }

  void cycles() {
    const auto& all = context_.cycles;
    u_.Cycle = allocate<UvCycle>(static_cast<int64_t>(all.size()));
    for (const UcpCycle& c : all) {
      // ncycle is raised only at the end of the loop body, so this entry is not yet counted and
      // the duplicate search below compares it with the earlier cycles alone.
      UvCycle& r = u_.Cycle[u_.ncycle];
      variance(c, "CYCLE", r.variance, r.noest_variance, r.set_variance);
      r.order = c.order;
      // A damping kept at exactly 1 makes the cycle a nonstationary one, its start diffuse.
      r.stationary = given(c.rho) && c.rhoFixed && c.rho == 1.0 ? 0 : 1;
      r.checkBreak = c.breakCheck ? 1 : 0;
      r.rho = kRtMissing;
      if (given(c.rho)) {
        // The lower bound differs from the autoregression's: an estimated damping starts between
        // 1e-6 and 0.999, so a start of 0 becomes 1e-6.
        r.rho = c.rhoFixed ? c.rho : std::clamp(c.rho, 1e-6, 0.999);
        r.noest_rho = c.rhoFixed ? 1 : 0;
        r.set_rho = 1;
      }
      r.lambda = kRtMissing;
      if (given(c.period)) {
        if (c.period < 2) reject(kMsgCyclePeriodNotAboveTwo, {}, &c);
        // The constant equals 2 pi / 2.01, so an estimated period from 2 to 2.01 starts as if it
        // were 2.01. A fixed period of 2 gives pi itself.
        r.lambda = !c.periodFixed && c.period <= 2.01 ? kNearNyquist : kTwoPi / c.period;
        r.noest_period = c.periodFixed ? 1 : 0;
        r.set_period = 1;
      }
      for (int32_t j = 0; j < u_.ncycle; ++j)
        if (given(r.lambda) && given(u_.Cycle[j].lambda) && u_.Cycle[j].lambda == r.lambda)
          reject(kMsgCyclePeriodTwice, {}, &c);
      ++u_.ncycle;
    }
  }

  // MODEL regressors, then each RANDOMREG statement's variables, then the spline regressors.
  void regressors() {
    // The counts are needed before the single inputInfo array is allocated; k then runs through it
    // once in the same order. With 2 regressors, random groups of 3 and 1 variables and 1 spline,
    // nindep is 7, the random entries are 2 to 5 and the spline is 6.
    int32_t randomCount = 0;
    for (const UcpRandomReg& reg : context_.randomRegs)
      randomCount += static_cast<int32_t>(reg.variables.size());
    const auto splineCount = static_cast<int32_t>(context_.splineRegs.size());
    u_.nindep = context_.regressorCount + randomCount + splineCount;
    u_.nx = context_.regressorCount;
    u_.nrand = randomCount;
    u_.nsplreg = splineCount;
    u_.nrandGroupSize = static_cast<int32_t>(context_.randomRegs.size());
    u_.randGroupSize = allocate<int32_t>(u_.nrandGroupSize);
    u_.inputInfo = allocate<UvInputInfo>(u_.nindep);
    int32_t k = 0;
    for (int32_t r = 0; r < context_.regressorCount; ++r) {
      UvInputInfo& input = u_.inputInfo[k++];
      input.variance = 0;
      // An ordinary regressor has a coefficient that does not vary over time, expressed as a
      // variance held at 0.
      input.noest = 1;
      input.minInput = input.maxInput = kRtMissing;
    }
    for (size_t g = 0; g < context_.randomRegs.size(); ++g) {
      const UcpRandomReg& reg = context_.randomRegs[g];
      u_.randGroupSize[g] = static_cast<int32_t>(reg.variables.size());
      for (size_t v = 0; v < reg.variables.size(); ++v) {
        UvInputInfo& input = u_.inputInfo[k++];
        // Each variable of a group gets its own entry with the statement's variance, so a break
        // check on a group of 3 variables adds 3 to the count.
        randomVariance(reg, input);
        input.Random = 1;
        input.minInput = input.maxInput = kRtMissing;
      }
    }
    for (const UcpSplineReg& reg : context_.splineRegs) {
      UvInputInfo& input = u_.inputInfo[k++];
      randomVariance(reg, input);
      input.Random = 1;
      input.splineType = 1;
      input.degree = reg.degree;
      // Listed knots take precedence over a knot count. With a count alone, the array below is
      // still allocated at full size, but no interior knots are copied into it.
      input.nKnots = reg.knots.empty() ? reg.knotCount : static_cast<int32_t>(reg.knots.size());
      input.nknotsGiven = reg.knots.empty() ? 1 : 0;
      input.knots = allocate<double>(int64_t{input.nKnots} + 2 * int64_t{input.degree});
      // Interior knots sit after the lower pads, which the engine writes.
      std::copy(reg.knots.begin(), reg.knots.end(), input.knots + input.degree);
      input.minInput = reg.min;
      input.maxInput = reg.max;
    }
  }

  // The variance of a random or spline regressor is copied as given and held at that value
  // when the statement says NOEST (the listing shows it among the fixed parameters).
  void randomVariance(const UcpComponent& c, UvInputInfo& input) {
    if (c.breakCheck) ++record_.breakChecks;
    input.variance = given(c.variance) ? c.variance : kRtMissing;
    input.set = given(c.variance) ? 1 : 0;
    input.noest = c.fixed && given(c.variance) ? 1 : 0;
    input.checkBreak = c.breakCheck ? 1 : 0;
  }

  void transfers() {
    const auto& all = context_.transfers;
    if (all.empty()) return;
    auto* items = allocate<UcmInputItem>(static_cast<int64_t>(all.size()));
    // Each design row holds the model's inputs, then every item's lagged input columns.
    int32_t column = u_.nindep;
    for (size_t i = 0; i < all.size(); ++i) {
      const UcpTransfer& c = all[i];
      UcmInputItem& item = items[i];
      item.inputCount = static_cast<int32_t>(c.lags.size());
      item.firstInput = column;
      column += item.inputCount;
      item.arOrder = c.den;
      item.seasonalArOrder = c.sden;
      item.seasonLength = c.s;
      item.startLevelGiven = given(c.start) ? 1 : 0;
      item.startLevel = given(c.start) ? c.start : 0.0;
      int32_t count = 0;
      const UvFilter* parts =
          factors(c.den, c.sden, c.s, c.denValues, c.sdenValues, kMsgTransferStartNotStationary,
                  "DENVAL=", "SDENVAL=", c, nullptr, count);
      if (count > 0) {
        // The coefficients in the engine's order (nonseasonal, then seasonal); given ones are
        // start values, or held fixed under NOEST.
        item.denominator = allocate<double>(int64_t{c.den} + c.sden, nullptr);
        // Joins the separate factor arrays into one: with den = 2 and sden = 1, entries 0 and 1
        // are nonseasonal and entry 2 is seasonal. An absent factor takes no room, so the total is
        // always den + sden.
        int32_t at = 0;
        for (int32_t f = 0; f < count; ++f)
          for (int32_t j = 0; j < parts[f].termCount; ++j)
            item.denominator[at++] = parts[f].coefficients[j];
        item.denominatorGiven = !c.denValues.empty() || !c.sdenValues.empty() ? 1 : 0;
        // NOEST has no effect on a denominator without start values, since there is nothing to
        // hold it at; it is then estimated.
        item.denominatorFixed = c.fixed && item.denominatorGiven ? 1 : 0;
      }
      // With dependent lags the model keeps its regression columns apart from the loadings a
      // denominator rewrites: not carried.
      if (count > 0 && context_.depLag.present) {
        const bool named = c.variable >= 0 && c.variable < std::ssize(context_.variables);
        reject(kMsgTransferDenominatorWithDeplag,
               {named ? context_.variables[c.variable].name : std::string("the input")}, &c);
      }
      if (c.breakCheck) ++record_.breakChecks;
    }
    u_.transferInputCount = static_cast<int32_t>(all.size());
    u_.transferInputs = items;
  }

  void depLags() {
    const UcpDepLag& c = context_.depLag;
    if (!c.present) return;
    u_.deplagsPresent = 1;
    UvDepLags& r = u_.Deplags;
    r.noest = c.fixed ? 1 : 0;
    r.nfactor = static_cast<int32_t>(c.lagGroups.size());
    r.filt = allocate<UvFilter>(r.nfactor, "dependent lag polynomial");
    // Runs on across the lag groups, since the coefficients come as one flat list. For lags (1
    // 2)(12) and values 0.5, 0.2, 0.3, the second group receives 0.3.
    size_t k = 0;
    for (int32_t g = 0; g < r.nfactor; ++g) {
      const std::vector<int32_t>& lags = c.lagGroups[g];
      UvFilter& f = r.filt[g];
      f.termCount = static_cast<int32_t>(lags.size());
      f.lags = allocate<int32_t>(f.termCount, "dependent lag polynomial");
      f.coefficients = allocate<double>(f.termCount, "dependent lag polynomial");
      for (int32_t j = 0; j < f.termCount; ++j, ++k) {
        f.lags[j] = lags[j];
        // Lags beyond the end of the list start at 0; values beyond the last lag are not read.
        f.coefficients[j] = k < c.phi.size() ? c.phi[k] : 0.0;
      }
      // The factors are multiplied together, so their highest lags add up: (1 2)(12) reaches back
      // 2 + 12 = 14 observations. The maximum is searched for because the lags need not be in
      // order here.
      if (!lags.empty()) r.maxdegree += *std::max_element(lags.begin(), lags.end());
    }
  }

  UcpContext& context_;
  UcpModelRecord& record_;
  uv_ucm& u_;
};

}  // namespace

// Returns 1 when the polynomial passes as given and 0 when it does not. The coefficients are
// changed during the call and restored before it returns, so they must be writable and must not be
// read by others meanwhile.
int32_t ucpCheckLagPolynomial(const int32_t* lags, double* coefficients, int32_t count,
                              double* work) {
  for (int32_t j = 0; j < count; ++j) coefficients[j] = -coefficients[j];
  // The signs are turned for this call and turned back straight after it. A factor below 1 means
  // the coefficients would have to be shrunk to become stationary, which counts as a failure.
  const double shrink = armStationaryShrink(lags, coefficients, count, work);
  for (int32_t j = 0; j < count; ++j) coefficients[j] = -coefficients[j];
  return shrink >= 1.0 ? 1 : 0;
}

// The furthest any transfer function reaches back, counting its delay: a delay of 2 with lags 0, 1
// and 3 gives 5. Without transfer functions or lags the result is 0.
int32_t ucpMaxLagSpan(const std::vector<UcpTransfer>& transfers) {
  int32_t span = 0;
  for (const UcpTransfer& tf : transfers)
    for (int32_t lag : tf.lags) span = std::max(span, tf.delay + lag);
  return span;
}

// The caller must test the returned status before using the record. It is the context's running
// status, so one raised before this call comes back as well, even when the description itself
// succeeds.
int32_t ucpDescribeModel(UcpContext& context, UcpModelRecord& record) {
  try {
    Describer(context, record).run();
  } catch (const Stop&) {
  } catch (const std::bad_alloc&) {
    // Covers the strings and vectors built for message arguments, whose allocation failures do not
    // pass through outOfMemory().
    context.status = std::max(context.status, int32_t{kProcStatusNoMemory});
  }
  return context.status;
}

}  // namespace ucm
