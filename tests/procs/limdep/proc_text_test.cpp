// Name comparison as the host collates names and the joined fixed fields.
#include "procs/limdep/proc_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace limdep;

TEST(LdvTextTest, NameComparison) {
  struct Case {
    const char* a;
    const char* b;
    int32_t result;
  } const cases[] = {{"AB", "AB  ", 0},   {"AB", "ABC", -3},   {"ABC", "AB", 3}, {"ab", "AB", 0},
                     {"abd", "ABC", 3},   {"A", "B", -1},      {"", "", 0},      {"  ", "", 0},
                     {"AB", "AB\x01", 3}, {"AB\x01", "AB", -3}};
  for (const Case& c : cases)
    EXPECT_EQ(ldvCompareNames(c.a, ldvTextLength(c.a), c.b, ldvTextLength(c.b)), c.result)
        << c.a << " | " << c.b;
}

TEST(LdvTextTest, JoinedFields) {
  char field[8];
  EXPECT_EQ(ldvConcatTexts(field, 6, '.', {{"ab", 2}, {"cd", 2}}), 5);
  EXPECT_EQ(std::string(field, 6), "ab.cd ");
  EXPECT_EQ(ldvConcatTexts(field, -6, '.', {{"ab", 2}, {"cd", 2}}), 5);
  EXPECT_EQ(std::string(field), "ab.cd");
  EXPECT_EQ(ldvConcatTexts(field, 3, '.', {{"abcd", 4}, {"x", 1}}), 3);
  EXPECT_EQ(std::string(field, 3), "abc");
  EXPECT_EQ(ldvConcatTexts(field, 6, -1, {{"ab", 2}, {"cd", 2}}), 4);
  EXPECT_EQ(std::string(field, 6), "abcd  ");
  EXPECT_EQ(ldvTextLength(nullptr), 0);
  EXPECT_EQ(ldvMaxInt(-3, 2), 2);
  EXPECT_EQ(ldvMinInt(-3, 2), -3);
}

}  // namespace
