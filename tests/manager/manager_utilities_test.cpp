// Tests of the manager's small computations against hand-computed values: the holdout rule,
// the outlier event names, the engine status mapping, the model-code decoder and the label of
// a list entry's document text.
#include "manager/manager_utilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// min(H, P / 100 x n), truncated; 0 without a count; the count without a percentage.
TEST(HoldoutLength, TheCountCappedByThePercentageOfTheFitPositions) {
  struct Case {
    int64_t count;
    double percent;
    int64_t n;
    int64_t expected;
  };
  for (const Case& c : {
           Case{12, 10, 100, 10},  // 10% of 100 = 10 < 12
           Case{12, 0, 100, 12},   // no percentage: the count
           Case{0, 50, 100, 0},    // a percentage without a count gives no holdout
           Case{0, 0, 100, 0}, Case{5, 10, 100, 5},  // the smaller of the two, not the larger
           Case{12, 10, 95, 9},                      // 9.5 truncated, not rounded
           Case{1, 0.5, 100, 0},                     // 0.5 truncated to 0
           Case{12, 12.5, 40, 5},                    // exactly 5: the factor 1/100 applied once
           Case{7, 100, 3, 3},                       // the whole span
           Case{40, 250, 10, 25},                    // a percentage above 100 is not capped at n
       }) {
    EXPECT_EQ(mgrHoldoutLength(c.count, c.percent, c.n), c.expected)
        << c.count << " " << c.percent << " " << c.n;
  }
  // A percentage that is not a number counts as given; the count stands.
  EXPECT_EQ(mgrHoldoutLength(12, std::nan(""), 100), 12);
  EXPECT_EQ(mgrHoldoutLength(0, std::nan(""), 100), 0);
}

TEST(OutlierEventName, LsOrAoThenDOrObsWithoutRegardToCase) {
  struct Case {
    std::u16string name;
    bool expected;
  };
  for (const Case& c :
       {Case{u"ao12d", true}, Case{u"LS12OBS", true}, Case{u"AO1D", true}, Case{u"lsobs", true},
        Case{u"Ls7Obs", true}, Case{u"AOD", false}, Case{u"AO12", false}, Case{u"XS12D", false},
        Case{u"AX12D", false}, Case{u"LS12OB", false}, Case{u"LS12OBX", false}, Case{u"", false}}) {
    EXPECT_EQ(mgrIsOutlierEventName(c.name), c.expected)
        << std::string(c.name.begin(), c.name.end());
  }
}

TEST(EngineStatus, MemoryAndBadArgumentsKeepTheirMeaningEverythingElseIsAnEngineFailure) {
  EXPECT_EQ(mgrMapEngineStatus(-1), -2);
  EXPECT_EQ(mgrMapEngineStatus(-3), -4);
  for (int32_t other : {-2, -4, -7, -16, 0, 3}) EXPECT_EQ(mgrMapEngineStatus(other), -5) << other;
}

// Characters by position: 2 family, 4 seasonal, 5 trend, 7 transform, 8-9 inputs, 10-11
// events.
TEST(ModelCode, EachCharacterGivesItsDescriptionCode) {
  struct Case {
    const char* code;
    std::array<int32_t, 6> expected;
  };
  for (const Case& c : {
           // Positions:    "0123456789AB"
           Case{"SP4x12x10000", {1, 1, 0, 1, 0, 0}},
           Case{"SPEx21x201 1", {2, 2, 1, 0, 1, -1}},
           Case{"SPCxxxx5 101", {4, 5, -1, -1, -1, 1}},
           Case{"SPXx22x9xxx0", {7, 6, 1, 1, 1, 1}},
           Case{"SP2", {2, 6, -1, -1, -1, -1}},  // a short code reads as blanks
           Case{"SPD", {2, 6, -1, -1, -1, -1}},
           Case{"SPG", {2, 6, -1, -1, -1, -1}},
           Case{"SPH", {3, 6, -1, -1, -1, -1}},
           Case{"SP3", {3, 6, -1, -1, -1, -1}},
           Case{"SP5", {4, 6, -1, -1, -1, -1}},
           Case{"SP6", {5, 6, -1, -1, -1, -1}},
           Case{"SPI", {7, 6, -1, -1, -1, -1}},
       }) {
    EXPECT_EQ(mgrDecodeModelCode(c.code), c.expected) << c.code;
  }
  // Inputs: "00" none, "01" some, " 1" unknown.
  EXPECT_EQ(mgrDecodeModelCode("xx4xxxx100xx")[4], 0);
  EXPECT_EQ(mgrDecodeModelCode("xx4xxxx101xx")[4], 1);
  EXPECT_EQ(mgrDecodeModelCode("xx4xxxx1 1xx")[4], -1);
  EXPECT_EQ(mgrDecodeModelCode("xx4xxxx1xx00")[5], 0);
  EXPECT_EQ(mgrDecodeModelCode("xx4xxxx1xx0 ")[5], -1);
}

TEST(EntryLabel, TheLabelAttributeElseTheSystemLabel) {
  struct Case {
    std::u16string text;
    std::u16string expected;
  };
  for (const Case& c : {
           Case{uR"(<ESMSpec name="A" label="Simple smoothing">)", u"Simple smoothing"},
           Case{uR"(<ESMSpec label="" systemLabel="Best method">)", u"Best method"},
           Case{uR"(<ESMSpec systemLabel="System" label="Own">)", u"Own"},
           Case{uR"(<ESMSpec systemLabel="System">)", u"System"},
           Case{uR"(<ESMSpec name="A">)", u""},
           Case{uR"(<ESMSpec label="unclosed>)", u""},
       }) {
    EXPECT_EQ(mgrParseLabel(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
  }
}

}  // namespace
