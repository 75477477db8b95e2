// A state space step context for tests of the output writers: a captured host output system
// with the step's output manager in the context, program symbols made from names, and the
// texts of the procedure's messages as the tables show them.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/step/step_main.h"
#include "procs/statespace/frame/step_messages.h"
#include "ssm_test_arena.h"
#include "tests/procs/output_capture.h"

namespace ssm_test {

struct OutFixture {
  testing_output::OutputCapture out;
  ssm::SspContext context{};
  ssm::SspOutputManager output{};
  TestArena arena;
  std::deque<std::string> names;
  std::deque<HostProgramSymbol> symbols;

  OutFixture() {
    output.manager = out.manager;
    output.context = &context;
    context.output.outputRecord = context.output.outputManager = &output;
  }
  ~OutFixture() {
    for (void*& slot : context.output.outputGroupSlots) {
      ucpReleaseObject(slot);
      slot = nullptr;
    }
  }

  HostProgramSymbol* symbol(const std::string& name) {
    names.push_back(name);
    symbols.push_back(HostProgramSymbol{});
    symbols.back().name = names.back().c_str();
    symbols.back().length = static_cast<uint16_t>(name.size());
    return &symbols.back();
  }
  ssm::SspSymbolList list(const std::vector<std::string>& items) {
    ssm::SspSymbolList l{};
    l.count = static_cast<int32_t>(items.size());
    l.items = arena.make<HostProgramSymbol*>(std::max<int64_t>(1, l.count));
    for (size_t i = 0; i < items.size(); ++i) l.items[i] = symbol(items[i]);
    return l;
  }

  // The captured table of that object name (failing the test when there is none).
  const host::ReportTable& table(const std::string& name) {
    for (const auto& [title, t] : out.tables)
      if (t.name == name) return t;
    ADD_FAILURE() << "no table " << name;
    static const host::ReportTable none;
    return none;
  }
  bool has(const std::string& name) {
    for (const auto& [title, t] : out.tables)
      if (t.name == name) return true;
    return false;
  }
  std::vector<std::string> column(const std::string& name, const std::string& columnName) {
    const host::ReportTable& t = table(name);
    std::vector<std::string> values;
    for (size_t c = 0; c < t.columnNames.size(); ++c)
      if (t.columnNames[c] == columnName)
        for (const auto& row : t.rows) values.push_back(row.at(c));
    if (values.empty() && !t.rows.empty()) ADD_FAILURE() << "no column " << columnName;
    return values;
  }
  double number(const std::string& name, size_t row, const std::string& columnName) {
    return std::stod(column(name, columnName).at(row));
  }
};

inline std::string text(int32_t number, const std::vector<std::string>& arguments = {}) {
  return ssm::sspMessageText(number, arguments);
}

}  // namespace ssm_test
