// The covariance options of a STATE: COV= and SLOPECOV= (a full matrix, a factor of a given
// rank, a diagonal or a scalar times the identity) and the initial covariance COV1=.
#include <string>

#include "procs/statespace/statements/option_slots.h"
#include "procs/statespace/handlers/state_statement.h"
#include "procs/statespace/handlers/state_statement_parts.h"
#include "procs/statespace/frame/step_messages.h"

namespace ssm {

namespace state_parts {

std::string text(int64_t value) { return std::to_string(value); }

// Exactly one of the two outputs is filled when something is given, and the returned count is what
// the callers use to deduce or check the form of the matrix.
int32_t takeNumbersOrSymbols(const SspHandlerScope& scope, const ProcStatement& statement,
                             const SspSlotItems& items, SspStepAlloc& arena, double** values,
                             SspSymbolList* symbols) {
  if (!items.numbers.empty() && !items.symbols.empty())
    sspStatementError(scope, statement, kMsgBadOptionSymbols,
                      {kWord, text(static_cast<int64_t>(items.symbols.size()))});
  // The numbers are copied into the step arena because `items` is a local of the caller, while the
  // record keeps the pointer.
  if (!items.numbers.empty()) {
    *values = arena.copy(items.numbers.data(), static_cast<int64_t>(items.numbers.size()));
    return static_cast<int32_t>(items.numbers.size());
  }
  if (!items.symbols.empty()) {
    sspTakeOptionSymbols(scope, items, kWord, symbols);
    // The count is taken after expansion, so it can differ from the number of symbol items that
    // the messages quote.
    return sspExpandedSymbolCount(items);
  }
  // Zero means that neither list was given; `*values` and `*symbols` are then left untouched.
  return 0;
}

double* oneValue(SspStepAlloc& arena, double value) {
  double* slot = arena.make<double>(1);
  *slot = value;
  return slot;
}

namespace {

// Elements of an n x k factor L of L L': k(n-k) + k(k+1)/2.
int64_t factorElements(int64_t n, int64_t k) { return k * (n - k) + k * (k + 1) / 2; }

}  // namespace

// The form is settled in a fixed order: the diagonal flag, the identity flag, a rank or the
// general flag, and only then the bare count of values. An explicit form therefore wins over what
// the count would suggest, and the count is checked against it.
void readCovariance(const SspHandlerScope& scope, const ProcStatement& statement,
                    SspStepAlloc& arena, SspCovarianceSpec& cov, int32_t n,
                    const CovarianceSlots& slots, const char* word, bool slope,
                    const std::string& name) {
  const SspSlotItems items = sspOptionItems(scope, statement, slots.symbols, slots.numbers);
  const int32_t symbolCount = static_cast<int32_t>(items.symbols.size());
  const int32_t t = takeNumbersOrSymbols(scope, statement, items, arena, &cov.values, &cov.symbols);
  // Only numbers fix the matrix; symbols leave `valuesFixed` alone.
  if (!items.numbers.empty()) cov.valuesFixed = 1;
  const double rankValue = sspSlotNumber(statement, slots.rank, -1);
  // The default of -1 tells an absent rank from a given one, so a rank equal to the width still
  // counts as given and selects the factor form below.
  const bool rankGiven = rankValue >= 0;
  const int32_t rank = rankGiven ? static_cast<int32_t>(rankValue) : n;
  cov.rank = rank;
  const bool diagonal = sspFlag(statement, slots.diagonal);
  const bool identity = sspFlag(statement, slots.identity);
  const bool general = sspFlag(statement, slots.general);
  if (n < rank)
    sspStatementError(scope, statement, kMsgRankAboveWidth, {word, text(n), text(rank)});
  // A rank describes a matrix that is still free, so it cannot be combined with listed values or
  // with a diagonal or identity form.
  if (rank < n || rankGiven) {
    if (t > 0) sspStatementError(scope, statement, kMsgRankWithValues, {word, text(symbolCount)});
    if (diagonal || identity) sspStatementError(scope, statement, kMsgRankWithValues, {word});
  }
  const auto requireCount = [&](int64_t expected) {
    if (t != expected)
      sspStatementError(scope, statement, kMsgWrongCount, {word, text(expected), text(t), name});
  };
  const auto asDiagonal = [&] {
    cov.form = kSspFormDiagonal;
    cov.elementCount = n;
    if (t == 0)
      cov.freeElements = n;
    else
      requireCount(n);
  };
  const auto asFactor = [&] {
    if (n == 1) return asDiagonal();
    cov.form = kSspFormFull;
    // With n = 4 and rank 2 this is 2 * 2 + 3 = 7 free elements, while the factor itself is stored
    // as 4 x 2 = 8 doubles.
    cov.elementCount = static_cast<int32_t>(factorElements(n, rank));
    if (t == 0) {
      cov.freeElements = cov.elementCount;
      cov.asFactor = 1;
      cov.factor = arena.make<double>(static_cast<int64_t>(n) * rank);
    } else {
      // Listed values must be the whole square: for n = 3 that is 9 values, although
      // `elementCount` is 6.
      requireCount(static_cast<int64_t>(n) * n);
    }
  };
  if (diagonal) {
    asDiagonal();
  } else if (identity) {
    cov.form = kSspFormIdentity;
    cov.elementCount = 1;
    // An identity without a value is fixed at a scale of 1 rather than left free.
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
    if (slope) cov.valuesFixed = 1;  // a slope without disturbance
  } else if (t == 1) {
    // One value is tested before n values, so a block of width 1 with one value gets the identity
    // form. For n = 3, a count of 1 is a scaled identity, 3 a diagonal, 9 a full matrix, and 2 is
    // refused.
    cov.form = kSspFormIdentity;
    cov.elementCount = 1;
  } else if (t == n) {
    cov.form = kSspFormDiagonal;
    cov.elementCount = n;
  } else if (static_cast<int64_t>(t) == static_cast<int64_t>(n) * n) {
    asFactor();
  } else {
    sspStatementError(scope, statement, kMsgBadOptionSymbols, {kWord, text(symbolCount)});
  }
}

}  // namespace state_parts

using namespace state_parts;

// Needs `width`, `a1Count` and `name` in the record already, and the caller must have refused an
// `a1Count` above the width.
int32_t sspStateCov1(const SspHandlerScope& scope, const ProcStatement& statement,
                     SspStepAlloc& arena, SspStateDecl& d) {
  SspCovarianceSpec& cov1 = d.cov1;
  const int32_t n = d.width;
  const int32_t a = d.a1Count;
  // With every element diffuse, no proper part is left to have a covariance, so the option is not
  // read at all.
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
  if (rank == 0) {
    cov1.form = kSspFormNone;
    return 0;
  }
  const bool general = sspFlag(statement, 8), diagonal = sspFlag(statement, 9),
             identity = sspFlag(statement, 10);
  if (n < rank)
    sspStatementError(scope, statement, kMsgRankAboveWidth, {"COV0=", text(n), text(rank)});
  if (rank < n || rankGiven) {
    if (t > 0)
      sspStatementError(scope, statement, kMsgRankWithValues, {"COV0=", text(symbolCount)});
    // Diffuse elements also rule out a rank. Past this check either a is 0 or the rank is the full
    // width.
    if (diagonal || identity || a > 0)
      sspStatementError(scope, statement, kMsgRankWithValues, {"COV0="});
  }
  // The order of the proper part: the rank when a is 0, otherwise the n - a elements that are not
  // diffuse.
  const int32_t o = rank - a;
  const int64_t square = static_cast<int64_t>(o) * o;
  int32_t form = kSspFormNone;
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
    sspStatementError(scope, statement, kMsgBadOptionSymbols, {kWord, text(symbolCount)});
  if (o == 1 && form == kSspFormFull) form = kSspFormDiagonal;
  cov1.form = form;
  // With n = 4, a = 0 and rank 2, a full form has 3 + 4 = 7 elements; with n = 4 and a = 1 it has
  // order 3 and 6 elements.
  int64_t elements = 0;
  if (form == kSspFormFull)
    elements =
        static_cast<int64_t>(o) * (o + 1) / 2 + (a == 0 ? static_cast<int64_t>(n - o) * o : 0);
  else if (form == kSspFormIdentity)
    elements = 1;
  else if (form == kSspFormDiagonal)
    elements = o;
  cov1.elementCount = static_cast<int32_t>(elements);
  if (t > 0) {
    // For order 3 the expected counts are 9, 3 and 1.
    const int64_t expected = form == kSspFormFull ? square : form == kSspFormDiagonal ? o : 1;
    if (t != expected)
      sspStatementError(scope, statement, kMsgWrongCount, {"COV0=", text(expected), text(t), name});
  } else if (form == kSspFormIdentity) {
    cov1.values = oneValue(arena, 1.0);
    cov1.valuesFixed = 1;
  } else {
    cov1.freeElements = cov1.elementCount;
    if (form == kSspFormFull) {
      cov1.asFactor = 1;
      // The factor is square over the proper part when there are diffuse elements, and n x o
      // otherwise.
      cov1.factor = arena.make<double>(a > 0 ? square : static_cast<int64_t>(n) * o);
    }
  }
  // Both early returns skip this line; readInitialState tests the order before it builds a default
  // A1 loading.
  cov1.order = o;
  return 0;
}

}  // namespace ssm
