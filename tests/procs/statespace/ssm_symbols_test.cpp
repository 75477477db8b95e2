// Program symbol utilities and the shared handler rules, on hand-made symbol records and a
// small table of compiler operations that answers the dependence queries.
#include "procs/statespace/frame/program_symbols.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "procs/common/procedure_frame.h"
#include "procs/statespace/statements/handler_rules.h"
#include "procs/statespace/frame/step_messages.h"
#include "runtime/missing.h"

namespace {

using namespace ssm;

// Owns the symbol records and their values. Each sits in its own heap allocation, so the pointers
// handed out stay valid while the vectors grow; the names are borrowed and must outlive the
// records.
struct Symbols {
  std::vector<std::unique_ptr<HostProgramSymbol>> owned;
  std::vector<std::unique_ptr<double>> values;
  HostProgramSymbol* make(const char* name, char type = 'n', int32_t dataVariable = 0) {
    auto s = std::make_unique<HostProgramSymbol>();
    s->name = name;
    s->length = static_cast<uint16_t>(std::strlen(name));
    s->type = type;
    s->dataVariable = dataVariable;
    // Identifiers count up from 1 and differ for every record, so two symbols that compare equal
    // here do so in spite of their identifiers.
    s->identifier = static_cast<uint32_t>(owned.size() + 1);
    values.push_back(std::make_unique<double>(0.0));
    s->value = values.back().get();
    owned.push_back(std::move(s));
    return owned.back().get();
  }
};

// Which symbols each symbol uses: the dependence graph the compiler would report.
std::map<const HostProgramSymbol*, std::vector<HostProgramSymbol*>>* gUses = nullptr;

// The count comes first so that asking about an unknown symbol does not insert an empty entry into
// the map.
int32_t hasRefs(HostProgram*, HostProgramSymbol* s) {
  return gUses->count(s) != 0 && !(*gUses)[s].empty() ? 1 : 0;
}
// Walks the used symbols: a null `previous` asks for the first, each result is passed back for the
// next, and null ends the walk. A list must not name a symbol twice: in {a, b, a} the second a
// would lead back to b and the walk would never end.
HostProgramSymbol* nextRef(HostProgram*, HostProgramSymbol* s, HostProgramSymbol* previous) {
  const auto& used = (*gUses)[s];
  if (previous == nullptr) return used.empty() ? nullptr : used.front();
  for (size_t k = 0; k + 1 < used.size(); ++k)
    if (used[k] == previous) return used[k + 1];
  return nullptr;
}
// Compares addresses, not contents. Two null expressions do not match, otherwise symbols without
// an expression would all count as the same.
int32_t sameExpr(HostProgram*, void* a, void* b) { return a != nullptr && a == b ? 1 : 0; }

TEST(SspSymbolsTest, EqualityAndSearchesFollowNameBytesAndType) {
  Symbols s;
  HostProgramSymbol* upper = s.make("X");
  HostProgramSymbol* lower = s.make("x");
  HostProgramSymbol* text = s.make("X", 'c');
  HostProgramSymbol* again = s.make("X");
  EXPECT_FALSE(sspSymbolEquals(upper, lower));
  EXPECT_FALSE(sspSymbolEquals(upper, text));
  EXPECT_TRUE(sspSymbolEquals(upper, again));

  HostProgramSymbol* list[] = {lower, upper, text, again};
  EXPECT_EQ(sspFindSymbol(again, list, 4), 2);  // the first of the two equal ones, 1-based
  EXPECT_EQ(sspFindSymbol(again, list, 0), 0);
  // The searches that report through `index` are 0-based, unlike sspFindSymbol, which keeps 0 for
  // "not found". The numeric X in slot 1 is the first with an equal one later, in slot 3.
  int32_t index = -1;
  EXPECT_TRUE(sspFindDuplicateSymbol(list, 4, &index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(sspFindDuplicateSymbol(list, 1, &index));
  HostProgramSymbol* other[] = {s.make("y"), s.make("X", 'c')};
  // The index refers to the first list: the character X is in slot 2 there and in slot 1 of the
  // other list. The numeric X in slot 1 does not match it, as the types differ.
  EXPECT_TRUE(sspFindCommonSymbol(list, 4, other, 2, &index));
  EXPECT_EQ(index, 2);  // the character X

  const int32_t repeated[] = {3, 1, 3};
  EXPECT_TRUE(sspHasDuplicateInt(repeated, 3));
  EXPECT_FALSE(sspHasDuplicateInt(repeated, 1));
}

TEST(SspSymbolsTest, FetchReportsTheLastMissingValueAndCopiesEveryValue) {
  Symbols s;
  HostProgramSymbol* list[] = {s.make("a"), s.make("b"), s.make("c")};
  *list[0]->value = kRtMissing;
  *list[1]->value = 2.5;
  *list[2]->value = rtMissingFromChar(u'A');
  double out[3] = {};
  // The result is the 1-based position of the last missing value: a and c are missing, which gives
  // 3. The special missing value made from 'A' counts like the ordinary one, and 2.5 is still
  // copied.
  EXPECT_EQ(sspFetchSymbolValues(list, 3, out), 3);
  EXPECT_TRUE(rtIsMissing(out[0]));
  EXPECT_EQ(out[1], 2.5);
  const double back[] = {1.0, 2.0, 3.0};
  sspScatterItemValues(back, list, 3);
  // After the scatter no symbol is missing, and the result is 0.
  EXPECT_EQ(sspFetchSymbolValues(list, 3, out), 0);
  EXPECT_EQ(out[2], 3.0);
}

TEST(SspSymbolsTest, DependenceGoesThroughTheCompilersUsedSymbolsAndArrays) {
  Symbols s;
  HostProgramSymbol* data = s.make("y", 'n', 4);
  HostProgramSymbol* marked = s.make("delta");
  marked->attribute28 = kSspMarkObservationData;
  HostProgramSymbol* constant = s.make("c");
  HostProgramSymbol* fromData = s.make("f");
  HostProgramSymbol* fromMarked = s.make("g");
  HostProgramSymbol* fromConstant = s.make("h");
  HostProgramSymbol* element = s.make("a1", 'n', 2);
  HostArrayValue arrayValue{};
  HostProgramSymbol* elements[] = {element};
  arrayValue.count = 1;
  arrayValue.dimensionCount = 1;
  arrayValue.elements = elements;
  HostProgramSymbol* array = s.make("a");
  array->kind = 'a';
  // For a symbol of kind 'a' the value pointer leads to an array descriptor instead of a double,
  // hence the cast. Descriptor and element list are locals that must live as long as the symbol is
  // queried.
  array->value = reinterpret_cast<double*>(&arrayValue);
  HostProgramSymbol* fromArray = s.make("k");
  // The constant stands first for `f` and `k`, so a query that stopped at the first used symbol
  // would miss the data variable and the array behind it.
  std::map<const HostProgramSymbol*, std::vector<HostProgramSymbol*>> uses = {
      {fromData, {constant, data}},
      {fromMarked, {marked}},
      {fromConstant, {constant}},
      {fromArray, {constant, array}}};
  gUses = &uses;
  HostCompilerOps ops{};
  ops.hasRefs = hasRefs;
  ops.nextRef = nextRef;
  ops.sameExpr = sameExpr;
  HostCompiler compiler{};
  const SspCompilerRef ref{&compiler, &ops};

  EXPECT_TRUE(sspSymbolVaries(data, ref));
  EXPECT_TRUE(sspSymbolVaries(fromData, ref));
  EXPECT_TRUE(sspSymbolVaries(fromMarked, ref));
  // Nothing marks the array itself as varying; the answer comes from its element a1, which has a
  // data variable.
  EXPECT_TRUE(sspSymbolVaries(fromArray, ref));
  EXPECT_FALSE(sspSymbolVaries(fromConstant, ref));
  EXPECT_FALSE(sspSymbolVaries(constant, ref));

  // Same expression counts as a reference; for an array the first element with a match decides.
  int expression = 0;
  HostProgramSymbol* p1 = s.make("p1");
  HostProgramSymbol* alias = s.make("q");
  // The shared address alone makes p1 and q the same expression; the integer behind it is not read
  // by sameExpr.
  p1->expression = &expression;
  alias->expression = &expression;
  HostProgramSymbol* parms[] = {p1, s.make("a1", 'n', 2), s.make("a1", 'n', 2)};
  EXPECT_EQ(sspCountSymbolRefs(alias, parms, 3, ref), 1);
  // Both a1 parameters are records of their own that equal the array's element by name and type,
  // so each one counts.
  EXPECT_EQ(sspCountSymbolRefs(array, parms, 3, ref), 2);
  EXPECT_EQ(sspCountSymbolRefs(constant, parms, 3, ref), 0);
  // The map is local to this test, and the global pointer would dangle after it.
  gUses = nullptr;
}

TEST(SspHandlerRulesTest, OptionSymbolChecksAndPrintFlags) {
  Symbols s;
  HostProgramSymbol* array = s.make("m");
  array->kind = 'a';
  HostArrayValue threeD{};
  threeD.dimensionCount = 3;
  array->value = reinterpret_cast<double*>(&threeD);
  // Two numeric scalars pass. An array beside another symbol gives -1, a character symbol -2, and
  // an array standing alone -3 when it has three dimensions.
  EXPECT_EQ(sspCheckOptionSymbols({s.make("a"), s.make("b")}), 0);
  EXPECT_EQ(sspCheckOptionSymbols({s.make("a"), array}), -1);
  EXPECT_EQ(sspCheckOptionSymbols({s.make("a"), s.make("t", 'c')}), -2);
  EXPECT_EQ(sspCheckOptionSymbols({array}), -3);

  SspHandlerScope scope;
  EXPECT_EQ(sspPrintFlag(scope, true), 1);
  EXPECT_EQ(sspPrintFlag(scope, false), 0);
  scope.noPrint = 1;
  EXPECT_EQ(sspPrintFlag(scope, true), 0);
  // noPrint is still set here, so the flag of 1 shows that printAll wins over both noPrint and an
  // option that was not requested.
  scope.printAll = 1;
  EXPECT_EQ(sspPrintFlag(scope, false), 1);

  // A compiler in its error state ends the step.
  HostCompiler compiler{};
  compiler.errorWord = 1;
  scope.compiler.compiler = &compiler;
  // The exception is caught by hand because its status is checked too, not just the fact that it
  // was thrown.
  try {
    sspBeginHandler(scope);
    FAIL() << "the step should have ended";
  } catch (const procs::ProcStepEnd& end) {
    EXPECT_EQ(end.status, kSspEndNoCompiler);
  }
}

TEST(SspHandlerRulesTest, SelectionTakesStatementsByNamePrefixAfterTheProcedureStatement) {
  ProcStatement proc{}, comp{}, rterm{}, state{}, compX{};
  std::strcpy(proc.name, "SSM");
  std::strcpy(comp.name, "COMPONENT");
  std::strcpy(rterm.name, "RTERM");
  std::strcpy(state.name, "STATE");
  std::strcpy(compX.name, "COMP");
  proc.next = &comp;
  comp.next = &state;
  state.next = &rterm;
  rterm.next = &compX;
  SspHandlerScope scope;
  scope.statements = &proc;
  // The result follows the statement chain, not the order of the prefixes: RTERM comes between the
  // two COMP matches. STATE is passed over.
  EXPECT_EQ(sspSelectStatements(scope, "COMP", "RTERM"),
            (std::vector<ProcStatement*>{&comp, &rterm, &compX}));
  EXPECT_EQ(sspSelectStatements(scope, "STATE"), (std::vector<ProcStatement*>{&state}));
}

}  // namespace
