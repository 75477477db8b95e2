// The walk over a group's stored rows: each part of the current observation points into its
// row, an absent FREQ or WEIGHT reads 1, the walk ends after the kept rows and starts again.
#include "procs/limdep/groups/observation_walk.h"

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

namespace {

// Four observations of which the group's read left out the 2nd and the 4th: the stored rows are
// those of the 1st and the 3rd.
struct FourObservations {
  int64_t at = 0;  // the current observation (1-based), 0 before the first
  int32_t rewinds = 0;
  LevelizeDataSource source() {
    LevelizeDataSource s;
    s.context = this;
    s.rewind = [](void* c) {
      auto* self = static_cast<FourObservations*>(c);
      self->at = 0;
      ++self->rewinds;
    };
    s.next = [](void* c) {
      auto* self = static_cast<FourObservations*>(c);
      if (self->at >= 4) return 0;
      ++self->at;
      return 1;
    };
    return s;
  }
};

// Evaluates again: the design's second value is 1000 + the observation's number; the 4th stays
// excluded (its flags are nonzero), the 2nd now takes part.
struct Reevaluation {
  FourObservations* data = nullptr;
  std::vector<int64_t> evaluated;
  ObservationEvaluator evaluator() {
    ObservationEvaluator e;
    e.context = this;
    e.evaluate = [](void* c, double* row) -> uint32_t {
      auto* self = static_cast<Reevaluation*>(c);
      self->evaluated.push_back(self->data->at);
      row[1] = 1000.0 + static_cast<double>(self->data->at);
      return self->data->at == 4 ? kObsValueOutOfRange : 0u;
    };
    return e;
  }
};

TEST(LdvObservationWalk, DataSetWalkMarksTheObservationsTheReadLeftOut) {
  GroupReading reading = twoRows(true);
  reading.droppedObservations = {2, 4};
  FourObservations data;
  const LevelizeDataSource source = data.source();
  Reevaluation again{&data, {}};
  const ObservationEvaluator evaluator = again.evaluator();
  for (const bool everyObservation : {false, true}) {
    DataSetObservationCursor cursor;
    cursor.dataSetPass = everyObservation;
    for (int pass = 0; pass < 2; ++pass) {
      ldvFirstDataSetObservation(reading, source, cursor);
      std::vector<int32_t> excluded;
      std::vector<double> design;  // the second design value, -1 without a row
      while (ldvNextDataSetObservation(reading, source, &evaluator, cursor) != 0) {
        excluded.push_back(cursor.observationExcluded);
        design.push_back(cursor.current.designRow != nullptr ? cursor.current.designRow[1] : -1);
      }
      EXPECT_EQ(cursor.read, 4);
      if (!everyObservation) {
        // Kept observations are their stored rows (10 and 11); left-out ones have no row.
        EXPECT_EQ(excluded, (std::vector<int32_t>{0, 1, 0, 1}));
        EXPECT_EQ(design, (std::vector<double>{10, -1, 11, -1}));
      } else {
        // A pass over every observation evaluates the left-out ones again, and the evaluation
        // decides: the 2nd takes part now, the 4th stays out.
        EXPECT_EQ(excluded, (std::vector<int32_t>{0, 0, 0, 1}));
        EXPECT_EQ(design, (std::vector<double>{10, 1002, 11, 1004}));
      }
    }
  }
  // Only the left-out observations were evaluated, once per pass over every observation.
  EXPECT_EQ(again.evaluated, (std::vector<int64_t>{2, 4, 2, 4}));
  EXPECT_EQ(data.rewinds, 4);
}

}  // namespace
