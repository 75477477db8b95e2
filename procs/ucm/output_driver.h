// The procedure's output of a step: the output root and manager made at the start, and per BY
// group the output record filled from the computation's results and the statements' print and
// plot requests, then the tables and plots written in the procedure's order (estimation span
// tables, parameter and fit tables, model plots, forecasts, component tables and plots,
// forecast and decomposition plots, bootstrap summary).
#pragma once

#include <memory>
#include <vector>

#include "procs/ucm/output_groups.h"
#include "procs/ucm/output_model.h"
#include "procs/ucm/ucm_description.h"
#include "procs/ucm/ucm_results.h"

namespace ucm {

// Fills `g` for one BY group. Arrays of the results and the group data are pointed to, not
// copied; `scratch` keeps what has to be computed here.
struct UcpOutputScratch {
  std::vector<double> spanTimes, work;
};
void ucpFillOutputGroup(const UcpContext& context, const UcpGroupOutcome& outcome,
                        UcpOutputGroup& g, UcpOutputScratch& scratch);

class UcpOutputSession {
 public:
  // Takes the host vector from the step's host and makes the output root and the manager; a
  // failure ends the step with the host's status.
  explicit UcpOutputSession(UcpContext& context);
  ~UcpOutputSession();  // releases the manager and keeps the host vector kept before it
  UcpOutputSession(const UcpOutputSession&) = delete;
  UcpOutputSession& operator=(const UcpOutputSession&) = delete;

  // The opening text and the input data set's description, once before the BY groups.
  void writeDataSetInfo(const UcpDataSetInfo& info);
  void writeGroup(const UcpGroupOutcome& outcome);
  void* manager() const { return manager_; }

 private:
  UcpContext& context_;
  HostVector* previousVector_;
  void* root_ = nullptr;
  void* manager_ = nullptr;
  std::unique_ptr<UcpOutputGroups> groups_;  // released before the manager
};

// The bootstrap summary: replications asked for, replications that succeeded, the seed.
void ucpWriteBootstrapSummary(void* manager, int32_t requested, int32_t succeeded, int32_t seed);

}  // namespace ucm
