// Whole procedure steps run through the host's program runner: a host with the built modules,
// a library "t" in a scratch folder of the test's own, and the listing and log of each run.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/platform/host.h"
#include "host/procedure/program_runner.h"

namespace procs_test {

namespace fs = std::filesystem;

// A CSV data set as columns of text cells by header.
inline std::map<std::string, std::vector<std::string>> readCsv(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> headers;
  std::stringstream head(line);
  for (std::string cell; std::getline(head, cell, ',');) headers.push_back(cell);
  std::map<std::string, std::vector<std::string>> columns;
  while (std::getline(in, line)) {
    std::stringstream row(line);
    size_t c = 0;
    for (std::string cell; c < headers.size(); ++c) {
      if (!std::getline(row, cell, ',')) cell.clear();
      columns[headers[c]].push_back(cell);
    }
  }
  return columns;
}

// The whitespace-separated cells of each row of the listing table titled `title` (the rows
// after its rule line, up to the first empty line).
inline std::vector<std::vector<std::string>> tableRows(const std::string& listing,
                                                       const std::string& title) {
  std::vector<std::vector<std::string>> rows;
  const size_t at = listing.find(title);
  if (at == std::string::npos) return rows;
  std::istringstream in(listing.substr(at));
  std::string line;
  bool inRows = false;
  while (std::getline(in, line)) {
    if (!inRows) {
      inRows = line.rfind("---", 0) == 0;
      continue;
    }
    if (line.find_first_not_of(' ') == std::string::npos) break;
    std::istringstream cells(line);
    rows.emplace_back();
    for (std::string cell; cells >> cell;) rows.back().push_back(cell);
  }
  return rows;
}

class ProgramRunFixture : public ::testing::Test {
 protected:
  // `tag` names the scratch folder (with the process id, so parallel test processes never
  // share one).
  explicit ProgramRunFixture(std::string tag) : tag_(std::move(tag)) {}

  void SetUp() override {
    host::HostOptions options;
    options.moduleDir = TM_MODULE_DIR;
    options.readEnvironment = false;
    host_ = host::Host::create(options);
    folder_ = fs::temp_directory_path() / (tag_ + "-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Copies a data set of examples/data into the library under the name `as`.
  void copyExample(const std::string& file, const std::string& as) {
    fs::copy_file(fs::path(TM_TEST_DATA_DIR) / "../../examples/data" / file, folder_ / as,
                  fs::copy_options::overwrite_existing);
  }

  host::RunOutcome run(const std::string& program, const fs::path& html = {}) {
    host::RunOptions options;
    options.libraries = {{"t", folder_}};
    options.listing = &listing_;
    options.log = &log_;
    options.htmlFile = html;
    options.plotData = plotData_;
    host::RunOutcome outcome;
    std::string message;
    EXPECT_TRUE(host::runProgram(*host_, program, options, outcome, message)) << message;
    return outcome;
  }

  std::unique_ptr<host::Host> host_;
  fs::path folder_;
  std::ostringstream listing_, log_;
  std::function<void(const host::PlotData&)> plotData_;  // the plot data objects of the runs

 private:
  std::string tag_;
};

}  // namespace procs_test
