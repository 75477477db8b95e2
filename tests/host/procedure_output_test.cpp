// The listing and HTML forms of a table that belongs to a BY group: the group's line sits
// between the program's title and the table's, escaped in the report.
#include "host/output/listing_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

host::ReportTable groupTable() {
  host::ReportTable table;
  table.programTitle = "Rates";
  table.byGroup = "state=A&B name=<x>";
  table.title = "Estimates";
  table.headers = {"Parameter", "Estimate"};
  table.numeric = {false, true};
  table.rows = {{"Intercept", "1.5"}};
  return table;
}

TEST(ProcedureOutputTest, AGroupsTableNamesItsGroupBelowTheProgramTitle) {
  std::ostringstream listing;
  host::writeListingTable(groupTable(), listing);
  const std::string text = listing.str();
  const size_t title = text.find("Rates"), by = text.find("BY group: state=A&B name=<x>"),
               table = text.find("Estimates\n");
  ASSERT_NE(by, std::string::npos) << text;
  EXPECT_LT(title, by);
  EXPECT_LT(by, table);

  host::Report report;
  report.add(groupTable());
  host::ReportTable other = groupTable();
  other.byGroup.clear();
  report.add(other);
  report.addFigure("Plot", "<svg/>", "state=C");
  std::ostringstream html;
  report.writeHtml(html);
  const std::string page = html.str();
  const std::string line = "<p class=\"by\">BY group: state=A&amp;B name=&lt;x&gt;</p>\n";
  EXPECT_NE(page.find("<h3>Rates</h3>\n" + line + "<table><caption>Estimates</caption>"),
            std::string::npos)
      << page;
  // A table outside any group has no such line; a graph of a group has it above it.
  EXPECT_EQ(page.find(line), page.rfind(line));
  EXPECT_NE(page.find("<p class=\"by\">BY group: state=C</p>\n<figure>"), std::string::npos);
}

}  // namespace
