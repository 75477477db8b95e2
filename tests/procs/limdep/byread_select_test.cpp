// The outcome a selection value selects: quoted values against level texts (or numbers),
// numeric relations, conditions joined by AND and OR left to right, the first record that holds,
// and missing values selecting nothing.
#include "procs/limdep/groups/read_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using limdep::SelectionCondition;
using limdep::SelectionRecord;
using limdep::SelectionValue;

SelectionCondition numeric(int32_t relation, double value, int32_t joiner = 0) {
  SelectionCondition c;
  c.relation = relation;
  c.value = value;
  c.joiner = joiner;
  return c;
}

SelectionCondition quoted(int32_t relation, const char* text, int32_t joiner = 0) {
  SelectionCondition c;
  c.relation = relation;
  c.valueText = text;
  c.textValue = true;
  c.joiner = joiner;
  return c;
}

TEST(LdvSelectOutcome, ConditionsJoinedLeftToRight) {
  using namespace limdep;
  SelectionRecord yes, band, either;
  yes.conditions = {quoted(kSelectEq, "yes")};
  // 2 <= s < 5: (s >= 2) AND (s < 5).
  band.conditions = {numeric(kSelectGe, 2, kSelectAnd), numeric(kSelectLt, 5)};
  // s = 1 OR s > 8 AND s <= 9, read left to right: ((s = 1) OR (s > 8)) AND (s <= 9).
  either.conditions = {numeric(kSelectEq, 1, kSelectOr), numeric(kSelectGt, 8, kSelectAnd),
                       numeric(kSelectLe, 9)};
  const std::vector<SelectionRecord*> records = {&yes, &band, &either};
  const double missing = std::nan("");
  struct Case {
    double number;
    const char* text;
    const SelectionRecord* want;
  } const cases[] = {
      {missing, "yes", &yes},   {missing, "yes   ", &yes},
      {missing, "no", nullptr}, {missing, "", nullptr},
      {2, "", &band},           {4.5, "", &band},
      {5, "", nullptr},         {1, "", &either},
      {8.5, "", &either},       {10, "", nullptr},
      {1.5, "", nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ldvSelectOutcome(records, SelectionValue{c.number, c.text}), c.want)
        << c.number << " '" << c.text << "'";
  // A quoted number against a variable without level texts compares as a number; against a
  // level text as text; another relation on texts compares them by bytes.
  SelectionRecord one, after;
  one.conditions = {quoted(kSelectEq, "1")};
  after.conditions = {quoted(kSelectGt, "m")};
  EXPECT_EQ(ldvSelectOutcome({&one}, SelectionValue{1, ""}), &one);
  EXPECT_EQ(ldvSelectOutcome({&one}, SelectionValue{1, "1.0"}), nullptr);
  EXPECT_EQ(ldvSelectOutcome({&one}, SelectionValue{missing, ""}), nullptr);
  EXPECT_EQ(ldvSelectOutcome({&after}, SelectionValue{missing, "yes"}), &after);
  EXPECT_EQ(ldvSelectOutcome({&after}, SelectionValue{missing, "a"}), nullptr);
}

}  // namespace

namespace {

// With a normalised WEIGHT the selected counts are scaled by used observations / weight sum:
// 10 used observations whose weights sum to 4 scale by 2.5.
TEST(LdvSelectOutcome, NormalisedWeightsScaleTheSelectedCounts) {
  limdep::SelectionTallies tallies;
  tallies.reset(2, 2);
  tallies.levelTotals = {1, 3};
  tallies.outcomeTotals = {2, 0.4};
  tallies.outcomeLevelTotals = {{}, {0.4, 0}};
  limdep::ldvRescaleSelectionTallies(tallies, 10, 4);
  EXPECT_EQ(tallies.outcomeTotals, (std::vector<double>{5, 1}));
  EXPECT_EQ(tallies.outcomeLevelTotals[1], (std::vector<double>{1, 0}));
  EXPECT_EQ(tallies.levelTotals, (std::vector<double>{1, 3}));  // the selection levels are not
  limdep::ldvRescaleSelectionTallies(tallies, 10, 0);           // a zero sum leaves them
  EXPECT_EQ(tallies.outcomeTotals, (std::vector<double>{5, 1}));
}

}  // namespace
