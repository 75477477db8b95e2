// The display format of the ID variable that the "Time" columns and IdInformation show: the
// format's name, its width when it has one, the period, its decimals when it has any; and the
// first row the Forecasts and filtered component tables show, the first of the time point after
// the diffuse phase.
#include <gtest/gtest.h>

#include <string>

#include "procs/statespace/output/response_tables.h"
#include "procs/statespace/output/time_column.h"

namespace {

TEST(SsmOutTimeColumnTest, IdFormatTextFromNameWidthAndDecimals) {
  struct Case {
    const char* name;
    int32_t length, width, decimals;
    std::string expected;
  };
  const char longName[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ";  // 36 characters
  for (const Case& k : {Case{"YEAR", 4, 4, 0, "YEAR4."}, Case{"DATE", 4, 9, 0, "DATE9."},
                        Case{"COMMA", 5, 10, 2, "COMMA10.2"}, Case{"BEST", 4, 0, 0, "BEST."},
                        Case{"YEARXX", 4, 0, 3, "YEAR.3"}, Case{"YEAR", 0, 4, 0, ""},
                        Case{nullptr, 4, 4, 0, ""}, Case{"YEAR", -2, 4, 0, ""},
                        Case{longName, 36, 5, 0, std::string(longName, 32) + "5."}})
    EXPECT_EQ(ssm::sspIdFormatText(k.name, k.length, k.width, k.decimals), k.expected)
        << (k.name != nullptr ? k.name : "(null)") << " " << k.length;
}

TEST(SsmOutTimeColumnTest, FirstRowAfterTheDiffusePhase) {
  // Five time points over nine rows: time point t starts at row first[t].
  const int32_t first[] = {0, 2, 3, 6, 7};
  struct Case {
    int32_t collapse;
    const int32_t* firstRowOfTime;
    int64_t expected;
  };
  for (const Case& k : {Case{0, first, 2}, Case{2, first, 6}, Case{3, first, 7},
                        Case{4, first, 9}, Case{0, nullptr, 1}, Case{3, nullptr, 4},
                        Case{8, nullptr, 9}, Case{12, nullptr, 9}})
    EXPECT_EQ(ssm::sspFirstRowAfterDiffuse(k.collapse, k.firstRowOfTime, 5, 9), k.expected)
        << k.collapse << (k.firstRowOfTime != nullptr ? " with ID" : "");
}

}  // namespace
