// Tests of the store name of an external model's series: "$EXM", the two numbers with "." between,
// written only when the whole name fits the capacity.
#include "runtime/external_var_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ExternalVarName, WritesTheNameWhenItFits) {
  struct Case {
    int64_t first, second;
    int32_t capacity;
    int32_t length;  // -1: refused
    std::u16string name;
  } cases[] = {
      {12, 345, 32, 10, u"$EXM12.345"},
      {12, 345, 10, 10, u"$EXM12.345"},  // exactly the capacity
      {12, 345, 9, -1, u""},             // the second number does not fit
      {12, 345, 6, -1, u""},             // no room for the "."
      {12, 345, 5, -1, u""},             // the first number does not fit
      {0, 7, 32, 7, u"$EXM0.7"},
      {0, 7, 4, -1, u""},
      {0, 7, 3, -1, u""},  // not even "$EXM"
      {-3, 1234567890123, 32, 20, u"$EXM-3.1234567890123"},
  };
  for (const Case& c : cases) {
    char16_t buffer[32] = {};
    const int32_t length = rtExternalVarName(c.first, c.second, buffer, c.capacity);
    EXPECT_EQ(length, c.length) << c.capacity;
    if (length > 0) {
      EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(length)), c.name);
    }
  }
  EXPECT_EQ(rtExternalVarName(1, 2, nullptr, 32), -1);
}

}  // namespace
