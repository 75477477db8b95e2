// The listing and HTML forms of a table that belongs to a BY group: the group's line sits
// between the program's title and the table's, escaped in the report; a report's title and its
// list of contents, written only when asked for and only for several sections.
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

TEST(ProcedureOutputTest, AReportListsItsSectionsWhenAskedAndThereAreSeveral) {
  const auto page = [](bool contents, int sections) {
    host::Report report;
    report.setTitle("Fits & forecasts");
    report.setContents(contents);
    for (int s = 1; s <= sections; ++s) {
      report.beginStep("Series <" + std::to_string(s) + ">");
      report.add(groupTable());
    }
    std::ostringstream html;
    report.writeHtml(html);
    return html.str();
  };
  const std::string two = page(true, 2);
  EXPECT_NE(two.find("<body>\n<h1>Fits &amp; forecasts</h1>\n<nav><h2>Contents</h2><ol>\n"
                     "<li><a href=\"#section-1\">Series &lt;1&gt;</a></li>\n"
                     "<li><a href=\"#section-2\">Series &lt;2&gt;</a></li>\n</ol></nav>\n"
                     "<h2 id=\"section-1\">Series &lt;1&gt;</h2>\n"),
            std::string::npos)
      << two;
  const size_t second = two.find("<h2 id=\"section-2\">Series &lt;2&gt;</h2>\n");
  ASSERT_NE(second, std::string::npos) << two;
  EXPECT_LT(two.find("<caption>Estimates</caption>"), second);
  // One section, or no contents asked for: the plain headings of a program's report.
  for (const std::string& plain : {page(true, 1), page(false, 2)}) {
    EXPECT_EQ(plain.find("<nav>"), std::string::npos) << plain;
    EXPECT_EQ(plain.find(" id=\"section-"), std::string::npos) << plain;
    EXPECT_NE(plain.find("<h2>Series &lt;1&gt;</h2>\n"), std::string::npos) << plain;
  }
}

}  // namespace
