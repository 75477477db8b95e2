// Tests of the session's valid-name rule: the characters V7 keeps and replaces, the leading
// digit, the 32-byte limit, UTF-8 characters, UPCASE and ANY, and the in-place rewrite of a
// blank-padded field.
#include "host/data/valid_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::NameRule;

TEST(ValidNamesTest, RulesByTable) {
  struct Case {
    const char* name;
    NameRule rule;
    const char* expected;
  };
  const Case cases[] = {
      {"cityNew York", NameRule::kV7, "cityNew_York"},
      {"citySt. Louis", NameRule::kV7, "citySt__Louis"},  // one "_" per character
      {"city2nd-City", NameRule::kV7, "city2nd_City"},
      {"2nd-City", NameRule::kV7, "_2nd_City"},      // a leading digit gets a "_"
      {"_Limit1", NameRule::kV7, "_Limit1"},         // valid names are kept, case too
      {"Meff_P1_x   ", NameRule::kV7, "Meff_P1_x"},  // trailing blanks are padding
      {"gZürich", NameRule::kV7, "gZ_rich"},         // a two-byte character is one "_"
      {"a+b*c", NameRule::kV7, "a_b_c"},
      {"", NameRule::kV7, ""},
      {"cityNew York", NameRule::kUpcase, "CITYNEW_YORK"},
      {"9lives", NameRule::kUpcase, "_9LIVES"},
      {"cityNew York", NameRule::kAny, "cityNew York"},
      {"2nd-City", NameRule::kAny, "2nd-City"},
      // 32 bytes at most: the leading "_" pushes the last character out.
      {"12345678901234567890123456789012", NameRule::kV7, "_1234567890123456789012345678901"},
      {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJ", NameRule::kV7, "abcdefghijklmnopqrstuvwxyzABCDEF"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::validName(c.name, c.rule, host::kVariableNameLimit), c.expected) << c.name;
  // ANY cuts at a character boundary, never inside a UTF-8 character.
  EXPECT_EQ(host::validName("abü", NameRule::kAny, 3), "ab");
}

TEST(ValidNamesTest, OptionTexts) {
  EXPECT_EQ(host::nameRuleOf("V7"), NameRule::kV7);
  EXPECT_EQ(host::nameRuleOf("any"), NameRule::kAny);
  EXPECT_EQ(host::nameRuleOf("Upcase"), NameRule::kUpcase);
  EXPECT_EQ(host::nameRuleOf("something"), NameRule::kV7);
}

TEST(ValidNamesTest, FieldInPlace) {
  // A blank-padded field of 16 bytes, and one ended early by a zero byte.
  char field[17] = "gnew york       ";
  host::normalizeNameField(field, 16, NameRule::kV7);
  EXPECT_EQ(std::string(field, 16), "gnew_york       ");
  char ended[17] = "1a b\0xxxxxxxxxxx";
  host::normalizeNameField(ended, 16, NameRule::kV7);
  EXPECT_EQ(std::string(ended, 16), "_1a_b           ");
  // A field of 4 bytes keeps 4 bytes of name.
  char small[5] = "9abc";
  host::normalizeNameField(small, 4, NameRule::kV7);
  EXPECT_EQ(std::string(small, 4), "_9ab");
}

}  // namespace
