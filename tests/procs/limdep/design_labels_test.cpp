// Tests of design column names and labels: per-effect labels with level parts, coded parts,
// aligned effect labels, cut and generated names; constructed-effect column labels; names
// composed through the level-naming records; the name comparator. Expected texts by hand.
#include "procs/limdep/design/column_labels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/tracking_pool.h"

namespace {

// A CLASS entry named `name` whose levels have the given texts (width 4) in level order.
struct ClassVariable {
  ClassVariable(const std::string& name, std::vector<std::string> levelTexts, int32_t kind) {
    for (std::string& text : levelTexts) {
      text.resize(4, ' ');
      storage.push_back(text);
    }
    for (std::string& text : storage) pointers.push_back(text.data());
    entry.name = name;
    entry.levels.levelWidth = 4;
    entry.levels.levelCount = static_cast<int32_t>(storage.size());
    entry.levels.levelTexts = pointers.data();
    entry.levels.codingKind = kind;
    entry.levels.referenceCode = entry.levels.levelCount - 1;
  }
  std::vector<std::string> storage;
  std::vector<char*> pointers;
  DesignVariable entry;
};

// Intercept, A*B and x*A under full-rank coding; A has levels 1 2 3, B x y z.
struct Design {
  explicit Design(int32_t kindA = kCodingReference, bool longName = false)
      : a(longName ? "AVariableWithAVeryLongNameIndeed" : "A", {"1", "2", "3"}, kindA),
        b("B", {"x", "y", "z"}, kCodingReference) {
    design.modelFlags = kDesignFullRankCoding;
    design.classTable = {a.entry, b.entry};
    DesignVariable x;
    x.name = "x";
    design.continuousTable = {x};
    DesignEffect intercept;
    intercept.label = "Intercept";
    DesignEffect ab;
    ab.label = longName ? "AVariableWithAVeryLongNameIndeed*B" : "A*B";
    ab.crossed = ab.combined = ab.classVariables = {0, 1};
    DesignEffect xa;
    xa.label = "x*A";
    xa.continuous = {0};
    xa.crossed = xa.combined = xa.classVariables = {0};
    design.effects = {intercept, ab, xa};
    design.cells.resize(3);
    effLayoutDesignColumns(&design);
    for (DesignEffect& effect : design.effects) effBuildIndexTuples(design, &effect);
  }
  std::vector<std::string> labelsOf(int32_t effect, int32_t longest = 0) {
    effBuildEffectLabels(&design, effect, longest, naming);
    const DesignEffect& e = design.effects[size_t(effect)];
    return {design.columnLabels.begin() + e.firstColumn,
            design.columnLabels.begin() + e.firstColumn + e.columnCount};
  }
  std::vector<std::string> namesOf(int32_t effect) {
    const DesignEffect& e = design.effects[size_t(effect)];
    return {design.columnNames.begin() + e.firstColumn,
            design.columnNames.begin() + e.firstColumn + e.columnCount};
  }
  ClassVariable a, b;
  DesignRowSpec design;
  std::vector<std::string> normalized;
  LevelNamingServices naming{32, this,
                             [](void*, const char*, char*, int32_t) -> int32_t { return -1; },
                             [](void* self, char* name, int32_t length) {
                               static_cast<Design*>(self)->normalized.emplace_back(name, length);
                             }};
};

using Texts = std::vector<std::string>;

TEST(DesignLabels, PerEffectLabelsAndNames) {
  Design d;
  EXPECT_EQ(d.labelsOf(1), (Texts{"A*B 1 x", "A*B 1 y", "A*B 2 x", "A*B 2 y"}));
  EXPECT_EQ(d.namesOf(1), (Texts{"A*B 1 x", "A*B 1 y", "A*B 2 x", "A*B 2 y"}));
  EXPECT_EQ(d.normalized.size(), 4u);  // every name went through the host's name service
  EXPECT_EQ(d.labelsOf(2), (Texts{"x*A 1", "x*A 2"}));
  EXPECT_EQ(d.labelsOf(0), (Texts{"Intercept"}));
  // Aligned after the longest effect label, with a level separator between CLASS parts.
  d.design.perEffectNaming = 1;
  d.design.levelSeparator = '/';
  EXPECT_EQ(d.labelsOf(2, 9), (Texts{"x*A       1", "x*A       2"}));
  EXPECT_EQ(d.labelsOf(1, 9)[3], "A*B       2/y");
  // Generated names restart in every effect; a prefix replaces "_X".
  d.design.generatedNames = 1;
  d.labelsOf(1);
  EXPECT_EQ(d.namesOf(1), (Texts{"_X1", "_X2", "_X3", "_X4"}));
  d.design.namePrefix = "b";
  d.labelsOf(2);
  EXPECT_EQ(d.namesOf(2), (Texts{"b1", "b2"}));
  EXPECT_EQ(d.design.longestLabel, 13);
}

TEST(DesignLabels, CodedPartsAndCutNames) {
  // Orthogonal polynomial coding of A: its columns are numbers 1, 2, not levels.
  Design d(kCodingOrthPolynomial);
  EXPECT_EQ(d.labelsOf(2), (Texts{"x*A OPOLY1", "x*A OPOLY2"}));
  Design longName(kCodingReference, /*longName=*/true);
  const Texts labels = longName.labelsOf(1);
  EXPECT_EQ(labels[0], "AVariableWithAVeryLongNameIndeed*B 1 x");
  EXPECT_EQ(longName.namesOf(1)[0], "AVariableWithAVeryLongNameIndeed");
  EXPECT_EQ(longName.namesOf(1)[0].size(), 32u);
}

TEST(DesignLabels, ConstructedColumnLabels) {
  Design d;
  int32_t widest = 0;
  ConstructedLabelInput collection;
  collection.continuousMembers = {"x"};
  collection.classMembers = {0};
  EXPECT_EQ(effLabelConstructedColumns(d.design, collection, &widest), (Texts{"x", "A:1", "A:2"}));
  EXPECT_EQ(widest, 3);
  d.design.classTable[0].levels.codingKind = kCodingOrthDeviation;
  EXPECT_EQ(effLabelConstructedColumns(d.design, collection, &widest),
            (Texts{"x", "A:OEFF1", "A:OEFF2"}));
  d.design.modelFlags = 0;  // GLM coding: every level
  d.design.classTable[0].levels.codingKind = kCodingReference;
  EXPECT_EQ(effLabelConstructedColumns(d.design, collection, &widest),
            (Texts{"x", "A:1", "A:2", "A:3"}));
  ConstructedLabelInput spline;
  spline.kind = kConstructedSpline;
  spline.continuousMembers = {"x", "z"};
  spline.columnsPerVariable = 3;
  EXPECT_EQ(effLabelConstructedColumns(d.design, spline, &widest),
            (Texts{"x:1", "x:2", "x:3", "z:1", "z:2", "z:3"}));
  spline.continuousMembers = {"x"};
  EXPECT_EQ(effLabelConstructedColumns(d.design, spline, &widest), (Texts{"1", "2", "3"}));
  spline.split = true;
  EXPECT_TRUE(effLabelConstructedColumns(d.design, spline, &widest).empty());
  ConstructedLabelInput lag;
  lag.kind = kConstructedLag;
  lag.classMembers = {1};
  EXPECT_EQ(effLabelConstructedColumns(d.design, lag, &widest), (Texts{"x", "y", "z"}));
  ConstructedLabelInput polynomial;
  polynomial.kind = kConstructedPolynomial;
  polynomial.split = true;
  EXPECT_EQ(effLabelConstructedColumns(d.design, polynomial, &widest), (Texts{""}));
  polynomial.hasLabels = true;
  EXPECT_TRUE(effLabelConstructedColumns(d.design, polynomial, &widest).empty());
}

TEST(DesignLabels, LevelColumnNamesThroughNamingRecords) {
  // Names join the variable name with the level value; labels are the label prefix and level
  // text joined by " * " with the continuous part.
  Design d;
  test_support::TrackingPool pool;
  ASSERT_EQ(effNameLevelColumns(&d.design, pool.pool(), d.naming), 0);
  EXPECT_EQ(d.design.columnNames,
            (Texts{"Intercept", "A1Bx", "A1By", "A2Bx", "A2By", "A1x", "A2x"}));
  EXPECT_EQ(d.design.columnLabels, (Texts{"Intercept", "A 1 * B x", "A 1 * B y", "A 2 * B x",
                                          "A 2 * B y", "A 1 * x", "A 2 * x"}));
  // Coded levels: value texts OPOLY1.. name the columns.
  Design coded(kCodingOrthPolynomial);
  test_support::TrackingPool pool2;
  ASSERT_EQ(effNameLevelColumns(&coded.design, pool2.pool(), coded.naming), 0);
  EXPECT_EQ(coded.design.columnNames[5], "AOPOLY1x");
  // Without an intercept the first column is named from the first effect.
  Design noIntercept;
  noIntercept.design.effects.erase(noIntercept.design.effects.begin());
  noIntercept.design.modelFlags |= kDesignNoIntercept;
  noIntercept.design.cells.resize(2);
  effLayoutDesignColumns(&noIntercept.design);
  for (DesignEffect& e : noIntercept.design.effects) effBuildIndexTuples(noIntercept.design, &e);
  test_support::TrackingPool pool3;
  ASSERT_EQ(effNameLevelColumns(&noIntercept.design, pool3.pool(), noIntercept.naming), 0);
  EXPECT_EQ(noIntercept.design.columnNames[0], "A1Bx");
}

TEST(DesignLabels, CompareNames) {
  struct Node {
    int64_t before;
    const char* text;
  };
  const Node ab{0, "AB"}, ac{0, "AC"}, ab2{0, "AB"}, none{0, nullptr}, empty{0, ""};
  const int32_t offset = offsetof(Node, text);
  EXPECT_EQ(effCompareNames(&ab, &ac, nullptr, offset), -1);
  EXPECT_EQ(effCompareNames(&ac, &ab, nullptr, offset), 1);
  EXPECT_EQ(effCompareNames(&ab, &ab2, nullptr, offset), 0);
  EXPECT_EQ(effCompareNames(&none, &empty, nullptr, offset), 0);
  EXPECT_EQ(effCompareNames(nullptr, &ab, nullptr, offset), -1);
}

}  // namespace
