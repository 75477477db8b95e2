// The run's side of the printed tables: the step's output manager on the host's output root,
// and the description of one BY group's data (responses, their levels and the CLASS levels)
// gathered from the group's stored rows for the class level tables.
#pragma once

#include <cstdint>

#include "procs/limdep/output/printed_tables.h"

struct DesignRowSpec;

namespace limdep {

struct ProcedureContext;
struct StepDesign;
struct ModelSetup;
struct GroupReading;

// The output manager of one step (message group 688), released at the end of the step. Without
// an output system the manager stays null and the writers are not called.
class LdvOutputSession {
 public:
  explicit LdvOutputSession(ProcedureContext& context);
  ~LdvOutputSession();
  LdvOutputSession(const LdvOutputSession&) = delete;
  LdvOutputSession& operator=(const LdvOutputSession&) = delete;
  bool ready() const { return sink_.manager != nullptr; }
  const LdvOutputSink& sink() const { return sink_; }

 private:
  LdvOutputSink sink_;
  void* root_ = nullptr;
};

// The description of a group's data: per response its kind, weighted mean and standard
// deviation, level frequencies and sums of weights, limits and counts at the limits; the CLASS
// variables of the group's levelization with their level texts.
ClassLevelInput ldvGroupClassLevelInput(const StepDesign& step, const ModelSetup& setup,
                                        const GroupReading& reading);

// The design effects with CLASS variables as the estimates' Level columns read them: per design
// column the level index of each of the effect's CLASS variables.
void ldvDescribeClassEffects(const DesignRowSpec& design, ClassLevelInput& input);

// Notes, once at the start of the step, which model the equation of each discrete response is:
// a binary probit or logit for two levels, an ordered one (thresholds between the levels) for
// more, counting the levels of the step's levelization that observations of a positive
// frequency show (a fit has no category for the others). No table of the step has a row for
// it: the response profile lists the levels only.
void ldvNoteDiscreteModels(ProcedureContext& context, const ModelSetup& setup,
                           const StepDesign& step);

// Writes the class level tables of a group when printing is on. 0, or 1 when a discrete
// response has fewer than two usable levels (the group is not analysed further).
int32_t ldvWriteGroupClassLevels(ProcedureContext& context, const LdvOutputSession& session,
                                 const StepDesign& step, const ModelSetup& setup,
                                 const GroupReading& reading);

}  // namespace limdep
