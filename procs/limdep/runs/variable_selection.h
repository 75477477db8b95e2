// Variable selection of a BY group through the extension `vxyarrow`: every parameter is
// described as a candidate (RETAIN names and the non-regression parameters always in), the
// extension runs its stepwise search and calls back once per candidate model, which is set up
// on the extension's problem object with the group's likelihood kernels; the chosen parameters
// stay active for the final estimation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "procs/limdep/runs/variable_selection_print.h"
#include "tidemark/host/vxyarrow_abi.h"

namespace limdep {

struct ProcedureContext;
struct ModelSetup;
struct GroupReading;
struct CandidateSession;

// What the selection needs of the run driver: the starting values for the parameters' current
// states (0 computed, nonzero failed after its message).
struct SelectionHooks {
  std::function<int32_t()> startingValues;
  void* outputManager = nullptr;  // the step's, for the candidate fits' tables (or null)
};

// The selection's extension and instance for a step: loaded when the step asks for variable
// selection, released with the step.
class LdvVariableSelection {
 public:
  LdvVariableSelection() = default;
  ~LdvVariableSelection();
  LdvVariableSelection(const LdvVariableSelection&) = delete;
  LdvVariableSelection& operator=(const LdvVariableSelection&) = delete;

  // Loads `vxyarrow`, creates its instance and loads the printing bridge of the candidate fits.
  // 0 ready; 1 without the extension or its instance (the step goes on without selection after
  // a log line); -1 without the printing bridge (the step ends after its log line; what was
  // loaded is released).
  int32_t load(ProcedureContext& context);
  VarselInstance* instance() const { return instance_; }

  // Selects the group's parameters: 0 when the final model is to be estimated (the chosen
  // parameters have state 0, the others 2); 1 when the group ends here (the selection failed or
  // kept no parameter, after its message).
  int32_t selectGroup(ProcedureContext& context, ModelSetup& setup, const GroupReading& reading,
                      const SelectionHooks& hooks);

 private:
  void release();
  VarselExtension* extension_ = nullptr;
  VarselInstance* instance_ = nullptr;
  SelectionPrinting printing_;
  // The group's candidates and their names: the instance's result points into them until the
  // next group's selection.
  std::vector<VarselCandidate> candidates_;
  std::vector<std::string> names_;
  std::vector<double> values_;
};

// The candidate callback the instance calls per candidate model (the context argument is the
// procedure's candidate session): the parameters take the candidates' states, the starting
// values are computed unless stored ones are kept, and the fit is set up on `problem`. 0 ready.
int32_t ldvEvaluateCandidate(VarselInstance* instance, VarselCandidateList* list, void* context,
                             VarselProblem* problem);

// The state a parameter's candidate gets: 2 (always in) for the scale, correlation, limit,
// heteroscedasticity, Box-Cox and frontier parameters and the intercepts, 1 (kept out) for one
// that does not take part, 0 (selectable) for the others.
int32_t ldvCandidateState(int32_t kind, bool intercept, uint8_t state);

}  // namespace limdep
