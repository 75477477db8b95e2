// The STATE statement handler and its parts: the predefined kinds of TYPE=, the transition, the
// initial state and diffuse loadings of a general block, and the diffuse loading W.
#include "procs/statespace/handlers/state_statement.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/handlers/state_statement_parts.h"
#include "procs/statespace/statements/component_grammar.h"
#include "procs/statespace/statements/option_slots.h"
#include "statespace/season_block.h"

namespace ssm {

using namespace state_parts;

namespace {

// The transition of a general block.
void readTransition(const SspHandlerScope& scope, const ProcStatement& statement,
                    SspStepAlloc& arena, SspStateDecl& d, const std::string& name) {
  // A form flag decides the form whatever number of values is listed; without a flag the count
  // alone decides it. The two are compared once the form is known.
  const int32_t n = d.width;
  const SspSlotItems items = sspOptionItems(scope, statement, kSlotTSymbols, kSlotTNumbers);
  const int32_t symbolCount = static_cast<int32_t>(items.symbols.size());
  const int32_t t = takeNumbersOrSymbols(scope, statement, items, arena, &d.tValues, &d.tSymbols);
  if (!items.numbers.empty()) d.tValuesFixed = 1;
  // Widened before multiplying, so that the square of a large width does not overflow 32 bits.
  const int64_t full = static_cast<int64_t>(n) * n;
  int32_t form = kSspFormNone;
  int64_t elements = 0;
  if (sspFlag(statement, kFlagTDiagonal)) {
    form = kSspFormDiagonal;
    elements = n;
  } else if (sspFlag(statement, kFlagTIdentity)) {
    form = kSspFormIdentity;
    elements = 1;
  } else if (sspFlag(statement, kFlagTGeneral)) {
    // A 1 x 1 general matrix is recorded as diagonal, so a full form here has a width of at least
    // 2.
    form = n == 1 ? kSspFormDiagonal : kSspFormFull;
    elements = n == 1 ? 1 : full;
  } else if (t == 0) {
    form = kSspFormNone;
  } else if (t == 1) {
    // This test comes before the one for n values, so one value for a block of width 1 is recorded
    // as a scaled identity.
    form = kSspFormIdentity;
    elements = 1;
  } else if (t == n) {
    form = kSspFormDiagonal;
    elements = n;
  } else if (t == full) {
    form = kSspFormFull;
    elements = full;
  } else {
    sspStatementError(scope, statement, kMsgBadOptionSymbols, {kWord, text(symbolCount)});
  }
  d.tForm = form;
  d.tElementCount = static_cast<int32_t>(elements);
  // With no values, an identity is fixed at a scale of 1 and the other forms are left free: a
  // general T of width 3 has 9 free elements, and a T with no form has none.
  if (t == 0) {
    if (form == kSspFormIdentity) {
      d.tValues = oneValue(arena, 1.0);
      d.tValuesFixed = 1;
    } else {
      d.tFreeElements = d.tElementCount;
    }
  } else if (t != elements) {
    // Reached only when a flag chose the form, for example a diagonal T of width 3 with 4 values;
    // a form deduced from the count always matches it.
    sspStatementError(scope, statement, kMsgWrongCount, {"T=", text(elements), text(t), name});
  }
  // T_SPARSE marks the listed elements of a full T given by symbols.
  if (d.tSymbols.count > 0 && form == kSspFormFull) {
    // The list is read only for a full T of symbols, since its entries pair up with those symbols.
    // Leaving it out is accepted; a given list must be as long as the symbol list.
    const SspSlotItems sparse = sspSlotItems(scope, statement, kSlotTSparse);
    sspTakeOptionSymbols(scope, sparse, kWord, &d.tSparseSymbols);
    if (sparse.given && d.tSparseSymbols.count != d.tSymbols.count)
      sspStatementError(scope, statement, kMsgWrongCount,
                        {"T_SPARSE", text(d.tSymbols.count), text(d.tSparseSymbols.count), name});
  }
}

// A0=, the A1= loading and SINPUT= of a general block.
void readInitialState(const SspHandlerScope& scope, const ProcStatement& statement,
                      SspStepAlloc& arena, SspStateDecl& d, const std::string& name) {
  // Must run after sspStateCov1, because the default loading below depends on `cov1.order`.
  const int32_t n = d.width;
  const SspSlotItems a0 = sspOptionItems(scope, statement, kSlotA0Symbols, kSlotA0Numbers);
  const int32_t a0Count =
      takeNumbersOrSymbols(scope, statement, a0, arena, &d.a0Values, &d.a0Symbols);
  if (a0.given && a0Count != n)
    sspStatementError(scope, statement, kMsgWrongCount, {"A0=", text(n), text(a0Count), name});
  d.a0Count = a0Count;

  const int32_t a1 = d.a1Count;
  // The loading has one row for each element of the block and one column for each diffuse element,
  // stored by rows.
  const int64_t loadingSize = static_cast<int64_t>(n) * a1;
  const SspSlotItems a1Items = sspOptionItems(scope, statement, kSlotA1Symbols, kSlotA1Numbers);
  if (!a1Items.numbers.empty() && !a1Items.symbols.empty())
    sspStatementError(scope, statement, kMsgBadOptionSymbols,
                      {kWord, text(static_cast<int64_t>(a1Items.symbols.size()))});
  // Without diffuse elements a listed loading has no columns to fill and is passed over, whether
  // given by symbols or by numbers.
  if (!a1Items.symbols.empty() && a1 > 0) {
    sspTakeOptionSymbols(scope, a1Items, kWord, &d.a1Symbols);
    // A loading of the wrong size is told, as the same count of numbers is, rather than ending
    // the statements without a word.
    if (d.a1Symbols.count != loadingSize)
      sspStatementError(scope, statement, kMsgWrongCount,
                        {"A1=", text(loadingSize), text(d.a1Symbols.count), name});
    d.a1LoadingCount = d.a1Symbols.count;
  }
  if (!a1Items.numbers.empty() && a1 > 0) {
    const auto count = static_cast<int64_t>(a1Items.numbers.size());
    if (count != loadingSize)
      sspStatementError(scope, statement, kMsgWrongCount,
                        {"A1=", text(loadingSize), text(count), name});
    d.a1Loading = arena.copy(a1Items.numbers.data(), count);
    d.a1LoadingCount = static_cast<int32_t>(count);
  }
  // The default is built only for a partly diffuse block: no loading was listed, and a proper part
  // of nonzero order remains.
  if (a1 >= 1 && a1 < n && d.a1LoadingCount == 0 && d.cov1.order != 0) {
    // By default the diffuse elements are the last a1 elements of the block.
    d.a1Loading = arena.make<double>(loadingSize);
    // With n = 4 and a1 = 2 the ones go to indexes 4 and 7, which are row 2 column 0 and row 3
    // column 1. Only the ones are written, so the zeros have to come from `arena.make`.
    for (int32_t j = 0; j < a1; ++j) d.a1Loading[static_cast<int64_t>(n - a1 + j) * a1 + j] = 1.0;
    d.a1LoadingCount = static_cast<int32_t>(loadingSize);
  }

  const SspSlotItems sinput =
      sspOptionItems(scope, statement, kSlotSinputSymbols, kSlotSinputNumbers);
  if (!sinput.numbers.empty() && !sinput.symbols.empty())
    sspStatementError(scope, statement, kMsgBadOptionSymbols,
                      {kWord, text(static_cast<int64_t>(sinput.symbols.size()))});
  if (sinput.symbols.empty()) {
    // A list of numbers of another length than the width is not used.
    if (static_cast<int64_t>(sinput.numbers.size()) == n) {
      d.sinputValues = arena.copy(sinput.numbers.data(), n);
      d.sinputFixed = 1;
      d.sinputCount = n;
    }
  } else {
    // Unlike a list of numbers, a list of symbols of the wrong length ends the step.
    sspTakeOptionSymbols(scope, sinput, kWord, &d.sinputSymbols);
    if (d.sinputSymbols.count != n)
      sspStatementError(scope, statement, kMsgBadOptionSymbols,
                        {kWord, text(static_cast<int64_t>(sinput.symbols.size()))});
    d.sinputCount = n;
  }
}

// The harmonics of TYPE=SEASON.
void readHarmonics(const SspHandlerScope& scope, const ProcStatement& statement,
                   SspStepAlloc& arena, SspStateDecl& d) {
  // An absent length reads as 0 and so fails the same check as a length of 1.
  const int32_t s = static_cast<int32_t>(sspSlotNumber(statement, kSlotSeasonLength, 0));
  if (s < 2) sspStatementError(scope, statement, kMsgSeasonTooShort);
  const int32_t h = ssnHighestHarmonic(s);
  d.seasonLength = s;
  d.highestHarmonic = h;
  SspSlotItems keep = sspSlotItems(scope, statement, kSlotKeep);
  const SspSlotItems drop = sspSlotItems(scope, statement, kSlotDrop);
  std::vector<int32_t> kept;
  // KEEP= is looked at first, and DROP= has no effect when both are given. All three branches
  // leave `kept` ascending and without duplicates.
  if (keep.given) {
    std::vector<double> values = keep.numbers;
    // Sorting brings equal harmonics together, so comparing with the last one kept is enough to
    // find duplicates.
    sspSortValues(values.data(), static_cast<int32_t>(values.size()));
    for (double v : values) {
      // Fractions are cut down, so 2.7 selects harmonic 2.
      const double harmonic = std::floor(v);
      if (harmonic >= 1 && harmonic <= h &&
          (kept.empty() || kept.back() != static_cast<int32_t>(harmonic)))
        kept.push_back(static_cast<int32_t>(harmonic));
    }
    // Values out of range and duplicates were skipped above, so a shorter list reveals them: KEEP=
    // 1 3 3 keeps two harmonics out of three values and is refused.
    if (kept.empty() || kept.size() != values.size())
      sspStatementError(scope, statement, kMsgBadHarmonics);
  } else if (drop.given) {
    for (int32_t k = 1; k <= h; ++k) {
      bool dropped = false;
      for (double v : drop.numbers) dropped = dropped || std::floor(v) == k;
      if (!dropped) kept.push_back(k);
    }
    // Each listed value must remove a harmonic of its own. With h = 6, DROP= 2 2 leaves 5
    // harmonics where 4 are expected and is refused, as is a value outside 1 to h or a list that
    // drops everything.
    if (kept.empty() ||
        static_cast<int64_t>(kept.size()) != h - static_cast<int64_t>(drop.numbers.size()))
      sspStatementError(scope, statement, kMsgBadHarmonics);
  } else {
    for (int32_t k = 1; k <= h; ++k) kept.push_back(k);
  }
  d.harmonicCount = static_cast<int32_t>(kept.size());
  d.harmonics = arena.copy(kept.data(), static_cast<int64_t>(kept.size()));
}

}  // namespace

// A null pointer or fewer than two values is accepted and leaves the data as it is.
void sspSortValues(double* values, int32_t count) {
  if (values != nullptr && count > 1) std::sort(values, values + count);
}

// The flags are tested in turn and the first one set decides the kind. A nonzero result can come
// only from readVarma, and the caller turns it into a message. The record's name and width must be
// set before the call.
int32_t sspStateKind(const SspHandlerScope& scope, const ProcStatement& statement,
                     SspStepAlloc& arena, SspStateDecl& d) {
  const int32_t w = d.width;
  const std::string name = sspSymbolName(d.name);
  // White noise carries nothing from one step to the next, so its transition has no form, no
  // elements and no nonzeros, and no element is diffuse.
  if (sspFlag(statement, kFlagWn)) {
    d.kind = kSspStateWhiteNoise;
    d.diffuseCount = 0;
    d.tForm = kSspFormNone;
    d.tElementCount = 0;
    d.tValuesFixed = 1;
    d.tFreeElements = 0;
    d.transitionConstant = 1;
    d.transitionParameterFree = 1;
    d.transitionNonZeros = 0;
  } else if (sspFlag(statement, kFlagRw)) {
    d.kind = kSspStateRandomWalk;
    d.diffuseCount = w;
    d.tForm = kSspFormIdentity;
    d.tElementCount = 1;
    d.tValues = oneValue(arena, 1.0);
    d.tValuesFixed = 1;
    d.transitionConstant = 1;
    d.transitionParameterFree = 1;
    d.transitionNonZeros = w;
  } else if (sspFlag(statement, kFlagLl)) {
    d.kind = kSspStateLocalLinear;
    // The slope argument is true here, so a slope covariance that is left out is marked fixed,
    // with no form.
    readCovariance(scope, statement, arena, d.slopeCov, w, kSlopeSlots, "SLOPECOV=", true, name);
  } else if (sspFlag(statement, kFlagCycle)) {
    d.kind = kSspStateCycle;
    // A cycle in continuous time is accepted for a width of 1 only.
    if (sspFlag(statement, kFlagCt)) {
      if (w >= 2) sspStatementError(scope, statement, kMsgContinuousCycleWidth, {name});
      d.continuousTime = 1;
    }
    const SspNameOrNumber rho =
        sspNameOrNumber(scope, statement, kSlotRhoName, kSlotRhoNumber, arena);
    // The test is written as a negated range so that a NaN, which fails every comparison, is
    // refused too. A null value means that no number was given and skips the check.
    if (rho.value != nullptr && !(*rho.value >= 0 && *rho.value <= 1))
      sspStatementSyntaxError(scope, statement,
                              "STATE statement: the value of RHO= must be from 0 to 1.");
    d.rhoSymbol = rho.symbol;
    d.rhoValue = rho.value;
    d.rhoFixed = rho.value != nullptr ? 1 : 0;
    const SspNameOrNumber period =
        sspNameOrNumber(scope, statement, kSlotPeriodName, kSlotPeriodNumber, arena);
    // Refuses NaN in the same way as the RHO= check; there is no upper bound.
    if (period.value != nullptr && !(*period.value >= 0))
      sspStatementSyntaxError(scope, statement,
                              "STATE statement: the value of PERIOD= must be at least 0.");
    d.periodSymbol = period.symbol;
    d.periodValue = period.value;
    d.periodFixed = period.value != nullptr ? 1 : 0;
  } else if (sspFlag(statement, kFlagSeason)) {
    d.kind = kSspStateSeason;
    readHarmonics(scope, statement, arena, d);
  } else if (sspFlag(statement, kFlagVarma)) {
    // A return of 1 stands for P(I) together with Q(I) and is passed on unchanged.
    return readVarma(scope.host, statement, arena, d, sspSlotItems(scope, statement, kSlotVarmaAr),
                     sspSlotItems(scope, statement, kSlotVarmaMa));
  } else {
    d.kind = kSspStateGeneral;  // no TYPE=, or TYPE=VECAR
  }
  return 0;
}

// Needs the kind and its details from sspStateKind, since they give the number of states c, which
// is the number of rows of W.
int32_t sspStateW(const SspHandlerScope& scope, const ProcStatement& statement, SspStepAlloc& arena,
                  SspStateDecl& d) {
  const int32_t w = d.seriesCount;
  // For three series, c is 3 by default and 6 for a local linear or cycle block; a season
  // multiplies the series by the states of its kept harmonics, and VARMA brings its own width.
  int64_t c = w;
  if (d.kind == kSspStateLocalLinear || d.kind == kSspStateCycle) {
    c = 2 * static_cast<int64_t>(w);
  } else if (d.kind == kSspStateSeason) {
    c = w * ssnTrigSeasonStates(d.seasonLength, {d.harmonicCount, d.harmonics});
  } else if (d.kind == kSspStateVarma) {
    c = d.varma->width;
  }
  // An empty block takes no W; returning here also keeps the remainder by c further down from
  // dividing by zero.
  if (c == 0) return 0;
  const std::string name = sspSymbolName(d.name);
  const SspSlotItems items = sspOptionItems(scope, statement, kSlotWSymbols, kSlotWNumbers);
  const auto s = static_cast<int64_t>(items.symbols.size());
  const auto v = static_cast<int64_t>(items.numbers.size());
  if (s > 0 && v > 0) sspStatementError(scope, statement, kMsgBadOptionSymbols, {kWord, text(s)});
  d.wColumns = 0;
  // Identity is tested before diagonal, and general is what remains when neither flag is set.
  if (sspFlag(statement, kFlagWIdentity))
    d.wIdentity = 1;
  else if (sspFlag(statement, kFlagWDiagonal))
    d.wDiagonal = 1;
  else
    d.wGeneral = 1;
  if (d.wIdentity != 0) {
    if (s > 1 || v > 1) sspStatementError(scope, statement, kMsgIdentityWValues, {name});
    d.wColumns = static_cast<int32_t>(c);
    // Numbers are expanded to the full c x c matrix: with c = 3 and the value 2, the entries 0, 4
    // and 8 of nine become 2. A lone symbol is only recorded, because its value is not known here.
    if (s == 0) {
      d.wGiven = 1;
      d.wCount = static_cast<int32_t>(c * c);
      d.wValues = arena.make<double>(c * c);
      const double diagonal = v == 1 ? items.numbers.front() : 1.0;
      for (int64_t i = 0; i < c; ++i) d.wValues[i * c + i] = diagonal;
    } else {
      sspListAddSymbol(scope, &d.wSymbols, items.symbols.front());
    }
    return 0;
  }
  sspTakeOptionSymbols(scope, items, kWord, &d.wSymbols);
  // At most one of the two counts is nonzero after the check above, so the larger one is the count
  // given.
  const int64_t g = std::max<int64_t>(d.wSymbols.count, v);
  d.wCount = static_cast<int32_t>(g);
  // With no W listed, `wColumns` stays 0.
  if (g == 0) return 0;
  if (d.wDiagonal != 0) {
    if (g != c)
      sspStatementError(scope, statement, kMsgWrongWCount, {"W=", text(c), text(g), name});
    d.wColumns = static_cast<int32_t>(c);
    // Numbers are spread along the diagonal of a c x c matrix and counted as c * c; symbols stay a
    // list of c, so `wCount` depends on how the option was given.
    if (v > 0) {
      d.wGiven = 1;
      d.wCount = static_cast<int32_t>(c * c);
      d.wValues = arena.make<double>(c * c);
      for (int64_t i = 0; i < c; ++i) d.wValues[i * c + i] = items.numbers[static_cast<size_t>(i)];
    }
    return 0;
  }
  if (v > 0) {
    d.wGiven = 1;
    d.wValues = arena.copy(items.numbers.data(), v);
  }
  // A general W has c rows, so the values must fill whole columns: with c = 4, 8 values make 2
  // columns and 10 are refused.
  if (g % c != 0)
    sspStatementError(scope, statement, kMsgWrongWCount, {"W=", text(c), text(g), name});
  d.wColumns = static_cast<int32_t>(g / c);
  return 0;
}

// Each statement goes through a fixed sequence, because later readers use what earlier ones
// stored: name and width, disturbance covariance, kind, the options of a general block, then W.
// The records live in the step pool, which the context points to.
int32_t sspHandleState(SspContext& context) {
  const SspHandlerScope scope = sspScopeOf(context);
  SspStepAlloc arena{context.stepPool};
  sspBeginHandler(scope);
  const std::vector<ProcStatement*> statements = sspSelectStatements(scope, "STATE");
  context.decls.stateDeclCount = static_cast<int32_t>(statements.size());
  context.decls.stateDecls = arena.make<SspStateDecl>(context.decls.stateDeclCount);
  for (int32_t i = 0; i < context.decls.stateDeclCount; ++i) {
    const ProcStatement& statement = *statements[static_cast<size_t>(i)];
    SspStateDecl& d = context.decls.stateDecls[i];
    d.name = sspDeclareName(scope, statement, kWord, 0, &context.decls.stateNames);
    const std::string name = sspSymbolName(d.name);
    // A statement without a width describes a block of width 1.
    const int32_t n = static_cast<int32_t>(sspSlotNumber(statement, kSlotWidth, 1));
    d.width = n;
    d.seriesCount = n;
    d.regressionForm = sspFlag(statement, kFlagRegForm) ? 1 : 0;
    readCovariance(scope, statement, arena, d.cov, n, kCovSlots, "COV=", false, name);
    // The kind reader refuses VARMA with both P(I) and Q(I) (an identity AR and MA part are
    // the same unit root twice); it is told, not left to end the statements without a word.
    if (sspStateKind(scope, statement, arena, d) != 0)
      sspStatementError(scope, statement, kMsgVarmaIdentityTwice, {name});
    // The predefined kinds bring their own transition and initial state, so T=, A1= and the other
    // options of this branch are read for general blocks only.
    if (d.kind == kSspStateGeneral) {
      const int32_t a1 = static_cast<int32_t>(sspSlotNumber(statement, kSlotA1Count, 0));
      d.diffuseCount = a1;
      d.a1Count = a1;
      // Refused before the readers below run, as they compute n - a1 for the proper part and for
      // the rows of the default loading.
      if (n < a1)
        sspStatementError(scope, statement, kMsgRankAboveWidth, {"A1=", text(n), text(a1)});
      readTransition(scope, statement, arena, d, name);
      sspStateCov1(scope, statement, arena, d);
      readInitialState(scope, statement, arena, d, name);
    }
    sspStateW(scope, statement, arena, d);

    const SspBreakChecks checks = sspReadBreakChecks(
        scope, statement,
        {kSspStateCheckBreakFlag, kFlagCheckOverall, kFlagCheckElementwise, kFlagPrintBreakDetail});
    d.checkOverall = checks.overall;
    d.checkElementwise = checks.elementwise;
    d.checkBreaks = checks.any;
    // One block with a break check is enough to set the flag for the step, and later statements do
    // not clear it.
    if (d.checkBreaks != 0) context.decls.checkBreakAny = 1;

    d.printT = sspPrintFlag(scope, sspFlag(statement, kFlagPrintT));
    d.printCov = sspPrintFlag(scope, sspFlag(statement, kFlagPrintCov));
    d.printCov1 = sspPrintFlag(scope, sspFlag(statement, kFlagPrintCov1));
    d.printCorr = sspPrintFlag(scope, sspFlag(statement, kFlagPrintCorr));
    d.printCorr1 = sspPrintFlag(scope, sspFlag(statement, kFlagPrintCorr1));
    if (d.kind == kSspStateVarma) {
      d.printAr = sspPrintFlag(scope, sspFlag(statement, kFlagPrintAr));
      d.printMa = sspPrintFlag(scope, sspFlag(statement, kFlagPrintMa));
    }
    // The detail switch is taken over only when the block has a break check to print.
    if (d.checkBreaks != 0) d.printBreakDetail = checks.printDetail;
  }
  // Runs after the loop, when the list holds the names of all the statements.
  sspCheckDuplicateNames(scope, context.decls.stateNames, kMsgDuplicateState);
  return 0;
}

}  // namespace ssm
