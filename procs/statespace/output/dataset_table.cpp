// The column list, creation, BY values and row writes of one output data set.
#include "procs/statespace/output/dataset_table.h"

#include <algorithm>
#include <cctype>

#include "procs/common/procedure_frame.h"
#include "runtime/missing.h"
#include "tidemark/host/step_services_abi.h"

namespace ssm {
namespace {

// Builds one output data set in stages: begin() lays down the BY columns, the add calls append the
// writer's own columns, create() hands the list to the host, and setByValues(), values() and put()
// then produce rows until close(). The lists names_, labels_, formats_ and kinds_ run in parallel
// over all columns, while values_ covers only the columns after the BY ones, so a row is the BY
// part followed by values_. Hence begin() comes before the add calls, and a column added after
// create() would make the rows longer than the declared column list.
constexpr size_t kNameLength = 32;
constexpr size_t kLabelLength = 256;

// The label and display format of an input variable ("" for none).
void inputAttributes(ProcHost* host, ProcDataSet* data, int32_t variable, std::string& label,
                     std::string& format) {
  // Cleared before the lookup, so a host without variableInfo or a failed lookup leaves both texts
  // empty and the column simply carries no attributes.
  label.clear();
  format.clear();
  ProcVariableInfo info{};
  if (host == nullptr || host->variableInfo == nullptr ||
      host->variableInfo(data, variable, &info) != 0)
    return;
  if (info.label != nullptr) label = info.label;
  if (info.format != nullptr) format = info.format;
}

}  // namespace

// Appends without clearing the lists, so a second call on the same table would repeat the BY
// columns.
void SspOutDataTable::begin(const SspContext& c) {
  ProcHost* host = c.host;
  ProcDataSet* data = c.data.inputData.handle;
  host_ = host;
  input_ = data;
  // The declared numbers are 1-based and the host calls take 0-based ones: number 3 is variable 2.
  for (int32_t k = 0; k < c.decls.copyVarCount && c.decls.copyVarNumbers != nullptr; ++k) {
    const int32_t variable = c.decls.copyVarNumbers[k] - 1;
    byVariables_.push_back(variable);
    names_.emplace_back(host->variableName(data, variable));
    // The BY columns are the input's variables: their labels and formats come with them.
    std::string label, format;
    inputAttributes(host, data, variable, label, format);
    labels_.push_back(label.substr(0, kLabelLength));
    formats_.push_back(format);
    kinds_.push_back(host->variableKind(data, variable));
  }
  // Sized once here, because setByValues() assigns by index; until it runs, a row shows missing
  // values and empty texts.
  byNumbers_.assign(byVariables_.size(), kRtMissing);
  byTexts_.assign(byVariables_.size(), std::string());
}

std::string SspOutDataTable::uniqueName(const std::string& name) const {
  // The sizes are compared first because std::equal reads as many characters of the candidate as
  // the other name has. The unsigned char parameters keep tolower defined for bytes above 127.
  auto taken = [&](const std::string& candidate) {
    for (const std::string& other : names_)
      if (other.size() == candidate.size() &&
          std::equal(other.begin(), other.end(), candidate.begin(),
                     [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); }))
        return true;
    return false;
  };
  std::string candidate = name.substr(0, kNameLength);
  for (int32_t k = 2; taken(candidate); ++k) {
    std::string suffix(1, '_');
    suffix.append(std::to_string(k));
    // Cut from the full name each time, so the suffix always fits: a 32-character name keeps 30
    // characters before "_2" and 29 before "_10".
    candidate.assign(name, 0, std::min(name.size(), kNameLength - suffix.size()));
    candidate.append(suffix);
  }
  return candidate;
}

void SspOutDataTable::add(const std::string& name, const std::string& label) {
  // Names the data set has already (a regression variable of two responses, a program variable
  // named like a column of the procedure's) get a number: a data set's names are distinct.
  names_.push_back(uniqueName(name));
  labels_.push_back(label.substr(0, kLabelLength));
  formats_.emplace_back();
  kinds_.push_back(kProcVarNumeric);
  // Growing values_ may move its storage, so a pointer from values() holds only once the last
  // column has been added.
  values_.push_back(kRtMissing);
}

void SspOutDataTable::addInput(const SspContext& c, int32_t variable) {
  ProcHost* host = c.host;
  ProcDataSet* data = c.data.inputData.handle;
  std::string label, format;
  inputAttributes(host, data, variable, label, format);
  names_.push_back(uniqueName(host->variableName(data, variable)));
  labels_.push_back(label.substr(0, kLabelLength));
  formats_.push_back(format);
  const int32_t kind = host->variableKind(data, variable);
  // Only numeric values go through the row buffer; a character ID is left out of the values.
  kinds_.push_back(kind == kProcVarCharacter ? kProcVarNumeric : kind);
  values_.push_back(kRtMissing);
}

void SspOutDataTable::addNamed(const std::string& name) {
  const int32_t variable = host_ != nullptr && host_->findVariable != nullptr &&
                                   host_->variableKind != nullptr && input_ != nullptr
                               ? host_->findVariable(input_, name.c_str())
                               : -1;
  // The -1 for an absent host or lookup ends the test before host_ is used. A character variable
  // of that name gives a plain numeric column, since values_ holds doubles only.
  if (variable < 0 || host_->variableKind(input_, variable) == kProcVarCharacter) {
    add(name, std::string());
    return;
  }
  std::string label, format;
  inputAttributes(host_, input_, variable, label, format);
  names_.push_back(uniqueName(name));
  labels_.push_back(label.substr(0, kLabelLength));
  formats_.push_back(format);
  kinds_.push_back(host_->variableKind(input_, variable));
  values_.push_back(kRtMissing);
}

bool SspOutDataTable::create(SspContext& c, const ProcWord* name) {
  if (name == nullptr || c.host == nullptr || c.host->createOutput == nullptr) return false;
  std::vector<ProcColumnDef> columns;
  // The definitions point into names_, which must stay unchanged until createOutput returns.
  for (size_t k = 0; k < names_.size(); ++k) columns.push_back({names_[k].c_str(), kinds_[k]});
  ProcOutputDataSet* handle = nullptr;
  if (c.host->createOutput(c.host, name, columns.data(), static_cast<int32_t>(columns.size()), 0,
                           &handle) != 0 ||
      handle == nullptr)
    return false;
  // Set only on success, so after a refusal open() is false and put() and close() do nothing.
  handle_ = handle;
  dataSetName_ = name->text != nullptr ? name->text : "";
  if (c.host->defineVariables != nullptr) {
    std::vector<int32_t> numbers;
    std::vector<ProcVariableAttrs> attrs;
    for (size_t k = 0; k < labels_.size(); ++k) {
      if (labels_[k].empty() && formats_[k].empty()) continue;
      // The host counts columns from 1, BY columns included: index 2 is column 3.
      numbers.push_back(static_cast<int32_t>(k + 1));
      attrs.push_back({labels_[k].empty() ? nullptr : labels_[k].c_str(),
                       formats_[k].empty() ? nullptr : formats_[k].c_str()});
    }
    if (!numbers.empty())
      c.host->defineVariables(handle_, numbers.data(), static_cast<int32_t>(numbers.size()),
                              attrs.data());
  }
  return true;
}

void SspOutDataTable::setByValues(const SspContext& c, int64_t firstRow) {
  ProcHost* host = c.host;
  ProcDataSet* data = c.data.inputData.handle;
  for (size_t k = 0; k < byVariables_.size(); ++k) {
    const int32_t variable = byVariables_[k];
    // The BY columns come first in kinds_, so one index serves both lists. Only the slot of the
    // variable's own kind is filled; the other keeps its initial value.
    if (kinds_[k] == kProcVarCharacter) {
      const char* text =
          host->textValue != nullptr ? host->textValue(data, variable, firstRow) : nullptr;
      byTexts_[k] = text != nullptr ? text : "";
    } else {
      const double* column =
          host->numericColumn != nullptr ? host->numericColumn(data, variable) : nullptr;
      byNumbers_[k] = column != nullptr ? column[firstRow] : kRtMissing;
    }
  }
}

int32_t SspOutDataTable::put(SspContext& c) {
  if (handle_ == nullptr) return 0;
  std::vector<double> numbers = byNumbers_;
  numbers.insert(numbers.end(), values_.begin(), values_.end());
  std::vector<const char*> texts;
  for (const std::string& text : byTexts_) texts.push_back(text.c_str());
  // Both arrays have one entry per column: with 2 BY columns and 5 of the writer's own, each has
  // 7, and texts 2 to 6 are empty.
  texts.resize(numbers.size(), "");
  const int32_t status = c.host->putRow(handle_, numbers.data(), texts.data());
  if (status != 0)
    procs::procWarning(c.host, "A row of the output data set " + dataSetName_ +
                                   " could not be written; the writing goes on.");
  return status;
}

bool SspOutDataTable::close(SspContext& c, bool commit) {
  if (handle_ == nullptr) return true;
  ProcOutputDataSet* handle = handle_;
  // Cleared before the host call, so a failed close is not tried again and a later close() returns
  // true.
  handle_ = nullptr;
  // The host call stands first so that it also runs for a drop, whose status is then ignored.
  return c.host->closeOutput(c.host, handle, commit ? 1 : 0) == 0 || !commit;
}

SspOutputDataSets* sspOutputDataSetsOf(const SspContext& context) {
  return static_cast<SspOutputDataSets*>(context.output.outputDataSets);
}

}  // namespace ssm
