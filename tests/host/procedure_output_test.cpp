// The listing and HTML forms of a table that belongs to a BY group: the group's line sits
// between the program's title and the table's, escaped in the report. A graph's caption heads
// its graph inside one figure, and a graph wider than the page shrinks to it.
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

// Two graphs and a table in a row: each caption comes before its own graph and inside the same
// figure, so that no caption sits between one graph and the next as if it headed the second.
TEST(ProcedureOutputTest, AGraphsCaptionHeadsItsGraph) {
  host::Report report;
  report.addFigure("First & plot", "<svg id=\"one\"/>\n", "");
  report.addFigure("Second plot", "<svg id=\"two\"/>\n", "state=C");
  host::ReportTable table = groupTable();
  table.byGroup.clear();
  report.add(table);
  std::ostringstream html;
  report.writeHtml(html);
  const std::string page = html.str();
  EXPECT_NE(page.find("<figure>\n<figcaption>First &amp; plot</figcaption>\n<svg id=\"one\"/>\n"
                      "</figure>\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<p class=\"by\">BY group: state=C</p>\n<figure>\n<figcaption>Second "
                      "plot</figcaption>\n<svg id=\"two\"/>\n</figure>\n<h3>Rates</h3>"),
            std::string::npos)
      << page;
  // Every caption opens its figure: none follows a graph.
  EXPECT_EQ(page.find("</svg></figcaption>"), std::string::npos);
  EXPECT_EQ(page.find("/>\n<figcaption>"), std::string::npos) << page;
  // The figures' graphs keep their proportions and never grow wider than the page.
  EXPECT_NE(page.find("figure svg{max-width:100%;height:auto}"), std::string::npos) << page;
}

}  // namespace
