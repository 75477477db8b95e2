// The date and datetime text forms shared by the custom interval tables and the command.
#include "host/data/iso_date_text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using host::IsoDateForm;

// Runs a table of texts through readIsoDateTime and compares the form it returns and, for the two
// accepted forms, the fields it fills in. The refused rows state a form alone, so their other
// members stay at the zero defaults of Case and are not compared.
TEST(IsoDateText, FormsAndFields) {
  struct Case {
    std::string_view text;
    IsoDateForm form;
    int64_t year = 0;
    int32_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  };
  // The refused rows differ in what is wrong: "123-01-01" has a three-digit year and is not a
  // date, "2024-1x-31" is a malformed date, and "2024-01-31T24:00" has a good date but an hour
  // past 23.
  const Case cases[] = {
      {"2024-01-31", IsoDateForm::kDate, 2024, 1, 31, 0, 0, 0},
      {"12000-02-29", IsoDateForm::kDate, 12000, 2, 29, 0, 0, 0},
      {"1960-13-45", IsoDateForm::kDate, 1960, 13, 45, 0, 0, 0},  // the caller checks the calendar
      {"2024-01-31T08:05", IsoDateForm::kDatetime, 2024, 1, 31, 8, 5, 0},
      {"2024-01-31 23:59:59", IsoDateForm::kDatetime, 2024, 1, 31, 23, 59, 59},
      {"1e-5", IsoDateForm::kNotADate},
      {"-12.5", IsoDateForm::kNotADate},
      {"123-01-01", IsoDateForm::kNotADate},
      {"2024-01-3", IsoDateForm::kNotADate},
      {"", IsoDateForm::kNotADate},
      {"2024-1x-31", IsoDateForm::kMalformedDate},
      {"+202-01-31", IsoDateForm::kMalformedDate},
      {"2024-01-31X08:00", IsoDateForm::kMalformedDate},
      {"2024-01-31T24:00", IsoDateForm::kMalformedTime},
      {"2024-01-31T08:60:00", IsoDateForm::kMalformedTime},
      {"2024-01-31T8:00", IsoDateForm::kMalformedTime},
      {"2024-01-31T", IsoDateForm::kMalformedTime},
      {"2024-01-31T08:00:0", IsoDateForm::kMalformedTime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    host::IsoDateTimeText date;
    ASSERT_EQ(host::readIsoDateTime(c.text, date), c.form);
    if (c.form != IsoDateForm::kDate && c.form != IsoDateForm::kDatetime) continue;
    EXPECT_EQ(date.year, c.year);
    EXPECT_EQ(date.month, c.month);
    EXPECT_EQ(date.day, c.day);
    // A date alone and a datetime at midnight both carry a zero hour, minute and second, so
    // hasTime is what tells them apart.
    EXPECT_EQ(date.hasTime, c.form == IsoDateForm::kDatetime);
    EXPECT_EQ(date.hour, c.hour);
    EXPECT_EQ(date.minute, c.minute);
    EXPECT_EQ(date.second, c.second);
  }
}

}  // namespace
