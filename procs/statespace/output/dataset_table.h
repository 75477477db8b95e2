// One output data set of the state space procedure while the step runs: its columns (the BY
// variables of the input data set first, then the writer's own numeric columns, each with a name
// of at most 32 characters and a label of at most 256), the host's handle, and the row that is
// being filled. The data set writers of dataset_outputs.h share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "tidemark/host/kinbex_abi.h"

namespace ssm {

class SspOutDataTable {
 public:
  // Starts the column list with the step's BY variables.
  void begin(const SspContext& context);
  // A numeric column (named and labelled by catalogue texts, cut to 32 and 256 characters).
  void add(const std::string& name, const std::string& label);
  // A column that copies an input variable's name, kind, label and format (the ID variable);
  // 0-based number.
  void addInput(const SspContext& context, int32_t variable);
  // A numeric column named `name`: when the input data set has a numeric variable of that name
  // (a response or a program variable read from the data), it keeps that variable's kind, label
  // and format; otherwise it has none.
  void addNamed(const std::string& name);
  // Creates the data set under `name` with the columns so far and gives them their labels and
  // formats.
  // False when the host refuses (it has logged why); the table then stays without a handle.
  bool create(SspContext& context, const ProcWord* name);

  bool open() const { return handle_ != nullptr; }
  // The writer's own columns: their count, and the row values the next put() writes.
  int32_t valueCount() const { return static_cast<int32_t>(values_.size()); }
  double* values() { return values_.data(); }
  // The BY values of the group that starts at input row `firstRow`, for every later put().
  void setByValues(const SspContext& context, int64_t firstRow);
  // Writes the row; 0, or the host's status for a row it refused (logged as a warning once per
  // call, naming the data set).
  int32_t put(SspContext& context);
  // Commits (or drops) the data set; the table is closed afterwards. False when the host
  // could not save it.
  bool close(SspContext& context, bool commit);

 private:
  // `name` cut to 32 characters, numbered ("_2", "_3", ...) when the data set has it already
  // (names compare without regard to case).
  std::string uniqueName(const std::string& name) const;

  ProcOutputDataSet* handle_ = nullptr;
  // The input data set whose variables the columns may copy (set by begin()).
  ProcHost* host_ = nullptr;
  ProcDataSet* input_ = nullptr;
  std::string dataSetName_;
  std::vector<std::string> names_, labels_, formats_;
  std::vector<int32_t> kinds_;
  std::vector<int32_t> byVariables_;  // 0-based input variables of the BY columns
  std::vector<double> byNumbers_;
  std::vector<std::string> byTexts_;
  std::vector<double> values_;
};

// The step's output data sets (context.outputDataSets).
struct SspOutputDataSets {
  SspOutDataTable out, state, aux, parm;
  // A requested data set the host refused to create or to save: the step ends failed.
  bool refused = false;
  // The program's own numeric variables that OUT= shows (OUTPUT PDV), in program order.
  std::vector<HostProgramSymbol*> programVariables;
  // On the stored-model and scoring paths: the program executor's symbols of those variables
  // (the executor's values are the ones the rows show).
  std::vector<KinbexSymbol*> executorVariables;
};

SspOutputDataSets* sspOutputDataSetsOf(const SspContext& context);

// The column lists of the four data sets (each after SspOutDataTable::begin, which they call);
// a list with no columns of its own means the data set is not made.
void sspDefineOutData(SspContext& context, SspOutDataTable& table,
                       std::vector<HostProgramSymbol*>& programVariables);
void sspDefineStateOutData(SspContext& context, SspOutDataTable& table);
void sspDefineAuxOutData(SspContext& context, SspOutDataTable& table);
void sspDefineParmOutData(SspContext& context, SspOutDataTable& table);

}  // namespace ssm
