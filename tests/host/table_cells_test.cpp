// The text of a number in a table cell by the column's named format: BESTw. (an ID variable's
// own numeric format) shows the number, the formats of dates and intervals show the date of the
// day count (day 0 is 1 January 1960), PVALUE shows a probability.
#include <gtest/gtest.h>

#include <string>

#include "host/output/table_cells.h"

namespace {

struct CellCase {
  double value;
  const char* format;
  const char* expected;
};

TEST(TableCells, NamedFormatsShowNumbersDatesAndProbabilities) {
  const CellCase cases[] = {
      // An ID that counts observations, in the BEST9. the state space procedure gives an ID
      // variable without a format: before, every named format but F and D printed as a date
      // (1 as 02JAN1960).
      {1, "BEST9.", "1"},
      {50, "BEST9.", "50"},
      {2.5, "BEST9.", "2.5"},
      {123456789012.0, "BEST9.", "1.2346E11"},
      {1, "best12.", "1"},
      // Dates and intervals keep their forms.
      {1, "DATE9.", "02JAN1960"},
      {21915, "DATE9.", "01JAN2020"},
      {21915, "MONYY7.", "JAN2020"},
      {21915, "YEAR4.", "2020"},
      {21946, "YYQC6.", "2020:1"},
      {0.00001, "PVALUE6.", "<.0001"},
      {0.25, "PVALUE6.", "0.2500"},
  };
  for (const CellCase& c : cases) {
    host::CellFormat format;
    format.format = c.format;
    EXPECT_EQ(host::formatCell(c.value, format, false), c.expected) << c.value << " " << c.format;
  }
}

}  // namespace
