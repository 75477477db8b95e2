// The set-up steps of the run models (run_driver.h): the part they share, the run model of the
// scoring store a main-path fit writes and that of the scoring run. Every failing step gives
// 1016 (the zero symbol alone -1); what was made stays in the driver for sspReleaseRunDriver.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/run_driver.h"

namespace ssm {

// The run objects, `vxmarrow`, the program handed over through the item `programItem`, the
// zero symbol, the procedure's own statement and the marks of the bound symbols.
int32_t sspRunCommonSetup(SspContext& context, SspRunDriver& driver, const char16_t* programItem);

// The run model of a scoring store written beside the main path's fit: the model copied from
// the context, its dependencies, the engine records, the layout, the run's arrays, the
// irregulars' variances bound to the program and the model record of the store. The parameters
// keep the starting values and bounds the copy took from the front end; the OUT= data set and
// the tables are the main path's.
int32_t sspRunModelSetupForStore(SspContext& context, SspRunDriver& driver);
// The scoring path: the store the context opened (1016 without one), the model read back from
// it, the engine records, the layout, the OUT= data set and the first tables.
int32_t sspRunModelSetupScoring(SspContext& context, SspRunDriver& driver,
                                const SspRunDriverStages& stages);

// The model part's extra storage from the run's parse pool when the context's switch is on
// (SspExtraStorage; all null when it is off). False when the pool is out of memory.
bool sspAllocExtraStorage(const SspContext& context, SspRunModel& run);

// Releases the run model's extension objects and pools and `vxmarrow`; safe to call twice.
void sspReleaseRunDriver(SspRunDriver& driver);

// Releases the driver when it goes out of scope.
struct SspRunDriverRelease {
  SspRunDriver& driver;
  ~SspRunDriverRelease() { sspReleaseRunDriver(driver); }
};

}  // namespace ssm
