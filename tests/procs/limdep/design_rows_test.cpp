// Tests of the design effect table and the design rows: rows against R's model.matrix on a small
// data set (design_rows_reference.R beside this file prints the values, already put in the
// design's column order), the full-rank combination table, constructed members multiplied in,
// GLM coding, the selection mask, the expansion of effects over constructed records and labels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "procs/limdep/design/effect_table.h"
#include "procs/limdep/design/row_spec.h"
#include "procs/limdep/statements/effect_language.h"

namespace {

// clang-format off
// (Intercept) Aa Ab Bu Bv x
const std::vector<double> kMainEffects = {1, 1, 0, 1, 0, 1.5, 1, 0, 1, 1, 0, -0.29999999999999999, 1, 0, 0, 0, 1, 2.2000000000000002, 1, 1, 0, 0, 1, 0.69999999999999996, 1, 0, 1, 0, 0, 1.1000000000000001, 1, 0, 0, 0, 0, -1.3999999999999999, 1, 1, 0, 1, 0, 3, 1, 0, 1, 0, 1, 0.20000000000000001, 1, 0, 0, 0, 0, 2.6000000000000001, 1, 1, 0, 0, 0, -0.80000000000000004, 1, 0, 1, 0, 1, 1.8999999999999999, 1, 0, 0, 1, 0, 0.40000000000000002};
// (Intercept) Aa Ab Bu Bv Aa:Bu Aa:Bv Ab:Bu Ab:Bv
const std::vector<double> kCrossed = {1, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0};
// (Intercept) Bu Bv Bu:Aa Bu:Ab Bv:Aa Bv:Ab Bw:Aa Bw:Ab
const std::vector<double> kNested = {1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// (Intercept) x Aa Ab x:Aa x:Ab
const std::vector<double> kContinuousByClass = {1, 1.5, 1, 0, 1.5, 0, 1, -0.29999999999999999, 0, 1, -0, -0.29999999999999999, 1, 2.2000000000000002, 0, 0, 0, 0, 1, 0.69999999999999996, 1, 0, 0.69999999999999996, 0, 1, 1.1000000000000001, 0, 1, 0, 1.1000000000000001, 1, -1.3999999999999999, 0, 0, -0, -0, 1, 3, 1, 0, 3, 0, 1, 0.20000000000000001, 0, 1, 0, 0.20000000000000001, 1, 2.6000000000000001, 0, 0, 0, 0, 1, -0.80000000000000004, 1, 0, -0.80000000000000004, -0, 1, 1.8999999999999999, 0, 1, 0, 1.8999999999999999, 1, 0.40000000000000002, 0, 0, 0, 0};
// (Intercept) A1 A2 B1 B2 A1:B1 A1:B2 A2:B1 A2:B2
const std::vector<double> kCrossedDeviation = {1, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 0, 1, -1, -1, 0, 1, -0, -1, -0, -1, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, -1, -1, -0, -0, -1, -1, 1, -1, -1, -1, -1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 1, -1, -1, -1, -1, 1, 1, 1, 1, 1, 1, 0, -1, -1, -1, -1, -0, -0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 1, -1, -1, 1, 0, -1, -0, -1, -0};
// Aa Ab Ac Bu Bv Aa:Bu Aa:Bv Ab:Bu Ab:Bv
const std::vector<double> kNoIntercept = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0};
// Aa:Bu Aa:Bv Ab:Bu Ab:Bv Ac:Bu Ac:Bv Bu Bv
const std::vector<double> kNoInterceptCrossedFirst = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0};
// clang-format on

// The data set of design_rows_reference.R: A and B have levels in sorted order (a b c, u v w).
const std::vector<int32_t> kLevelA = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
const std::vector<int32_t> kLevelB = {0, 0, 1, 1, 2, 2, 0, 1, 2, 2, 1, 0};
const std::vector<double> kX = {1.5, -0.3, 2.2, 0.7, 1.1, -1.4, 3.0, 0.2, 2.6, -0.8, 1.9, 0.4};

// Data-set variables: 1 x (numeric), 2 A and 3 B (character, length 4).
bool variableInfo(void*, int32_t number, DesignVariable* entry) {
  static const char* const kNames[] = {"", "x", "A", "B"};
  if (number < 1 || number > 3) return false;
  entry->name = kNames[number];
  entry->type = number == 1 ? 1 : 2;
  entry->length = number == 1 ? 8 : 4;
  return true;
}
const DesignVariableSource kVariables{nullptr, variableInfo, nullptr};

// One chain effect: continuous positions, crossed and nested CLASS positions (or constructed
// codes), written as the effect language files them.
struct ChainEffect {
  std::string name;
  std::vector<int32_t> continuous, crossed, nested;
};

// A statement's effect chain and the design built from it.
struct Statement {
  explicit Statement(const std::vector<ChainEffect>& effects, int32_t maxNameLength = 20)
      : state(limdep::EffectHost{}, maxNameLength) {
    for (const ChainEffect& e : effects) {
      limdep::EffectNode* node = limdep::effAllocEffect(state);
      node->name = e.name;
      node->continuousItems = e.continuous;
      node->crossItems = e.crossed;
      node->nestItems = e.nested;
      *state.chainTail = node;
      state.chainTail = &node->next;
    }
  }
  limdep::EffectParseState state;
};

DesignEffectRequest requestFor(const Statement& statement, bool noIntercept = false) {
  DesignEffectRequest request;
  request.variables = &kVariables;
  request.continuousNumbers = {1};
  request.classNumbers = {2, 3};
  request.parseState = &statement.state;
  request.noIntercept = noIntercept;
  return request;
}

// Builds the design, sets both CLASS variables to 3 levels with the last as reference under the
// coding kind, and lays the columns out under full-rank coding.
void buildFullRank(DesignRowSpec* design, const Statement& statement, int32_t codingKind,
                   bool noIntercept = false) {
  ASSERT_EQ(effBuildDesignEffects(design, requestFor(statement, noIntercept)), 0);
  design->modelFlags |= kDesignFullRankCoding;
  for (DesignVariable& v : design->classTable) {
    v.levels.levelCount = 3;
    v.levels.referenceCode = 2;
    v.levels.codingKind = codingKind;
  }
  effLayoutDesignColumns(design);
}

// Cells as the observation evaluation fills them: the product of each effect's continuous
// values.
void setCells(DesignRowSpec* design, const std::vector<double>& continuous) {
  for (size_t e = 0; e < design->effects.size(); ++e) {
    double value = 1;
    for (int32_t index : design->effects[e].continuous) value *= continuous[size_t(index)];
    design->cells[e].value = value;
  }
}

std::vector<double> allRows(DesignRowSpec* design) {
  DesignRowContext context;
  context.design = design;
  effPrepareRowContext(&context);
  std::vector<double> rows;
  std::vector<double> row(size_t(design->columnTotal));
  for (size_t i = 0; i < kX.size(); ++i) {
    const std::vector<double> continuous = {kX[i]};
    const std::vector<int32_t> levels = {kLevelA[i], kLevelB[i]};
    setCells(design, continuous);
    effFillDesignRow(&context, continuous.data(), levels.data(), row.data());
    rows.insert(rows.end(), row.begin(), row.end());
  }
  return rows;
}

void expectRows(const std::vector<double>& got, const std::vector<double>& want,
                const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-14) << what << " #" << i;
}

// Positions: continuous 0 = x; CLASS 0 = A, 1 = B.
const ChainEffect kA{"A", {}, {0}, {}};
const ChainEffect kB{"B", {}, {1}, {}};
const ChainEffect kXEffect{"x", {0}, {}, {}};

TEST(DesignRows, MatchModelMatrixOfR) {
  struct Case {
    std::string what;
    std::vector<ChainEffect> effects;
    int32_t codingKind;
    bool noIntercept;
    const std::vector<double>& want;
  };
  const std::vector<Case> cases = {
      {"main effects", {kA, kB, kXEffect}, kCodingReference, false, kMainEffects},
      {"crossed", {kA, kB, {"A*B", {}, {0, 1}, {}}}, kCodingReference, false, kCrossed},
      {"nested", {kB, {"A(B)", {}, {0}, {1}}}, kCodingReference, false, kNested},
      {"x*A", {kXEffect, kA, {"x*A", {0}, {0}, {}}}, kCodingReference, false, kContinuousByClass},
      {"deviation", {kA, kB, {"A*B", {}, {0, 1}, {}}}, kCodingDeviation, false, kCrossedDeviation},
      {"no intercept", {kA, kB, {"A*B", {}, {0, 1}, {}}}, kCodingReference, true, kNoIntercept},
      {"no intercept, crossing first", {{"A*B", {}, {0, 1}, {}}, kB}, kCodingReference, true,
       kNoInterceptCrossedFirst},
  };
  for (const Case& c : cases) {
    Statement statement(c.effects);
    DesignRowSpec design;
    buildFullRank(&design, statement, c.codingKind, c.noIntercept);
    expectRows(allRows(&design), c.want, c.what);
  }
}

TEST(DesignRows, FullRankCombinationsNameTheLevelsOfEachColumn) {
  // A*B with reference levels 2 (A) and 0 (B): A digits 0, 1 are levels 0, 1; B digits 0, 1 are
  // levels 1, 2. B(A): A all levels slowest, B's non-reference levels fastest.
  Statement statement({{"A*B", {}, {0, 1}, {}}, {"B(A)", {}, {1}, {0}}});
  DesignRowSpec design;
  buildFullRank(&design, statement, kCodingReference);
  design.classTable[1].levels.referenceCode = 0;
  effBuildFullRankCombinations(design, &design.effects[1]);
  EXPECT_EQ(design.effects[1].fullRankCombinations, (std::vector<int32_t>{0, 1, 0, 2, 1, 1, 1, 2}));
  effBuildFullRankCombinations(design, &design.effects[2]);
  EXPECT_EQ(design.effects[2].fullRankCombinations,
            (std::vector<int32_t>{1, 0, 2, 0, 1, 1, 2, 1, 1, 2, 2, 2}));
  // The intercept has no CLASS columns: no table.
  effBuildFullRankCombinations(design, &design.effects[0]);
  EXPECT_TRUE(design.effects[0].fullRankCombinations.empty());
}

// Two constructed records with fixed bases: record 0 has 3 columns, record 1 has 2.
struct FakeBases {
  std::vector<std::vector<double>> bases = {{2, 3, 5}, {7, 11}};
  std::vector<int32_t> computed = {0, 0};
  ConstructedBasisSource source() {
    ConstructedBasisSource s;
    s.context = this;
    s.count = [](void*) { return 2; };
    s.columnCount = [](void* c, int32_t k) {
      return int32_t(static_cast<FakeBases*>(c)->bases[size_t(k)].size());
    };
    s.computeBasis = [](void* c, int32_t k) -> const double* {
      auto* self = static_cast<FakeBases*>(c);
      ++self->computed[size_t(k)];
      return self->bases[size_t(k)].data();
    };
    s.name = [](void*, int32_t k) { return k == 0 ? "spl" : "pol"; };
    return s;
  }
};

TEST(DesignRows, ConstructedMembersFormAKroneckerProductWithClassFastest) {
  // EFFECT statements: statement 0 is record 0 (spl), statement 1 is record 1 (pol).
  const int32_t spl = limdep::kEffConstructedBase - 0;
  const int32_t pol = limdep::kEffConstructedBase - 1;
  Statement statement(
      {{"x*spl", {0}, {spl}, {}}, {"spl*A", {}, {spl, 0}, {}}, {"spl*pol", {}, {spl, pol}, {}}});
  FakeBases bases;
  DesignRowSpec design;
  design.constructed = bases.source();
  design.statementRanges = {{0, 1}, {1, 1}};
  design.constructedBuilt = 1;
  buildFullRank(&design, statement, kCodingReference);
  ASSERT_EQ(design.effectCount(), 4);
  EXPECT_EQ(design.effects[1].columnCount, 3);
  EXPECT_EQ(design.effects[2].columnCount, 6);
  EXPECT_EQ(design.effects[3].columnCount, 6);
  DesignRowContext context;
  context.design = &design;
  effPrepareRowContext(&context);
  std::vector<double> row(size_t(design.columnTotal));
  const double x = 0.5;
  setCells(&design, {x});
  const std::vector<int32_t> levels = {1, 0};  // A at level b: reference columns (0, 1)
  effFillDesignRow(&context, &x, levels.data(), row.data());
  const std::vector<double> want = {
      1,                                            // Intercept
      2 * x, 3 * x,  5 * x,                         // x times each spline column
      0,     2,      0,     3,      0,     5,       // spline slowest, A's two columns fastest
      2 * 7, 2 * 11, 3 * 7, 3 * 11, 5 * 7, 5 * 11,  // the first member slowest
  };
  expectRows(row, want, "constructed");
  // Each basis is computed once for the row although record 0 serves three effects.
  EXPECT_EQ(bases.computed, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(design.effects[1].label, "x*spl");
  EXPECT_EQ(design.effects[3].label, "spl*pol");
}

TEST(DesignRows, GlmCodingAndMaskedEffects) {
  // GLM coding: each effect's block has one column per observed combination; the cell's
  // combination index picks the column and its value goes there.
  Statement statement({kA, {"x*A*B", {0}, {0, 1}, {}}});
  DesignRowSpec design;
  ASSERT_EQ(effBuildDesignEffects(&design, requestFor(statement)), 0);
  design.effects[1].classColumnCount = 3;
  design.effects[2].classColumnCount = 5;
  effLayoutDesignColumns(&design);
  ASSERT_EQ(design.columnTotal, 9);
  design.cells = {{1, 0}, {1, 2}, {-1.5, 4}};
  DesignRowContext context;
  context.design = &design;
  effPrepareRowContext(&context);
  std::vector<double> row(9, 99);
  effFillDesignRow(&context, nullptr, nullptr, row.data());
  expectRows(row, {1, 0, 0, 1, 0, 0, 0, 0, -1.5}, "glm");
  // No combination: the effect's columns stay 0.
  design.cells[2].combination = -1;
  effFillDesignRow(&context, nullptr, nullptr, row.data());
  expectRows(row, {1, 0, 0, 1, 0, 0, 0, 0, 0}, "glm without combination");
  // A mask in force leaves effect 1 out; a recording mask changes nothing.
  DesignMask mask;
  mask.active = '1';
  mask.effects = "101";
  design.selectionMask = &mask;
  design.cells[2].combination = 0;
  effFillDesignRow(&context, nullptr, nullptr, row.data());
  expectRows(row, {1, 0, 0, 0, -1.5, 0, 0, 0, 0}, "masked");
  mask.active = '0';
  effFillDesignRow(&context, nullptr, nullptr, row.data());
  expectRows(row, {1, 0, 0, 1, -1.5, 0, 0, 0, 0}, "recording mask");
}

TEST(DesignEffects, ExpansionOverConstructedRecordsAndLabels) {
  // Statement 0 has 3 records, statement 1 has 2: s0*s1 becomes 6 design effects, the second
  // reference changing fastest.
  struct Names {
    static const char* name(void*, int32_t k) {
      static const char* const kNames[] = {"p0", "p1", "p2", "q0", "q1"};
      return kNames[k];
    }
  };
  const int32_t s0 = limdep::kEffConstructedBase - 0;
  const int32_t s1 = limdep::kEffConstructedBase - 1;
  Statement statement({{"intercept ", {}, {}, {}},
                       {"s0*s1", {}, {s0, s1}, {}},
                       {"x*A(B)", {0}, {0}, {1}},
                       {"long", {0}, {0, 1}, {}}},
                      /*maxNameLength=*/5);
  DesignRowSpec design;
  design.constructed.name = Names::name;
  design.statementRanges = {{0, 3}, {3, 2}};
  design.constructedBuilt = 1;
  ASSERT_EQ(effBuildDesignEffects(&design, requestFor(statement)), 0);
  ASSERT_EQ(design.effectCount(), 1 + 1 + 6 + 2);
  EXPECT_EQ(design.effects[0].label, "Intercept");
  EXPECT_EQ(design.effects[1].label, "Intercept");  // spelled so whatever the case and blanks
  std::vector<std::vector<int32_t>> records;
  for (int32_t e = 2; e < 8; ++e) {
    records.push_back(design.effects[size_t(e)].constructed);
    EXPECT_EQ(design.effects[size_t(e)].expansion, e > 2 ? 1 : 0);
  }
  EXPECT_EQ(records,
            (std::vector<std::vector<int32_t>>{{0, 3}, {0, 4}, {1, 3}, {1, 4}, {2, 3}, {2, 4}}));
  EXPECT_EQ(design.effects[2].label, "p0*q0");
  EXPECT_EQ(design.multiplicity, (std::vector<int32_t>{1, 6, 1, 1}));
  // Labels composed from the lists are cut at the statement's limit (5 here).
  effComposeEffectLabel(design, &design.effects[8]);
  EXPECT_EQ(design.effects[8].label, "x*A(B");
  design.labelLengthLimit = 20;
  effComposeEffectLabel(design, &design.effects[8]);
  EXPECT_EQ(design.effects[8].label, "x*A(B)");
  effComposeEffectLabel(design, &design.effects[9]);
  EXPECT_EQ(design.effects[9].label, "x*A*B");
  // The chain's own name stays the label of an effect without constructed references.
  EXPECT_EQ(design.effects[9].writtenName, "long");
}

TEST(DesignEffects, TablesWidthsAndDefaults) {
  // Without an effect state: only the intercept, limit 20; with no intercept: no effect.
  DesignRowSpec design;
  DesignEffectRequest request;
  request.variables = &kVariables;
  request.continuousNumbers = {1};
  request.classNumbers = {2, 1};
  ASSERT_EQ(effBuildDesignEffects(&design, request), 0);
  ASSERT_EQ(design.effectCount(), 1);
  EXPECT_EQ(design.effects[0].label, "Intercept");
  EXPECT_EQ(design.labelLengthLimit, 20);
  // Level widths under option -1: character length 4, numeric without format 12.
  ASSERT_EQ(design.classTable.size(), 2u);
  EXPECT_EQ(design.classTable[0].levelWidth, 4);
  EXPECT_EQ(design.classTable[1].levelWidth, 12);
  EXPECT_EQ(design.classTable[1].levelOffset, 4);
  EXPECT_EQ(design.levelWidthTotal, 16);
  EXPECT_EQ(design.widestLevel, 12);
  EXPECT_EQ(design.classTable[0].classCode, kDesignClassCode);
  EXPECT_EQ(design.classTable[0].levels.referenceCode, kDesignDefaultReferenceCode);
  design.levelWidthOption = 0;
  request.noIntercept = true;
  ASSERT_EQ(effBuildDesignEffects(&design, request), 0);
  EXPECT_EQ(design.effectCount(), 0);
  EXPECT_EQ(design.classTable[1].levelWidth, 16);
  EXPECT_TRUE(design.noIntercept());
  // Variable helpers.
  EXPECT_EQ(effFindClassVariable(design, 1), 1);
  EXPECT_EQ(effFindClassVariable(design, 3), -1);
  effAddClassVariable(kVariables, &design, 3);
  effAddClassVariable(kVariables, &design, 3);
  EXPECT_EQ(design.classTable.size(), 3u);
  const int32_t numbers[] = {3, 7};
  EXPECT_EQ(effAnyClassVariable(design, 2, numbers), 1);
  EXPECT_EQ(effAnyClassVariable(design, 1, numbers + 1), 0);
  // x is present (index 0); A is new and character: its number stays for the caller's report.
  int32_t lookups[] = {1, 2, 0};
  int32_t indices[3] = {-9, -9, -9};
  EXPECT_NE(effAddContinuousVariables(kVariables, &design, 3, lookups, indices), 0);
  EXPECT_EQ((std::vector<int32_t>(lookups, lookups + 3)), (std::vector<int32_t>{0, 2, 0}));
  EXPECT_EQ((std::vector<int32_t>(indices, indices + 2)), (std::vector<int32_t>{0, 1}));
  int32_t repeated[] = {4, 2, 4, 9, 2, 1};
  ASSERT_EQ(effRemoveDuplicateNumbers(repeated, 6), 4);
  EXPECT_EQ((std::vector<int32_t>(repeated, repeated + 4)), (std::vector<int32_t>{4, 2, 9, 1}));
}

TEST(DesignRows, MissingLevelAndInterceptOnly) {
  // A missing level of either variable leaves the whole A*B block 0; the other effects are
  // written.
  Statement statement({kA, {"A*B", {}, {0, 1}, {}}});
  DesignRowSpec design;
  buildFullRank(&design, statement, kCodingReference);
  DesignRowContext context;
  context.design = &design;
  effPrepareRowContext(&context);
  std::vector<double> row(size_t(design.columnTotal));
  setCells(&design, {0});
  const std::vector<int32_t> levels = {0, -1};
  effFillDesignRow(&context, nullptr, levels.data(), row.data());
  expectRows(row, {1, 1, 0, 0, 0, 0, 0}, "missing B");
  // Only the intercept: one column holding 1.
  Statement empty({});
  DesignRowSpec interceptOnly;
  buildFullRank(&interceptOnly, empty, kCodingReference);
  ASSERT_EQ(interceptOnly.columnTotal, 1);
  DesignRowContext one;
  one.design = &interceptOnly;
  effPrepareRowContext(&one);
  setCells(&interceptOnly, {0});
  double value = 0;
  effFillDesignRow(&one, nullptr, nullptr, &value);
  EXPECT_EQ(value, 1);
}

TEST(DesignEffects, AddedVariablesFollowTheDataSetOnes) {
  // The provider adds continuous variable "w": the effect language's new-name code -2 becomes
  // position 1, after the data set's x.
  Statement statement({{"w", {-2}, {}, {}}, {"x*w", {-2, 0}, {}, {}}});
  AddedVariableProvider provider;
  provider.continuousCount = 1;
  provider.fill = [](void*, int32_t index, DesignVariable* entry, int32_t*) {
    entry->name = "w" + std::to_string(index);
  };
  DesignRowSpec design;
  design.addedVariables = &provider;
  ASSERT_EQ(effBuildDesignEffects(&design, requestFor(statement)), 0);
  ASSERT_EQ(design.continuousTable.size(), 2u);
  EXPECT_EQ(design.continuousTable[1].name, "w0");
  EXPECT_EQ(design.effects[1].continuous, std::vector<int32_t>{1});
  EXPECT_EQ(design.effects[2].continuous, (std::vector<int32_t>{1, 0}));
}

TEST(DesignEffects, ACopyOwnsItsEffectsAndNames) {
  Statement statement({kA, {"A*B", {}, {0, 1}, {}}});
  DesignRowSpec design;
  buildFullRank(&design, statement, kCodingReference);
  DesignRowSpec copy;
  effCopyDesign(design, &copy);
  for (const DesignEffect& effect : copy.effects) EXPECT_EQ(effect.owner, &copy);
  // The level lists name their own entry's text, whose storage the copy owns.
  ASSERT_EQ(copy.classTable.size(), 2u);
  EXPECT_EQ(copy.classTable[1].levels.name, copy.classTable[1].name.c_str());
  EXPECT_STREQ(copy.classTable[1].levels.name, "B");
  // The copy gives the same rows as the template.
  EXPECT_EQ(allRows(&copy), allRows(&design));
}

TEST(DesignRows, PaddedNameCopies) {
  PaddedName name{"xxxxxxxx", 8};
  effCopyPaddedName("ab", &name);
  EXPECT_EQ(name.text, "ab      ");
  EXPECT_EQ(name.length, 2);
  effCopyPaddedName("longer than eight", &name);
  EXPECT_EQ(name.text, "longer than eight");
  EXPECT_EQ(name.length, 17);
}

}  // namespace
