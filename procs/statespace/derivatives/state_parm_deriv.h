// The derivatives of a STATE block's system matrices by one of the block's own parameters, as
// both run paths take them: a general block's transition coefficient (its rows of dT), an
// element of the disturbance covariance COV (or, for the slope states of a local linear block,
// SLOPECOV) on every copy of the block, an element of the initial covariance COV1, and a
// cycle's damping and period (their rows of dT and the damping's covariance terms) and its
// covariance elements (the continuous-time variances over the gap, the discrete-time
// stationary start), and a VARMA block's AR and MA coefficients and innovation covariance
// elements (varma_block_deriv at the block's current matrices). The paths keep a block's
// options, values and parameter numbers in records of their own: each fills the view below
// from its records and says which part of the block the parameter is.
#pragma once

#include <cstdint>

#include "procs/statespace/derivatives/cycle_parm_deriv.h"
#include "procs/statespace/derivatives/deriv_row_writer.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {

// Which part of its block a parameter is.
enum class SspStateParmPart : int32_t {
  kNone,             // none that these rules differentiate
  kTransition,       // a general block's transition coefficient at (row, column)
  kDisturbance,      // an element of COV at (row, column)
  kSlopeDisturbance, // an element of a local linear block's SLOPECOV at (row, column)
  kInitial,          // an element of COV1 at (row, column)
  kDamping,          // a cycle's damping
  kPeriod,           // a cycle's period
  kVarmaAr,          // a VARMA block's AR coefficient
  kVarmaMa,          // a VARMA block's MA coefficient
};

// One covariance option of the block: its form (kSspForm*), whether its values are factors, the
// factor's rank (the option's RANK=, 0 for the block's order), its declared order (COV1's
// ORDER=, 0 when not given) and its current values (a free option's: those of its parameters;
// a factor's by rows as a lower trapezoid).
struct SspStateCovOption {
  int32_t form;
  bool asFactor;
  int32_t rank;
  int32_t order;
  const double* values;
};

// A block's own parameter as both paths record it (model/builtin_parms.h): its role, its number
// and those of the block's damping and period (a cycle's; -1 when it has none) and of the first
// of COV's and of SLOPECOV's free elements with their counts, in the same numbering, and the
// block's kind.
struct SspStateParmRecord {
  int32_t kind;
  int32_t role;
  int32_t number;
  int32_t damping;
  int32_t period;
  int32_t covFirst;
  int32_t covCount;
  int32_t slopeFirst;
  int32_t slopeCount;
};
// The part of its block the parameter is: a VARMA block's coefficient by its role, else an
// element of its innovation covariance; a cycle's damping and period by their numbers, else an
// element of its COV; the other predefined kinds' element of COV or (a local linear block's) of
// SLOPECOV by the option whose parameters it is among; a general block's transition
// coefficient, COV or COV1 element by its role.
SspStateParmPart sspStateParmPartOf(const SspStateParmRecord& parm);

// A STATE block as its parameters' derivatives see it.
struct SspStateBlockParmView {
  int32_t kind;         // SspStateKind
  int32_t first;        // the block's first state (negative: not laid out, nothing to write)
  int32_t width;        // its states
  int32_t seriesCount;  // its series (0 counts as 1)
  int32_t a1Count;      // its A1 columns: the initial covariance covers only the other part
  int32_t copyCount;    // the copies of its covariance (sspCovarianceCopyCount)
  bool scalarTransition;  // a general block's T given as c I
  SspStateCovOption cov;
  SspStateCovOption slopeCov;
  SspStateCovOption cov1;
  // A cycle at its current damping and period, its continuous-time variances (none without a
  // source), the current disturbance covariance Q (packed, of the state order), and whether the
  // damping's own parameter reaches the covariances.
  double rho;
  double period;
  int32_t continuousTime;
  SspCycleVariances variances;
  const double* disturbanceCov;
  bool dampingCovariance;
  // A VARMA block's specification (null for the other kinds), the parameter values its
  // coefficients are numbered in, sspVarmaWorkDoubles(spec) doubles of work, and dQ (packed of
  // the state order), which its derivatives write in both modes.
  const SspVarmaSpec* varma;
  const double* parmValues;
  double* varmaWork;
  double* covDeriv;
};

// One parameter of the block: its part, its system position (state indices; a VARMA
// coefficient's column: its index, model/builtin_parms.h), its number
// among the view's parameter values, the mode (initial 1: dP0; 0: dQ and dT) and the time gap.
struct SspStateParmTerm {
  SspStateParmPart part;
  int32_t row;
  int32_t column;
  int32_t number;
  int32_t initial;
  double gap;
};

// Writes the parameter's rows of dT (step mode) into `transition` and adds its covariance
// derivative (dQ in step mode, dP0 in initial mode) into the packed `out` of the state order;
// a VARMA block's derivatives replace its block of dQ (view.covDeriv) and, in initial mode, of
// dP0 (`out`). 0, or for a VARMA block 1 without work space or the VARMA routine's status.
int32_t sspStateBlockParmDerivative(const SspStateBlockParmView& block,
                                    const SspStateParmTerm& parm, SspDerivRowWriter& transition,
                                    double* out);

}  // namespace ssm
