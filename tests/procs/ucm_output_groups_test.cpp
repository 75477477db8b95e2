// The step's output set-up and output groups: the opening text heads the output, the input
// data set's description lists its name, its label when it has one and the time ID variable
// when there is one; the four groups head the output written inside them, a group that is not
// open is not closed, and one opened again releases the old object first.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "host/output/listing_report.h"
#include "procs/ucm/output_groups.h"
#include "tests/procs/output_capture.h"

namespace {

using testing_output::OutputCapture;

TEST(UcmOutputGroupsTest, DataSetDescriptionRowsFollowWhatTheDataSetHas) {
  struct Case {
    ucm::UcpDataSetInfo info;
    std::vector<std::vector<std::string>> rows;
  };
  const Case cases[] = {
      {{"ex.nile", "Annual flow of the Nile", "date"},
       {{"Name", "ex.nile"}, {"Label", "Annual flow of the Nile"}, {"Time ID Variable", "date"}}},
      {{"ex.nile", "", "date"}, {{"Name", "ex.nile"}, {"Time ID Variable", "date"}}},
      {{"work.y", "", ""}, {{"Name", "work.y"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info.name + "/" + c.info.label + "/" + c.info.idVariable);
    OutputCapture out;
    ucm::ucpWriteDataSetInfo(out.manager, c.info);
    ASSERT_EQ(out.headings.size(), 1u);
    EXPECT_EQ(out.headings[0].level, 1);
    EXPECT_EQ(out.headings[0].text, "The UCM Procedure");
    EXPECT_EQ(out.headings[0].tablesBefore, 0u);
    ASSERT_EQ(out.order, std::vector<std::string>{"Input Data Set"});
    EXPECT_EQ(out.tables["Input Data Set"].rows, c.rows);
    EXPECT_TRUE(out.notes.empty());  // the opening text is a heading, not a note
  }
}

TEST(UcmOutputGroupsTest, GroupsHeadTheOutputWrittenInsideThem) {
  OutputCapture out;
  {
    ucm::UcpOutputGroups groups(out.manager);
    using K = ucm::UcpOutputGroupKind;
    groups.group(K::kData, true);  // not open: nothing
    EXPECT_TRUE(out.headings.empty());
    const struct {
      K kind;
      const char* label;
    } order[] = {{K::kData, "Data"},
                 {K::kIterations, "Iterations"},
                 {K::kEstimates, "Estimates"},
                 {K::kResults, "Results"}};
    // A group is headed by its label once it gets content (the description's own opening text
    // is a heading of level 1).
    const auto groupHeadings = [&] {
      return std::count_if(out.headings.begin(), out.headings.end(),
                           [](const auto& h) { return h.level == 2; });
    };
    for (const auto& g : order) {
      groups.group(g.kind, false);
      EXPECT_TRUE(groups.isOpen(g.kind));
      const auto before = groupHeadings();
      ucm::ucpWriteDataSetInfo(out.manager, {"ex.nile", "Annual flow", "date"});
      ASSERT_EQ(groupHeadings(), before + 1) << g.label;
      const auto last = std::find_if(out.headings.rbegin(), out.headings.rend(),
                                     [](const auto& h) { return h.level == 2; });
      EXPECT_EQ(last->text, g.label);
      groups.group(g.kind, true);
      EXPECT_FALSE(groups.isOpen(g.kind));
    }
    EXPECT_EQ(groupHeadings(), 4);
    // Opening an open group releases the old object, which had no content and is not headed,
    // and opens a new one.
    groups.group(K::kResults, false);
    groups.group(K::kResults, false);
    EXPECT_TRUE(groups.isOpen(K::kResults));
    EXPECT_EQ(groupHeadings(), 4);
    ucm::ucpWriteDataSetInfo(out.manager, {"ex.nile", "Annual flow", "date"});
    EXPECT_EQ(groupHeadings(), 5);
  }  // the destructor closes what is open
  ucm::ucpWriteDataSetInfo(out.manager, {"ex.nile", "Annual flow", "date"});
  std::ostringstream html;
  out.report.writeHtml(html);
  EXPECT_NE(html.str().find("<h3>The UCM Procedure</h3>"), std::string::npos);
  EXPECT_NE(html.str().find("<h4>Estimates</h4>"), std::string::npos);
  // The description has no column headers: its HTML table has no header row.
  EXPECT_NE(html.str().find("<caption>Input Data Set</caption>\n<tr><td>Name</td>"),
            std::string::npos)
      << html.str();
  out.expectHtmlReportParses("ucm_output_groups.html");
}

}  // namespace
