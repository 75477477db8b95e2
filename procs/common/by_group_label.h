// The BY group a procedure's output belongs to: its text "x=1 y=a" from the group's first row,
// and the scope over which every table and graph the host shows names that group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tidemark/host/procedure_abi.h"

namespace procs {

// "x=1 y=a": each BY variable's name and its value in `row`, written with the variable's
// format as the host writes it (blanks around it removed).
std::string procByGroupText(ProcHost* host, ProcDataSet* data, const std::vector<int32_t>& columns,
                            int64_t row);

// While it lives, the host names `text` above every table and graph of the step; an empty text
// names no group. The next group's scope replaces it; its end leaves the output unnamed.
class ProcByGroupScope {
 public:
  ProcByGroupScope(ProcHost* host, const std::string& text);
  ~ProcByGroupScope();
  ProcByGroupScope(const ProcByGroupScope&) = delete;
  ProcByGroupScope& operator=(const ProcByGroupScope&) = delete;

 private:
  ProcHost* host_;
};

}  // namespace procs
