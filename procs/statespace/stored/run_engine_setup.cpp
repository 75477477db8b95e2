// The filter set-up of a stored-model BY group.
#include "procs/statespace/stored/run_engine_setup.h"

#include <algorithm>
#include <cstddef>

#include "procs/statespace/estimation/parameter_scaling.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/likelihood/objective_pass.h"
#include "procs/statespace/stored/run_values.h"
#include "runtime/missing.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_workspace.h"

namespace ssm {

// The run model's filter system is the first member of the record sspInitRunModel makes.
static_assert(offsetof(SspRunFilterSystem, system) == 0);

int32_t sspEngineSetupB(SspRunModel& run, SspRunEngine& engine,
                        const SspEngineSetupRequest& request) {
  SspModelPart& model = run.model;
  if (model.filterSystem == nullptr || model.filterRun == nullptr || request.layout == nullptr ||
      engine.system.builder == nullptr)
    return -1;
  // The run's filter system record holds the tables beside the filter's own record.
  auto* records = reinterpret_cast<SspRunFilterSystem*>(model.filterSystem);
  engine.system.run = &run;
  sspFillRunSystemOps(records->systemOps, engine.system);
  records->system.ops = &records->systemOps;

  // Both runs of this path evaluate the model at fixed parameter values: no pass carries
  // derivatives, so the workspace keeps only what the smoother reads.
  SspWorkspaceNeeds needs;
  needs.smoothing = request.smoothing != 0;
  FilterWorkspace* workspace = nullptr;
  const int32_t status = ssnAllocFilterWorkspace(
      request.pool, request.layout, model.stateDim, model.augmentedDim, sspWorkspaceMode(needs),
      request.fileStore, sspWorkspaceBlockCount(request.layout->n), &workspace);
  if (status != 0) return status;
  model.filterRun->workspace = workspace;
  // The filter's tolerances in the units of the group's responses (those the optimizer's
  // search is scaled by): every pass over the group keeps them.
  model.filterRun->varianceUnit = sspGroupEstimationScale(run);
  sspRescaleDiffuseStarts(engine.system.builder->target.initialCov,
                          model.filterData != nullptr ? model.filterData->initialDiffuse : nullptr,
                          model.stateDim, model.augmentedDim, model.filterRun->varianceUnit,
                          &model.diffuseStartUnit);
  return 0;
}

int32_t sspEvalOnce(SspRunModel& run, SspRunEngine& engine, const SspEvalOnceSetup& setup,
                    double& out) {
  out = kRtMissing;
  SspModelPart& model = run.model;
  FilterRun* filterRun = model.filterRun;
  if (engine.system.builder == nullptr || model.filterSystem == nullptr ||
      model.filterData == nullptr || filterRun == nullptr || filterRun->workspace == nullptr)
    return -1;
  if (model.namedParmCount > 0 && run.program != nullptr)
    sspScatterItemValues(model.parmValues, model.namedParmSymbols.entries, model.namedParmCount,
                         SspProgramValues{run.program});
  if (setup.atTime != nullptr)
    if (const int32_t status = sspEvalProgramAtTime(run, 0, *setup.atTime)) return status;
  // Its status only says whether the program ran; the build below reads what it left.
  if (run.program != nullptr) sspEvalProgram(run);
  if (const int32_t status = sspBuildSystem(0, 0.0, 1, 0, run, *engine.system.builder))
    return status;

  sspClearFilterRun(*filterRun);
  // The diffuse part is carried to the end of the data, as on the main path.
  filterRun->secondAugmentation = setup.secondAugmentation != 0 ? 1 : 0;
  engine.system.status = 0;
  int32_t status = ssnDiffuseFilter(model.filterSystem, model.filterData, filterRun);
  if (status == 0) status = engine.system.status;
  if (status != 0) return status;
  out = sspFixedParmsDeviance(filterRun->workspace->totals, setup.secondAugmentation != 0);
  return 0;
}

}  // namespace ssm
