// The effect language of the MODEL statement: effect texts to effect chains and display names,
// the variable lists they grow, constructed effects, fixed nesting values, name shortening, and
// the numbered messages and statuses of bad effect texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/output/output_system.h"
#include "procs/limdep/effect_test_host.h"

namespace limdep::testing {
namespace {

// A, B, C, D classification; x1..x5 numeric; city character; two 15-character names; spl and
// lag are EFFECT statement names in the tests that declare them.
std::vector<FakeVariable> sampleVariables() {
  return {{"A"},
          {"B"},
          {"C"},
          {"D"},
          {"x1"},
          {"x2"},
          {"x3"},
          {"x4"},
          {"x5"},
          {"city", 2},
          {"responsetimesa"} /*14*/,
          {"temperaturesaaa"},
          {"precipitationbb"}};
}

EffectTestHost sampleHost() { return EffectTestHost(sampleVariables(), {"A", "B", "C", "D"}); }

struct ChainCase {
  const char* text;
  std::vector<std::string> chain;
};

// The chains that effect texts give, in order. The bar expansion A|B|C is T1; T2, T1*T2; T3,
// T1*T3, T2*T3, T1*T2*T3: R's terms(y ~ A*B*C) lists the same seven terms (A, B, C, A:B, A:C,
// B:C, A:B:C) and terms(y ~ (A+B+C)^2) the six of the order limit 2, ordered by degree there.
const ChainCase kChainCases[] = {
    {"A B A*B", {"A", "B", "A*B"}},
    {"B*A A*B", {"A*B"}},
    {"A|B|C", {"A", "B", "A*B", "C", "A*C", "B*C", "A*B*C"}},
    {"A|B|C@2", {"A", "B", "A*B", "C", "A*C", "B*C"}},
    {"A|B|C|D@1", {"A", "B", "C", "D"}},
    {"A|A", {"A"}},
    {"A*A", {"A"}},
    {"x1*x1 x1", {"x1*x1", "x1"}},
    {"A(B)|B", {"A(B)", "B"}},
    {"A*B(C D)", {"A*B(C*D)"}},
    {"A*B(C*D)", {"A*B(C*D)"}},
    {"x2(A) x1|A", {"x2(A)", "x1", "A", "x1*A"}},
    {"x1-x3", {"x1", "x2", "x3"}},
    {"x2--x4", {"x2", "x3", "x4"}},
    {"A-numeric-x2", {"A", "B", "C", "D", "x1", "x2"}},
    {"x:", {"x1", "x2", "x3", "x4", "x5"}},
    {"x3 x:", {"x3", "x1", "x2", "x4", "x5"}},
    {"_NUMERIC_",
     {"A", "B", "C", "D", "x1", "x2", "x3", "x4", "x5", "responsetimesa", "temperaturesaaa",
      "precipitationbb"}},
    {"'x1'n*A", {"x1*A"}},
};

// The statement hook is installed only into an empty slot (a hook already there stays), and only
// the effect language's routes (0 to 40) reach it, with the attached state.
int32_t gOtherHookCalls = 0;
int32_t otherHook(EffectParseState&, EffectToken, const EffectActionRecord& action) {
  ++gOtherHookCalls;
  return 100 + action.route;
}

TEST(EffectLanguage, TheParseHookGoesIntoAnEmptySlotAndTakesTheEffectRoutes) {
  EffectParseState state(EffectHost{}, 20);
  EffectParseRecord empty;
  EXPECT_EQ(effInstallParseHook(&empty), 0);
  EXPECT_EQ(empty.statementHook, &effParseModelStatement);
  EffectParseRecord taken;
  taken.statementHook = otherHook;
  EXPECT_EQ(effInstallParseHook(&taken), 0);
  EXPECT_EQ(taken.statementHook, &otherHook);

  struct Case {
    int16_t route;
    bool withState;
    int32_t result;
  } const cases[] = {{0, true, 100}, {40, true, 140}, {41, true, 0}, {-1, true, 0}, {1, false, 0}};
  for (const Case& c : cases) {
    gOtherHookCalls = 0;
    taken.state = c.withState ? &state : nullptr;
    EffectActionRecord action;
    action.route = c.route;
    EXPECT_EQ(effDispatchParseAction(taken, 0, action), c.result) << c.route;
    EXPECT_EQ(gOtherHookCalls, c.result != 0 ? 1 : 0) << c.route;
  }
}

TEST(EffectLanguage, EffectTextsGiveTheirChains) {
  for (int32_t indexes = 0; indexes <= 1; ++indexes) {
    for (const ChainCase& test : kChainCases) {
      EffectTestHost host = sampleHost();
      auto state = host.newState();
      if (indexes != 0) host.act(*state, 16);
      host.parseItems(*state, test.text);
      SCOPED_TRACE(std::string(test.text) + (indexes ? " (indexes on)" : ""));
      EXPECT_EQ(host.status, 0);
      EXPECT_TRUE(host.messages.empty());
      EXPECT_EQ(host.chainNames(*state), test.chain);
      // The MODEL list files each effect of the chain once, in chain order.
      std::vector<const EffectNode*> filed(host.filed.begin(), host.filed.end());
      EXPECT_EQ(filed, effChain(*state));
    }
  }
}

TEST(EffectLanguage, ListsHoldPositionsSortedWhateverTheWrittenOrder) {
  EffectTestHost host = sampleHost();
  auto state = host.newState();
  host.parseItems(*state, "x3*C*x1*A x1(D B)");
  ASSERT_EQ(host.status, 0);
  const auto chain = effChain(*state);
  ASSERT_EQ(chain.size(), 2u);
  // x3 and x1 enter list 1 in that order: positions 0 and 1; A and C are CLASS positions 0, 2.
  EXPECT_EQ(host.continuousList, (std::vector<int32_t>{host.find("x3"), host.find("x1")}));
  EXPECT_EQ(chain[0]->continuousItems, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(chain[0]->crossItems, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(chain[0]->name, "x3*x1*A*C");
  EXPECT_EQ(chain[1]->continuousItems, (std::vector<int32_t>{1}));
  EXPECT_EQ(chain[1]->nestItems, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(chain[1]->name, "x1(B*D)");
}

TEST(EffectLanguage, RangeEndpointsUsedNowhereElseLeaveTheContinuousList) {
  struct Case {
    int32_t keepRangeEndpoints;
    const char* text;
    std::vector<const char*> list;
  };
  const Case cases[] = {
      // Endpoints dropped again: list 1 holds only what the listing appended, in its order.
      {0, "x1-x3", {"x1", "x2", "x3"}},
      {0, "x3 x1-x3", {"x3", "x1", "x2"}},
      // Kept: the endpoints stay where action 1 put them; x2 follows.
      {1, "x1-x3", {"x1", "x3", "x2"}},
  };
  for (const Case& test : cases) {
    EffectTestHost host = sampleHost();
    auto state = host.newState();
    state->keepRangeEndpoints = test.keepRangeEndpoints;
    host.parseItems(*state, test.text);
    SCOPED_TRACE(test.text);
    ASSERT_EQ(host.status, 0);
    std::vector<int32_t> expected;
    for (const char* name : test.list) expected.push_back(host.find(name));
    EXPECT_EQ(host.continuousList, expected);
    // Every effect's entry still points at its own variable.
    for (const EffectNode* effect : effChain(*state)) {
      ASSERT_EQ(effect->continuousItems.size(), 1u);
      EXPECT_EQ(host.variableName(host.continuousList[effect->continuousItems[0]]), effect->name);
    }
  }
}

TEST(EffectLanguage, ConstructedEffectsAndNewNamesGetTheirCodes) {
  EffectTestHost host = sampleHost();
  host.addEffectStatement("spl");
  host.addEffectStatement("lag");
  auto state = host.newState();
  host.parseItems(*state, "lag spl*A x1*spl*lag");
  ASSERT_EQ(host.status, 0);
  const auto chain = effChain(*state);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0]->crossItems, (std::vector<int32_t>{kEffConstructedBase - 1}));
  // Negative codes first, descending: spl (-10000000) before lag (-10000001), then A.
  EXPECT_EQ(chain[1]->crossItems, (std::vector<int32_t>{kEffConstructedBase, 0}));
  EXPECT_EQ(chain[2]->crossItems,
            (std::vector<int32_t>{kEffConstructedBase, kEffConstructedBase - 1}));
  EXPECT_EQ(host.chainNames(*state), (std::vector<std::string>{"lag", "spl*A", "x1*spl*lag"}));

  EffectTestHost newNames = sampleHost();
  auto open = newNames.newState();
  open->acceptNewNames = 1;
  newNames.parseItems(*open, "u v u*x1 v");
  ASSERT_EQ(newNames.status, 0);
  EXPECT_EQ(open->newNames, (std::vector<std::string>{"u", "v"}));
  const auto named = effChain(*open);
  ASSERT_EQ(named.size(), 3u);
  EXPECT_EQ(named[0]->continuousItems, (std::vector<int32_t>{-2}));
  EXPECT_EQ(named[1]->continuousItems, (std::vector<int32_t>{-3}));
  EXPECT_EQ(named[2]->continuousItems, (std::vector<int32_t>{-2, 0}));
  EXPECT_EQ(newNames.chainNames(*open), (std::vector<std::string>{"u", "v", "u*x1"}));
}

// Names are shortened from the longest part down until they fit the longest name allowed:
// "temperaturesaaa*precipitationbb" (31 characters) into 20: the cap falls from 15 to 9, and
// the second part keeps 10 because the name fits as soon as the first is cut to 9.
TEST(EffectLanguage, LongNamesAreShortenedEvenly) {
  struct Case {
    int32_t maxNameLength;
    const char* text;
    const char* name;
  };
  const Case cases[] = {
      {20, "temperaturesaaa*precipitationbb", "temperatu*precipitat"},
      {32, "temperaturesaaa*precipitationbb", "temperaturesaaa*precipitationbb"},
      {20, "x1*temperaturesaaa(A)", "x1*temperaturesaa(A)"},
      {12, "responsetimesa*temperaturesaaa*precipitationbb", "res*tem*prec"},
  };
  for (const Case& test : cases) {
    EffectTestHost host = sampleHost();
    auto state = host.newState(test.maxNameLength);
    host.parseItems(*state, test.text);
    SCOPED_TRACE(test.text);
    ASSERT_EQ(host.status, 0);
    ASSERT_EQ(effChain(*state).size(), 1u);
    EXPECT_EQ(effChain(*state)[0]->name, test.name);
    EXPECT_LE(effChain(*state)[0]->name.size(), static_cast<size_t>(test.maxNameLength));
  }
}

// Effects built by the actions this procedure's grammar does not issue: a variable fixed at a
// value inside the nesting, the response and all-parameter kinds, and the empty effect.
TEST(EffectLanguage, FixedValuesKindsAndTheEmptyEffect) {
  EffectTestHost host = sampleHost();
  auto state = host.newState();
  const EffectToken tokens = host.setTokens({"x1", "B", "C"});
  host.act(*state, 0);
  host.act(*state, 1, 0, tokens);
  host.act(*state, 2, 0, tokens + 1);
  host.setConstant({true, 1.5, ""});
  host.act(*state, 3);
  host.act(*state, 2, 0, tokens + 2);
  host.setConstant({false, 0, "north"});
  host.act(*state, 3);
  host.act(*state, 4);
  host.act(*state, 0);
  host.act(*state, 4);  // no variables at all
  host.act(*state, 0);
  host.act(*state, 9, kEffKindAllParameters);
  host.act(*state, 4);
  host.act(*state, 0);
  host.act(*state, 1, 0, tokens + 1);
  host.act(*state, 9, kEffKindResponse);
  host.act(*state, 4);
  ASSERT_EQ(host.status, 0);
  EXPECT_EQ(host.chainNames(*state), (std::vector<std::string>{"x1(B=1.5 C=north)", "Intercept",
                                                               "ALL_PARM", "B*_RESPONSE_"}));
  const EffectNode& fixed = *effChain(*state)[0];
  EXPECT_TRUE(fixed.nestItems.empty());
  EXPECT_EQ(fixed.fixedItems, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(std::string(fixed.values[0].text.data(), 16), "1.5             ");

  // A value never shortens: the name parts do, down to one character, then the name is too
  // long.
  EffectTestHost narrow = sampleHost();
  auto tight = narrow.newState(8);
  narrow.setTokens({"temperaturesaaa", "B"});
  narrow.act(*tight, 0);
  narrow.act(*tight, 1, 0, 1);
  narrow.act(*tight, 2, 0, 2);
  narrow.setConstant({false, 0, "northwestern"});
  narrow.act(*tight, 3);
  narrow.act(*tight, 4);
  EXPECT_EQ(narrow.messageNumbers(), std::vector<int32_t>{10});
  EXPECT_EQ(narrow.chainNames(*tight), std::vector<std::string>{"LONGNAME EFFECT"});
}

struct ErrorCase {
  const char* text;
  int32_t message;
  int32_t status;
};

// Bad effect texts: the message (set 174) and the parser's status word.
const ErrorCase kErrorCases[] = {
    {"A Z", 6, 2000},            // not a variable nor an EFFECT name
    {"A|x1-x3", 4, 2000},        // bar mixed with a range
    {"x1-x3-x5", 4, 2000},       // two ranges in one item
    {"A@2", 16, 2000},           // order limit without an operator
    {"A(x1)", 1, 2000},          // continuous nesting variable
    {"A(spl)", 31, 2000},        // constructed effect as nesting name
    {"spl-x3", 4, 2000},         // constructed effect as range endpoint
    {"x1*x2-x4", 7, 2000},       // range endpoint with two variables
    {"A*x:", 93, 2000},          // name prefix after "*"
    {"A|x:", 93, 2000},          // name prefix after a bar
    {"city", 8, 2000},           // character variable used as continuous
    {"x1 x2 city*x3", 8, 2000},  // ... and the item's variables leave list 1 again
    {"x4-character-city", 8, 2000},
    {"_CHARACTER_", 8, 2000},
};

TEST(EffectLanguage, BadEffectTextsGiveTheirMessages) {
  for (const ErrorCase& test : kErrorCases) {
    EffectTestHost host = sampleHost();
    host.addEffectStatement("spl");
    auto state = host.newState();
    host.parseItems(*state, test.text);
    SCOPED_TRACE(test.text);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.front().set, kEffMessageSet);
    EXPECT_EQ(host.messages.front().number, test.message);
    EXPECT_NE(host::outputCatalogFormat(kEffMessageSet, test.message), nullptr);
    EXPECT_EQ(host.status, test.status);
    // A later action returns the status at once and changes nothing.
    const size_t chainLength = effChain(*state).size();
    EXPECT_EQ(host.act(*state, 0), test.status);
    EXPECT_EQ(effChain(*state).size(), chainLength);
  }
}

TEST(EffectLanguage, CharacterVariableDropsWhatItsItemAppended) {
  EffectTestHost host = sampleHost();
  auto state = host.newState();
  host.parseItems(*state, "x1 x2 city*x3");
  EXPECT_EQ(host.messages.front().args, std::vector<std::string>{"city"});
  EXPECT_EQ(host.continuousList, (std::vector<int32_t>{host.find("x1"), host.find("x2")}));
}

TEST(EffectLanguage, EffectStatementNamesAreChecked) {
  struct Case {
    std::vector<const char*> names;
    int32_t message;
  };
  const Case cases[] = {{{"x1"}, 30}, {{"spl", "lag", "SPL"}, 22}};
  for (const Case& test : cases) {
    EffectTestHost host = sampleHost();
    for (const char* name : test.names) host.addEffectStatement(name);
    auto state = host.newState();
    host.parseItems(*state, "A");
    EXPECT_EQ(host.messageNumbers(), std::vector<int32_t>{test.message});
    EXPECT_EQ(host.messages.front().args, std::vector<std::string>{test.names.back()});
    EXPECT_EQ(host.status, 2000);
  }
}

TEST(EffectLanguage, MissingVariableContextGives1012) {
  for (const char* text : {"x1-x3", "_NUMERIC_"}) {
    EffectTestHost host = sampleHost();
    host.variableContext = false;
    auto state = host.newState();
    host.parseItems(*state, text);
    SCOPED_TRACE(text);
    EXPECT_EQ(host.messageNumbers(), std::vector<int32_t>{94});
    EXPECT_EQ(host.status, 1012);
  }
  // A prefix term: message 94, then the empty expansion fails the statement.
  EffectTestHost host = sampleHost();
  host.variableContext = false;
  auto state = host.newState();
  host.parseItems(*state, "x:");
  EXPECT_EQ(host.messageNumbers(), std::vector<int32_t>{94});
  EXPECT_EQ(host.status, 2000);
}

// An item that reaches its end without a term has nothing to expand: the internal error is
// reported and the statement fails with 2000 instead of expanding an empty list.
TEST(EffectLanguage, ItemWithoutTermsFailsTheStatement) {
  EffectTestHost host = sampleHost();
  auto state = host.newState();
  host.act(*state, 8);
  host.act(*state, 7);
  EXPECT_EQ(host.act(*state, 6), 2000);
  EXPECT_EQ(host.internalErrors, std::vector<std::string>{"AddBarEffects: barhead is null"});
  EXPECT_EQ(host.status, 2000);
  EXPECT_EQ(state->chainHead, nullptr);
}

TEST(EffectLanguage, AddModesAndEffectStatementRequirement) {
  // Mode 1 accepts only effects without variables; the list appended by the item is cut back.
  EffectTestHost host = sampleHost();
  auto state = host.newState();
  const EffectToken x1 = host.setTokens({"x1"});
  host.act(*state, 7, 1);
  host.act(*state, 0);
  host.act(*state, 1, 0, x1);
  host.act(*state, 5);
  host.act(*state, 6);
  EXPECT_EQ(host.messageNumbers(), std::vector<int32_t>{2});
  EXPECT_EQ(host.messages.front().args, std::vector<std::string>{"MODEL"});
  EXPECT_TRUE(host.continuousList.empty());
  EXPECT_EQ(state->chainHead, nullptr);

  // A continuous effect where an EFFECT statement is required and the step has none.
  EffectTestHost required = sampleHost();
  auto strict = required.newState();
  required.setTokens({"x1"});
  required.act(*strict, 8, 1);
  required.act(*strict, 7, 0);
  required.act(*strict, 0);
  required.act(*strict, 1, 0, 1);
  required.act(*strict, 5);
  required.act(*strict, 6);
  EXPECT_EQ(required.messageNumbers(), std::vector<int32_t>{3});
  EXPECT_EQ(strict->chainHead, nullptr);
}

TEST(EffectLanguage, ConflictingFixedValuesInACrossingAreDiscarded) {
  // Within one term a variable fixed twice at different values is an error ...
  EffectTestHost host = sampleHost();
  auto state = host.newState();
  host.setTokens({"x1", "B"});
  host.act(*state, 0);
  host.act(*state, 1, 0, 1);
  host.act(*state, 2, 0, 2);
  host.setConstant({true, 1, ""});
  host.act(*state, 3);
  host.act(*state, 2, 0, 2);
  host.setConstant({true, 2, ""});
  host.act(*state, 3);
  EXPECT_EQ(host.messageNumbers(), std::vector<int32_t>{9});

  // ... while a bar crossing of x1(B=1) with x2(B=2) is only discarded.
  EffectTestHost bars = sampleHost();
  auto crossed = bars.newState();
  bars.setTokens({"x1", "B", "x2"});
  bars.act(*crossed, 8);
  bars.act(*crossed, 7);
  for (int32_t term = 0; term < 2; ++term) {
    if (term == 1) bars.act(*crossed, 10, 0);
    bars.act(*crossed, 0);
    bars.act(*crossed, 1, 0, term == 0 ? 1 : 3);
    bars.act(*crossed, 2, 0, 2);
    bars.setConstant({true, term == 0 ? 1.0 : 2.0, ""});
    bars.act(*crossed, 3);
    bars.act(*crossed, 5);
  }
  bars.act(*crossed, 6);
  EXPECT_EQ(bars.status, 0);
  EXPECT_EQ(bars.chainNames(*crossed), (std::vector<std::string>{"x1(B=1)", "x2(B=2)"}));
}

// Statement-local effects (kind 3) take their names from the statement's own names, or, when
// the statement has none, from the CLASS variables.
TEST(EffectLanguage, StatementLocalNames) {
  struct Case {
    std::vector<std::string> ownNames;
    const char* name;
    int32_t message;  // 0: resolves
    const char* display;
  };
  const Case cases[] = {
      {{"low", "high"}, "high", 0, "high"},
      {{"low", "high"}, "A", 12, ""},
      {{}, "C", 0, "C"},
      {{}, "x1", 11, ""},
  };
  for (const Case& test : cases) {
    EffectTestHost host = sampleHost();
    host.ownNames = test.ownNames;
    auto state = host.newState();
    const EffectToken token = host.setTokens({test.name});
    host.act(*state, 0);
    host.act(*state, 9, kEffKindStatementLocal);
    host.act(*state, 1, 0, token);
    host.act(*state, 4);
    SCOPED_TRACE(test.name);
    if (test.message != 0) {
      EXPECT_EQ(host.messageNumbers(), std::vector<int32_t>{test.message});
      EXPECT_EQ(host.status, 2000);
      continue;
    }
    EXPECT_EQ(host.status, 0);
    EXPECT_EQ(host.chainNames(*state), std::vector<std::string>{test.display});
  }
  // A CLASS variable of a statement without own names is recorded among its used positions.
  EffectTestHost host = sampleHost();
  auto state = host.newState();
  host.setTokens({"C"});
  host.act(*state, 0);
  host.act(*state, 9, kEffKindStatementLocal);
  host.act(*state, 1, 0, 1);
  EXPECT_EQ(host.ownPositions, std::vector<int32_t>{2});
}

// With a factor list in force names are factor indexes; a positional range lists the indexes
// between its ends.
TEST(EffectLanguage, FactorLists) {
  struct Case {
    const char* text;
    std::vector<std::string> chain;
    int32_t message;
  };
  const Case cases[] = {
      {"f2*f1 f3", {"f1*f2", "f3"}, 0},
      {"f1--f3", {"f1", "f2", "f3"}, 0},
      {"f3--f1", {}, 17},
      {"g", {}, 18},
  };
  for (const Case& test : cases) {
    EffectTestHost host = sampleHost();
    host.factorNames = {"f1", "f2", "f3"};
    auto state = host.newState();
    host.act(*state, 13, 3);
    host.parseItems(*state, test.text);
    SCOPED_TRACE(test.text);
    if (test.message != 0) {
      EXPECT_EQ(host.messageNumbers(), std::vector<int32_t>{test.message});
      continue;
    }
    EXPECT_EQ(host.status, 0);
    EXPECT_EQ(host.chainNames(*state), test.chain);
  }
}

TEST(EffectLanguage, DebugTraceShowsTheSearchAndTheLists) {
  EffectTestHost host = sampleHost();
  host.debug = true;
  auto state = host.newState();
  host.parseItems(*state, "B*A A*B");
  ASSERT_EQ(host.status, 0);
  auto printed = [&](const std::string& line) {
    return std::count(host.printed.begin(), host.printed.end(), line);
  };
  EXPECT_GE(printed("ADDEFF: Search the effect chain:"), 1);
  // Each item adds its term to its own expansion list; the first also to the chain.
  EXPECT_EQ(printed("    New effect -- add it to the effect chain"), 3);
  EXPECT_EQ(printed("Duplicate"), 1);
  EXPECT_GE(printed(" Cross vars:    0    1"), 2);
  EXPECT_EQ(printed("A*B" + std::string(47, ' ')), 2);  // named once, filed after each item
}

TEST(EffectLanguage, EffectOrderComparesListsThenValuesThenKinds) {
  EffectNode a, b;
  a.crossItems = {0, 1};
  b.crossItems = {0, 2};
  EXPECT_EQ(effCompareEffects(a, b, false), -1);
  EXPECT_EQ(effCompareEffects(b, a, false), 1);
  b.crossItems = {0, 1};
  EXPECT_EQ(effCompareEffects(a, b, false), 0);
  b.kind = kEffKindResponse;
  EXPECT_EQ(effCompareEffects(a, b, false), -1);
  // Fewer continuous entries order first, before any crossed entry is looked at.
  EffectNode c;
  c.continuousItems = {5};
  EXPECT_EQ(effCompareEffects(a, c, false), -1);
}

}  // namespace
}  // namespace limdep::testing
