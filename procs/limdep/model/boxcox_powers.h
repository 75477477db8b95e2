// The Box-Cox powers of an equation: the groups of its MODEL statement's BOXCOX specification
// ("variables [= power name], ..."), each valid group's power parameter, and which response and
// coefficients each power transforms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/limdep/model/model_records.h"

namespace limdep {

struct ProcedureContext;

// One group as written: its variable names and the power's name when one is given.
struct BoxCoxSpecGroup {
  std::vector<std::string> variables;
  std::string powerName;  // empty: "_Lambda<group number>"
};

// Reads "names [= name] , ..." of a BOXCOX option. False when the items do not parse.
bool ldvReadBoxCoxSpec(const LdvItemList& items, std::vector<BoxCoxSpecGroup>& groups);

// Names the powers of the equation's groups (messages 2032 to 2037 for variables that cannot be
// transformed, which are left out). 0, or 1 after message 2206, 2033 or 2057.
int32_t ldvNameBoxCoxParameters(ProcedureContext& context, ModelSetup& setup,
                                const ModelRecord& model, EquationRecord& equation);

// Links the powers with the response and the one-column coefficients they transform (a second
// group for one variable gets warning 2067) and appends the equation's powers to the
// parameter list.
void ldvLinkBoxCoxPowers(ProcedureContext& context, ModelSetup& setup, EquationRecord& equation);

}  // namespace limdep
