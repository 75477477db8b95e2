/*
 * Writes the sample tables of successive BY groups into one output data set. The first append
 * finds the BY variables and creates the output; later appends must bring the same column names in
 * the same order. Each append sets the group's BY values and text once in a row buffer, then
 * overwrites just the table's part for every row. A failed creation or row write drops the name,
 * after which further appends return 0 without writing, and closing commits a handle that is still
 * open.
 */
#include "procs/limdep/bayes/sample_data_sets.h"

#include <algorithm>
#include <cstddef>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/host_thunks.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "runtime/missing.h"

namespace limdep {
namespace {


}  // namespace

int32_t BayesSampleDataSet::append(ProcedureContext& context, const BayesSampleTable& table,
                                   int64_t groupFirstRow, std::string_view text) {
  if (name_ == nullptr) return 0;
  std::vector<std::string> columns;
  for (int32_t c = 0; c < table.columnCount; ++c) columns.emplace_back(table.columnNames[c]);
  ProcHost* host = context.host;
  if (handle_ == nullptr) {
    std::vector<std::string> byNames;
    byColumns_.clear();
    byCharacter_.clear();
    for (int32_t i = 0; i < context.byVariableCount; ++i) {
      const int32_t column = host->findVariable(context.dataSet, context.byVariables[i].text);
      // A BY variable the input lacks gets no output column, so the row layout below counts
      // byColumns_ and not the context's BY variables.
      if (column < 0) continue;
      byColumns_.push_back(column);
      byCharacter_.push_back(host->variableKind(context.dataSet, column) == kProcVarCharacter);
      byNames.emplace_back(host->variableName(context.dataSet, column));
    }
    std::vector<ProcColumnDef> defs;
    for (size_t b = 0; b < byNames.size(); ++b)
      defs.push_back({byNames[b].c_str(), byCharacter_[b] ? kProcVarCharacter : kProcVarNumeric});
    if (!textColumn_.empty()) defs.push_back({textColumn_.c_str(), kProcVarCharacter});
    for (const std::string& c : columns) defs.push_back({c.c_str(), kProcVarNumeric});
    if (host->createOutput(host, name_, defs.data(), static_cast<int32_t>(defs.size()), 0,
                           &handle_) != 0 ||
        handle_ == nullptr) {
      handle_ = nullptr;
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgSampleCannotCreate, {name_->text});
      name_ = nullptr;  // asked once
      return 1;
    }
    columns_ = columns;
  } else if (columns != columns_) {
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgSampleOtherColumns, {name_->text});
    return 1;
  }
  // The group's BY values lead every row, then the row's text when the data set has one.
  const size_t by = byColumns_.size() + (textColumn_.empty() ? 0 : 1);
  // With two BY variables, a text column and three table columns, by is 3 and width 6: the text
  // sits in slot 2 and the table's values in slots 3 to 5, matching the order of the definitions
  // at creation.
  const size_t width = by + static_cast<size_t>(table.columnCount);
  std::vector<double> numbers(width, kRtMissing);
  // Sized in full before pointers are taken, since texts keeps pointers into these strings until
  // the last row is put.
  std::vector<std::string> byTexts(by);
  std::vector<const char*> texts(width, nullptr);
  const std::string ownText(text);
  if (!textColumn_.empty()) texts[by - 1] = ownText.c_str();
  for (size_t b = 0; b < byColumns_.size(); ++b) {
    if (byCharacter_[b]) {
      const char* t = hostGetCharacterValue(host, context.dataSet, byColumns_[b], groupFirstRow);
      byTexts[b] = t != nullptr ? t : "";
      texts[b] = byTexts[b].c_str();
    } else {
      const double* column = hostGetNumericValue(host, context.dataSet, byColumns_[b]);
      numbers[b] = column != nullptr ? column[groupFirstRow] : kRtMissing;
    }
  }
  for (int64_t r = 0; r < table.rowCount; ++r) {
    const double* row = table.values + r * table.columnCount;
    std::copy(row, row + table.columnCount, numbers.begin() + static_cast<ptrdiff_t>(by));
    if (host->putRow(handle_, numbers.data(), by > 0 ? texts.data() : nullptr) != 0) {
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgSampleNotCommitted, {name_->text});
      // Closes without committing, so the rows of earlier groups are given up too; the null handle
      // then makes close do nothing.
      host->closeOutput(host, handle_, 0);
      handle_ = nullptr;
      name_ = nullptr;
      return 1;
    }
  }
  return 0;
}

void BayesSampleDataSet::close(ProcedureContext& context) {
  if (handle_ == nullptr) return;
  if (context.host->closeOutput(context.host, handle_, 1) != 0)
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgSampleNotCommitted,
               {name_ != nullptr ? name_->text : ""});
  handle_ = nullptr;
}

}  // namespace limdep
