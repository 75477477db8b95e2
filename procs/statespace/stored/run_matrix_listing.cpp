// The stored-model path's view of the system-matrix listing.
#include "procs/statespace/stored/run_matrix_listing.h"

#include "procs/statespace/output/system_matrix_tables.h"
#include "procs/statespace/stored/run_item_records.h"
#include "procs/statespace/stored/run_values.h"

namespace ssm {
namespace {

// The program over the data row of time point 1, then the system for the spacing before it;
// false when the program fails there.
bool rebuildAtSecondPoint(SspRunModel& run, const SspRunPassHooks& hooks) {
  const SspRunItemModel* items = run.itemValues;
  if (run.data.timeCount <= 1 || run.model.stateDim == 0) return true;
  const bool withId = items != nullptr && items->hasId != 0 && items->timeObservation != nullptr;
  const int32_t row = withId ? items->timeObservation[1] : 1;
  const double h = run.data.gaps != nullptr ? run.data.gaps[1] : 1.0;
  if (run.idDeltaUsed != 0 && run.idDeltaSymbol != nullptr && run.program != nullptr)
    *SspProgramValues{run.program}(run.idDeltaSymbol) = h;
  if (items != nullptr && items->program.runAt != nullptr) {
    const double time = withId && items->idValues != nullptr ? items->idValues[row] : 0.0;
    int32_t problems = 0;
    run.programStatus = items->program.runAt(items->program.user, row, time, &problems);
    if (run.programStatus != 0 || problems != 0) return false;
  }
  if (hooks.buildSystem != nullptr) hooks.buildSystem(hooks.user, run, 0, h, 1, 0);
  return true;
}

}  // namespace

SspSystemListing sspRunSystemListing(const SspStatementDecls& decls, SspRunModel& run,
                                     const SspRunSystem& system, const SspRunPassHooks& hooks) {
  SspSystemListing listing;
  listing.items = sspItemMatrixRequestsOf(decls);
  // The factors of a full side are listed with the block's detailed factor parameters.
  for (SspItemMatrixRequest& item : listing.items)
    if (item.varma != nullptr) item.factorsWithDetailOnly = true;
  listing.system = {system.transition, system.disturbanceCov, system.initialCov};
  listing.atSecondPoint = [&run, &hooks] { return rebuildAtSecondPoint(run, hooks); };
  return listing;
}

}  // namespace ssm
