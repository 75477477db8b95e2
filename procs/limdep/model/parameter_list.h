// The parameter list: one EquationRecord per modelled response in a fixed order of response
// kinds, and one named ParameterRecord per estimated quantity (regression coefficients, the
// two-step inverse Mills ratio, limits, scales, frontier terms, heteroscedasticity terms and
// correlations) in the order of the parameter vector handed to the optimizer.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/limdep/model/model_records.h"

struct DesignRowSpec;

namespace limdep {

struct ProcedureContext;

// The levelized design the names come from: its effects with their first column, column count
// and label, its column names and its CLASS table (the level counts of discrete responses).
// modelEffects[m] lists, for the m-th MODEL statement, its design effects in statement order
// (the intercept first unless NOINT); heteroEffects[h] likewise for the h-th HETERO record.
struct ParameterDesign {
  const DesignRowSpec* design = nullptr;
  std::vector<std::vector<int32_t>> modelEffects;
  std::vector<std::vector<int32_t>> heteroEffects;
};

// Fills modelEffects and heteroEffects by matching each regressor's name with a design effect's
// label (case-insensitive), the intercept effect ("Intercept") first unless the model has NOINT.
// 0, or 1 when an effect has no design effect.
int32_t ldvMatchEffectsByLabel(const ModelSetup& setup, ParameterDesign& design);

// Lays out the equations and names every parameter. 0, or 1 after a numbered message.
int32_t ldvBuildParameters(ProcedureContext& context, ModelSetup& setup,
                           const ParameterDesign& design);

// Enters one parameter: the name must not already be a parameter (message 2057 unless an
// over-identification test is running). A label of positive length replaces the name as the
// display text (correlations keep it apart). 0 with the record in *out, or 1.
int32_t ldvDefineParameterName(ProcedureContext& context, ModelSetup& setup,
                               const std::string& name, ParameterRecord** out, int32_t effectIndex,
                               int32_t effectColumn, int32_t designColumn, int32_t equationIndex,
                               int32_t kind, const std::string& label);

}  // namespace limdep
