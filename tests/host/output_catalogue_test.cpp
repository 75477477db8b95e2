// The message texts of the procedures' groups: one table per group, sorted, each "{k}" placeholder
// well formed, the texts the procedure relies on, and the formatting of a message with its one
// argument.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "host/output/output_system.h"

namespace {

TEST(OutputCatalogueTest, GroupTablesAreSortedUniqueAndTheirPlaceholdersAreWellFormed) {
  ASSERT_GT(host::outputCatalogEntries(727).size(), 300u);
  for (const int32_t group : {727, 938, 688, 943}) {
    const auto entries = host::outputCatalogEntries(group);
    ASSERT_FALSE(entries.empty()) << group;
    for (size_t i = 1; i < entries.size(); ++i)
      EXPECT_LT(entries[i - 1].number, entries[i].number) << group << " at " << entries[i].number;
    for (const host::OutputCatalogEntry& e : entries) {
      // Every brace opens a "{digit}" placeholder; a printf-style one would show as it stands.
      const std::string text = e.text;
      EXPECT_EQ(text.find("%s"), std::string::npos) << e.number;
      for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1))
        EXPECT_TRUE(at + 2 < text.size() &&
                    std::isdigit(static_cast<unsigned char>(text[at + 1])) != 0 &&
                    text[at + 2] == '}')
            << group << "/" << e.number << ": " << text;
    }
  }
  EXPECT_TRUE(host::outputCatalogEntries(9999).empty());
}

// Numbers that serve several callers: one text must fit each of them. The component labels name
// a component in the parameter tables, the estimates data set and the outlier summary alike;
// 5313 is the outlier summary's name for an additive outlier (kind 0); 5015 is the hint on a
// fatal error with dependent lags, so the converged-without-a-count reason has its own number.
TEST(OutputCatalogueTest, SharedNumbersHaveTheTextEveryCallerExpects) {
  struct Case {
    int32_t number;
    const char* argument;
    const char* text;
  };
  const Case cases[] = {
      {3, nullptr, "Irregular"},
      {6, "2", "Season_2"},
      {7, "1", "Cycle_1"},
      {23, nullptr, "AutoReg"},
      {28, "3", "BlockSeason_3"},
      {31, "1", "SplineSeason_1"},
      {5313, nullptr, "Additive Outlier"},
      {5016, nullptr, "The optimization converged."},
      {5001, "12", "The optimization converged after 12 iterations."},
      {6132, "95", "95% Lower Limit"},
      {7163, nullptr, "Lower Bound (99%)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::outputCatalogText(727, c.number, c.argument), c.text) << c.number;
  EXPECT_NE(std::string(host::outputCatalogFormat(727, 5015)).find("DEPLAG"), std::string::npos);
}

TEST(OutputCatalogueTest, FormatsWithItsOneArgumentAndNamesAnUnknownMessage) {
  // The raw text keeps its placeholders for callers with several arguments.
  EXPECT_STREQ(host::outputCatalogFormat(727, 308),
               "the ID values are not increasing: observation {1} does not follow observation {0}");
  // With one argument a second placeholder gives nothing, and so does a null argument.
  EXPECT_EQ(host::outputCatalogText(727, 308, "7"),
            "the ID values are not increasing: observation  does not follow observation 7");
  EXPECT_EQ(host::outputCatalogText(727, 6101, nullptr), "Forecasts for ");
  EXPECT_EQ(host::outputCatalogFormat(727, 1), nullptr);
  EXPECT_EQ(host::outputCatalogText(727, 1, "x"), "Message 727/1");
  EXPECT_EQ(host::outputCatalogText(938, 5013, nullptr), "Message 938/5013");
}

TEST(OutputCatalogueTest, TheMessageServiceGivesTheRawText) {
  host::OutputSystem system{host::OutputSinks{}};
  const HostVector* v = system.hostVector();
  const auto getMessage =
      reinterpret_cast<HostGetMessageFn>(v->groups[kSvcGroupMessages][kSvcSlotGetMessage]);
  ASSERT_NE(getMessage, nullptr);
  EXPECT_STREQ(getMessage(727, 474),
               "two BLOCKSEASON statements have NBLOCKS={0} and BLOCKSIZE={1}");
  EXPECT_EQ(getMessage(727, 2), nullptr);
}

}  // namespace
