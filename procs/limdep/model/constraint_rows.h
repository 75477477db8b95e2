// The restrictions of a model as the optimizer takes them: which names of the RESTRICT, TEST,
// BOUNDS and INIT items are active parameters (and at which index), the checks before a fit,
// restriction labels, simple bounds, and the linear constraint rows (equalities, restriction
// inequalities, then ordering constraints) with their right-hand sides.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "procs/limdep/statements/restrict_items.h"

namespace limdep {

struct ProcedureContext;

// The active parameters among the store's names: name entry -> index in the active vector.
struct RestrictionActivity {
  std::unordered_map<const RestrictName*, int32_t> active;
  int32_t markedCount = 0;
  bool isActive(const RestrictName* name) const { return active.count(name) != 0; }
  int32_t indexOf(const RestrictName* name) const { return active.at(name); }
};

// One ordering constraint of thresholds: kind 2 value(second) - value(first) >= gap; kind 3
// value(first) >= gap.
struct OrderingConstraint {
  int32_t first = 0;
  int32_t second = 0;
  int32_t kind = 2;
};

// The restriction copies a fit uses, made by ldvPrepareRestrictions.
struct PreparedRestrictions {
  std::vector<const RestrictionRecord*> equalities;
  std::vector<const RestrictionRecord*> inequalities;
  std::vector<std::string> restrictLabels;  // one per RESTRICT record
  std::vector<std::string> testLabels;      // one per TEST record
  std::vector<bool> testFailed;
  const TestRecord* currentTest = nullptr;  // its equations join the equalities
  bool boundsAreSimple = false;
};

// Marks the store's name `name` (any case) as the active parameter `index`; names the store
// does not hold are ignored. Counts every call.
void ldvMarkRestrictParameter(RestrictionStore& store, RestrictionActivity& activity,
                              const std::string& name, int32_t index);
// Forgets every mark.
void ldvResetRestrictNames(RestrictionActivity& activity);

// Checks the restrictions, tests and bounds against the active parameters and makes the copies
// a fit uses. 0, or 1 after message (720, 70), (720, 71) or (720, 72).
int32_t ldvPrepareRestrictions(ProcedureContext& context, RestrictionStore& store,
                               const RestrictionActivity& activity, PreparedRestrictions& out);

// The label of a chain of restrictions, at most 256 characters.
std::string ldvFormatRestriction(const std::vector<RestrictionRecord>& chain);

// Adds the record's coefficients to `row` and its constants to *rhs so that the restriction
// reads row . parameters >= rhs (= rhs for an equality).
void ldvRestrictionRow(double* row, double* rhs, const RestrictionRecord& record,
                       const RestrictionActivity& activity);

// The inputs of the constraint rows of one fit.
struct ConstraintSources {
  const PreparedRestrictions* restrictions = nullptr;
  const RestrictionActivity* activity = nullptr;
  const std::vector<OrderingConstraint>* ordering = nullptr;
  int32_t activeParameterCount = 0;
  double thresholdGap = 1e-5;
  int32_t equalityCount() const;
  int32_t inequalityCount() const;
};

// Row `index` (activeParameterCount doubles, cleared first) and its right-hand side: the
// equalities (the store's, then the current test's), the restriction inequalities (a strict one
// with its right-hand side moved outward), then the ordering constraints.
int32_t ldvConstraintRow(const ConstraintSources& sources, int32_t index, double* row, double* rhs);

// Every row at once, row by row, as the optimizer takes them.
struct ConstraintMatrix {
  int32_t equalityCount = 0;
  int32_t rowCount = 0;
  int32_t columnCount = 0;
  std::vector<double> rows;  // rowCount x columnCount
  std::vector<double> rhs;
};
ConstraintMatrix ldvAssembleConstraints(const ConstraintSources& sources);

// Simple bounds from the BOUNDS items over the `count` active parameters. 0; -1 a bound was
// given twice (the tighter kept); -2 a lower and an upper bound coincide; -3 a lower bound
// exceeds its upper bound.
int32_t ldvInitBounds(const RestrictionStore& store, const RestrictionActivity& activity,
                      int32_t count, std::vector<double>& lower, std::vector<double>& upper);

// Message (720, 73) for every INIT value whose name is no active parameter.
int32_t ldvReportUnusedRestrictNames(ProcedureContext& context, const RestrictionStore& store,
                                     const RestrictionActivity& activity);

}  // namespace limdep
