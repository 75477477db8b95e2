// The character variables the program reads: the loader's text block (one row of blank-padded
// values per observation of the group, each cut or padded to its width) and the copy of a row
// into the program's byte buffer before a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procs/statespace/model/observation_eval.h"
#include "procs/statespace/model/by_group_data.h"
#include "ssm_data_fixture.h"

namespace {

// Data-set variables 2 and 3 (0-based 1 and 2): region and code, four rows.
const char* textAt(ProcDataSet*, int32_t variable, int64_t row) {
  static const char* const kRegion[] = {"EAST", "WEST", "NORTHEAST", ""};
  static const char* const kCode[] = {"a", "bb", "c", ""};
  if (row < 0 || row > 3) return nullptr;
  return variable == 1 ? kRegion[row] : variable == 2 ? kCode[row] : nullptr;
}

TEST(SspLoadTextTest, TheGroupsTextsAreCopiedRowByRowIntoTheProgramsBuffer) {
  ssm_test::DataGroup g;
  ssm::SspContext& c = g.context;
  g.bind("y", {1.0, 2.0, 3.0, 4.0});
  c.decls.modelCount = 1;
  g.host.table.textValue = textAt;
  g.add(&c.data.inputCharList, g.fake.dataVariable("region", 2, 'c'));
  g.add(&c.data.inputCharList, g.fake.dataVariable("code", 3, 'c'));
  int32_t widths[] = {4, 2};
  char buffer[6] = {};
  c.data.inputTextWidths = widths;
  c.data.inputTextBytes = 6;
  c.data.inputText = buffer;
  ssm::SspTimePattern pattern{};
  ASSERT_EQ(ssm::sspLoadInputData(c, {1, 3}, pattern), 0);
  ASSERT_NE(c.data.loadedText, nullptr);
  // Rows 1 to 3 of the data set: a value longer than its width is cut, shorter ones padded.
  EXPECT_EQ(std::string(c.data.loadedText, 18), std::string("WESTbb") + "NORTc " + "      ");
  const char* rows[] = {"WESTbb", "NORTc ", "      "};
  for (const int32_t observation : {2, 0, 1}) {
    ssm::sspPlaceObservation(c, observation);
    EXPECT_EQ(std::string(buffer, 6), rows[observation]) << observation;
    EXPECT_EQ(c.data.loadedValues[observation], 2.0 + observation);
  }
  // Outside the group the buffer keeps the last row.
  ssm::sspPlaceObservation(c, 3);
  EXPECT_EQ(std::string(buffer, 6), rows[1]);
}

}  // namespace
