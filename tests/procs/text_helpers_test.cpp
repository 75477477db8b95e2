// Counted-text helpers of the procedure frame.
#include "procs/common/text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(TextHelpersTest, CompareWithBlankPadding) {
  // The sign says which text sorts higher; the size is the one-based position of the first
  // difference, with the shorter text read as if blank-padded. AB against ABC differs at byte 3,
  // where a blank is below C, hence -3. The \xC0 row holds only if bytes compare as unsigned.
  const struct {
    const char* a;
    const char* b;
    int64_t result;
  } cases[] = {{"AB", "AB  ", 0}, {"AB", "ABC", -3}, {"ABD", "ABC", 3},
               {"", "", 0},       {"A", "", 1},      {"\xC0", "A", 1}};
  for (const auto& c : cases)
    EXPECT_EQ(ucpCompareText(c.a, std::strlen(c.a), c.b, std::strlen(c.b)), c.result)
        << c.a << "|" << c.b;
  // A null text counts as blank whatever its length.
  EXPECT_EQ(ucpCompareText(nullptr, 5, "   ", 3), 0);
}

TEST(TextHelpersTest, FieldsAndLengths) {
  EXPECT_EQ(ucpTrimmedLength("                ", 16), 0);
  EXPECT_EQ(ucpTrimmedLength("A               ", 16), 1);
  EXPECT_EQ(ucpTrimmedLength(nullptr, 4), 0);
  char buffer[9] = "xxxxxxxx";
  // A negative width reserves a byte for the terminator: -4 leaves room for three characters.
  EXPECT_EQ(ucpCopyTextField("ABCDEF", 6, buffer, -4), 3);
  EXPECT_EQ(std::string(buffer), "ABC");
  // A positive width pads with blanks, and the result counts the copied bytes, not the padding.
  EXPECT_EQ(ucpCopyTextField("ABCDEF", 6, buffer, 8), 6);
  EXPECT_EQ(std::string(buffer, 8), "ABCDEF  ");
  EXPECT_EQ(ucpCopyTextField(nullptr, 6, buffer, 3), 0);
  EXPECT_EQ(std::string(buffer, 3), "   ");
  char field[4];
  ucpCopyBlankPadded("XY", 0, field, 4);
  EXPECT_EQ(std::string(field, 4), "    ");
}

TEST(TextHelpersTest, IntegersAndSearches) {
  char text[16];
  int32_t n = ucpIntToText(-2147483647, text);
  EXPECT_EQ(std::string(text, n), "-2147483647");
  // Written as a subtraction because 2147483648 does not fit an int32_t.
  n = ucpIntToText(-2147483647 - 1, text);
  EXPECT_EQ(std::string(text, n), "-2147483648");
  n = ucpIntToText(0, text);
  EXPECT_EQ(std::string(text, n), "0");
  // The length -1 stands for a terminated search text.
  EXPECT_EQ(ucpFindText("xxabc", 5, "abc", -1), 2);
  EXPECT_EQ(ucpFindText("ab", 2, "abc", 3), -1);
  // A null search text matches at 0, even with a length beyond the searched text.
  EXPECT_EQ(ucpFindText("ab", 2, nullptr, 3), 0);
  EXPECT_EQ(ucpFindText("", 0, "a", 1), -1);
  EXPECT_EQ(ucpFindByte("abc", 3, 'c'), 2);
  EXPECT_EQ(ucpFindByte(nullptr, 3, 'c'), -1);
  EXPECT_EQ(ucpAllBytesEqual(' ', "   ", 3), 1);
  EXPECT_EQ(ucpAllBytesEqual(' ', "", 0), 1);
  EXPECT_EQ(ucpAllBytesEqual(' ', " x ", 3), 0);
  EXPECT_EQ(ucpMax(3, -4), 3);
  EXPECT_EQ(ucpMin(3, -4), -4);
}

}  // namespace
