// The display format of the ID variable that the "Time" columns and IdInformation show: the
// format's name, its width when it has one, the period, its decimals when it has any.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
