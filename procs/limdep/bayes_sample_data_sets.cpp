/*
 * Sends sample tables row by row to one output data set, which the host creates at the first
 * append and commits in close. Between calls the object keeps the handle and the first table's
 * column names, and a later table must repeat these names in the same order. A failed creation or
 * row write gives one warning and clears the name, after which append does nothing and returns 0.
 */
#include "procs/limdep/bayes_sample_data_sets.h"

#include "procs/limdep/proc_context.h"
#include "procs/limdep/proc_messages.h"

namespace limdep {
namespace {

constexpr int32_t kCannotCreate = 8062;  // (688, 8062) data set
constexpr int32_t kOtherColumns = 8063;  // (688, 8063) data set
constexpr int32_t kNotCommitted = 8064;  // (688, 8064) data set

}  // namespace

int32_t BayesSampleDataSet::append(ProcedureContext& context, const BayesSampleTable& table) {
  if (name_ == nullptr) return 0;
  std::vector<std::string> columns;
  for (int32_t c = 0; c < table.columnCount; ++c) columns.emplace_back(table.columnNames[c]);
  ProcHost* host = context.host;
  if (handle_ == nullptr) {
    std::vector<ProcColumnDef> defs;
    // The definitions point into the strings of columns, which therefore has to stay unchanged
    // until createOutput returns.
    for (const std::string& c : columns) defs.push_back({c.c_str(), kProcVarNumeric});
    if (host->createOutput(host, name_, defs.data(), static_cast<int32_t>(defs.size()), 0,
                           &handle_) != 0 ||
        handle_ == nullptr) {
      handle_ = nullptr;
      ldvMessage(context, kProcWarning, kLdvMessageSet, kCannotCreate, {name_->text});
      name_ = nullptr;  // asked once
      return 1;
    }
    columns_ = columns;
  } else if (columns != columns_) {
    ldvMessage(context, kProcWarning, kLdvMessageSet, kOtherColumns, {name_->text});
    return 1;
  }
  for (int64_t r = 0; r < table.rowCount; ++r)
    if (host->putRow(handle_, table.values + r * table.columnCount, nullptr) != 0) {
      ldvMessage(context, kProcWarning, kLdvMessageSet, kNotCommitted, {name_->text});
      // Closed with 0 instead of the 1 that commits in close; the null handle then keeps close
      // from closing it again.
      host->closeOutput(host, handle_, 0);
      handle_ = nullptr;
      name_ = nullptr;
      return 1;
    }
  return 0;
}

void BayesSampleDataSet::close(ProcedureContext& context) {
  if (handle_ == nullptr) return;
  if (context.host->closeOutput(context.host, handle_, 1) != 0)
    ldvMessage(context, kProcWarning, kLdvMessageSet, kNotCommitted,
               {name_ != nullptr ? name_->text : ""});
  handle_ = nullptr;
}

}  // namespace limdep
