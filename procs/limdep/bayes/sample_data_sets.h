// The sample data sets of a Bayesian step (OUTPOST=, OUTPRIOR= and the prior density grids of
// OUTDENSITY=): made when the first BY group delivers its table, the BY variables first, then
// a row per row of every group's tables (each carrying its group's BY values), committed at
// the step's end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tidemark/host/procedure_abi.h"
#include "tidemark/host/vxquarry_abi.h"

namespace limdep {

struct ProcedureContext;

class BayesSampleDataSet {
 public:
  BayesSampleDataSet() = default;
  ~BayesSampleDataSet() = default;
  BayesSampleDataSet(const BayesSampleDataSet&) = delete;
  BayesSampleDataSet& operator=(const BayesSampleDataSet&) = delete;

  // The data set's name (null: none is written); with `textColumn`, a character column of
  // that name follows the BY variables and holds the text each append gives.
  void request(const ProcWord* name, std::string textColumn = std::string()) {
    name_ = name;
    textColumn_ = std::move(textColumn);
  }
  bool requested() const { return name_ != nullptr; }
  // Appends the table's rows with the BY values of the group whose first input row is
  // `groupFirstRow` (the data set is created by the first call with the BY variables and the
  // table's columns; a later table with other columns is refused with a warning). 0, or 1
  // after a message.
  int32_t append(ProcedureContext& context, const BayesSampleTable& table,
                 int64_t groupFirstRow = 0, std::string_view text = std::string_view());
  // Commits the data set (nothing when none was made).
  void close(ProcedureContext& context);

 private:
  const ProcWord* name_ = nullptr;
  std::string textColumn_;
  ProcOutputDataSet* handle_ = nullptr;
  std::vector<std::string> columns_;
  // The BY variables: their input columns and whether each is character.
  std::vector<int32_t> byColumns_;
  std::vector<bool> byCharacter_;
};

}  // namespace limdep
