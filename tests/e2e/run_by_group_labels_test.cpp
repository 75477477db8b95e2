// `tidemark run` with a BY statement: every table of a BY group, in the listing and in the HTML
// report, carries the line that names its group, and the tables before the first group none.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunByGroupLabelsTest : public FitCommandTest {
 protected:
  static std::string slurp(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  RunResult run(const std::string& program) {
    return runTidemark("run " + write("p.tm", program) + " --lib out=" + folder_.string() +
                       " --html " + path("report.html") + " --listing " + path("listing.txt"));
  }
};

std::string trimmed(const std::string& line) {
  const size_t first = line.find_first_not_of(' ');
  return first == std::string::npos ? std::string()
                                    : line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// The listing's tables in order: (the group its BY line names, or "", its title). A table's
// title is one of `titles` on a line followed by a blank one, above it up to the blank line
// before only the program's title and the BY line (a heading is underlined instead).
std::vector<std::pair<std::string, std::string>> listingTables(
    const std::string& listing, const std::vector<std::pair<std::string, std::string>>& titles,
    const std::string& programTitle) {
  std::vector<std::string> lines;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<std::pair<std::string, std::string>> tables;
  const std::string by = "BY group: ";
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string title = trimmed(lines[i]);
    bool known = false;
    for (const auto& entry : titles) known = known || entry.second == title;
    if (!known || !lines[i + 1].empty()) continue;
    size_t top = i;
    while (top > 0 && !lines[top - 1].empty()) --top;
    std::string group;
    bool above = true;
    for (size_t k = top; k < i; ++k) {
      const std::string text = trimmed(lines[k]);
      if (text.rfind(by, 0) == 0)
        group = text.substr(by.size());
      else if (text != programTitle)
        above = false;
    }
    if (above) tables.emplace_back(group, title);
  }
  return tables;
}

// The HTML report's tables in order: (the group of the BY line just above it, or "", caption).
std::vector<std::pair<std::string, std::string>> htmlTables(const std::string& html) {
  std::vector<std::pair<std::string, std::string>> tables;
  const std::string open = "<table><caption>", by = "<p class=\"by\">BY group: ";
  for (size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
    const size_t end = html.find("</caption>", at);
    const size_t previous = html.rfind('\n', at - 1);
    const size_t lineStart = previous == std::string::npos ? 0 : previous + 1;
    // The line before the table: its BY line, unless the line is the program's title.
    size_t lineBefore = html.rfind('\n', lineStart >= 2 ? lineStart - 2 : 0);
    lineBefore = lineBefore == std::string::npos ? 0 : lineBefore + 1;
    std::string group;
    for (size_t start : {lineStart, lineBefore}) {
      if (html.compare(start, by.size(), by) == 0) {
        group = html.substr(start + by.size(), html.find("</p>", start) - start - by.size());
        break;
      }
    }
    tables.emplace_back(group, html.substr(at + open.size(), end - at - open.size()));
  }
  return tables;
}

// An ordered probit by gender on the collapsed affairs data (sorted by `male` here): each of
// the two groups lists its response profile, fit summary, goodness of fit, convergence status
// and estimates under its own line, and the profile under "male=0" holds the women's counts
// of affairs.csv (92 unhappy, 223 happy, counted from the data set here).
TEST_F(RunByGroupLabelsTest, EveryTableOfALimitedDependentModelNamesItsGroup) {
  std::ifstream in(kExamples + "/data/affairs_rating_counts.csv");
  std::string header, line;
  std::getline(in, header);
  std::string women, men;
  int happy[2][2] = {};
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
    const int male = std::stoi(cells[4]);
    happy[male][std::stoi(cells[1])] += std::stoi(cells[5]);
    (male == 0 ? women : men) += line + "\n";
  }
  std::ofstream(path("bymale.csv")) << header << "\n" << women << men;
  const RunResult result = run("libname t '" + folder_.string() +
                               "';\nproc drav data=t.bymale;\n  by male;\n  freq count;\n"
                               "  model happy = religiousness yearsmarried / discrete;\nrun;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const char* const titles[] = {"Discrete Response Profile of happy", "Model Fit Summary",
                                "Goodness-of-Fit Measures", "Convergence Status",
                                "Parameter Estimates"};
  const auto html = htmlTables(slurp(path("report.html")));
  const auto listed = listingTables(slurp(path("listing.txt")), html, "");
  EXPECT_EQ(listed, html);
  for (const auto& tables : {listed, html}) {
    ASSERT_FALSE(tables.empty());
    // Every table belongs to a group; the groups come in order.
    for (const auto& [group, title] : tables)
      EXPECT_TRUE(group == "male=0" || group == "male=1") << "'" << group << "' " << title;
    for (const char* group : {"male=0", "male=1"})
      for (const char* title : titles) {
        int found = 0;
        for (const auto& table : tables) found += table.first == group && table.second == title;
        EXPECT_EQ(found, 1) << group << " " << title;
      }
    size_t firstMen = 0;
    while (firstMen < tables.size() && tables[firstMen].first == "male=0") ++firstMen;
    for (size_t k = firstMen; k < tables.size(); ++k) EXPECT_EQ(tables[k].first, "male=1") << k;
  }
  // The profile under the women's line counts the women.
  const std::string listing = slurp(path("listing.txt"));
  const size_t women0 = listing.find("BY group: male=0");
  const size_t men0 = listing.find("BY group: male=1");
  ASSERT_NE(women0, std::string::npos);
  ASSERT_NE(men0, std::string::npos);
  std::istringstream profile(listing.substr(women0, men0 - women0));
  std::vector<std::string> rows;
  for (std::string row; std::getline(profile, row);) {
    std::istringstream cells(row);
    std::string index, value, frequency;
    if (cells >> index >> value >> frequency && (index == "1" || index == "2"))
      rows.push_back(value + " " + frequency);
  }
  ASSERT_GE(rows.size(), 2u) << listing;
  EXPECT_EQ(rows[0], "0 " + std::to_string(happy[0][0]));
  EXPECT_EQ(rows[1], "1 " + std::to_string(happy[0][1]));
}

// The unobserved components example by series: the step's opening tables name no group, and
// every table from a group's first on names that group, in the groups' order.
TEST_F(RunByGroupLabelsTest, EveryTableOfAComponentsModelNamesItsGroup) {
  std::ifstream in(kExamples + "/programs/monthly_by_series.tm");
  std::stringstream text;
  text << in.rdbuf();
  std::string program = text.str();
  const std::string relative = "'examples/data'";
  program.replace(program.find(relative), relative.size(), "'" + kExamples + "/data'");
  const RunResult result = run(program);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::vector<std::string> groups = {"series=airline", "series=ukdriverdeaths",
                                           "series=usaccdeaths"};
  const auto html = htmlTables(slurp(path("report.html")));
  const auto listing =
      listingTables(slurp(path("listing.txt")), html, "Basic structural models by series");
  EXPECT_EQ(listing, html);
  for (const auto& tables : {listing, html}) {
    ASSERT_GT(tables.size(), 6u);
    EXPECT_EQ(tables[0], std::make_pair(std::string(), std::string("Input Data Set")));
    EXPECT_EQ(tables[1], std::make_pair(std::string(), std::string("Model Parameters")));
    size_t group = 0;
    std::vector<int> counts(groups.size(), 0);
    for (size_t k = 2; k < tables.size(); ++k) {
      if (tables[k].second == "Observations and Spans" && k > 2) ++group;
      ASSERT_LT(group, groups.size());
      EXPECT_EQ(tables[k].first, groups[group]) << k << " " << tables[k].second;
      ++counts[group];
    }
    // The same model in each group: the same tables.
    EXPECT_EQ(group, groups.size() - 1);
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(counts[1], counts[2]);
  }
}

// The local level model of the three monthly series, one BY group each, on both of the state
// space procedure's run paths: the opening tables name no group, every table after them names
// its group, in the groups' order, and each group shows the first group's tables.
TEST_F(RunByGroupLabelsTest, EveryTableOfAStateSpaceModelNamesItsGroup) {
  const std::vector<std::string> groups = {"series=airline", "series=ukdriverdeaths",
                                           "series=usaccdeaths"};
  for (const char* option : {"", " vxcmp$"}) {
    SCOPED_TRACE(option);
    const RunResult result = run("libname ex '" + kExamples + "/data';\ntitle 'Levels';\n" +
                                 "proc ssm data=ex.monthly_series" + option +
                                 ";\n  by series;\n  id date interval=month;\n"
                                 "  trend level(rw);\n  irregular wn;\n"
                                 "  model value = level wn;\nrun;\n");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const auto html = htmlTables(slurp(path("report.html")));
    const auto listing = listingTables(slurp(path("listing.txt")), html, "Levels");
    EXPECT_EQ(listing, html);
    for (const auto& tables : {listing, html}) {
      // The step's own tables come before the first group's, which opens with its data set.
      size_t k = 0;
      while (k < tables.size() && tables[k].first.empty()) ++k;
      ASSERT_LT(k, tables.size());
      EXPECT_GE(k, 1u);
      std::vector<std::set<std::string>> titles(groups.size());
      size_t group = 0;
      for (; k < tables.size(); ++k) {
        while (group < groups.size() && tables[k].first != groups[group]) ++group;
        ASSERT_LT(group, groups.size()) << k << " '" << tables[k].first << "' " << tables[k].second;
        titles[group].insert(tables[k].second);
      }
      // The same model in each group: the first group's tables in every group (a group may
      // add one of its own, such as its outliers).
      EXPECT_GT(titles[0].size(), 2u);
      for (size_t g = 1; g < groups.size(); ++g)
        EXPECT_TRUE(
            std::includes(titles[g].begin(), titles[g].end(), titles[0].begin(), titles[0].end()))
            << groups[g];
    }
  }
}

}  // namespace
