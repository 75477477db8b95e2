// The STATE statement handler and its parts: the covariance options, the predefined kinds of
// TYPE=, the initial covariance and the diffuse loading W.
#include "procs/statespace/ssm_handle_state.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "procs/statespace/ssm_decl_slots.h"
#include "procs/statespace/ssm_grammar_components.h"
#include "procs/statespace/ssm_messages.h"
#include "procs/statespace/ssm_symbols.h"

namespace ssm {

namespace {

constexpr int32_t kMessageBadOptionSymbols = 206;
// Message 207 takes the option word, the expected count, the count given and the block's name, in
// that order.
constexpr int32_t kMessageWrongCount = 207;
constexpr int32_t kMessageRankAboveWidth = 208;
constexpr int32_t kMessageSeasonTooShort = 218;
constexpr int32_t kMessageWrongWCount = 219;
constexpr int32_t kMessageContinuousCycleWidth = 225;
constexpr int32_t kMessageRankWithValues = 226;
constexpr int32_t kMessageBadHarmonics = 227;
constexpr int32_t kMessageIdentityWValues = 241;
constexpr int32_t kMessageDuplicateState = 85;

constexpr const char* kWord = "STATE";

// Statement slots and flags.
constexpr int32_t kSlotWidth = 2;
// Options that accept names or numbers have a slot for each, and sspOptionItems reads the pair
// together. A list must use one of the two.
constexpr int32_t kSlotTSymbols = 3, kSlotTNumbers = 15;
constexpr int32_t kSlotCovSymbols = 4, kSlotCovNumbers = 17, kSlotCovRank = 5;
constexpr int32_t kSlotCov1Symbols = 6, kSlotCov1Numbers = 19, kSlotCov1Rank = 7;
constexpr int32_t kSlotA0Symbols = 8, kSlotA0Numbers = 21;
constexpr int32_t kSlotA1Symbols = 9, kSlotA1Count = 10, kSlotA1Numbers = 23;
constexpr int32_t kSlotWSymbols = 11, kSlotWNumbers = 25;
constexpr int32_t kSlotSinputSymbols = 14, kSlotSinputNumbers = 29;
constexpr int32_t kSlotSlopeRank = 31, kSlotSlopeSymbols = 32, kSlotSlopeNumbers = 33;
constexpr int32_t kSlotRhoName = 34, kSlotRhoNumber = 35;
constexpr int32_t kSlotPeriodName = 36, kSlotPeriodNumber = 37;
constexpr int32_t kSlotSeasonLength = 38, kSlotKeep = 39, kSlotDrop = 40;
constexpr int32_t kSlotTSparse = 41;
constexpr int32_t kSlotVarmaP = 42, kSlotVarmaQ = 43, kSlotVarmaAr = 44, kSlotVarmaMa = 45;
constexpr int32_t kFlagTGeneral = 2, kFlagTDiagonal = 3, kFlagTIdentity = 4;
constexpr int32_t kFlagWDiagonal = 15, kFlagWIdentity = 16;
constexpr int32_t kFlagWn = 22, kFlagRw = 23, kFlagLl = 24, kFlagCycle = 28, kFlagSeason = 29;
constexpr int32_t kFlagCt = 30, kFlagVarma = 33, kFlagVarmaDiffuse = 34;
constexpr int32_t kFlagArDiagonal = 35, kFlagArIdentity = 36;
constexpr int32_t kFlagMaDiagonal = 37, kFlagMaIdentity = 38, kFlagShowAll = 39;
constexpr int32_t kFlagPrintT = 40, kFlagPrintCov = 41, kFlagPrintCov1 = 42, kFlagPrintAr = 43,
                  kFlagPrintMa = 44, kFlagPrintBreakDetail = 45, kFlagPrintCorr = 49,
                  kFlagPrintCorr1 = 50;
constexpr int32_t kFlagCheckElementwise = 46, kFlagCheckOverall = 47, kFlagRegForm = 48;

// Where one covariance option is found in the statement: the slots of its symbols, numbers and
// rank, then the flags for the general, diagonal and identity forms. It lets readCovariance serve
// both COV= and SLOPECOV=.
struct CovarianceSlots {
  int32_t symbols, numbers, rank, general, diagonal, identity;
};
constexpr CovarianceSlots kCovSlots{kSlotCovSymbols, kSlotCovNumbers, kSlotCovRank, 5, 6, 7};
constexpr CovarianceSlots kSlopeSlots{
    kSlotSlopeSymbols, kSlotSlopeNumbers, kSlotSlopeRank, 25, 26, 27};

std::string text(int64_t value) { return std::to_string(value); }

// The values of an option given by numbers only, and the symbols of one given by names (into
// `symbols`); numbers and names together give message 206. Returns the count given: the larger
// of the two counts.
int32_t takeNumbersOrSymbols(const SspHandlerScope& scope, const ProcStatement& statement,
                             const SspSlotItems& items, SspDeclArena& arena, double** values,
                             SspSymbolList* symbols) {
  // The callers rely on this check for mixed lists. The message prints the number of symbols as
  // written.
  if (!items.numbers.empty() && !items.symbols.empty())
    sspStatementError(scope, statement, kMessageBadOptionSymbols,
                      {kWord, text(static_cast<int64_t>(items.symbols.size()))});
  if (!items.numbers.empty()) {
    *values = arena.copy(items.numbers.data(), static_cast<int64_t>(items.numbers.size()));
    return static_cast<int32_t>(items.numbers.size());
  }
  if (!items.symbols.empty()) {
    sspTakeOptionSymbols(scope, items, kWord, symbols);
    // The callers choose the matrix form from this expanded count, while their message 206 prints
    // the size of the unexpanded list.
    return sspExpandedSymbolCount(items);
  }
  return 0;
}

double* oneValue(SspDeclArena& arena, double value) {
  double* slot = arena.make<double>(1);
  *slot = value;
  return slot;
}

// Elements of an n x k factor L of L L': k(n-k) + k(k+1)/2.
int64_t factorElements(int64_t n, int64_t k) { return k * (n - k) + k * (k + 1) / 2; }

// COV= (and SLOPECOV= of TYPE=LL) over n series.
void readCovariance(const SspHandlerScope& scope, const ProcStatement& statement,
                    SspDeclArena& arena, SspCovarianceSpec& cov, int32_t n,
                    const CovarianceSlots& slots, const char* word, bool slope,
                    const std::string& name) {
  // The form is settled in a fixed order: an explicit diagonal or identity flag, then a rank or
  // the general flag, and last the number of values given. For n = 3 without flags, no value means
  // no covariance, 1 value identity, 3 diagonal and 9 full.
  const SspSlotItems items = sspOptionItems(scope, statement, slots.symbols, slots.numbers);
  const int32_t symbolCount = static_cast<int32_t>(items.symbols.size());
  const int32_t t = takeNumbersOrSymbols(scope, statement, items, arena, &cov.values, &cov.symbols);
  if (!items.numbers.empty()) cov.valuesFixed = 1;
  // The default of -1 stands for an absent rank, so a rank of 0 still counts as given.
  const double rankValue = sspSlotNumber(statement, slots.rank, -1);
  const bool rankGiven = rankValue >= 0;
  const int32_t rank = rankGiven ? static_cast<int32_t>(rankValue) : n;
  cov.rank = rank;
  const bool diagonal = sspFlag(statement, slots.diagonal);
  const bool identity = sspFlag(statement, slots.identity);
  const bool general = sspFlag(statement, slots.general);
  if (n < rank)
    sspStatementError(scope, statement, kMessageRankAboveWidth, {word, text(n), text(rank)});
  // A rank asks for a factor whose elements are unknown, so it excludes values as well as the
  // diagonal and identity forms. This holds even when the rank given equals n.
  if (rank < n || rankGiven) {
    if (t > 0)
      sspStatementError(scope, statement, kMessageRankWithValues, {word, text(symbolCount)});
    if (diagonal || identity) sspStatementError(scope, statement, kMessageRankWithValues, {word});
  }
  // Compares in 64 bits, as the expected count can be n * n.
  const auto requireCount = [&](int64_t expected) {
    if (t != expected)
      sspStatementError(scope, statement, kMessageWrongCount,
                        {word, text(expected), text(t), name});
  };
  // Without values the n variances become free elements; with values there must be exactly n.
  const auto asDiagonal = [&] {
    cov.form = kSspFormDiagonal;
    cov.elementCount = n;
    if (t == 0)
      cov.freeElements = n;
    else
      requireCount(n);
  };
  const auto asFactor = [&] {
    // A 1 x 1 matrix has no off-diagonal part, so it is kept as diagonal and needs no factor
    // storage.
    if (n == 1) return asDiagonal();
    cov.form = kSspFormFull;
    // For n = 4 and rank 2 this is 2 * 2 + 3 = 7 elements; at full rank 4 it is 0 + 10 = 10.
    cov.elementCount = static_cast<int32_t>(factorElements(n, rank));
    if (t == 0) {
      cov.freeElements = cov.elementCount;
      // Free elements are those of the factor L, with n x rank doubles set aside for it. Given
      // values are instead the whole matrix, which is why the other branch asks for n * n of them.
      cov.asFactor = 1;
      cov.factor = arena.make<double>(static_cast<int64_t>(n) * rank);
    } else {
      requireCount(static_cast<int64_t>(n) * n);
    }
  };
  if (diagonal) {
    asDiagonal();
  } else if (identity) {
    cov.form = kSspFormIdentity;
    cov.elementCount = 1;
    // Identity without a value is the fixed matrix I. One value or symbol scales it.
    if (t == 0) {
      cov.values = oneValue(arena, 1.0);
      cov.valuesFixed = 1;
    } else {
      requireCount(1);
    }
  } else if (rank < n || rankGiven || general) {
    asFactor();
  } else if (t == 0) {
    cov.form = kSspFormNone;
    cov.elementCount = 0;
    // With the flag set and no elements, nothing is left to estimate for the slope.
    if (slope) cov.valuesFixed = 1;  // a slope without disturbance
  } else if (t == 1) {
    // Tested before t == n, so a single value for a block of width 1 takes the identity form, not
    // the diagonal one.
    cov.form = kSspFormIdentity;
    cov.elementCount = 1;
  } else if (t == n) {
    cov.form = kSspFormDiagonal;
    cov.elementCount = n;
  } else if (static_cast<int64_t>(t) == static_cast<int64_t>(n) * n) {
    asFactor();
  } else {
    sspStatementError(scope, statement, kMessageBadOptionSymbols, {kWord, text(symbolCount)});
  }
}

// The transition of a general block.
void readTransition(const SspHandlerScope& scope, const ProcStatement& statement,
                    SspDeclArena& arena, SspStateDecl& d, const std::string& name) {
  // As for the covariance, a flag decides the form first and the number of values does so
  // otherwise. For a width of 2, 1 value is identity, 2 are diagonal, 4 are full, and 3 give
  // message 206.
  const int32_t n = d.width;
  const SspSlotItems items = sspOptionItems(scope, statement, kSlotTSymbols, kSlotTNumbers);
  const int32_t symbolCount = static_cast<int32_t>(items.symbols.size());
  const int32_t t = takeNumbersOrSymbols(scope, statement, items, arena, &d.tValues, &d.tSymbols);
  if (!items.numbers.empty()) d.tValuesFixed = 1;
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
    // A general matrix of width 1 is stored as diagonal, so the full form implies a width of at
    // least 2 here.
    form = n == 1 ? kSspFormDiagonal : kSspFormFull;
    elements = n == 1 ? 1 : full;
  } else if (t == 0) {
    form = kSspFormNone;
  } else if (t == 1) {
    form = kSspFormIdentity;
    elements = 1;
  } else if (t == n) {
    form = kSspFormDiagonal;
    elements = n;
  } else if (t == full) {
    form = kSspFormFull;
    elements = full;
  } else {
    sspStatementError(scope, statement, kMessageBadOptionSymbols, {kWord, text(symbolCount)});
  }
  d.tForm = form;
  d.tElementCount = static_cast<int32_t>(elements);
  // An identity without a value is fixed at 1.0. The other forms turn their whole element count
  // into free elements, which is 0 when no transition was asked for.
  if (t == 0) {
    if (form == kSspFormIdentity) {
      d.tValues = oneValue(arena, 1.0);
      d.tValuesFixed = 1;
    } else {
      d.tFreeElements = d.tElementCount;
    }
  } else if (t != elements) {
    sspStatementError(scope, statement, kMessageWrongCount, {"T=", text(elements), text(t), name});
  }
  // T_SPARSE marks the listed elements of a full T given by symbols.
  if (d.tSymbols.count > 0 && form == kSspFormFull) {
    // The sparse list must pair one to one with the symbols of T, so it is read after these and
    // its length is compared with theirs.
    const SspSlotItems sparse = sspSlotItems(scope, statement, kSlotTSparse);
    sspTakeOptionSymbols(scope, sparse, kWord, &d.tSparseSymbols);
    if (sparse.given && d.tSparseSymbols.count != d.tSymbols.count)
      sspStatementError(scope, statement, kMessageWrongCount,
                        {"T_SPARSE", text(d.tSymbols.count), text(d.tSparseSymbols.count), name});
  }
}

// A0=, the A1= loading and SINPUT= of a general block; -1 for an A1= symbol list of the wrong
// length.
int32_t readInitialState(const SspHandlerScope& scope, const ProcStatement& statement,
                         SspDeclArena& arena, SspStateDecl& d, const std::string& name) {
  // Runs after sspStateCov1, because the default A1 loading below looks at the cov1.order that it
  // sets.
  const int32_t n = d.width;
  const SspSlotItems a0 = sspOptionItems(scope, statement, kSlotA0Symbols, kSlotA0Numbers);
  const int32_t a0Count =
      takeNumbersOrSymbols(scope, statement, a0, arena, &d.a0Values, &d.a0Symbols);
  // An absent A0= passes; one that is given needs a value for each of the n states.
  if (a0.given && a0Count != n)
    sspStatementError(scope, statement, kMessageWrongCount, {"A0=", text(n), text(a0Count), name});
  d.a0Count = a0Count;

  const int32_t a1 = d.a1Count;
  // The loading is an n x a1 matrix stored by rows, so n = 3 with a1 = 2 needs 6 values.
  const int64_t loadingSize = static_cast<int64_t>(n) * a1;
  const SspSlotItems a1Items = sspOptionItems(scope, statement, kSlotA1Symbols, kSlotA1Numbers);
  if (!a1Items.numbers.empty() && !a1Items.symbols.empty())
    sspStatementError(scope, statement, kMessageBadOptionSymbols,
                      {kWord, text(static_cast<int64_t>(a1Items.symbols.size()))});
  // With an A1 count of 0 the loading has no columns, and a list given for it is passed over.
  if (!a1Items.symbols.empty() && a1 > 0) {
    sspTakeOptionSymbols(scope, a1Items, kWord, &d.a1Symbols);
    // Leaves without a message; sspHandleState passes the -1 on and handles no further statements.
    if (d.a1Symbols.count != loadingSize) return -1;
    d.a1LoadingCount = d.a1Symbols.count;
  }
  if (!a1Items.numbers.empty() && a1 > 0) {
    const auto count = static_cast<int64_t>(a1Items.numbers.size());
    if (count != loadingSize)
      sspStatementError(scope, statement, kMessageWrongCount,
                        {"A1=", text(loadingSize), text(count), name});
    d.a1Loading = arena.copy(a1Items.numbers.data(), count);
    d.a1LoadingCount = static_cast<int32_t>(count);
  }
  // The default applies to a partly diffuse block. At a1 == n, and for a COV0 rank of 0,
  // sspStateCov1 returns before it sets the order, so none is built.
  if (a1 >= 1 && a1 < n && d.a1LoadingCount == 0 && d.cov1.order != 0) {
    // By default the diffuse elements are the last a1 elements of the block.
    d.a1Loading = arena.make<double>(loadingSize);
    // For n = 3 and a1 = 2 this writes elements 2 and 5, which are row 1 column 0 and row 2 column
    // 1. The other elements are left as the arena made them and count as zeros.
    for (int32_t j = 0; j < a1; ++j) d.a1Loading[static_cast<int64_t>(n - a1 + j) * a1 + j] = 1.0;
    d.a1LoadingCount = static_cast<int32_t>(loadingSize);
  }

  const SspSlotItems sinput =
      sspOptionItems(scope, statement, kSlotSinputSymbols, kSlotSinputNumbers);
  if (!sinput.numbers.empty() && !sinput.symbols.empty())
    sspStatementError(scope, statement, kMessageBadOptionSymbols,
                      {kWord, text(static_cast<int64_t>(sinput.symbols.size()))});
  if (sinput.symbols.empty()) {
    // A list of numbers of another length than the width is not used.
    if (static_cast<int64_t>(sinput.numbers.size()) == n) {
      d.sinputValues = arena.copy(sinput.numbers.data(), n);
      d.sinputFixed = 1;
      d.sinputCount = n;
    }
  } else {
    sspTakeOptionSymbols(scope, sinput, kWord, &d.sinputSymbols);
    // Unlike a list of numbers, a list of symbols of the wrong length is an error.
    if (d.sinputSymbols.count != n)
      sspStatementError(scope, statement, kMessageBadOptionSymbols,
                        {kWord, text(static_cast<int64_t>(sinput.symbols.size()))});
    d.sinputCount = n;
  }
  return 0;
}

// The harmonics of TYPE=SEASON.
void readHarmonics(const SspHandlerScope& scope, const ProcStatement& statement,
                   SspDeclArena& arena, SspStateDecl& d) {
  const int32_t s = static_cast<int32_t>(sspSlotNumber(statement, kSlotSeasonLength, 0));
  if (s < 2) sspStatementError(scope, statement, kMessageSeasonTooShort);
  // The highest harmonic is half the season length, rounded down: 6 for a season of 12 and 3 for a
  // season of 7.
  const int32_t h = s % 2 == 1 ? (s - 1) / 2 : s / 2;
  d.seasonLength = s;
  d.highestHarmonic = h;
  SspSlotItems keep = sspSlotItems(scope, statement, kSlotKeep);
  const SspSlotItems drop = sspSlotItems(scope, statement, kSlotDrop);
  std::vector<int32_t> kept;
  // KEEP takes precedence: when it is given, DROP is not looked at. With neither, harmonics 1 to h
  // are all kept.
  if (keep.given) {
    std::vector<double> values = keep.numbers;
    // Sorting a copy puts equal harmonics side by side, so comparing with the last kept one is
    // enough to find repeats, and the result is ascending.
    sspSortValues(values.data(), static_cast<int32_t>(values.size()));
    for (double v : values) {
      const double harmonic = std::floor(v);
      if (harmonic >= 1 && harmonic <= h &&
          (kept.empty() || kept.back() != static_cast<int32_t>(harmonic)))
        kept.push_back(static_cast<int32_t>(harmonic));
    }
    // A repeated or out-of-range harmonic is skipped above and shows up here as a difference in
    // size. With a season of 12, the list 1 2 2 keeps two harmonics of three values and gives
    // message 227.
    if (kept.empty() || kept.size() != values.size())
      sspStatementError(scope, statement, kMessageBadHarmonics);
  } else if (drop.given) {
    for (int32_t k = 1; k <= h; ++k) {
      bool dropped = false;
      // Values are rounded down before the comparison, so 2.7 drops harmonic 2.
      for (double v : drop.numbers) dropped = dropped || std::floor(v) == k;
      if (!dropped) kept.push_back(k);
    }
    // Each dropped value must remove one harmonic. For h = 6, dropping 7 leaves 6 harmonics where
    // 5 are expected, and dropping 3 twice leaves 5 where 4 are expected. Dropping them all is
    // also an error.
    if (kept.empty() ||
        static_cast<int64_t>(kept.size()) != h - static_cast<int64_t>(drop.numbers.size()))
      sspStatementError(scope, statement, kMessageBadHarmonics);
  } else {
    for (int32_t k = 1; k <= h; ++k) kept.push_back(k);
  }
  d.harmonicCount = static_cast<int32_t>(kept.size());
  d.harmonics = arena.copy(kept.data(), static_cast<int64_t>(kept.size()));
}

// TYPE=VARMA; 1 for P(I) with Q(I).
int32_t readVarma(const ProcStatement& statement, SspDeclArena& arena, SspStateDecl& d,
                  const SspSlotItems& arItems, const SspSlotItems& maItems) {
  // The number of series has to be taken here, because d.width is replaced below by the width of
  // the state.
  const int32_t w = d.width;
  SspVarmaSpec& v = *arena.make<SspVarmaSpec>();
  v.seriesCount = w;
  v.diffuse = sspFlag(statement, kFlagVarmaDiffuse) ? 1 : 0;
  v.p = static_cast<int32_t>(sspSlotNumber(statement, kSlotVarmaP, 0));
  v.showAll = sspFlag(statement, kFlagShowAll) ? 1 : 0;
  int64_t arCount = 0, maCount = 0;
  // Coefficient options are read for an order of 1. With the identity form the numbers are left
  // out of the count, so they are never copied.
  if (v.p == 1) {
    v.arIdentity = sspFlag(statement, kFlagArIdentity) ? 1 : 0;
    v.arDiagonal = sspFlag(statement, kFlagArDiagonal) || v.arIdentity ? 1 : 0;
    if (v.arIdentity == 0) arCount = static_cast<int64_t>(arItems.numbers.size());
  }
  v.q = static_cast<int32_t>(sspSlotNumber(statement, kSlotVarmaQ, 0));
  if (v.q == 1) {
    v.maIdentity = sspFlag(statement, kFlagMaIdentity) ? 1 : 0;
    v.maDiagonal = sspFlag(statement, kFlagMaDiagonal) || v.maIdentity ? 1 : 0;
    if (v.maIdentity == 0) maCount = static_cast<int64_t>(maItems.numbers.size());
  }
  // Returns before the declaration's width and kind are changed; the caller ends its loop with
  // this 1.
  if (v.arIdentity != 0 && v.maIdentity != 0) return 1;

  // A moving-average part doubles the state: 2 series need 4 elements with Q = 1 and 2 without it.
  const int32_t width = v.q == 0 ? w : 2 * w;
  // For a single series full and diagonal are the same, and the diagonal form avoids the pattern
  // and work arrays.
  if (w == 1) {
    v.arDiagonal = 1;
    v.maDiagonal = 1;
  }
  // An identity AR matrix is a unit root. No stationary covariance exists to start from, so the
  // whole state is made diffuse.
  if (v.arIdentity != 0) v.diffuse = 1;
  v.width = width;
  // From here d.width counts states while d.seriesCount still counts series. Code that runs later
  // must pick the right one.
  d.width = width;
  d.wColumns = 0;
  d.diffuseCount = v.diffuse != 0 ? width : 0;
  v.diffuseCount = d.diffuseCount;

  // A purely autoregressive block with a diagonal matrix splits into separate scalar series, so it
  // needs no Kronecker system.
  v.pureDiagonalAr = v.q == 0 && v.p == 1 && v.arDiagonal != 0 ? 1 : 0;
  if (v.diffuse == 0 && v.p == 1 && v.pureDiagonalAr == 0) {
    // The Kronecker system has width^2 unknowns. A width of 4 takes 16 integers and 16 * 16 = 256
    // doubles, so memory grows with the fourth power of the width.
    const int64_t squared = static_cast<int64_t>(width) * width;
    v.kroneckerWorkIntegers = arena.make<int32_t>(squared);
    v.kroneckerWorkDoubles = arena.make<double>(squared * squared);
  }

  // Shared by the AR and MA matrices. The diagonal form stores w values; the full form stores w *
  // w values and also gets two lower patterns and a work vector. An order other than 1 leaves the
  // pointers untouched.
  const auto coefficientMatrix = [&](int32_t order, int32_t diagonal, int32_t identity,
                                     const SspSlotItems& items, int64_t count, double** values,
                                     int32_t* given, double** work, SspLowerPattern** pattern,
                                     SspLowerPattern** pattern2) {
    if (order != 1) return;
    if (diagonal != 0) {
      *values = arena.make<double>(w);
      // The ones are filled in without setting the given flag, so later code has to test the
      // identity flag as well.
      if (identity != 0) {
        std::fill_n(*values, w, 1.0);
      } else if (count == w) {
        std::copy_n(items.numbers.data(), w, *values);
        *given = 1;
      }
      return;
    }
    *pattern = arena.make<SspLowerPattern>();
    *pattern2 = arena.make<SspLowerPattern>();
    sspInitLowerPattern(**pattern, w, arena);
    sspInitLowerPattern(**pattern2, w, arena);
    *work = arena.make<double>(w);
    const int64_t full = static_cast<int64_t>(w) * w;
    *values = arena.make<double>(full);
    // The numbers are copied when their count matches the matrix; otherwise the given flag is not
    // set and the coefficients are not treated as known.
    if (count == full) {
      std::copy_n(items.numbers.data(), full, *values);
      *given = 1;
    }
  };
  coefficientMatrix(v.p, v.arDiagonal, v.arIdentity, arItems, arCount, &v.arValues,
                    &v.arValuesGiven, &v.arWork, &v.arPattern, &v.arPattern2);
  coefficientMatrix(v.q, v.maDiagonal, v.maIdentity, maItems, maCount, &v.maValues,
                    &v.maValuesGiven, &v.maWork, &v.maPattern, &v.maPattern2);

  const bool arKnown = v.p == 1 && (v.arDiagonal != 0 || v.arValuesGiven != 0);
  const bool maKnown = v.q == 1 && (v.maDiagonal != 0 || v.maValuesGiven != 0);
  // The space is skipped when both matrices are diagonal or given. For 2 series the packed
  // triangle of a 4 x 4 matrix takes 4 * 5 / 2 = 10 doubles and the work array 16.
  if (!(arKnown && maKnown)) {
    const int64_t squared = static_cast<int64_t>(w) * w;
    v.stationaryCovariance = arena.make<double>(squared * (squared + 1) / 2);
    v.stationaryWork = arena.make<double>(squared * squared);
  }

  if (v.q == 0) {
    // This shares the array with arValues instead of copying it, so a change to the coefficients
    // changes the transition too. For a diagonal AR it holds w values, not w * w.
    v.transition = v.arValues;
  } else {
    v.transition = arena.make<double>(static_cast<int64_t>(width) * width);
    // An identity block in the upper right moves the second half of the state into the first. With
    // w = 2 and width 4 it sets elements 2 and 7.
    for (int32_t i = 0; i < w; ++i) v.transition[static_cast<int64_t>(i) * width + w + i] = 1.0;
    // Coefficients that are not yet known are not written, which leaves the lower right block as
    // the arena made it.
    if (v.p == 1 && (v.arValuesGiven != 0 || v.arIdentity != 0)) {
      for (int32_t i = 0; i < w; ++i)
        for (int32_t j = 0; j < w; ++j) {
          const double value = v.arDiagonal != 0 ? (i == j ? v.arValues[i] : 0.0)
                                                 : v.arValues[static_cast<int64_t>(i) * w + j];
          // The AR matrix fills the lower right block: with w = 2 its diagonal lands on elements
          // 10 and 15 of the 16.
          v.transition[static_cast<int64_t>(w + i) * width + w + j] = value;
        }
    }
  }

  // The codes are 0 for neither part, 1 and 2 for a full and a diagonal AR, and 3 and 4 for a full
  // and a diagonal MA. With both parts, 5 is full with full, 6 diagonal AR with full MA, 7 full AR
  // with diagonal MA, and 8 both diagonal.
  if (v.p == 0)
    v.subKind = v.q == 0 ? 0 : (v.maDiagonal != 0 ? 4 : 3);
  else if (v.q == 0)
    v.subKind = v.arDiagonal != 0 ? 2 : 1;
  else if (v.arDiagonal != 0)
    v.subKind = v.maDiagonal != 0 ? 8 : 6;
  else
    v.subKind = v.maDiagonal != 0 ? 7 : 5;

  d.varma = &v;
  d.kind = kSspStateVarma;
  return 0;
}

}  // namespace

// Prepares the pattern of an m x m matrix with m - 1 row numbers counted from 0 and the size of
// the strict lower triangle. For m = 3 these are rows 0 and 1 and a count of 3.
void sspInitLowerPattern(SspLowerPattern& pattern, int32_t m, SspDeclArena& arena) {
  pattern.order = m;
  pattern.orderLess1 = m - 1;
  pattern.rowNumbers = arena.make<int32_t>(m - 1);
  for (int32_t i = 0; i < m - 1; ++i) pattern.rowNumbers[i] = i;
  // Multiplied in 64 bits before halving, so that the product does not overflow on the way.
  pattern.lowerCount = static_cast<int32_t>(static_cast<int64_t>(m) * (m - 1) / 2);
  pattern.values = arena.make<double>(static_cast<int64_t>(m) * m);
}

// Sorts ascending in place; a null pointer or fewer than two values is left alone.
void sspSortValues(double* values, int32_t count) {
  if (values != nullptr && count > 1) std::sort(values, values + count);
}

// Sets the kind and the settings that follow from it. The flags are tested in turn and the first
// one set wins. The result is nonzero for the VARMA combination that readVarma turns down, and 0
// otherwise.
int32_t sspStateKind(const SspHandlerScope& scope, const ProcStatement& statement,
                     SspComponentDecls& decls, SspStateDecl& d) {
  SspDeclArena& arena = decls.arena;
  const int32_t w = d.width;
  const std::string name = sspSymbolName(d.name);
  if (sspFlag(statement, kFlagWn)) {
    d.kind = kSspStateWhiteNoise;
    d.diffuseCount = 0;
    // White noise has no transition: marking it fixed, constant and free of parameters, with no
    // nonzeros, leaves nothing to estimate or update.
    d.tForm = kSspFormNone;
    d.tElementCount = 0;
    d.tValuesFixed = 1;
    d.tFreeElements = 0;
    d.transitionConstant = 1;
    d.transitionParameterFree = 1;
    d.transitionNonZeros = 0;
  } else if (sspFlag(statement, kFlagRw)) {
    d.kind = kSspStateRandomWalk;
    // A random walk has no stationary start, so all w states are diffuse. Its transition is a
    // fixed identity with w nonzeros on the diagonal.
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
    readCovariance(scope, statement, arena, d.slopeCov, w, kSlopeSlots, "SLOPECOV=", true, name);
  } else if (sspFlag(statement, kFlagCycle)) {
    d.kind = kSspStateCycle;
    if (sspFlag(statement, kFlagCt)) {
      if (w >= 2) sspStatementError(scope, statement, kMessageContinuousCycleWidth, {name});
      d.continuousTime = 1;
    }
    const SspNameOrNumber rho =
        sspNameOrNumber(scope, statement, kSlotRhoName, kSlotRhoNumber, arena);
    // Both ends are accepted, and the negated test also refuses a NaN. A symbol has no value yet,
    // so it is not checked here.
    if (rho.value != nullptr && !(*rho.value >= 0 && *rho.value <= 1))
      sspStatementSyntaxError(scope, statement,
                              "STATE statement: the value of RHO= must be from 0 to 1.");
    d.rhoSymbol = rho.symbol;
    d.rhoValue = rho.value;
    d.rhoFixed = rho.value != nullptr ? 1 : 0;
    const SspNameOrNumber period =
        sspNameOrNumber(scope, statement, kSlotPeriodName, kSlotPeriodNumber, arena);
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
    return readVarma(statement, arena, d, sspSlotItems(scope, statement, kSlotVarmaAr),
                     sspSlotItems(scope, statement, kSlotVarmaMa));
  } else {
    d.kind = kSspStateGeneral;  // no TYPE=, or TYPE=VECAR
  }
  return 0;
}

// Reads the initial covariance of the part of a general block that is not diffuse. It needs
// a1Count to be set and not above the width, which sspHandleState checks first.
int32_t sspStateCov1(const SspHandlerScope& scope, const ProcStatement& statement,
                     SspComponentDecls& decls, SspStateDecl& d) {
  SspDeclArena& arena = decls.arena;
  SspCovarianceSpec& cov1 = d.cov1;
  const int32_t n = d.width;
  const int32_t a = d.a1Count;
  // A fully diffuse block has no proper part left, so COV0= is not read at all.
  if (a == n) {
    cov1.form = kSspFormNone;
    return 0;
  }
  const std::string name = sspSymbolName(d.name);
  const SspSlotItems items = sspOptionItems(scope, statement, kSlotCov1Symbols, kSlotCov1Numbers);
  const int32_t symbolCount = static_cast<int32_t>(items.symbols.size());
  const int32_t t =
      takeNumbersOrSymbols(scope, statement, items, arena, &cov1.values, &cov1.symbols);
  if (!items.numbers.empty()) cov1.valuesFixed = 1;
  const double rankValue = sspSlotNumber(statement, kSlotCov1Rank, -1);
  const bool rankGiven = rankValue >= 0;
  const int32_t rank = rankGiven ? static_cast<int32_t>(rankValue) : n;
  cov1.rank = rank;
  // Like the return above, this leaves cov1.order unset, which keeps readInitialState from
  // building a default loading.
  if (rank == 0) {
    cov1.form = kSspFormNone;
    return 0;
  }
  const bool general = sspFlag(statement, 8), diagonal = sspFlag(statement, 9),
             identity = sspFlag(statement, 10);
  if (n < rank)
    sspStatementError(scope, statement, kMessageRankAboveWidth, {"COV0=", text(n), text(rank)});
  if (rank < n || rankGiven) {
    if (t > 0)
      sspStatementError(scope, statement, kMessageRankWithValues, {"COV0=", text(symbolCount)});
    // A rank cannot be combined with diffuse elements either, so past this check a rank given goes
    // with a == 0.
    if (diagonal || identity || a > 0)
      sspStatementError(scope, statement, kMessageRankWithValues, {"COV0="});
  }
  // The covariance is of order o: a width of 4 with 1 diffuse element leaves 3, and without one a
  // rank of 2 gives 2.
  const int32_t o = rank - a;
  const int64_t square = static_cast<int64_t>(o) * o;
  int32_t form = kSspFormNone;
  // Flags come before the rank, and both before the count of values, which is compared with o
  // rather than with n.
  if (diagonal)
    form = kSspFormDiagonal;
  else if (identity)
    form = kSspFormIdentity;
  else if (rank < n || rankGiven || general)
    form = kSspFormFull;
  else if (t == 0)
    form = kSspFormNone;
  else if (t == 1)
    form = kSspFormIdentity;
  else if (t == o)
    form = kSspFormDiagonal;
  else if (t == square)
    form = kSspFormFull;
  else
    sspStatementError(scope, statement, kMessageBadOptionSymbols, {kWord, text(symbolCount)});
  // Done before the elements are counted, so that a full matrix of order 1 is counted and checked
  // as a diagonal.
  if (o == 1 && form == kSspFormFull) form = kSspFormDiagonal;
  cov1.form = form;
  int64_t elements = 0;
  // For n = 4 and rank 2 without diffuse elements the factor has 3 + 2 * 2 = 7 elements. With 1
  // diffuse element o is 3, and the triangle alone gives 6.
  if (form == kSspFormFull)
    elements =
        static_cast<int64_t>(o) * (o + 1) / 2 + (a == 0 ? static_cast<int64_t>(n - o) * o : 0);
  else if (form == kSspFormIdentity)
    elements = 1;
  else if (form == kSspFormDiagonal)
    elements = o;
  cov1.elementCount = static_cast<int32_t>(elements);
  if (t > 0) {
    // Given values of a full form are the whole o x o matrix, while elementCount counts the
    // elements of a triangle or factor, so the two numbers differ.
    const int64_t expected = form == kSspFormFull ? square : form == kSspFormDiagonal ? o : 1;
    if (t != expected)
      sspStatementError(scope, statement, kMessageWrongCount,
                        {"COV0=", text(expected), text(t), name});
  } else if (form == kSspFormIdentity) {
    cov1.values = oneValue(arena, 1.0);
    cov1.valuesFixed = 1;
  } else {
    cov1.freeElements = cov1.elementCount;
    if (form == kSspFormFull) {
      cov1.asFactor = 1;
      // With diffuse elements the factor is o x o; without them it is n x o, since a reduced rank
      // still spans all n rows.
      cov1.factor = arena.make<double>(a > 0 ? square : static_cast<int64_t>(n) * o);
    }
  }
  cov1.order = o;
  return 0;
}

// Reads W, whose row count c depends on the kind, so the kind and its harmonics or VARMA width
// must be set before the call.
int32_t sspStateW(const SspHandlerScope& scope, const ProcStatement& statement,
                  SspComponentDecls& decls, SspStateDecl& d) {
  SspDeclArena& arena = decls.arena;
  // The number of series, not d.width, since readVarma may have doubled the latter.
  const int32_t w = d.seriesCount;
  int64_t c = w;
  if (d.kind == kSspStateLocalLinear || d.kind == kSspStateCycle) {
    c = 2 * static_cast<int64_t>(w);
  } else if (d.kind == kSspStateSeason) {
    // A harmonic takes two states per series, except the one at half of an even season, which
    // takes one. One series with a season of 12 and all 6 harmonics has 5 * 2 + 1 = 11.
    c = 0;
    for (int32_t k = 0; k < d.harmonicCount; ++k)
      c += d.seasonLength % 2 == 0 && d.harmonics[k] == d.seasonLength / 2 ? w : 2 * w;
  } else if (d.kind == kSspStateVarma) {
    c = d.varma->width;
  }
  if (c == 0) return 0;
  const std::string name = sspSymbolName(d.name);
  const SspSlotItems items = sspOptionItems(scope, statement, kSlotWSymbols, kSlotWNumbers);
  const auto s = static_cast<int64_t>(items.symbols.size());
  const auto v = static_cast<int64_t>(items.numbers.size());
  if (s > 0 && v > 0)
    sspStatementError(scope, statement, kMessageBadOptionSymbols, {kWord, text(s)});
  d.wColumns = 0;
  if (sspFlag(statement, kFlagWIdentity))
    d.wIdentity = 1;
  else if (sspFlag(statement, kFlagWDiagonal))
    d.wDiagonal = 1;
  else
    d.wGeneral = 1;
  if (d.wIdentity != 0) {
    // The identity form accepts at most one value, used as a common scale.
    if (s > 1 || v > 1) sspStatementError(scope, statement, kMessageIdentityWValues, {name});
    d.wColumns = static_cast<int32_t>(c);
    // A number or no value is written out as a full c x c matrix. A symbol is recorded without a
    // matrix, and then wGiven and wCount are not set here.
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
  // One of the two counts is 0 by now, so the larger is the one given.
  const int64_t g = std::max<int64_t>(d.wSymbols.count, v);
  d.wCount = static_cast<int32_t>(g);
  // Without a W= list the block has no W columns, even though wGeneral was set above.
  if (g == 0) return 0;
  if (d.wDiagonal != 0) {
    if (g != c)
      sspStatementError(scope, statement, kMessageWrongWCount, {"W=", text(c), text(g), name});
    d.wColumns = static_cast<int32_t>(c);
    if (v > 0) {
      d.wGiven = 1;
      // The count changes from the c diagonal values to the c * c elements of the matrix stored.
      // For symbols it stays at c.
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
  // The list is a matrix of c rows, and its length sets the number of columns: for c = 3, 6 values
  // make 2 columns and 7 give message 219.
  if (g % c != 0)
    sspStatementError(scope, statement, kMessageWrongWCount, {"W=", text(c), text(g), name});
  d.wColumns = static_cast<int32_t>(g / c);
  return 0;
}

// Handles the statements in order, and the steps for one statement build on each other: the
// covariance on the original width, then the kind, then the parts of a general block, then W. A
// nonzero result from a step ends the handler at once, without the duplicate check.
int32_t sspHandleState(const SspHandlerScope& scope, SspComponentDecls& decls) {
  sspBeginHandler(scope);
  const std::vector<ProcStatement*> statements = sspSelectStatements(scope, "STATE");
  decls.stateDeclCount = static_cast<int32_t>(statements.size());
  decls.stateDecls = decls.arena.make<SspStateDecl>(decls.stateDeclCount);
  for (int32_t i = 0; i < decls.stateDeclCount; ++i) {
    const ProcStatement& statement = *statements[static_cast<size_t>(i)];
    SspStateDecl& d = decls.stateDecls[i];
    d.name = sspDeclareName(scope, statement, kWord, 0, &decls.stateNames);
    const std::string name = sspSymbolName(d.name);
    const int32_t n = static_cast<int32_t>(sspSlotNumber(statement, kSlotWidth, 1));
    d.width = n;
    d.seriesCount = n;
    d.regressionForm = sspFlag(statement, kFlagRegForm) ? 1 : 0;
    // Must come before sspStateKind, since the disturbance covariance is over the n series as
    // written.
    readCovariance(scope, statement, decls.arena, d.cov, n, kCovSlots, "COV=", false, name);
    if (const int32_t result = sspStateKind(scope, statement, decls, d); result != 0) return result;
    // The other kinds define their own transition and start, so A1=, T=, COV0=, A0= and SINPUT=
    // are read for a general block alone.
    if (d.kind == kSspStateGeneral) {
      const int32_t a1 = static_cast<int32_t>(sspSlotNumber(statement, kSlotA1Count, 0));
      d.diffuseCount = a1;
      d.a1Count = a1;
      if (n < a1)
        sspStatementError(scope, statement, kMessageRankAboveWidth, {"A1=", text(n), text(a1)});
      readTransition(scope, statement, decls.arena, d, name);
      // The result is 0 on its return paths and is not tested. It has to follow a1Count and
      // precede readInitialState.
      sspStateCov1(scope, statement, decls, d);
      if (readInitialState(scope, statement, decls.arena, d, name) != 0) return -1;
    }
    sspStateW(scope, statement, decls, d);

    // A plain CHECKBREAK asks for the elementwise check.
    d.checkOverall = sspFlag(statement, kFlagCheckOverall) ? 1 : 0;
    // With CHECKBREAK and the overall flag together, the elementwise check stays off unless its
    // own flag is set.
    d.checkElementwise =
        sspFlag(statement, kFlagCheckElementwise) ||
                (sspFlag(statement, kSspStateCheckBreakFlag) && d.checkOverall == 0)
            ? 1
            : 0;
    d.checkBreaks = d.checkOverall != 0 || d.checkElementwise != 0 ? 1 : 0;
    // One block that asks for a check turns on the flag for the whole step; it is not cleared
    // here.
    if (d.checkBreaks != 0) decls.checkBreakAny = 1;

    d.printT = sspPrintFlag(scope, sspFlag(statement, kFlagPrintT));
    d.printCov = sspPrintFlag(scope, sspFlag(statement, kFlagPrintCov));
    d.printCov1 = sspPrintFlag(scope, sspFlag(statement, kFlagPrintCov1));
    d.printCorr = sspPrintFlag(scope, sspFlag(statement, kFlagPrintCorr));
    d.printCorr1 = sspPrintFlag(scope, sspFlag(statement, kFlagPrintCorr1));
    if (d.kind == kSspStateVarma) {
      d.printAr = sspPrintFlag(scope, sspFlag(statement, kFlagPrintAr));
      d.printMa = sspPrintFlag(scope, sspFlag(statement, kFlagPrintMa));
    }
    if (d.checkBreaks != 0)
      d.printBreakDetail = sspPrintFlag(scope, sspFlag(statement, kFlagPrintBreakDetail));
  }
  // Needs the names of all blocks, so it follows the loop.
  sspCheckDuplicateNames(scope, decls.stateNames, kMessageDuplicateState);
  return 0;
}

}  // namespace ssm
