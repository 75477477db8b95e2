// Whether the linear restrictions of a fit can hold: before the fit, that the RESTRICT equations
// do not contradict each other; after it, that the solution meets every restriction and bound
// (an optimizer handed restrictions that no point meets still ends somewhere).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/limdep/model/constraint_rows.h"

namespace limdep {

struct ProcedureContext;

// The RESTRICT equations A theta = b of `restrictions` (the store `sources` reads), in order:
// 1 after message (720, 80) listing them (written over `names`, the active parameters' names)
// when they contradict each other (rank A < rank [A b]); otherwise 0, with every equation that
// follows from those before it noted (720, 82) and taken out of `restrictions.equalities`, so
// that the optimizer is handed independent equations.
int32_t ldvReduceEqualities(ProcedureContext& context, PreparedRestrictions& restrictions,
                            const ConstraintSources& sources,
                            const std::vector<std::string>& names);

// A constraint row as an equation over the parameters' names: "x - 2 * z = 1".
std::string ldvConstraintRowText(const double* row, double rhs, const char* relation,
                                 const std::vector<std::string>& names);

// The fit's end point and the simple bounds it was held to.
struct FeasibilityPoint {
  const std::vector<double>* values = nullptr;
  const std::vector<std::string>* names = nullptr;
  const std::vector<double>* lower = nullptr;
  const std::vector<double>* upper = nullptr;
};

// 0 when the point meets every constraint row and bound to a relative 1e-6; 1 after message
// (720, 81) naming the first one it breaks.
int32_t ldvCheckSolutionFeasible(ProcedureContext& context, const ConstraintSources& sources,
                                 const FeasibilityPoint& point);

}  // namespace limdep
