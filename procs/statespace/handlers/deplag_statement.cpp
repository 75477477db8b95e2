// The DEPLAG statement handler, reading DEPLAG name(response) variable(LAGS=n or (lags)
// [VAL=(numbers or names)]) ..., and the lag index builder.
#include "procs/statespace/handlers/deplag_statement.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/statements/option_slots.h"
#include "procs/statespace/statements/statement_items.h"

namespace ssm {

namespace {

// Reads lag equations among the responses in two passes and can list them. sspHandleDeplag parses
// each statement into a DeplagBody, and fillDeplag turns that into step-pool arrays with one entry
// for each lagged variable, its lags ascending. sspBuildDeplagIndex runs later, once the response
// symbols and the model count are in the context: it finds the variables among the responses and
// spreads the declarations over n by n tables, a row for an equation's response and a column for a
// lagged one. The tables share lag and coefficient arrays with the declarations. sspDumpDeplag
// needs only the declarations.
constexpr const char* kWord = "DEPLAG";
constexpr int32_t kSlotBody = 1;

// One variable group as written.
struct LagGroup {
  const ProcWord* variable = nullptr;
  // Stays 0 when the lags are listed; when both forms are written, this count is the one
  // fillDeplag uses.
  int32_t lagCount = 0;         // LAGS=n
  std::vector<double> lagList;  // LAGS=(lags)
  int32_t coefficientKind = 0;  // 1 numbers, 2 names, 0 none
  std::vector<double> numbers;
  std::vector<HostProgramSymbol*> names;
};

struct DeplagBody {
  const ProcWord* response = nullptr;
  std::vector<LagGroup> groups;
};

DeplagBody readBody(SspItemCursor& cursor) {
  DeplagBody body;
  cursor.name("the DEPLAG name");
  cursor.expect("(");
  body.response = &cursor.name("the response");
  cursor.expect(")");
  while (!cursor.done()) {
    if (cursor.take(",")) continue;
    LagGroup group;
    group.variable = &cursor.name("a lagged variable");
    cursor.expect("(");
    while (!cursor.take(")")) {
      if (cursor.take(",")) continue;
      const std::string keyword = cursor.name("LAGS= or VAL=").text;
      std::string upper = keyword;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      cursor.expect("=");
      if (upper == "LAGS" || upper == "LAG" || upper == "LAG$") {
        if (cursor.take("(")) {
          // LAGS=() passes here with an empty list; fillDeplag refuses it with kMsgNoLags.
          while (!cursor.take(")"))
            if (!cursor.take(",")) group.lagList.push_back(cursor.integer("a lag", 1, 32767));
        } else {
          group.lagCount = cursor.integer("the number of lags", 1, 32767);
        }
      } else if (upper == "VAL" || upper == "VAL$" || upper == "COEFF") {
        cursor.expect("(");
        while (!cursor.take(")")) {
          if (cursor.take(",")) continue;
          if (cursor.atNumber())
            group.numbers.push_back(cursor.number("a coefficient"));
          else
            group.names.push_back(cursor.symbolOf(cursor.name("a coefficient")));
        }
        // One group holds a single kind, because fillDeplag matches one list to the lags by
        // position.
        if (!group.numbers.empty() && !group.names.empty())
          cursor.fail("the coefficients are either numbers or names");
        // VAL=() leaves the kind at 0, just as when VAL= is not written, so the coefficients are
        // estimated.
        group.coefficientKind = !group.numbers.empty() ? 1 : !group.names.empty() ? 2 : 0;
      } else {
        cursor.fail("LAGS= or VAL= is expected");
      }
    }
    body.groups.push_back(std::move(group));
  }
  if (body.groups.empty()) cursor.fail("a lagged variable is expected");
  return body;
}

bool observationVariable(const HostProgramSymbol* symbol) {
  // Both tests must hold: a variable without the varies-with-observation bit is refused, and so is
  // one whose type is not 'n'.
  return (symbol->attribute25 & kSspVariesWithObservation) != 0 && symbol->type == 'n';
}

void fillDeplag(const SspHandlerScope& scope, const ProcStatement& statement, SspItemCursor& cursor,
                const DeplagBody& body, SspStepAlloc& arena, SspDeplagDecl& d) {
  // Taken from the declared symbol, so the caller must set d.name before this call.
  const std::string name = sspSymbolName(d.name);
  d.response = cursor.symbolOf(*body.response);
  if (!observationVariable(d.response))
    sspStatementError(scope, statement, kMsgNotObservationVariable, {sspSymbolName(d.response)});
  const auto g = static_cast<int32_t>(body.groups.size());
  // Parallel arrays, entry j for the group written at place j. The pool hands them out
  // zero-filled, so valuesGiven and estimated stay 0 unless set below. laggedResponseIndices gets
  // its values only in sspBuildDeplagIndex.
  d.lagCounts = arena.make<int32_t>(g);
  d.lagLists = arena.make<int32_t*>(g);
  d.coefficientSymbols = arena.make<SspSymbolList>(g);
  d.coefficientValues = arena.make<double*>(g);
  d.valuesGiven = arena.make<int32_t>(g);
  d.largestLag = arena.make<int32_t>(g);
  d.estimated = arena.make<int32_t>(g);
  d.laggedResponseIndices = arena.make<int32_t>(g);
  for (int32_t j = 0; j < g; ++j) {
    const LagGroup& group = body.groups[static_cast<size_t>(j)];
    HostProgramSymbol* variable = cursor.symbolOf(*group.variable);
    if (!observationVariable(variable))
      sspStatementError(scope, statement, kMsgNotObservationVariable, {sspSymbolName(variable)});
    sspListAddSymbol(scope, &d.laggedVariables, variable);

    std::vector<int32_t> lags;
    // LAGS=3 stands for the lags 1, 2 and 3; LAGS=(3) is lag 3 alone.
    if (group.lagCount > 0) {
      lags.resize(static_cast<size_t>(group.lagCount));
      std::iota(lags.begin(), lags.end(), 1);
    } else if (!group.lagList.empty() && group.lagList.front() > 0) {
      for (double lag : group.lagList) lags.push_back(static_cast<int32_t>(lag));
      if (sspHasDuplicateInt(lags.data(), static_cast<int32_t>(lags.size())))
        sspStatementError(scope, statement, kMsgRepeatedLag, {name});
    } else {
      sspStatementError(scope, statement, kMsgNoLags);
    }
    const auto lagCount = static_cast<int32_t>(lags.size());
    std::vector<double> values(lags.size(), 0.0);
    std::vector<HostProgramSymbol*> symbols;
    if (group.coefficientKind == 1 || group.coefficientKind == 2) {
      // One coefficient for each lag: LAGS=(1 4) VAL=(0.5) is refused with 1 and 2 as the
      // message's arguments.
      const size_t given = group.coefficientKind == 1 ? group.numbers.size() : group.names.size();
      if (given != lags.size())
        sspStatementError(scope, statement, kMsgCoefficientCount,
                          {std::to_string(given), std::to_string(lagCount)});
      if (group.coefficientKind == 1) {
        values = group.numbers;
        d.valuesGiven[j] = 1;
      } else {
        symbols = group.names;
      }
    } else {
      // Holds the number of coefficients to estimate, not a mere flag; sspBuildDeplagIndex tests
      // it for non-zero and sspDumpDeplag prints it.
      d.estimated[j] = lagCount;
    }
    // Sort the lags ascending, carrying their coefficients along.
    std::vector<size_t> order(lags.size());
    // Sorting positions rather than lags keeps the pairs together: LAGS=(4 1) VAL=(0.3 0.7) gives
    // the order 1, 0, hence lags 1, 4 with values 0.7, 0.3.
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return lags[a] < lags[b]; });
    d.lagCounts[j] = lagCount;
    d.lagLists[j] = arena.make<int32_t>(lagCount);
    d.coefficientValues[j] = arena.make<double>(lagCount);
    std::vector<HostProgramSymbol*> sortedSymbols;
    for (int32_t k = 0; k < lagCount; ++k) {
      const size_t from = order[static_cast<size_t>(k)];
      d.lagLists[j][k] = lags[from];
      // 0.0 for each lag when no numbers were given; valuesGiven tells that apart from a written
      // 0.
      d.coefficientValues[j][k] = values[from];
      if (!symbols.empty()) sortedSymbols.push_back(symbols[from]);
    }
    if (!sortedSymbols.empty()) {
      SspSlotItems items;
      items.given = true;
      // Symbols are passed on in the order of the sorted lags, so that a symbol's place in the
      // list answers to the lag at the same place.
      items.symbols = sortedSymbols;
      sspTakeOptionSymbols(scope, items, kWord, &d.coefficientSymbols[j]);
    }
    d.largestLag[j] = lagCount > 0 ? d.lagLists[j][lagCount - 1] : 0;
  }
}

}  // namespace

int32_t sspHandleDeplag(SspContext& context) {
  const SspHandlerScope scope = sspScopeOf(context);
  SspStepAlloc arena{context.stepPool};
  sspBeginHandler(scope);
  const std::vector<ProcStatement*> statements = sspSelectStatements(scope, "DEPLAG");
  context.decls.deplagDeclCount = static_cast<int32_t>(statements.size());
  context.decls.deplagDecls = arena.make<SspDeplagDecl>(context.decls.deplagDeclCount);
  for (int32_t i = 0; i < context.decls.deplagDeclCount; ++i) {
    const ProcStatement& statement = *statements[static_cast<size_t>(i)];
    SspDeplagDecl& d = context.decls.deplagDecls[i];
    SspItemCursor cursor(scope, statement, kSlotBody);
    const DeplagBody body = readBody(cursor);
    d.name =
        sspDeclareName(scope, statement, kWord, kSspMarkTermCapable, &context.decls.deplagNames);
    fillDeplag(scope, statement, cursor, body, arena, d);
  }
  return 0;
}

void sspBuildDeplagIndex(SspContext& context) {
  if (context.decls.deplagDeclCount <= 0) return;
  const SspHandlerScope scope = sspScopeOf(context);
  SspStepAlloc arena{context.stepPool};

  const int32_t n = context.decls.modelCount;
  HostProgramSymbol* const* responses = context.decls.responseSymbols.items;
  const int32_t responseCount = context.decls.responseSymbols.count;
  // These errors carry no statement place. sspFailStep throws, so nothing after a call to fail
  // runs with a bad index.
  const auto fail = [&](int32_t number, const std::vector<std::string>& arguments) {
    sspMessage(scope.host, kProcError, number, arguments);
    sspFailStep(kSspEndStatement);
  };

  for (int32_t i = 0; i < context.decls.deplagDeclCount; ++i) {
    SspDeplagDecl& d = context.decls.deplagDecls[i];
    // Less one makes a zero-based index of the result, so 0 turns into -1 and ends the step. The
    // loops below use the index unchecked as a table row.
    d.responseIndex = sspFindSymbol(d.response, responses, responseCount) - 1;
    if (d.responseIndex < 0) fail(kMsgNotModelResponse, {sspSymbolName(d.name)});
    for (int32_t j = 0; j < d.laggedVariables.count; ++j) {
      d.laggedResponseIndices[j] =
          sspFindSymbol(d.laggedVariables.items[j], responses, responseCount) - 1;
      if (d.laggedResponseIndices[j] < 0) fail(kMsgNotModelResponse, {sspSymbolName(d.name)});
    }
    d.resolved = 1;
  }

  context.decls.deplagIndexedCount = context.decls.deplagDeclCount;
  SspDeplagIndex& x = *arena.make<SspDeplagIndex>();
  context.decls.deplagIndex = &x;
  // Widened before multiplying: 50000 responses make 2500000000 cells, more than an int32_t holds.
  const int64_t cells = static_cast<int64_t>(n) * n;
  x.n = n;
  // Arrays of n have an entry for each response; arrays of cells are n by n, with row r and column
  // q at r * n + q. All start zeroed, and a cell whose lagCount stays 0 means that the equation of
  // r does not lag q.
  x.takesPart = arena.make<int32_t>(n);
  x.deplagName = arena.make<HostProgramSymbol*>(n);
  x.firstLagState = arena.make<int32_t>(n);
  x.largestLagUsed = arena.make<int32_t>(n);
  x.estimatedCount = arena.make<int32_t>(n);
  x.lagTermCount = arena.make<int32_t>(n);
  x.lagCount = arena.make<int32_t>(cells);
  x.largestLag = arena.make<int32_t>(cells);
  x.valuesGiven = arena.make<int32_t>(cells);
  x.estimated = arena.make<int32_t>(cells);
  x.symbolsGiven = arena.make<int32_t>(cells);
  x.firstElementParameter = arena.make<int32_t>(cells);
  x.lagLists = arena.make<int32_t*>(cells);
  x.lagStateIndices = arena.make<int32_t*>(cells);
  x.coefficientValues = arena.make<double*>(cells);
  x.coefficientSymbols = arena.make<HostProgramSymbol**>(cells);

  // Each response owns a single row, so a second DEPLAG for it would overwrite cells of the first.
  // The pairs are compared before any row is filled, and need the responseIndex set above.
  for (int32_t i = 0; i < context.decls.deplagDeclCount; ++i)
    for (int32_t k = i + 1; k < context.decls.deplagDeclCount; ++k)
      if (context.decls.deplagDecls[i].responseIndex == context.decls.deplagDecls[k].responseIndex)
        fail(kMsgTwoDeplagsOneResponse, {sspSymbolName(context.decls.deplagDecls[i].name),
                                         sspSymbolName(context.decls.deplagDecls[k].name)});

  for (int32_t i = 0; i < context.decls.deplagDeclCount; ++i) {
    const SspDeplagDecl& d = context.decls.deplagDecls[i];
    const int32_t r = d.responseIndex;
    x.takesPart[r] = 1;
    x.deplagName[r] = d.name;
    for (int32_t j = 0; j < d.laggedVariables.count; ++j) {
      const int32_t q = d.laggedResponseIndices[j];
      const int64_t cell = static_cast<int64_t>(r) * n + q;
      // Both ends are marked: a response that is merely lagged takes part even without an equation
      // of its own.
      x.takesPart[q] = 1;
      // A later variable with the same response replaces the earlier entry.
      x.valuesGiven[cell] = x.estimated[cell] = x.symbolsGiven[cell] = 0;
      // Clearing matters when q came up before in this row: without it, values of the earlier
      // entry could stay beside the later entry's estimated mark.
      x.coefficientValues[cell] = nullptr;
      x.coefficientSymbols[cell] = nullptr;
      x.lagCount[cell] = d.lagCounts[j];
      x.lagLists[cell] = d.lagLists[j];
      x.largestLag[cell] = d.largestLag[j];
      x.lagStateIndices[cell] = arena.make<int32_t>(d.lagCounts[j]);
      // At most one of the three kinds holds for a group, since fillDeplag takes a single branch
      // for its coefficients.
      if (d.valuesGiven[j] != 0) {
        x.valuesGiven[cell] = 1;
        x.coefficientValues[cell] = d.coefficientValues[j];
      } else if (d.estimated[j] != 0) {
        x.estimated[cell] = 1;
      } else if (d.coefficientSymbols[j].count > 0) {
        const SspSymbolList& symbols = d.coefficientSymbols[j];
        for (int32_t k = 0; k < symbols.count; ++k)
          if (sspCountSymbolRefs(symbols.items[k], responses, responseCount, scope.compiler) > 0)
            fail(kMsgCoefficientFromResponse,
                 {sspSymbolName(symbols.items[k]), sspSymbolName(d.name)});
        x.symbolsGiven[cell] = 1;
        x.coefficientSymbols[cell] = symbols.items;
      }
    }
  }

  for (int32_t q = 0; q < n; ++q) {
    if (x.takesPart[q] == 0) continue;
    // The maximum runs down column q, over the equations that lag q; the sums below run along row
    // q, over what q's own equation lags. With n = 2 and one equation, row 0 with 2 lags of
    // response 0 and 4 of response 1, largestLagUsed is 2 and 4, and lagTermCount 6 and 0.
    for (int32_t r = 0; r < n; ++r)
      x.largestLagUsed[q] =
          std::max(x.largestLagUsed[q], x.largestLag[static_cast<int64_t>(r) * n + q]);
    for (int32_t m = 0; m < n; ++m) {
      const int64_t cell = static_cast<int64_t>(q) * n + m;
      if (x.estimated[cell] != 0) x.estimatedCount[q] += x.lagCount[cell];
      x.lagTermCount[q] += x.lagCount[cell];
    }
  }

  // A response's DEPLAG equation is the first of its own lag states (the later ones shift its
  // past values): a DEPLAG that lags only other responses, of a response whose own lags no
  // DEPLAG uses, has no state to stand in.
  for (int32_t i = 0; i < context.decls.deplagDeclCount; ++i) {
    const SspDeplagDecl& d = context.decls.deplagDecls[i];
    // The column maximum covers all equations, so a lag of this response in another DEPLAG is
    // enough to pass.
    if (x.largestLagUsed[d.responseIndex] > 0) continue;
    std::string others;
    for (int32_t j = 0; j < d.laggedVariables.count; ++j) {
      if (j > 0) others.push_back(' ');
      others.append(sspSymbolName(d.laggedVariables.items[j]));
    }
    fail(kMsgDeplagNoOwnLag, {sspSymbolName(d.name), sspSymbolName(d.response), others});
  }
}

namespace {

// A listing line: the text after the line break that starts each line of the DEPLAG listing.
void listingLine(ProcHost* host, const std::string& text) {
  if (host != nullptr && host->log != nullptr) host->log(host, kProcNote, 0, 0, text.c_str());
}

// `value` right-aligned in `width` characters, in the shortest form that keeps its digits.
std::string field(double value, int32_t width) {
  // Widths beyond the buffer are never asked for (the listing uses a handful of columns); the
  // bound keeps the text inside it.
  const int32_t shown = std::clamp(width, 1, 40);
  char buffer[64];
  // The precision is two less than the width: at width 10, 0.25 comes out as six spaces and 0.25.
  // The width is a minimum, so longer text is not cut to it.
  const int written =
      std::snprintf(buffer, sizeof buffer, "%*.*g", shown, shown - 2 > 1 ? shown - 2 : 1, value);
  // snprintf returns the full length it wanted, or a negative number on failure; the clamp keeps
  // the string within the 63 characters the buffer can hold.
  return std::string(buffer, static_cast<size_t>(std::clamp(written, 0, 63)));
}

}  // namespace

void sspDumpDeplag(ProcHost* host, const SspDeplagDecl* decls, int32_t count) {
  listingLine(host, "-- Deplag structure information --");
  // A null array lists the heading only, whatever the count.
  for (int32_t i = 0; i < count && decls != nullptr; ++i) {
    const SspDeplagDecl& d = decls[i];
    const int32_t terms = d.laggedVariables.count;
    listingLine(host, "-- Deplag Statement Name: " + sspSymbolName(d.name));
    listingLine(host, "-- Model Variable Name: " + sspSymbolName(d.response));
    listingLine(host, "-- Number of Lag Terms: " + std::to_string(terms));
    listingLine(host, "-- ----------------- ");
    for (int32_t j = 0; j < terms; ++j) {
      const int32_t n = d.lagCounts[j];
      listingLine(host, "-- Lag Variable Name: " + sspSymbolName(d.laggedVariables.items[j]));
      listingLine(host, "-- Number of Lags Specified: " + std::to_string(n));
      std::string lags = "Lags =  ";
      for (int32_t k = 0; k < n; ++k) lags += field(d.lagLists[j][k], 3);
      listingLine(host, lags);
      const SspSymbolList& symbols = d.coefficientSymbols[j];
      if (symbols.count > 0) {
        listingLine(host,
                    "-- " + std::to_string(symbols.count) + " Coefficient Symbols Specified: ");
        std::string names = "Symbols =  ";
        for (int32_t k = 0; k < symbols.count; ++k) names += sspSymbolName(symbols.items[k]) + " ";
        listingLine(host, names);
      }
      if (d.valuesGiven[j] != 0) {
        listingLine(host, "-- " + std::to_string(n) + " Coefficient Values Specified: ");
        std::string values = "Values =  ";
        for (int32_t k = 0; k < n; ++k) values += field(d.coefficientValues[j][k], 10);
        listingLine(host, values);
      }
      // 0 when the group has values or symbols, otherwise the number of its lags.
      listingLine(host, "-- Number of Type 2 Parameters = " + std::to_string(d.estimated[j]) + " ");
      listingLine(host, "-- ----------------- ");
    }
  }
}

}  // namespace ssm
