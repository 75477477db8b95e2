// A host output system for tests of the procedures' output: it keeps every finished table by
// its title, every plot data object by its name, the graph titles and the notes, adds tables and
// graphs to a report, and makes the output root and a manager for the writers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/output/output_system.h"
#include "procs/common/output_protocol.h"

namespace testing_output {

class OutputCapture {
 public:
  OutputCapture() {
    host::OutputSinks sinks;
    sinks.table = [this](host::ReportTable t) {
      order.push_back(t.title);
      tables[t.title] = t;
      report.add(std::move(t));
    };
    sinks.figure = [this](const std::string& title, std::string svg) {
      figureTitles.push_back(title);
      report.addFigure(title, std::move(svg));
    };
    sinks.plotData = [this](const host::PlotData& d) {
      plotData[d.name] = d;
      plotDataList.push_back(d);
    };
    sinks.log = [this](int32_t, const std::string& text) { notes.push_back(text); };
    sinks.heading = [this](int32_t level, const std::string& text) {
      headings.push_back({level, text, order.size()});
      report.addHeading(level, text);
    };
    sinks.groupOpened = [this](const std::string& label) { groups.push_back(label); };
    system = std::make_unique<host::OutputSystem>(std::move(sinks));
    scope = std::make_unique<host::OutputSystem::Scope>(system.get());
    previousVector = procs::procKeptHostVector();
    procs::procKeepHostVector(system->hostVector());
    void* root = nullptr;
    EXPECT_EQ(hostOutputInit(&root, system->stepContext()), 0);
    procs::OutputRecords r;
    r.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "manager");
    r.handle(kKeyNewObject, nullptr).integer(kKeyMessageGroup, 727);
    EXPECT_EQ(ucpDispatchObjectOp(root, nullptr, kOpCreate, r.size(), r.data()), 0);
    manager = r.handleOf(kKeyNewObject);
  }
  ~OutputCapture() {
    ucpReleaseObject(manager);
    procs::procKeepHostVector(previousVector);
  }

  // The number in a cell of a captured table, by row and column header.
  double cell(const std::string& table, size_t row, const std::string& header) {
    const host::ReportTable& t = tables[table];
    for (size_t c = 0; c < t.headers.size(); ++c)
      if (t.headers[c] == header) return std::stod(t.rows.at(row).at(c));
    ADD_FAILURE() << "no column " << header << " in " << table;
    return 0;
  }

  // Writes the report as an HTML file of that name in the temporary folder, checks that it
  // parses (check_html_report.py: every element closed, each SVG well-formed XML) and removes it.
  void expectHtmlReportParses(const std::string& fileName) {
    // Named by the process as well: test binaries of several builds run at once.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_" + fileName);
    std::string message;
    ASSERT_TRUE(report.writeHtml(file, message)) << message;
    const std::string command = "/usr/bin/python3 " TM_TEST_DATA_DIR
                                "/../procs/check_html_report.py " +
                                file.string() + " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::filesystem::remove(file);
  }

  // A heading with its level and the number of tables finished before it.
  struct Heading {
    int32_t level;
    std::string text;
    size_t tablesBefore;
  };
  std::vector<Heading> headings;    // a group's heading only once the group has content
  std::vector<std::string> groups;  // every group opened, by its label, content or not
  host::Report report;
  std::map<std::string, host::ReportTable> tables;
  std::vector<std::string> order;
  std::map<std::string, host::PlotData> plotData;  // the last of each name
  std::vector<host::PlotData> plotDataList;        // all, in order
  std::vector<std::string> figureTitles, notes;
  std::unique_ptr<host::OutputSystem> system;
  std::unique_ptr<host::OutputSystem::Scope> scope;
  void* manager = nullptr;
  HostVector* previousVector = nullptr;  // kept before this system, restored after it
};

}  // namespace testing_output
