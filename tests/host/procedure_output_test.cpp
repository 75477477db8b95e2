// The listing and HTML forms of a table that belongs to a BY group: the group's line sits
// between the program's title (shown once for a step's tables in the report) and the table's,
// escaped in the report; a report's title and its list of contents, written only when asked
// for and only for several sections. A graph's caption heads its graph inside one figure, and a
// graph wider than the page shrinks to it.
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
  EXPECT_NE(page.find("<h3>Rates</h3>\n" + line +
                      "<div class=\"table\"><table><caption>Estimates</caption>"),
            std::string::npos)
      << page;
  // A table outside any group has no such line; a graph of a group has it above it. The
  // program's title heads the step's tables once, not each of them.
  EXPECT_EQ(page.find(line), page.rfind(line));
  EXPECT_EQ(page.find("<h3>Rates</h3>"), page.rfind("<h3>Rates</h3>"));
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
