// Helpers of the model set-up and parameter-list tests: the variables of a reference data set
// read from its CSV header (a column is character when a value is not a number), a step run
// through the statements and the model set-up, and a design filled by hand as the levelization
// pass leaves it (effects with their columns, column names, CLASS level counts).
#pragma once

#include <gtest/gtest.h>
#include <strings.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ldv_test_support.h"
#include "procs/limdep/design/row_spec.h"
#include "procs/limdep/model/model_setup.h"
#include "procs/limdep/model/parameter_list.h"

namespace ldvtest {

struct CsvVariables {
  std::vector<std::string> names;
  std::vector<bool> character;

  explicit CsvVariables(const std::string& dataSet) {
    std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../../examples/data/" + dataSet + ".csv");
    EXPECT_TRUE(in.good()) << dataSet;
    std::string line;
    std::getline(in, line);
    std::stringstream header(line);
    for (std::string name; std::getline(header, name, ',');) names.push_back(name);
    character.assign(names.size(), false);
    while (std::getline(in, line)) {
      std::stringstream row(line);
      size_t k = 0;
      for (std::string cell; std::getline(row, cell, ',') && k < names.size(); ++k) {
        char* end = nullptr;
        std::strtod(cell.c_str(), &end);
        if (!cell.empty() && *end != '\0') character[k] = true;
      }
    }
  }

  limdep::ModelVariableSource source() {
    limdep::ModelVariableSource s;
    s.context = this;
    s.find = [](void* c, const char* name) -> int32_t {
      const auto& self = *static_cast<CsvVariables*>(c);
      for (size_t k = 0; k < self.names.size(); ++k)
        if (strcasecmp(self.names[k].c_str(), name) == 0) return static_cast<int32_t>(k);
      return -1;
    };
    s.isCharacter = [](void* c, int32_t column) {
      const auto& self = *static_cast<CsvVariables*>(c);
      return column >= 0 && self.character[static_cast<size_t>(column)];
    };
    return s;
  }
};

// The statements of `program` (one step) read and set up over the data set's variables.
struct ModelRun {
  CsvVariables variables;
  Parsed parsed;
  Step step;
  limdep::ModelSetup setup;
  int32_t status = 0;  // the statement reader's step status, else the set-up's result

  ModelRun(const std::string& dataSet, const std::string& program) : variables(dataSet) {
    parseProgram(program, parsed);
    EXPECT_TRUE(parsed.parse.errors.empty()) << program;
    status = step.process(parsed);
    if (status == 0) {
      try {
        status = limdep::ldvSetUpModel(step.context, variables.source(), setup);
      } catch (const procs::ProcStepEnd& end) {
        status = end.status;
      }
    }
  }
  limdep::ProcedureContext& context() { return step.context; }
};

// A design as the levelization pass leaves it, filled by hand.
struct HandDesign {
  DesignRowSpec design;
  // An effect with its column names (one column per name).
  void effect(const std::string& label, const std::vector<std::string>& columns) {
    DesignEffect& e = design.effects.emplace_back();
    e.label = label;
    e.firstColumn = design.columnTotal;
    e.columnCount = static_cast<int32_t>(columns.size());
    for (const std::string& c : columns) design.columnNames.push_back(c);
    design.columnTotal += e.columnCount;
  }
  void classVariable(const std::string& name, int32_t levels) {
    DesignVariable& v = design.classTable.emplace_back();
    v.name = name;
    v.relink();
    v.levels.levelCount = levels;
  }
};

}  // namespace ldvtest
