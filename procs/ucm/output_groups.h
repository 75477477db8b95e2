// The step's output set-up and the four output groups of each BY group: the opening text and
// the description of the input data set (its name, label and time ID variable) on the output
// manager, and the groups "DATA", "Iterations", "Estimates" and "Results", each opened before
// the writers that belong to it and closed after them.
#pragma once

#include <string>

namespace ucm {

struct UcpDataSetInfo {
  std::string name;        // as the DATA= option gave it
  std::string label;       // empty: no label row
  std::string idVariable;  // empty: no ID statement, no time ID row
};

// The opening text and the data set description, sent to the output manager.
void ucpWriteDataSetInfo(void* manager, const UcpDataSetInfo& info);

enum class UcpOutputGroupKind { kData = 0, kIterations = 1, kEstimates = 2, kResults = 3 };

// The open group objects of the step. Closing a group that is not open does nothing; opening
// one that is open releases the old group object first. The destructor closes what is open.
class UcpOutputGroups {
 public:
  explicit UcpOutputGroups(void* manager) : manager_(manager) {}
  ~UcpOutputGroups();
  UcpOutputGroups(const UcpOutputGroups&) = delete;
  UcpOutputGroups& operator=(const UcpOutputGroups&) = delete;

  // Closes the group when it is open; with `close` false opens it again.
  void group(UcpOutputGroupKind kind, bool close);
  bool isOpen(UcpOutputGroupKind kind) const { return handles_[static_cast<int>(kind)] != nullptr; }

 private:
  void* manager_;
  void* handles_[4] = {};
};

}  // namespace ucm
