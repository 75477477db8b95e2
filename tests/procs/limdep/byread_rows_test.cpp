// Observation rows of a BY group: the row layout, the checks of one observation's values with
// their message limits, censored values moved onto their limits and counted, truncated values
// refused, and the group's sums. Expected values are worked out by hand in the comments.
#include "procs/limdep/groups/stored_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../kept_catalogue.h"
#include "model_test_support.h"
#include "procs/limdep/frame/procedure_messages.h"

namespace {

using ldvtest::ModelRun;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class LdvObservationRowsTest : public ::testing::Test {
  testing_output::KeptCatalogue catalogue_;
};

int countLines(const ModelRun& run, int32_t number) {
  const std::string text = limdep::ldvCatalogueText(limdep::kLdvMessageSet, number);
  const std::string head =
      text.substr(0, text.find('{') == std::string::npos ? text.size() : text.find('{'));
  int n = 0;
  for (const std::string& line : run.step.log.lines) n += line.rfind(head, 0) == 0 ? 1 : 0;
  return n;
}

TEST_F(LdvObservationRowsTest, RowLayout) {
  {
    // 5 design values, frequency, weight, affairs, the limit variable occupation: 9 doubles
    // (72 bytes), then 2 level codes (rating is a CLASS response without a value): 80 bytes.
    ModelRun run("affairs",
                 "proc drav data=a; class rating; freq yearsmarried; weight education;"
                 " model affairs = age / censored(lb=0 ub=occupation);"
                 " model rating = age / discrete;");
    ASSERT_EQ(run.status, 0);
    const limdep::ObservationRowLayout l = limdep::ldvLayOutObservationRow(run.setup, 5);
    EXPECT_EQ(l.responseValueCount, 1);
    EXPECT_EQ(l.limitValueCount, 1);
    EXPECT_EQ(l.frequencyOffset, 40);
    EXPECT_EQ(l.weightOffset, 48);
    EXPECT_EQ(l.valuesOffset, 56);
    EXPECT_EQ(l.levelsOffset, 72);
    EXPECT_EQ(l.valuesBytes, 16);
    EXPECT_EQ(l.rowSize, 80);
    EXPECT_EQ(l.valueIndex, (std::vector<int32_t>{0, -1}));
    EXPECT_EQ(l.upperLimitIndex, (std::vector<int32_t>{1, -1}));
  }
  {
    // 3 design values and one response: 32 + 4 bytes rounded up to 40.
    ModelRun run("affairs", "proc drav data=a; model affairs = age;");
    const limdep::ObservationRowLayout l = limdep::ldvLayOutObservationRow(run.setup, 3);
    EXPECT_EQ(l.levelsOffset, 32);
    EXPECT_EQ(l.rowSize, 40);
  }
}

TEST_F(LdvObservationRowsTest, CensoredAndTruncatedValues) {
  ModelRun run("affairs",
               "proc drav data=a; model affairs = age / censored(lb=0 ub=occupation);"
               " model yearsmarried = age / truncated(lb=1 ub=20);");
  ASSERT_EQ(run.status, 0);
  const limdep::ObservationRowLayout layout = limdep::ldvLayOutObservationRow(run.setup, 2);
  limdep::ObservationChecks checks;
  checks.context = &run.context();
  checks.layout = &layout;
  limdep::ResponseRecord& affairs = *run.setup.responses[0];
  limdep::ResponseRecord& years = *run.setup.responses[1];
  // Data values: affairs, yearsmarried, occupation (affairs's upper limit).
  struct Case {
    double affairs, occupation;
    uint32_t flags;
    double stored;
    int32_t level;
  };
  const Case cases[] = {
      {-1, 7, 0, 0, -2},    // below the lower limit: moved onto it
      {0, 7, 0, 0, -2},     // at the lower limit
      {9, 7, 0, 7, -1},     // above the upper limit: moved onto it
      {3, 7, 0, 3, 0},      // inside
      {3, kNaN, 0, 3, 0},   // no upper limit in this observation
      {3, -1, 0x10, 3, 0},  // upper limit not above the lower one
  };
  for (const Case& c : cases) {
    double values[3] = {c.affairs, 5, c.occupation};
    int32_t levels[2] = {0, 0};
    EXPECT_EQ(limdep::ldvCheckResponseValue(checks, affairs, 0, values, levels, 0, 0), c.flags)
        << c.affairs << " " << c.occupation;
    EXPECT_EQ(values[0], c.stored) << c.affairs << " " << c.occupation;
    EXPECT_EQ(levels[0], c.level) << c.affairs << " " << c.occupation;
  }
  // A value beyond a censoring limit is ordinary censoring: counted, not reported one by one;
  // a value at its limit is not counted.
  EXPECT_EQ(countLines(run, 2019), 0);
  EXPECT_EQ(checks.belowLowerLimit, (std::vector<int64_t>{1}));
  EXPECT_EQ(checks.aboveUpperLimit, (std::vector<int64_t>{1}));
  EXPECT_EQ(countLines(run, 2042), 1);
  // Truncated: outside its limits the observation is refused, inside it keeps its
  // classification (both limits: -3).
  double values[3] = {3, 0.5, 7};
  int32_t levels[2] = {0, 0};
  EXPECT_EQ(limdep::ldvCheckResponseValue(checks, years, 1, values, levels, 0, 0), 0x04u);
  values[1] = 5;
  EXPECT_EQ(limdep::ldvCheckResponseValue(checks, years, 1, values, levels, 0, 0), 0u);
  EXPECT_EQ(levels[1], -3);
  EXPECT_EQ(countLines(run, 2040), 1);
  // 23 more moved values: still no line of their own; the end of the pass gives one line per
  // limit with the count (the lower limit 0, the upper limit the variable occupation).
  for (int k = 0; k < 23; ++k) {
    double moved[3] = {-1, 5, 7};
    limdep::ldvCheckResponseValue(checks, affairs, 0, moved, levels, 0, 0);
  }
  EXPECT_EQ(countLines(run, 2019) + countLines(run, 2020), 0);
  limdep::ldvReportCensoredMoves(run.context(), run.setup, checks);
  int counted = 0;
  for (const std::string& line : run.step.log.lines)
    counted += line ==
                   "Values of affairs below its lower limit 0, taken as censored at that "
                   "limit: 24." ||
               line ==
                   "Values of affairs above its upper limit occupation, taken as censored "
                   "at that limit: 1.";
  EXPECT_EQ(counted, 2);
}

TEST_F(LdvObservationRowsTest, ObservationValuesAndGroupSums) {
  ModelRun run("affairs",
               "proc drav data=a; freq yearsmarried; weight education; model affairs = age;");
  ASSERT_EQ(run.status, 0);
  const limdep::ObservationRowLayout layout = limdep::ldvLayOutObservationRow(run.setup, 2);
  limdep::ObservationChecks checks;
  checks.context = &run.context();
  checks.layout = &layout;
  struct Case {
    double design, frequency, weight, value;
    uint32_t flags;
  };
  const Case cases[] = {
      {1e152, 1, 1, 0, 0},   {1e153, 1, 1, 0, 0x02}, {1, 0.5, 1, 0, 0x01},    {1, kNaN, 1, 0, 0x01},
      {1, 1, kNaN, 0, 0x01}, {1, 1, 1, kNaN, 0x04},  {1, 1, 1, -2e152, 0x04},
  };
  for (const Case& c : cases) {
    const double design[2] = {1, c.design};
    EXPECT_EQ(
        limdep::ldvCheckObservationValues(checks, design, &c.frequency, &c.weight, &c.value, 0),
        c.flags)
        << c.design << " " << c.frequency << " " << c.weight << " " << c.value;
  }
  // Frequencies are floored after adding 1e-8: 2.9999999999 counts 3. Sums over the kept
  // observations (f, w) = (3, 0.5), (1, 2): 4, 2.5 and 3 * 0.5 + 2 = 3.5.
  limdep::GroupTotals totals;
  const double f1 = 2.9999999999, w1 = 0.5, f2 = 1, w2 = 2, f3 = -1, w3 = 1;
  totals.add(false, &f1, &w1);
  totals.add(false, &f2, &w2);
  totals.add(true, &f3, &w3);
  EXPECT_EQ(totals.frequencySum, 4);
  EXPECT_EQ(totals.weightSum, 2.5);
  EXPECT_EQ(totals.weightFrequencySum, 3.5);
  EXPECT_EQ(totals.kept, 2);
  EXPECT_EQ(totals.excludedNegative, 1);
  EXPECT_EQ(limdep::ldvCheckGroupTotals(run.context(), totals, true, true), 0);
  EXPECT_TRUE(run.step.log.logged(limdep::kLdvMessageSet, 2085));
  // Every weight 0: the group fails naming the weights.
  limdep::GroupTotals zero;
  const double w0 = 0;
  zero.add(false, &f2, &w0);
  EXPECT_EQ(limdep::ldvCheckGroupTotals(run.context(), zero, true, true), 1);
  EXPECT_EQ(run.step.log.lines.back(),
            limdep::ldvMessageText(limdep::kLdvMessageSet, 2084, {"weights", "0"}));
}

}  // namespace

namespace {

// One equation's design screen: only its parameters in the model (state 0) are looked at, each
// at its own design column; a missing value or one beyond the bound marks the observation.
TEST(LdvDesignValueScreen, OnlyTheEquationsFreeColumns) {
  using limdep::ParameterRecord;
  ParameterRecord a, b, c;
  a.designColumn = 0;
  b.designColumn = 2;
  c.designColumn = 3;
  c.state = 2;  // not in the group's model: its column is not looked at
  std::vector<void*> items = {&a, &b, &c};
  limdep::EquationRecord equation;
  equation.regressionParameters = {3, 3, items.data()};
  constexpr double kBound = 1.3407807929942597e152;
  struct Case {
    std::vector<double> row;
    uint32_t flags;
  } const cases[] = {
      {{1, kNaN, 1e152, kNaN}, 0},  // column 1 belongs to no parameter, column 3 to a dropped one
      {{1, 0, 1e153, 0}, limdep::kObsDesignOutOfRange},
      {{-1e153, 0, 0, 0}, limdep::kObsDesignOutOfRange},
      {{1, 0, kNaN, 0}, limdep::kObsDesignOutOfRange},
      {{std::numeric_limits<double>::infinity(), 0, 0, 0}, limdep::kObsDesignOutOfRange},
      {{kBound, 0, -kBound, 0}, 0},
  };
  for (const Case& k : cases)
    EXPECT_EQ(limdep::ldvCheckDesignValues(equation, k.row.data(), kBound, 0), k.flags)
        << k.row[0] << " " << k.row[2];
  // The flags given come back with the mark added.
  EXPECT_EQ(limdep::ldvCheckDesignValues(equation, cases[1].row.data(), kBound, 0x10), 0x12u);
}

}  // namespace
