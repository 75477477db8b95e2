// The BY groups of the input data set, as the host's BY-group service forms them.
#include "procs/statespace/model/by_group_starts.h"

#include "procs/common/by_group_label.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {

namespace {

// The input data set's columns of the BY variables.
std::vector<int32_t> byColumns(const SspStatementDecls& decls) {
  std::vector<int32_t> columns;
  // The declared variable numbers count from 1 and the host's columns from 0, so numbers 3 and 5
  // become columns 2 and 4.
  for (int32_t k = 0; k < decls.copyVarCount; ++k) columns.push_back(decls.copyVarNumbers[k] - 1);
  return columns;
}

}  // namespace

std::string sspByGroupText(const SspContext& context, int64_t firstRow) {
  if (context.decls.copyVarCount <= 0 || context.data.inputData.handle == nullptr) return {};
  return procs::procByGroupText(context.host, context.data.inputData.handle,
                                byColumns(context.decls), firstRow);
}

std::vector<int64_t> sspByGroupStarts(SspContext& context, bool* failedGroups) {
  *failedGroups = false;
  ProcHost* host = context.host;
  ProcDataSet* data = context.data.inputData.handle;
  // Having no data to count is not a failure: the flag stays false, and the empty list makes the
  // pass run no group.
  if (host == nullptr || data == nullptr || host->rowCount == nullptr) return {};
  const int64_t rows = host->rowCount(data);
  if (context.decls.copyVarCount > 0 && host->byGroups != nullptr) {
    const std::vector<int32_t> columns = byColumns(context.decls);
    const std::vector<uint8_t> ascending(columns.size(), 0);
    ProcByGroups groups{};
    if (host->byGroups(host, data, columns.data(), ascending.data(), context.decls.copyVarCount, 0,
                       &groups) != 0) {
      *failedGroups = true;
      return {};
    }
    // The host's array has count + 1 entries, the last closing the final group: 0, 4, 10 with
    // count 2 means groups of 4 and 6 rows.
    return std::vector<int64_t>(groups.starts, groups.starts + groups.count + 1);
  }
  // No rows must give an empty list, since {0, 0} would make the pass run a group without rows.
  if (rows > 0) return {0, rows};
  return {};
}

}  // namespace ssm
