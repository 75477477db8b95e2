// The optimizer server's own tables: the options a fit ran with and its iteration history,
// written through the output-object protocol to the output manager of the server's print record
// and only when the record's table-name slots name them.
#pragma once

#include <cstdint>
#include <vector>

#include "host/optimizer/minimisation_techniques.h"
#include "tidemark/host/qorcedar_abi.h"

namespace host {

struct ServerPrintInput {
  const OptimizerPrintRecord* print = nullptr;
  int32_t technique = 0;
  int32_t parameterCount = 0;
  int32_t boundCount = 0;  // parameters with a finite lower or upper bound
  int32_t equalityCount = 0, inequalityCount = 0;
  optserver::Criteria criteria;
  double objectiveOffset = 0.0;  // added to the objective values printed
  const std::vector<optserver::IterationRecord>* history = nullptr;
};

// Each table is written only when the print record has an output manager, prints at all (its
// table-name record's print switch is not 1) and names the table in its slot.
// "InputOptions": the technique, the problem's size and the stopping criteria of the run.
void serverPrintOptions(const ServerPrintInput& input);
// "IterHist": one row per iteration of the run (not when the record's history switch is 1).
void serverPrintHistory(const ServerPrintInput& input);

// One iteration of a candidate fit as the printing service hears of it.
struct CandidateIteration {
  int32_t iteration = 0;
  int32_t functionCalls = 0;
  double objective = 0.0;
};

// The printing service's "IterHist" of candidate fit `candidate` (counted from 1), written to the
// manager of its table-name record under the same conditions as the server's own.
void servicePrintHistory(const OptimizerTableNames& tables, int32_t candidate,
                         const std::vector<CandidateIteration>& rows);

}  // namespace host
