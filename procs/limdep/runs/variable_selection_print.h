// The optimization printing service of the variable selection's candidate fits, from the bridge
// `qorbirch`: loaded with the selection, created on the first candidate, told of each further
// candidate, and naming the optimizer tables by the candidate problem's print level.
#pragma once

#include <cstdint>
#include <vector>

#include "tidemark/host/qorcedar_abi.h"
#include "tidemark/host/vxyarrow_abi.h"

namespace limdep {

struct ProcedureContext;

// The holder belongs to the step (not to the extension's memory) and is released with it.
struct SelectionPrinting {
  SelectionPrinting() = default;
  ~SelectionPrinting();
  SelectionPrinting(const SelectionPrinting&) = delete;
  SelectionPrinting& operator=(const SelectionPrinting&) = delete;

  OptimizerPrintHolder holder{};
  bool loaded = false;
  OptimizerPrintService* service = nullptr;
  ProcedureContext* context = nullptr;
  void* outputManager = nullptr;    // where the service prints the candidates' tables (or null)
  int32_t firstNegativeStatus = 0;  // of the current fit, kept by the iteration hook
};

// Loads `qorbirch` into the holder. 0, or 1 after the log line (the caller ends the step).
int32_t ldvLoadSelectionPrinting(ProcedureContext& context, SelectionPrinting& printing);

// Steps of a candidate fit's printing: the service is told of the new candidate (or created,
// with the instance, the problem and the parameter names), receives the names, the notification
// callbacks join the problem's kernels with ITPRINT, and the tables are named by the problem's
// print level. 0, or 1 when the service cannot be had.
int32_t ldvPrepareCandidatePrinting(SelectionPrinting& printing, VarselInstance* instance,
                                    VarselProblem* problem, const char* const* names,
                                    int32_t maxNameLength);

// The names the tables get at a print level: none at 0; the summary tables at 1; the history
// at 2; every table but LinConDel at 3 and 4; every table above. The names are those of the
// server's table-name record, in its order.
std::vector<const char*> ldvCandidateTableNames(uint32_t printLevel);

// The service's print switch (its table-name record's field at 4) at a print level: 1 (nothing)
// at 0, then 4, 8, 16 and 2 for the levels 1 to 4, and 16 above.
int32_t ldvCandidatePrintSwitch(uint32_t printLevel);

// The iteration hook of the instance (its context is the run's candidate session, whose first
// word is the printing hand-off): a negative iteration status is kept once per fit and marks the
// service's table-name record; with ITPRINT the service is told of the iteration (codes 1006
// and 1010).
int32_t ldvVarselIterationHook(void* iteration, void* context, void* fit);

}  // namespace limdep
