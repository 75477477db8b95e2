// The fits of the endogeneity and over-identification tests of one BY group (the tests
// themselves are set up in estimation/specification_tests.h).
#pragma once

#include <cstdint>
#include <vector>

#include "procs/limdep/estimation/specification_tests.h"
#include "procs/limdep/groups/group_read.h"
#include "procs/limdep/runs/group_estimation.h"

namespace limdep {

// The residuals of the endogenous responses at the group's starting values: per kept row, one
// value per response of `tests.residualResponses` (row after row).
std::vector<double> ldvComputeTestResiduals(const ModelSetup& setup, const GroupReading& reading,
                                            const SpecificationTests& tests);

// Runs the group's endogeneity and over-identification fits after its main fit and writes their
// test results; each parameter's value is the main fit's again afterwards. 0, or 1 when a fit
// ended after a message.
int32_t ldvRunSpecificationTests(ProcedureContext& context, ModelSetup& setup,
                                 const GroupReading& reading, EstimationSession& estimation,
                                 const GroupTables& tables, SpecificationTests& tests,
                                 const std::vector<double>& residuals);

}  // namespace limdep
