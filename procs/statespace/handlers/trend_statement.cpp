// The TREND statement handler, with the stationarity check of given ARMA coefficients.
#include "procs/statespace/handlers/trend_statement.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engines/arima/stationarity.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/model/arma_trend.h"
#include "procs/statespace/statements/component_grammar.h"
#include "procs/statespace/statements/option_slots.h"
#include "runtime/missing.h"

namespace ssm {

namespace {

constexpr const char* kWord = "TREND";

// Flags and slots are numbered separately, so the same number can occur in both: 12 is kFlagMatch
// here and kSlotP below.
constexpr int32_t kFlagRw = 1, kFlagLl = 2, kFlagDll = 3, kFlagDecay = 5, kFlagDecayOu = 6,
                  kFlagDiffuse = 7, kFlagGrowth = 8, kFlagGrowthOu = 9, kFlagArma = 10,
                  kFlagMatch = 12, kFlagNoDiffuse = 18;
constexpr int32_t kFlagPrintT = 13, kFlagPrintCov = 14, kFlagPrintCov1 = 15, kFlagPrintSmooth = 16,
                  kFlagPrintFilter = 17, kFlagPrintBreakDetail = 19, kFlagPrintCorr = 22,
                  kFlagPrintCorr1 = 23;
constexpr int32_t kFlagCheckOverall = 20, kFlagCheckElementwise = 21;
constexpr int32_t kSlotVarianceName = 2, kSlotSlopeName = 3, kSlotCross = 4, kSlotDampingName = 5,
                  kSlotPeriodName = 6, kSlotVarianceNumber = 7, kSlotSlopeNumber = 8,
                  kSlotDampingNumber = 9, kSlotPeriodNumber = 10, kSlotOrder = 11;
constexpr int32_t kSlotInitialCov = 23, kSlotInitialCovNumbers = 24;
constexpr int32_t kSlotP = 12, kSlotSp = 13, kSlotAr = 14, kSlotSar = 15, kSlotQ = 16, kSlotSq = 17,
                  kSlotMa = 18, kSlotSma = 19, kSlotS = 20, kSlotD = 21, kSlotSd = 22;

// The first flag found in this order decides, so LL wins over RW if both are set. The OU flags
// count only beside their own DECAY or GROWTH flag, and a statement with none of these flags is a
// polynomial spline.
int32_t trendKind(const ProcStatement& statement) {
  if (sspFlag(statement, kFlagLl)) return kSspTrendLocalLinear;
  if (sspFlag(statement, kFlagDll)) return kSspTrendDampedLocalLinear;
  if (sspFlag(statement, kFlagRw)) return kSspTrendRandomWalk;
  if (sspFlag(statement, kFlagDecay))
    return sspFlag(statement, kFlagDecayOu) ? kSspTrendDecayOu : kSspTrendDecay;
  if (sspFlag(statement, kFlagGrowth))
    return sspFlag(statement, kFlagGrowthOu) ? kSspTrendGrowthOu : kSspTrendGrowth;
  if (sspFlag(statement, kFlagArma)) return kSspTrendArma;
  return kSspTrendPolySpline;
}

// Whether the lag polynomial 1 - sum c_k B^lag_k is stationary: the shrink factor of the negated
// coefficients is 1. The coefficients come back unchanged.
bool stationary(SspLagPolynomial& polynomial, SspTrendWork& work) {
  // The signs are flipped in place and flipped back after the call, since the same array holds the
  // term's coefficients: 0.5 is passed as -0.5 and ends as 0.5. Leaving between the two loops
  // would keep the wrong signs.
  for (int32_t k = 0; k < polynomial.lagCount; ++k)
    polynomial.coefficients[k] = -polynomial.coefficients[k];
  const double factor = armStationaryShrink(polynomial.lags, polynomial.coefficients,
                                            polynomial.lagCount, work.doubles);
  for (int32_t k = 0; k < polynomial.lagCount; ++k)
    polynomial.coefficients[k] = -polynomial.coefficients[k];
  return factor >= 1.0;
}

// The ARMA terms of one TREND; true when the first series' AR side is not stationary.
bool readArmaTerms(const SspHandlerScope& scope, const ProcStatement& statement,
                   SspStepAlloc& arena, SspTrendDecl& d) {
  const auto order = [&](int32_t slot, double fallback) {
    return static_cast<int32_t>(sspSlotNumber(statement, slot, fallback));
  };
  // A missing order counts as 0, but the season length defaults to 1.
  const int32_t p = order(kSlotP, 0), sp = order(kSlotSp, 0), q = order(kSlotQ, 0),
                sq = order(kSlotSq, 0), s = order(kSlotS, 1), diff = order(kSlotD, 0),
                sdiff = order(kSlotSd, 0);
  const std::vector<double> ar = sspSlotItems(scope, statement, kSlotAr).numbers;
  const std::vector<double> sar = sspSlotItems(scope, statement, kSlotSar).numbers;
  const std::vector<double> ma = sspSlotItems(scope, statement, kSlotMa).numbers;
  const std::vector<double> sma = sspSlotItems(scope, statement, kSlotSma).numbers;
  // A coefficient list is used only when its length is the order.
  const auto estimated = [](int32_t n, const std::vector<double>& list) -> uint8_t {
    // With order 2, a list of one value gives 1 and the list is ignored without a message; a list
    // of two gives 0. Order 0 gives 0 whatever the list holds.
    return n > 0 && static_cast<int64_t>(list.size()) != n ? 1 : 0;
  };
  d.armaTerms = arena.make<SspTrendArmaTerm>(d.seriesCount);
  bool notStationary = false;
  // Each series has its own term and its own copy of the coefficients, though all are filled from
  // the same options.
  for (int32_t series = 0; series < d.seriesCount; ++series) {
    SspTrendArmaTerm& term = d.armaTerms[series];
    term.seasonLength = s;
    term.p = p;
    term.sp = sp;
    term.q = q;
    term.sq = sq;
    term.d = diff;
    term.sd = sdiff;
    // Regular and seasonal factors are kept as separate polynomials: p = 1 and sp = 1 give 2,
    // either one alone gives 1.
    term.arPolynomialCount = p + sp < 1 ? 0 : (p > 0 && sp > 0 ? 2 : 1);
    term.maPolynomialCount = q + sq < 1 ? 0 : (q > 0 && sq > 0 ? 2 : 1);
    term.arEstimated = estimated(p, ar);
    term.sarEstimated = estimated(sp, sar);
    term.maEstimated = estimated(q, ma);
    term.smaEstimated = estimated(sq, sma);
    // The total differencing order is season length times seasonal order plus regular order: s =
    // 12, sd = 1, d = 1 gives 13. The product is taken in 64 bits to avoid overflow.
    term.differencedNotDiffuse =
        static_cast<int64_t>(s) * sdiff + diff >= 1 && !sspFlag(statement, kFlagDiffuse) ? 1 : 0;
    // Needs the orders and polynomial counts set above, and must come before the copies and tests
    // below, which use the term's polynomials and work.
    sspLayArmaTermWork(term, arena);
    // All series receive the same lists, so testing the first one answers for the rest.
    const bool test = series == 0;
    if (p > 0 && term.arEstimated == 0) {
      std::copy_n(ar.data(), p, term.arPolynomials[0].coefficients);
      // The factors can be tested one at a time because their product is stationary only when both
      // are. Once one has failed, the other is not tested. An estimated factor has no given values
      // and is skipped.
      if (test && !notStationary && !stationary(term.arPolynomials[0], *term.work))
        notStationary = true;
    }
    if (sp > 0 && term.sarEstimated == 0) {
      // The seasonal factor follows the regular one, or takes index 0 when there is no regular
      // factor.
      SspLagPolynomial& seasonal = term.arPolynomials[p == 0 ? 0 : 1];
      std::copy_n(sar.data(), sp, seasonal.coefficients);
      if (test && !notStationary && !stationary(seasonal, *term.work)) notStationary = true;
    }
    // The MA lists are copied without a test; they do not affect the returned answer.
    if (q > 0 && term.maEstimated == 0)
      std::copy_n(ma.data(), q, term.maPolynomials[0].coefficients);
    if (sq > 0 && term.smaEstimated == 0)
      std::copy_n(sma.data(), sq, term.maPolynomials[q == 0 ? 0 : 1].coefficients);
  }
  return notStationary;
}

// The number of initial variances NODIFFUSE gives a series of the kind: the first state's, and
// the second's for LL and a polynomial trend of order 2 or more.
int32_t initialVarianceCount(const SspTrendDecl& d) {
  // LL needs 2 whatever its order; a polynomial trend needs 1 at order 1 and 2 at order 3. The
  // kind and order must therefore be set before this is called.
  const bool two =
      d.kind == kSspTrendLocalLinear || (d.kind == kSspTrendPolySpline && d.order >= 2);
  return two ? 2 : 1;
}

std::string shown(double value) {
  char text[32];
  // Ten significant digits need at most 17 characters, as in -1.234567891e-308, so the text fits
  // the buffer.
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// NODIFFUSE(COV1=(values)): the initial variances, numbers or names (of program constants,
// which assembly settles), the same for every series, in place of estimated ones. A count other
// than the kind's or a number below 0 ends the step.
void readGivenInitialVariances(const SspHandlerScope& scope, const ProcStatement& statement,
                               SspStepAlloc& arena, SspTrendDecl& d) {
  const SspSlotItems items =
      sspOptionItems(scope, statement, kSlotInitialCov, kSlotInitialCovNumbers);
  // Without a list the variances stay estimated, and initialVariancesFixed is not touched.
  if (items.symbols.empty() && items.numbers.empty()) return;
  const int32_t count = initialVarianceCount(d);
  const int32_t given = static_cast<int32_t>(items.symbols.size() + items.numbers.size());
  // Names and numbers arrive in separate lists, which do not show how a mixed list was ordered, so
  // a mixture is refused. An LL trend with one value fails too, with given 1 against count 2. The
  // indexing below relies on the step ending here.
  if ((!items.symbols.empty() && !items.numbers.empty()) || given != count)
    sspStatementError(scope, statement, kMsgInitialVarianceList,
                      {sspSymbolName(d.name), std::to_string(given), std::to_string(count)});
  // The negated comparison also refuses a NaN, while 0 is accepted.
  for (const double v : items.numbers)
    if (rtIsMissing(v) || !(v >= 0.0))
      sspStatementError(scope, statement, kMsgNegativeFixedVariance,
                        {kWord, sspSymbolName(d.name), shown(v)});
  // Set for names as well as numbers; with names only the symbols are stored and the value
  // pointers are not made here.
  d.initialVariancesFixed = 1;
  if (!items.symbols.empty()) {
    d.fourthSymbol = items.symbols[0];
    if (count == 2) d.fifthSymbol = items.symbols[1];
    return;
  }
  d.fourthValue = arena.make<double>(1);
  *d.fourthValue = items.numbers[0];
  if (count == 2) {
    d.fifthValue = arena.make<double>(1);
    *d.fifthValue = items.numbers[1];
  }
}

}  // namespace

// Fills one declaration per TREND statement, in the order selected. Within a statement the steps
// depend on each other: the series count and kind come before the ARMA terms, and the default
// diffuse setting comes before the steps that override it.
int32_t sspHandleTrend(SspContext& context) {
  const SspHandlerScope scope = sspScopeOf(context);
  SspStepAlloc arena{context.stepPool};
  sspBeginHandler(scope);

  const std::vector<ProcStatement*> statements = sspSelectStatements(scope, "TREND");
  context.decls.trendDeclCount = static_cast<int32_t>(statements.size());
  context.decls.trendDecls = arena.make<SspTrendDecl>(context.decls.trendDeclCount);
  for (int32_t i = 0; i < context.decls.trendDeclCount; ++i) {
    const ProcStatement& statement = *statements[static_cast<size_t>(i)];
    SspTrendDecl& d = context.decls.trendDecls[i];
    // A statement without CROSS= describes one series; otherwise the count is that of the symbols
    // taken. readArmaTerms sizes its array by it.
    d.seriesCount = 1;
    d.name =
        sspDeclareName(scope, statement, kWord, kSspMarkTermCapable, &context.decls.trendNames);

    const SspSlotItems cross = sspSlotItems(scope, statement, kSlotCross);
    if (!cross.symbols.empty()) {
      sspTakeOptionSymbols(scope, cross, kWord, &d.crossSymbols);
      d.seriesCount = d.crossSymbols.count;
    }
    d.match = sspFlag(statement, kFlagMatch) ? 1 : 0;

    d.kind = trendKind(statement);
    if (d.kind == kSspTrendPolySpline)
      d.order = static_cast<int32_t>(sspSlotNumber(statement, kSlotOrder, 1));
    // These kinds are diffuse only on request. The others start diffuse, and NODIFFUSE further
    // down can turn that off.
    const bool diffuseByOption = d.kind == kSspTrendDampedLocalLinear || d.kind == kSspTrendDecay ||
                                 d.kind == kSspTrendDecayOu || d.kind == kSspTrendArma;
    d.diffuse = diffuseByOption ? (sspFlag(statement, kFlagDiffuse) ? 1 : 0) : 1;

    const SspNameOrNumber variance =
        sspNameOrNumber(scope, statement, kSlotVarianceName, kSlotVarianceNumber, arena);
    d.varianceSymbol = variance.symbol;
    d.varianceValue = variance.value;
    // A number fixes the parameter, while a name or nothing leaves the fixed mark at 0. Slope,
    // damping and period below follow the same rule and are read for every kind.
    d.varianceFixed = variance.value != nullptr ? 1 : 0;

    // The kind is tested first, so ARMA terms are read and laid out only for an ARMA trend.
    if (d.kind == kSspTrendArma && readArmaTerms(scope, statement, arena, d)) {
      sspStatementNote(scope, statement, kMsgNotStationary, {sspSymbolName(d.name)});
      // A nonstationary AR side has no stationary covariance to start from, so this overrides a
      // missing DIFFUSE option. It has to follow the default set above.
      d.diffuse = 1;
    }

    const SspNameOrNumber slope =
        sspNameOrNumber(scope, statement, kSlotSlopeName, kSlotSlopeNumber, arena);
    d.slopeVarianceSymbol = slope.symbol;
    d.slopeVarianceValue = slope.value;
    d.slopeVarianceFixed = slope.value != nullptr ? 1 : 0;
    const SspNameOrNumber damping =
        sspNameOrNumber(scope, statement, kSlotDampingName, kSlotDampingNumber, arena);
    d.dampingSymbol = damping.symbol;
    d.dampingValue = damping.value;
    d.dampingFixed = damping.value != nullptr ? 1 : 0;
    const SspNameOrNumber period =
        sspNameOrNumber(scope, statement, kSlotPeriodName, kSlotPeriodNumber, arena);
    d.periodSymbol = period.symbol;
    d.periodValue = period.value;
    d.periodFixed = period.value != nullptr ? 1 : 0;

    const SspBreakChecks checks = sspReadBreakChecks(
        scope, statement,
        {kSspTrendCheckBreakFlag, kFlagCheckOverall, kFlagCheckElementwise, kFlagPrintBreakDetail});
    d.checkOverall = checks.overall;
    d.checkElementwise = checks.elementwise;
    d.checkBreaks = checks.any;
    // Raised by any statement with a break check and not lowered by later ones, since it stands
    // for all the trends together.
    if (d.checkBreaks != 0) context.decls.checkBreakAny = 1;

    d.printT = sspPrintFlag(scope, sspFlag(statement, kFlagPrintT));
    d.printCov = sspPrintFlag(scope, sspFlag(statement, kFlagPrintCov));
    d.printCorr = sspPrintFlag(scope, sspFlag(statement, kFlagPrintCorr));
    d.printCov1 = sspPrintFlag(scope, sspFlag(statement, kFlagPrintCov1));
    d.printCorr1 = sspPrintFlag(scope, sspFlag(statement, kFlagPrintCorr1));
    d.printSmooth = sspPrintFlag(scope, sspFlag(statement, kFlagPrintSmooth));
    d.printFilter = sspPrintFlag(scope, sspFlag(statement, kFlagPrintFilter));
    // The detail request is stored only when a break check is on.
    if (d.checkBreaks != 0) d.printBreakDetail = checks.printDetail;

    // NODIFFUSE is not read for an ARMA trend, so it cannot undo the diffuse start forced by a
    // nonstationary AR side.
    if (d.kind != kSspTrendArma) {
      d.noDiffuse = sspFlag(statement, kFlagNoDiffuse) ? 1 : 0;
      if (d.noDiffuse != 0) {
        // Takes precedence over both the default and an explicit DIFFUSE option. The initial
        // variances are read only in this case.
        d.diffuse = 0;
        readGivenInitialVariances(scope, statement, arena, d);
      }
    }
  }
  // Runs after the loop because it needs the names of all the statements.
  sspCheckDuplicateNames(scope, context.decls.trendNames, kMsgDuplicateTrend);
  return 0;
}

}  // namespace ssm
