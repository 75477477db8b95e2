// The walk over a group's stored rows: each part of the current observation points into its
// row, an absent FREQ or WEIGHT reads 1, the walk ends after the kept rows and starts again.
#include "procs/limdep/byread_iterate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace limdep;

// Two rows: 2 design values, frequency, weight, 1 response value, then 2 level codes; 5
// doubles and 8 bytes of codes are 48 bytes.
GroupReading twoRows(bool frequencyAndWeight) {
  GroupReading reading;
  ObservationRowLayout& l = reading.layout;
  l.designCount = 2;
  l.responseCount = 2;
  l.responseValueCount = 1;
  l.hasFrequency = l.hasWeight = frequencyAndWeight;
  const int64_t fw = frequencyAndWeight ? 2 : 0;
  l.frequencyOffset = 16;
  l.weightOffset = 24;
  l.valuesOffset = 16 + 8 * fw;
  l.levelsOffset = l.valuesOffset + 8;
  l.rowSize = l.levelsOffset + 8;
  const int64_t doubles = l.rowSize / 8;
  reading.rows.assign(static_cast<size_t>(2 * doubles), 0.0);
  for (int32_t r = 0; r < 2; ++r) {
    double* row = reading.rows.data() + r * doubles;
    row[0] = 1;
    row[1] = 10 + r;
    if (frequencyAndWeight) {
      row[2] = 3 + r;
      row[3] = 0.5 + r;
    }
    row[l.valuesOffset / 8] = 100 + r;
    const int32_t codes[2] = {r, -2 + r};
    std::memcpy(reinterpret_cast<char*>(row) + l.levelsOffset, codes, sizeof codes);
  }
  reading.totals.kept = 2;
  return reading;
}

TEST(LdvObservationWalk, RowsInOrderThenTheEnd) {
  for (bool fw : {true, false}) {
    const GroupReading reading = twoRows(fw);
    ObservationCursor cursor;
    for (int pass = 0; pass < 2; ++pass) {
      ldvFirstObservation(reading, cursor);
      EXPECT_EQ(cursor.rowsDelivered, 0);
      for (int32_t r = 0; r < 2; ++r) {
        ASSERT_EQ(ldvNextObservation(reading, cursor), 1) << fw << r;
        EXPECT_EQ(cursor.designRow[1], 10 + r);
        EXPECT_EQ(cursor.responseValues[0], 100 + r);
        EXPECT_EQ(cursor.responseLevels[0], r);
        EXPECT_EQ(cursor.responseLevels[1], -2 + r);
        EXPECT_EQ(*cursor.frequencyValue, fw ? 3 + r : 1);
        EXPECT_EQ(*cursor.weightValue, fw ? 0.5 + r : 1);
      }
      EXPECT_EQ(ldvNextObservation(reading, cursor), 0);
      EXPECT_EQ(cursor.rowsDelivered, 2);
    }
  }
  // No kept rows: nothing to deliver.
  GroupReading empty;
  ObservationCursor cursor;
  ldvFirstObservation(empty, cursor);
  EXPECT_EQ(ldvNextObservation(empty, cursor), 0);
}

}  // namespace
