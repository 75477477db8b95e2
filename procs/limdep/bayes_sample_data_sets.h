// The sample data sets of a Bayesian step (OUTPOST= and OUTPRIOR=): made when the first BY
// group delivers its sample, the BY variables first, then a row per kept draw of every group
// (each row carrying its group's BY values), committed at the step's end.
#pragma once

#include <cstdint>
#include <string>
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

  // The data set's name (null: none is written).
  void request(const ProcWord* name) { name_ = name; }
  bool requested() const { return name_ != nullptr; }
  // Appends the table's rows with the BY values of the group whose first input row is
  // `groupFirstRow` (the data set is created by the first call with the BY variables and the
  // table's columns; a later table with other columns is refused with a warning). 0, or 1
  // after a message.
  int32_t append(ProcedureContext& context, const BayesSampleTable& table,
                 int64_t groupFirstRow = 0);
  // Commits the data set (nothing when none was made).
  void close(ProcedureContext& context);

 private:
  const ProcWord* name_ = nullptr;
  ProcOutputDataSet* handle_ = nullptr;
  std::vector<std::string> columns_;
  // The BY variables: their input columns and whether each is character.
  std::vector<int32_t> byColumns_;
  std::vector<bool> byCharacter_;
};

}  // namespace limdep
