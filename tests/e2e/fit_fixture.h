// The fixture of the `tidemark fit` runs: a temporary folder per test for the files the command
// writes and the inputs a test makes, and the reading of the CSV data sets it writes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/data/data_set.h"
#include "support/run_command.h"

class FitCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test is named "Name/3": the slash would make the folder a child of one
    // that TearDown never removes.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    folder_ = std::filesystem::temp_directory_path() /
              ("tidemark-fit-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + name);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }
  // The example data set examples/data/<member>.csv with its second column (the series) in
  // units of `scale`, written beside the test's files as <member>_units.csv.
  void writeInUnits(const std::string& member, double scale) const {
    std::ifstream in(std::string(TM_EXAMPLES_DIR) + "/data/" + member + ".csv");
    std::ostringstream data;
    data.precision(17);
    std::string line;
    std::getline(in, line);
    data << line << "\n";
    while (std::getline(in, line)) {
      const size_t comma = line.find(',');
      data << line.substr(0, comma) << "," << std::stod(line.substr(comma + 1)) * scale << "\n";
    }
    write(member + "_units.csv", data.str());
  }
  // The parameter data set <name>.csv in the layout INPARM$ reads: one value a row, in the
  // model's order, each of type 0, to 17 significant digits (each read back as the same double).
  void writeParameterSet(const std::string& name, const std::vector<double>& values) const {
    std::ostringstream csv;
    csv.precision(17);
    csv << "Parameter,Type\n";
    for (double v : values) csv << v << ",0\n";
    write(name + ".csv", csv.str());
  }
  static host::DataSet read(const std::string& file) {
    host::DataSet data;
    const host::DataSetResult result = host::readDataSetFile(file, data);
    EXPECT_TRUE(result.ok) << result.message;
    return data;
  }

  std::filesystem::path folder_;
};

inline const std::string kExamples = TM_EXAMPLES_DIR;
