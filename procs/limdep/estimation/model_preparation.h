// The model's preparation before the first BY group: the set-up from the statements, then,
// once a levelized design is at hand, the parameter list and the check of the restriction,
// test and bounds names against the parameters.
#pragma once

#include <cstdint>

#include "procs/limdep/levelization/step_design.h"
#include "procs/limdep/model/constraint_rows.h"
#include "procs/limdep/likelihood/random_parameters.h"
#include "procs/limdep/estimation/specification_tests.h"
#include "procs/limdep/model/random_setup.h"
#include "procs/limdep/model/model_setup.h"
#include "procs/limdep/model/parameter_list.h"

namespace limdep {

struct ModelPreparation {
  const RandomExtension* randomExtension = nullptr;  // none: a RANDOM statement ends the step
  ModelSetup setup;
  RandomParameterState random;
  RandomFitState randomFit;  // the random coefficients and their Cholesky parameters
  ParameterDesign design;
  RestrictionActivity activity;
  PreparedRestrictions restrictions;
  SpecificationTests tests;  // the ENDOTEST and OVERID requests that stand
  bool parametersBuilt = false;
};

// Marks every parameter of the list, by name, as the active parameter of its position.
void ldvMarkParameters(const ModelSetup& setup, RestrictionStore& store,
                       RestrictionActivity& activity);

// The set-up, and with a design source the parameter list and the restriction checks of the
// context's store. 0, or 1 after a numbered message (the step then ends).
int32_t ldvPrepareModel(ProcedureContext& context, const ModelVariableSource& variables,
                        const ModelDesignSource* designSource, ModelPreparation& out);

}  // namespace limdep
