// Building constructed-effect records from EFFECT statements: record counts and names of split
// splines, polynomial terms and labels, the numbered messages of bad statements, and the option
// list that reads a statement's items.
#include "procs/limdep/design/constructed_build.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/output/output_system.h"
#include "procs/limdep/design/constructed_options.h"

namespace limdep {
namespace {

// Variables 0 x, 1 z, 2 w (numeric), 3 A, 4 B, 5 C (CLASS), 6 name (character), 7 t, 8 g
// (numeric, not CLASS).
class FakeTables : public ConstructedVariableTables {
 public:
  std::vector<std::string> names = {"x", "z", "w", "A", "B", "C", "name", "t", "g"};
  std::vector<uint32_t> classTable = {3, 4, 5};
  std::map<int32_t, int32_t> codingKinds;
  std::vector<uint32_t> continuousTable;

  std::string variableName(uint32_t v) const override { return names[v]; }
  bool isNumeric(uint32_t v) const override { return v != 6; }
  int32_t findClassVariable(uint32_t v) const override {
    for (size_t i = 0; i < classTable.size(); ++i) {
      if (classTable[i] == v) return static_cast<int32_t>(i);
    }
    return -1;
  }
  int32_t addClassVariable(uint32_t v) override {
    const int32_t found = findClassVariable(v);
    if (found >= 0) return found;
    classTable.push_back(v);
    return static_cast<int32_t>(classTable.size()) - 1;
  }
  void setClassCodingKind(int32_t c, int32_t kind) override { codingKinds[c] = kind; }
  void setClassMemberFlag(int32_t) override {}
  int32_t addContinuousVariable(uint32_t v) override {
    for (size_t i = 0; i < continuousTable.size(); ++i) {
      if (continuousTable[i] == v) return static_cast<int32_t>(i);
    }
    continuousTable.push_back(v);
    return static_cast<int32_t>(continuousTable.size()) - 1;
  }
};

struct Message {
  int32_t number;
  std::vector<std::string> arguments;
};

class RecordingSink : public ConstructedMessageSink {
 public:
  std::vector<Message> messages;
  void issue(int32_t set, int32_t number, const std::vector<std::string>& arguments) override {
    EXPECT_EQ(set, number == 2006 ? 688 : 174);  // 2006: the allocation message
    messages.push_back({number, arguments});
  }
};

EffectStatementOptions statement(std::string name, ConstructedKind kind,
                                 std::vector<uint32_t> variables) {
  EffectStatementOptions s;
  s.name = std::move(name);
  s.kind = kind;
  s.variables = std::move(variables);
  return s;
}

struct BuildRun {
  ConstructedDesign design;
  FakeTables tables;
  RecordingSink sink;
  int32_t result = 0;

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& r : design.records) out.push_back(r.name);
    return out;
  }
  std::vector<int32_t> numbers() const {
    std::vector<int32_t> out;
    for (const auto& m : sink.messages) out.push_back(m.number);
    return out;
  }
};

BuildRun build(std::vector<EffectStatementOptions> statements) {
  BuildRun run;
  run.result = effBuildConstructedEffects(run.design, statements, run.tables, &run.sink);
  return run;
}

TEST(SplineRecords, SplitStatementsAreNamedByVariableScaleAndColumn) {
  auto twoVariables = statement("spl", ConstructedKind::kSpline, {0, 1});
  twoVariables.perVariable = true;
  auto scales = statement("spl", ConstructedKind::kSpline, {0});
  scales.knotMethod = 2;
  scales.firstScale = 0;
  scales.lastScale = 2;
  scales.perColumn = true;

  const BuildRun byVariable = build({twoVariables});
  EXPECT_EQ(byVariable.names(), (std::vector<std::string>{"spl_x", "spl_z"}));
  EXPECT_EQ(byVariable.design.records[0].statementCount, 2);

  // Degree 3, scales 0..2: groups of 3 + 2^s + 1 = 5, 6 and 8 columns.
  const BuildRun byScale = build({scales});
  ASSERT_EQ(byScale.result, 0);
  ASSERT_EQ(byScale.design.records.size(), 19u);
  EXPECT_EQ(byScale.design.records[0].name, "spl_S0:1");
  EXPECT_EQ(byScale.design.records[5].name, "spl_S1:1");
  EXPECT_EQ(byScale.design.records[18].name, "spl_S2:8");
  EXPECT_EQ(byScale.design.records[7].groupFirst, 5);
  EXPECT_EQ(byScale.design.records[7].spline->scaleNumber, 1);
  EXPECT_EQ(byScale.design.records[0].recordTotal, 19);
  EXPECT_TRUE(byScale.design.built);

  // The design's own options: one record per column for every spline, or every constructed
  // effect kept whole (which wins).
  for (const bool keepWhole : {false, true}) {
    BuildRun run;
    run.design.perColumn = true;
    run.design.keepWhole = keepWhole;
    std::vector<EffectStatementOptions> list = {statement("spl", ConstructedKind::kSpline, {0})};
    ASSERT_EQ(effBuildConstructedEffects(run.design, list, run.tables, &run.sink), 0);
    EXPECT_EQ(run.design.records.size(), keepWhole ? 1u : 7u);
  }
}

TEST(SplineRecords, BadOrConflictingOptionsGiveTheirMessages) {
  struct Case {
    const char* what;
    std::function<void(EffectStatementOptions&)> set;
    std::vector<int32_t> messages;
    int32_t result;
    int32_t status;
  };
  const std::vector<Case> cases = {
      {"natural with degree 1",
       [](auto& s) { s.naturalOrLagFlag = true, s.splineDegree = 1; },
       {87},
       0,
       4},
      {"natural with a B-spline basis",
       [](auto& s) { s.naturalOrLagFlag = true, s.basis = 1; },
       {88},
       0,
       4},
      {"knot value repeated beyond degree + 1",
       [](auto& s) { s.knotMethod = 3, s.knotList = {1, 1, 1, 1, 1, 2}; },
       {62},
       0,
       4},
      {"percentage above 100",
       [](auto& s) {
         s.knotMethod = 5, s.percentages = {10, 50, 150};
       },
       {96},
       1,
       1012},
      {"empty percentage list", [](auto& s) { s.knotMethod = 5; }, {95}, 0, 4},
      {"boundary list too short",
       [](auto& s) {
         s.knotMethod = 6, s.basis = 1, s.knotList = {1, 2, 3, 4, 5};
       },
       {61},
       1,
       1012},
      {"natural with equal listed knots",
       [](auto& s) {
         s.naturalOrLagFlag = true, s.knotMethod = 3, s.knotList = {2, 1, 2};
       },
       {90},
       1,
       1012},
      {"natural with two listed knots",
       [](auto& s) {
         s.naturalOrLagFlag = true, s.knotMethod = 3, s.knotList = {2, 5};
       },
       {86},
       0,
       0},
      {"last scale below first",
       [](auto& s) { s.knotMethod = 2, s.firstScale = 3, s.lastScale = 1; },
       {81},
       1,
       1012},
      {"no column left",
       [](auto& s) { s.knotMethod = 3, s.noPolynomialPart = true; },
       {73},
       1,
       1012},
      {"negative degree", [](auto& s) { s.splineDegree = -1; }, {73}, 1, 1012},
      {"truncated power with multi-scale knots and a bound",
       [](auto& s) { s.basis = 2, s.knotMethod = 2, s.lowerBound = 0; },
       {26, 27},
       0,
       4},
  };
  for (const Case& c : cases) {
    auto s = statement("spl", ConstructedKind::kSpline, {0});
    c.set(s);
    const BuildRun run = build({s});
    EXPECT_EQ(run.numbers(), c.messages) << c.what;
    EXPECT_EQ(run.result, c.result) << c.what;
    EXPECT_EQ(run.design.status, c.status) << c.what;
    EXPECT_EQ(run.design.built, c.result == 0) << c.what;
  }

  // The repeated knot keeps four copies and names degree + 1; the natural spline is cubic.
  auto repeated = statement("spl", ConstructedKind::kSpline, {0});
  repeated.knotMethod = 3;
  repeated.knotList = {1, 1, 1, 1, 1, 2};
  const BuildRun run = build({repeated});
  EXPECT_EQ(run.sink.messages[0].arguments, (std::vector<std::string>{"spl", "4"}));
  EXPECT_EQ(run.design.records[0].spline->knotList, (std::vector<double>{1, 1, 1, 1, 2}));
  auto natural = statement("spl", ConstructedKind::kSpline, {0});
  natural.naturalOrLagFlag = true;
  natural.splineDegree = 1;
  EXPECT_EQ(build({natural}).design.records[0].spline->degree, 3);
  // Boundary list with degree 3 needs 6 knots: the message names 3 and 6.
  auto boundary = statement("spl", ConstructedKind::kSpline, {0});
  boundary.knotMethod = 6;
  boundary.knotList = {1, 2, 3, 4, 5};
  EXPECT_EQ(build({boundary}).sink.messages[0].arguments, (std::vector<std::string>{"3", "6"}));
}

TEST(PolynomialRecords, TermOrderHighestPowerAndLabels) {
  struct Case {
    std::vector<uint32_t> variables;
    int degree;
    int highestPower;  // 0: the default
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {{0}, 3, 0, {"x", "x^2", "x^3"}},
      {{0}, 3, 2, {"x", "x^2"}},
      {{0, 1}, 3, 1, {"x", "z", "x*z"}},
      {{0, 1}, 3, 2, {"x", "z", "x^2", "x*z", "z^2", "x^2*z", "x*z^2"}},
      {{0, 1, 2}, 2, 0, {"x", "z", "w", "x^2", "x*z", "x*w", "z^2", "z*w", "w^2"}},
  };
  for (const Case& c : cases) {
    auto s = statement("p", ConstructedKind::kPolynomial, c.variables);
    s.polynomialDegree = c.degree;
    if (c.highestPower > 0) s.highestPower = c.highestPower;
    const BuildRun run = build({s});
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.names(), c.labels);
    EXPECT_EQ(run.design.records[0].polynomial->termCount, static_cast<int32_t>(c.labels.size()));
  }
  // Three variables, degree 2: the fourth record is x^2 with both entries x; the first record
  // carries the statement's name and count, the others continue its group.
  auto three = statement("p", ConstructedKind::kPolynomial, {0, 1, 2});
  three.polynomialDegree = 2;
  const BuildRun run = build({three});
  const ConstructedEffect& square = run.design.records[3];
  EXPECT_EQ(square.continuousList, (std::vector<int32_t>{0, 0}));
  EXPECT_TRUE(square.continuation);
  EXPECT_EQ(square.groupFirst, 0);
  EXPECT_EQ(run.design.records[0].statementName, "p");
  EXPECT_EQ(run.design.records[0].statementCount, 9);
}

TEST(PolynomialRecords, NotationOptions) {
  struct Case {
    const char* what;
    std::function<void(EffectStatementOptions&)> set;
    std::vector<std::string> labels;
    std::vector<int32_t> messages;
  };
  const std::vector<Case> cases = {
      {"standardized, kept whole",
       [](auto& s) { s.standardize = true, s.keepTermsWhole = true; },
       {"s_x", "s_z", "s_x^2", "s_x*s_z", "s_z^2"},
       {}},
      {"repeat notation",
       [](auto& s) { s.repeatNotation = true, s.keepTermsWhole = true; },
       {"x", "z", "x*x", "x*z", "z*z"},
       {}},
      {"repeat and power only",
       [](auto& s) {
         s.repeatNotation = true, s.powerNotationOnly = true, s.keepTermsWhole = true;
       },
       {"x", "z", "x^2", "x*z", "z^2"},
       {72}},
      {"empty separator, other marker",
       [](auto& s) { s.separator = "", s.powerMarker = "**", s.keepTermsWhole = true; },
       {"x", "z", "x**2", "xz", "z**2"},
       {}},
      {"own prefix without separator",
       [](auto& s) {
         s.standardize = true, s.labelPrefix = "c_", s.noSeparator = true, s.keepTermsWhole = true;
       },
       {"c_x", "c_z", "c_x^2", "c_xc_z", "c_z^2"},
       {}},
  };
  for (const Case& c : cases) {
    auto s = statement("p", ConstructedKind::kPolynomial, {0, 1});
    s.polynomialDegree = 2;
    c.set(s);
    const BuildRun run = build({s});
    ASSERT_EQ(run.design.records.size(), 1u) << c.what;
    EXPECT_EQ(run.design.records[0].name, "p") << c.what;
    EXPECT_EQ(run.design.records[0].labels, c.labels) << c.what;
    EXPECT_EQ(run.numbers(), c.messages) << c.what;
  }
  // One record per term with the effect-name prefix.
  auto prefixed = statement("p", ConstructedKind::kPolynomial, {0, 1});
  prefixed.polynomialDegree = 2;
  prefixed.effectNamePrefix = true;
  EXPECT_EQ(build({prefixed}).design.records[3].name, "p_x*z");
  // The design keeping constructed effects whole makes one record too.
  BuildRun whole;
  whole.design.keepWhole = true;
  std::vector<EffectStatementOptions> list = {prefixed};
  effBuildConstructedEffects(whole.design, list, whole.tables, &whole.sink);
  EXPECT_EQ(whole.design.records.size(), 1u);
  EXPECT_EQ(whole.design.records[0].widestLabel, 3);
}

TEST(ConstructedRecords, StatementChecksAndTheirMessages) {
  struct Case {
    const char* what;
    EffectStatementOptions s;
    std::vector<int32_t> messages;
    int32_t result;
    int32_t status;
  };
  auto weighted = statement("mm", ConstructedKind::kMultiMember, {3, 4});
  weighted.weights = {0, 1, 2};
  auto manyKnots = statement("spl", ConstructedKind::kSpline, {0});
  manyKnots.knotNumber = 1e7;
  auto manyScales = statement("spl", ConstructedKind::kSpline, {0});
  manyScales.knotMethod = 2;
  manyScales.lastScale = 30;
  auto manyTerms = statement("p", ConstructedKind::kPolynomial, {0, 1, 2, 7, 8});
  manyTerms.polynomialDegree = 200;
  auto lagNoPeriod = statement("lg", ConstructedKind::kLag, {3});
  lagNoPeriod.groupVariables = {8};
  auto lagNoGroup = statement("lg", ConstructedKind::kLag, {3});
  lagNoGroup.periodVariables = {7};
  auto lagNotClass = statement("lg", ConstructedKind::kLag, {0});
  lagNotClass.periodVariables = {7};
  lagNotClass.groupVariables = {8};
  const std::vector<Case> cases = {
      {"no variables", statement("e", ConstructedKind::kCollection, {}), {67}, 1, 3000},
      {"three weights for two members", weighted, {23}, 1, 1012},
      {"members that are not CLASS",
       statement("mm", ConstructedKind::kMultiMember, {3, 0, 1}),
       {24, 24},
       1,
       1012},
      {"character variable in a collection",
       statement("c", ConstructedKind::kCollection, {3, 6, 0}),
       {25},
       1,
       1012},
      {"character variable in a polynomial",
       statement("p", ConstructedKind::kPolynomial, {6}),
       {25},
       1,
       1012},
      {"CLASS variable in a polynomial",
       statement("p", ConstructedKind::kPolynomial, {0, 3}),
       {69},
       1,
       1012},
      {"ten million knots", manyKnots, {2006}, 1, 1016},
      {"2^30 knots at the last scale", manyScales, {2006}, 1, 1016},
      {"70 million polynomial terms", manyTerms, {2006}, 1, 1016},
      {"lag without period", lagNoPeriod, {76}, 1, 1012},
      {"lag without groups", lagNoGroup, {75}, 1, 1012},
      {"lag of a numeric variable", lagNotClass, {74}, 1, 1012},
  };
  for (const Case& c : cases) {
    const BuildRun run = build({c.s});
    EXPECT_EQ(run.numbers(), c.messages) << c.what;
    EXPECT_EQ(run.result, c.result) << c.what;
    EXPECT_EQ(run.design.status, c.status) << c.what;
    EXPECT_FALSE(run.design.built) << c.what;
  }
  const BuildRun members = build({statement("mm", ConstructedKind::kMultiMember, {3, 0, 1})});
  EXPECT_EQ(members.sink.messages[1].arguments, (std::vector<std::string>{"z", "mm"}));
}

TEST(ConstructedRecords, KindsRepeatsLagTablesAndCharacterOption) {
  // A repeated variable counts once; a collection splits CLASS and numeric members.
  auto collection = statement("c", ConstructedKind::kCollection, {3, 0, 3, 1});
  collection.characterOptionGiven = true;
  collection.characterText = "ab";
  auto lag = statement("lg", ConstructedKind::kLag, {3});
  lag.periodVariables = {7};
  lag.groupVariables = {8, 4};
  auto empty = statement("e", ConstructedKind::kMultiMember, {3, 4});
  empty.characterOptionGiven = true;
  const BuildRun run = build({collection, lag, empty});
  ASSERT_EQ(run.result, 0);
  ASSERT_EQ(run.design.records.size(), 3u);
  const ConstructedEffect& c = run.design.records[0];
  EXPECT_EQ(c.classList, (std::vector<int32_t>{0}));
  EXPECT_EQ(c.continuousList.size(), 2u);
  EXPECT_EQ(c.characterOption, 'a');
  EXPECT_EQ(run.design.records[2].characterOption, ' ');
  EXPECT_EQ(run.numbers(), (std::vector<int32_t>{64, 65}));
  // The period t and the grouping g were not CLASS variables: added with coding kind 2; B was.
  const LagSpec& spec = *run.design.records[1].lag;
  EXPECT_EQ(spec.periodClass, 3);
  EXPECT_EQ(spec.groupClass, (std::vector<int32_t>{4, 1}));
  EXPECT_EQ(run.tables.codingKinds, (std::map<int32_t, int32_t>{{3, 2}, {4, 2}}));
  EXPECT_EQ(run.design.lagList, (std::vector<int32_t>{1}));
  EXPECT_EQ(run.design.statementRanges.size(), 3u);
  EXPECT_EQ(run.design.statementRanges[1].first, 1);

  const BuildRun none = build({});
  EXPECT_TRUE(none.design.built);
  EXPECT_TRUE(none.design.records.empty());
}

TEST(ConstructedOptions, OptionListReadsItemsAndRefusesBadOnes) {
  EffectStatementOptions options;
  std::vector<EffectOptionItem> items(5);
  items[0].keyword = "degree";
  items[0].numbers = {2};
  items[1].keyword = "KNOTMETHOD";
  items[1].word = "percentiles";
  items[2].keyword = "PERCENTAGES";
  items[2].numbers = {25, 75};
  items[3].keyword = "NATURAL";
  items[4].keyword = "character";
  items[4].text = "#";
  items[4].textGiven = true;
  const std::vector<uint32_t> variables = {0};
  EXPECT_EQ(effReadEffectOptions("spl", "spline", variables, items, options).error,
            EffectOptionError::kNone);
  EXPECT_EQ(options.kind, ConstructedKind::kSpline);
  EXPECT_EQ(options.splineDegree, 2.0);
  EXPECT_EQ(options.knotMethod, 5.0);
  EXPECT_EQ(options.percentages, (std::vector<double>{25, 75}));
  EXPECT_TRUE(options.naturalOrLagFlag);
  EXPECT_TRUE(options.characterOptionGiven);
  EXPECT_EQ(options.characterText, "#");

  // Polynomial words and texts.
  std::vector<EffectOptionItem> polynomial(3);
  polynomial[0].keyword = "STDMETHOD";
  polynomial[0].word = "center";
  polynomial[1].keyword = "STATISTICS";
  polynomial[1].word = "WEIGHTEDMOMENTS";
  polynomial[2].keyword = "SEPARATOR";
  polynomial[2].textGiven = true;
  EXPECT_EQ(effReadEffectOptions("p", "Polynomial", variables, polynomial, options).error,
            EffectOptionError::kNone);
  EXPECT_TRUE(options.standardize);
  EXPECT_EQ(options.standardizeMethod, 1.0);
  EXPECT_EQ(options.statisticSource, 2.0);
  EXPECT_EQ(options.separator, std::string());

  struct Case {
    const char* kind;
    EffectOptionItem item;
    EffectOptionError error;
  };
  EffectOptionItem fractional{"NKNOTS", {2.5}, {}, "", "", false};
  EffectOptionItem unknown{"WIGGLE", {}, {}, "", "", false};
  EffectOptionItem wrongKind{"MAXPOWER", {2}, {}, "", "", false};
  EffectOptionItem badWord{"BASIS", {}, {}, "CUBIC", "", false};
  EffectOptionItem zeroDegree{"DEGREE", {0}, {}, "", "", false};
  const std::vector<Case> cases = {
      {"SPLINE", fractional, EffectOptionError::kBadValue},
      {"SPLINE", unknown, EffectOptionError::kUnknownOption},
      {"SPLINE", wrongKind, EffectOptionError::kWrongKind},
      {"SPLINE", badWord, EffectOptionError::kUnknownWord},
      {"POLYNOMIAL", zeroDegree, EffectOptionError::kBadValue},
      {"SURFACE", unknown, EffectOptionError::kUnknownKind},
  };
  for (const Case& c : cases) {
    const auto result = effReadEffectOptions("e", c.kind, variables, {&c.item, 1}, options);
    EXPECT_EQ(result.error, c.error) << c.kind << " " << c.item.keyword;
    EXPECT_FALSE(effOptionErrorText(result).empty());
  }
}

TEST(ConstructedMessages, EveryIssuedNumberHasAText) {
  for (int32_t number : {23, 24, 25, 26, 27, 28, 29, 60, 61, 62, 63, 64, 65, 67, 68, 69,
                         70, 71, 72, 73, 74, 75, 76, 81, 86, 87, 88, 89, 90, 91, 95, 96}) {
    EXPECT_NE(host::outputCatalogFormat(kConstructedMessageSet, number), nullptr) << number;
  }
}

}  // namespace
}  // namespace limdep
