// The step's effects over an open data set: MODEL, HETERO and RANDOM effect items parsed by the
// effect language through the host's statement items, EFFECT statements read into constructed
// effects, and the numbered messages with which bad effects end the step.
#include "procs/limdep/design/step_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../kept_catalogue.h"
#include "ldv_test_support.h"
#include "procs/limdep/frame/procedure_messages.h"

namespace {

using ldvtest::Parsed;
using ldvtest::parseProgram;

// The data set: a, b, c, city character; x, z, x1, x2, x3, x5, y numeric.
struct FakeData {
  std::vector<std::pair<std::string, int32_t>> columns = {
      {"y", kProcVarNumeric},   {"a", kProcVarCharacter},   {"b", kProcVarCharacter},
      {"c", kProcVarCharacter}, {"x", kProcVarNumeric},     {"z", kProcVarNumeric},
      {"x1", kProcVarNumeric},  {"x2", kProcVarNumeric},    {"x3", kProcVarNumeric},
      {"x5", kProcVarNumeric},  {"city", kProcVarCharacter}};
};

FakeData& data() {
  static FakeData d;
  return d;
}

// The levels of the lines logged by the current step.
std::vector<int32_t>& levels() {
  static std::vector<int32_t> kept;
  return kept;
}

struct EffectStep : ldvtest::Step {
  EffectStep() {
    ProcHost& h = log.host;
    levels().clear();
    h.log = [](ProcHost* host, int32_t level, int32_t, int32_t, const char* text) {
      reinterpret_cast<ldvtest::LogHost*>(host)->lines.emplace_back(text);
      levels().push_back(level);
    };
    h.variableCount = [](ProcDataSet*) { return static_cast<int32_t>(data().columns.size()); };
    h.variableName = [](ProcDataSet*, int32_t v) {
      return data().columns[static_cast<size_t>(v)].first.c_str();
    };
    h.variableKind = [](ProcDataSet*, int32_t v) {
      return data().columns[static_cast<size_t>(v)].second;
    };
    h.findVariable = [](ProcDataSet*, const char* name) {
      for (size_t v = 0; v < data().columns.size(); ++v)
        if (data().columns[v].first == name) return static_cast<int32_t>(v);
      return -1;
    };
    context.readDataSet = reinterpret_cast<ProcDataSet*>(&data());
  }
  // Reads the statements and binds the effects: 0, or the status that ended the step.
  int32_t bind(const std::string& program) {
    parseProgram(program, parsed);
    EXPECT_TRUE(parsed.parse.errors.empty()) << program;
    if (const int32_t status = process(parsed); status != 0) return status;
    try {
      limdep::ldvBindStepEffects(context);
      return 0;
    } catch (const procs::ProcStepEnd& end) {
      return end.status;
    }
  }
  std::vector<std::string> chain(size_t statement) const {
    std::vector<std::string> names;
    for (const limdep::EffectNode* e :
         limdep::effChain(*context.effects->statements[statement].state))
      names.push_back(e->name);
    return names;
  }
  int32_t number(const char* name) const { return log.host.findVariable(nullptr, name) + 1; }
  Parsed parsed;
};

// Chains of model statements through the host's items. The bar expansion of a|b|c@2 keeps the
// six terms of order at most 2 that R's terms(y ~ (a+b+c)^2) lists (a, b, c, a:b, a:c, b:c),
// in the order the bar list expands them; every other chain is the items in order with
// duplicates dropped (b*a is a*b).
TEST(StepEffects, ModelEffectItemsBuildTheirChains) {
  testing_output::KeptCatalogue catalogue;
  struct Case {
    const char* model;
    std::vector<std::string> chain;
  } const cases[] = {
      {"y = a b a*b c(a) x|z@2", {"a", "b", "a*b", "c(a)", "x", "z", "x*z"}},
      {"y = a|b|c@2", {"a", "b", "a*b", "c", "a*c", "b*c"}},
      {"y = b*a a*b x*a(b c)", {"a*b", "x*a(b*c)"}},
      {"y = x1-x3 x5", {"x1", "x2", "x3", "x5"}},
      {"y = x--x2", {"x", "z", "x1", "x2"}},
      {"y = x:", {"x", "x1", "x2", "x3", "x5"}},
      {"y = y-numeric-x1", {"y", "x", "z", "x1"}},
      {"y = _NUMERIC_", {"y", "x", "z", "x1", "x2", "x3", "x5"}},
  };
  for (const Case& c : cases) {
    EffectStep step;
    ASSERT_EQ(step.bind(std::string("proc drav data=d; class a b c; model ") + c.model + ";"), 0)
        << c.model;
    EXPECT_EQ(step.chain(0), c.chain) << c.model;
    // Each statement files its chain once, in chain order.
    const auto& entry = step.context.effects->statements[0];
    std::vector<const limdep::EffectNode*> filed(entry.filed.begin(), entry.filed.end());
    EXPECT_EQ(filed, limdep::effChain(*entry.state)) << c.model;
  }
}

TEST(StepEffects, ListsHoldTheClassAndContinuousVariablesAndEachStatementHasItsChain) {
  testing_output::KeptCatalogue catalogue;
  EffectStep step;
  ASSERT_EQ(step.bind("proc drav data=d; class b a; model y = x a*z;"
                      " hetero y ~ z x1; random int x2 / subject=(a);"),
            0);
  const limdep::StepEffects& effects = *step.context.effects;
  EXPECT_EQ(effects.classList, (std::vector<int32_t>{step.number("b"), step.number("a")}));
  EXPECT_EQ(effects.continuousList, (std::vector<int32_t>{step.number("x"), step.number("z"),
                                                          step.number("x1"), step.number("x2")}));
  ASSERT_EQ(effects.statements.size(), 3u);
  EXPECT_EQ(step.chain(0), (std::vector<std::string>{"x", "z*a"}));
  EXPECT_EQ(step.chain(1), (std::vector<std::string>{"z", "x1"}));
  EXPECT_EQ(step.chain(2), (std::vector<std::string>{"x2"}));
  EXPECT_EQ(effects.statements[1].state->maxNameLength, 32);
  EXPECT_EQ(effects.stepState->maxNameLength, 20);
}

TEST(StepEffects, EffectStatementsBecomeConstructedEffectsTheModelNames) {
  testing_output::KeptCatalogue catalogue;
  EffectStep step;
  ASSERT_EQ(step.bind("proc drav data=d; class a;"
                      " effect sp = spline(x / degree=2 nknots=3);"
                      " effect pl = polynomial(x1 x2 / degree=2);"
                      " effect co = collection(a z);"
                      " model y = sp pl a*co;"),
            0)
      << step.log.lines.front();
  const limdep::StepEffects& effects = *step.context.effects;
  ASSERT_EQ(effects.effectStatements.size(), 3u);
  EXPECT_EQ(effects.effectStatements[0].kind, limdep::ConstructedKind::kSpline);
  EXPECT_EQ(effects.effectStatements[0].splineDegree, 2.0);
  EXPECT_EQ(effects.effectStatements[0].knotNumber, 3.0);
  EXPECT_EQ(effects.effectStatements[1].polynomialDegree, 2.0);
  EXPECT_TRUE(effects.constructed.built);
  ASSERT_EQ(effects.constructed.statementRanges.size(), 3u);
  // Two variables of degree 2: x1, x2, x1^2, x1*x2, x2^2, one record per term.
  EXPECT_EQ(effects.constructed.statementRanges[1].count, 5);
  // The collection keeps its CLASS variable in the CLASS list, z in the continuous table.
  const auto& collection =
      effects.constructed
          .records[static_cast<size_t>(effects.constructed.statementRanges[2].first)];
  EXPECT_EQ(collection.classList, std::vector<int32_t>{0});
  ASSERT_EQ(collection.continuousList.size(), 1u);
  EXPECT_EQ(
      effects.stepTables->continuousVariables[static_cast<size_t>(collection.continuousList[0])],
      step.number("z"));
  // The model names the constructed effects by their codes.
  std::vector<int32_t> codes;
  for (const limdep::EffectNode* e : limdep::effChain(*effects.statements[0].state))
    for (int32_t item : e->crossItems)
      if (limdep::effIsConstructedCode(item)) codes.push_back(limdep::kEffConstructedBase - item);
  EXPECT_EQ(codes, (std::vector<int32_t>{0, 1, 2}));
}

// Bad effects and EFFECT statements: the step ends with its status after the numbered message.
TEST(StepEffects, BadEffectsEndTheStepWithTheirMessage) {
  testing_output::KeptCatalogue catalogue;
  struct Case {
    const char* statements;  // after "proc drav data=d; class a b;"
    int32_t set, number, status;
  } const cases[] = {
      {"model y = x nosuch;", 174, 6, 2000},
      {"model y = x a(x);", 174, 1, 2000},
      {"model y = x@2;", 174, 16, 2000},
      {"model y = city;", 174, 8, 2000},
      {"model y = x1-x9;", 174, 6, 2000},          // x4 is the first name not on the data set
      {"model y = x1-x100000000;", 174, 6, 2000},  // a range's ends must be variables
      {"model y = x1-y;", 720, 116, 2000},
      {"model y = x*;", 720, 202, 2000},
      {"model y = x a*(b);", 720, 201, 2000},
      {"hetero y ~ z nosuch; model y = x;", 174, 6, 2000},
      {"class nosuch; model y = x;", 174, 6, 2000},
      {"effect x = spline(z); model y = x;", 174, 30, 2000},
      {"effect s = spline(z); effect s = spline(x); model y = s;", 174, 22, 2000},
      {"effect s = spline(nosuch); model y = s;", 174, 6, 3000},
      {"effect s = surface(z); model y = s;", 688, 3407, 3000},
      {"effect s = spline(z / bogus=1); model y = s;", 688, 3408, 3000},
      {"effect s = polynomial(z / basis=bspline); model y = s;", 688, 3409, 3000},
      {"effect s = spline(z / degree=x); model y = s;", 688, 3410, 3000},
      {"effect s = spline(z / basis=round); model y = s;", 688, 3411, 3000},
      {"effect s = multimember(a b / weight=(x nosuch)); model y = s;", 174, 6, 3000},
      {"effect s spline(z); model y = s;", 720, 201, 3000},
      {"effect s = polynomial(a x); model y = s;", 174, 69, 1012},
      {"effect s = collection(city x); model y = s;", 174, 25, 1012},
      {"effect s = multimember(a x); model y = s;", 174, 24, 1012},
  };
  for (const Case& c : cases) {
    EffectStep step;
    const int32_t status = step.bind(std::string("proc drav data=d; class a b; ") + c.statements);
    EXPECT_EQ(status, c.status) << c.statements;
    EXPECT_TRUE(step.log.logged(c.set, c.number))
        << c.statements << "\n"
        << (step.log.lines.empty() ? std::string() : step.log.lines[0]);
    EXPECT_NE(limdep::ldvCatalogueText(c.set, c.number), nullptr) << c.number;
  }
}

TEST(StepEffects, LevelMessagesReachTheLogWithTheirText) {
  testing_output::KeptCatalogue catalogue;
  EffectStep step;
  const LevelMessageSink sink = limdep::ldvLevelMessageSink(step.context);
  effIssueLevelMessage(&sink, limdep::kLevelMsgReferenceLevelNotFound, "gender and more", 6);
  ASSERT_EQ(step.log.lines.size(), 1u);
  EXPECT_EQ(step.log.lines[0],
            limdep::ldvMessageText(kLevelMessageSet, limdep::kLevelMsgReferenceLevelNotFound,
                                   {"gender"}));
  EXPECT_NE(step.log.lines[0].find("variable gender does not"), std::string::npos);
}

TEST(StepEffects, ConstructedWarningsLetTheStepGoOn) {
  testing_output::KeptCatalogue catalogue;
  EffectStep step;
  // The truncated power basis ignores the boundary option (a warning, 28).
  ASSERT_EQ(step.bind("proc drav data=d; effect s = spline(x / basis=tpf boundary); model y = s;"),
            0);
  EXPECT_TRUE(step.log.logged(174, 28));
  EXPECT_EQ(levels(), (std::vector<int32_t>{kProcWarning, kProcNote}));  // and the closing note
  EXPECT_TRUE(step.context.effects->constructed.built);
}

}  // namespace

namespace {

// The procedure's message sets in the host catalogue: each table sorted by number (the lookup
// relies on it), placeholders well formed, and no text given twice within or across the sets.
TEST(StepEffects, TheProcedureMessageSetsHoldEachTextOnce) {
  std::vector<std::string> texts;
  for (int32_t set : {129, 172, 174, 688, 720}) {
    const auto entries = host::outputCatalogEntries(set);
    ASSERT_FALSE(entries.empty()) << set;
    for (size_t i = 1; i < entries.size(); ++i)
      EXPECT_LT(entries[i - 1].number, entries[i].number) << set;
    for (const auto& entry : entries) {
      texts.emplace_back(entry.text);
      // Every brace opens a "{digit}" placeholder.
      const std::string& text = texts.back();
      for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1))
        EXPECT_TRUE(at + 2 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9' &&
                    text[at + 2] == '}')
            << set << "/" << entry.number;
    }
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end());
}

}  // namespace
