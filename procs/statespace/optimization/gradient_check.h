// The check of an analytic gradient against difference quotients of the objective it belongs
// to, at the current parameters of an objective source (objective_source.h): per parameter, the
// gradient's component beside a central or a forward difference of the objective.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/statespace/optimization/objective_source.h"

namespace ssm {

// Check kinds: central and forward differences of the objective against its analytic gradient.
enum SspGradCheckKind : int32_t { kSspCheckForward = 2, kSspCheckCentral = 3 };

// The storage of one gradient check: count, 2n values (the count analytic components, then at
// n the difference quotients) and n parameter indexes.
struct SspGradCheckStore {
  int32_t count = 0;
  double* values = nullptr;
  int32_t* indexes = nullptr;
};

// Where the check steps: the coordinates u_i = x_i / d_i (`units` the d_i, null for 1) of the
// source's parameters x, within the coordinates' bounds (null, or a missing entry: none).
struct SspGradCheckSpace {
  const double* units = nullptr;
  const double* lower = nullptr;
  const double* upper = nullptr;
};

// One check of `kind` into `store` at the source's parameters: the analytic gradient there, then
// per parameter whose step stays within its bounds (relative steps of max(1, |u_i|), about the
// cube root of the double's precision for central and its square root for forward differences:
// the steps that balance truncation against rounding; a forward step that would leave the bounds
// is taken backwards) the component and the difference quotient by the parameter. A parameter
// whose moved objective cannot be evaluated is left out. The parameters are left as they came,
// with the objective evaluated there last. 0, or the status of the analytic evaluation (count
// 0). The source must have its parameters (parms, parmCount > 0) and the store its arrays.
int32_t sspGradientCheck(const SspObjectiveSource& source, SspGradCheckKind kind,
                         const SspGradCheckSpace& space, SspGradCheckStore& store);

// The slots of the four checks of a fit: forward and central differences at its start and at
// the point it left.
enum SspGradCheckSlot : int32_t {
  kSspCheckForwardInit = 0,
  kSspCheckCentralInit = 1,
  kSspCheckForwardFinal = 2,
  kSspCheckCentralFinal = 3,
};

// One check as the tables read it, over the n parameters of the fit: `count` entries, entry
// e's analytic gradient component at values[e] and its difference quotient at values[n + e],
// its parameter index (0-based, in the parameter vector's order) at indexes[e].
struct SspGradCheckResult {
  int32_t count = 0;
  const double* values = nullptr;  // 2n doubles
  const int32_t* indexes = nullptr;
};

// The four checks of one fit over n parameters, in storage of their own: the fit's checks go
// into stores() (by SspGradCheckSlot) and the tables read result().
class SspGradCheckSet {
 public:
  // Room for checks over n parameters, every count 0.
  void prepare(int32_t n);
  SspGradCheckStore* stores() { return stores_; }
  SspGradCheckResult result(SspGradCheckSlot slot) const;
  int32_t parmCount() const { return parmCount_; }

 private:
  int32_t parmCount_ = 0;
  std::vector<double> values_;
  std::vector<int32_t> indexes_;
  SspGradCheckStore stores_[4];
};

// Both checks of a point, the central one and then the forward one, into the slots of the start
// (atSolution false) or of the point the fit left.
void sspGradientCheckPair(const SspObjectiveSource& source, const SspGradCheckSpace& space,
                          SspGradCheckSet& checks, bool atSolution);

}  // namespace ssm
