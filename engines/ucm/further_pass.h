// The optional further estimation pass of a UCM fit: before and after the main search the
// host's optimizer service `vxdoltan` is handed the same parameter problem and asked, at the
// coordinates, for derivative information (gradient and bound sides, curvature and its
// eigenvalues), which the state-space record keeps beside the estimates. The pass never moves
// the coordinates; when `vxdoltan` cannot be loaded it does nothing.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

struct UcmStateSpace;

// One query's answer: c values of each of its three arrays.
struct UcmFurtherPassBlock {
  int32_t count;   // c; 0 until a query answered
  double* values;  // 2k: the query's first array at [0, c), its second at [k, k + c)
  int32_t* flags;  // k: the query's third array
};

// Blocks of the record: the pass before the search fills the first two, the pass after it the
// last two; each pass asks kind 3, then kind 2.
enum : int32_t {
  kUcmFurtherBeforeCurvature = 0,  // kind 3 at the start
  kUcmFurtherBeforeGradient = 1,   // kind 2 at the start
  kUcmFurtherAfterCurvature = 2,   // kind 3 at the estimates
  kUcmFurtherAfterGradient = 3,    // kind 2 at the estimates
  kUcmFurtherBlockCount = 4,
};

// The request and the work arrays of the pass, in the optimizer's coordinates (k parameters).
//  - A kind 3 block: values[j] the eigenvalues (ascending) of the matrix of second derivatives
//    of the objective (minus the log likelihood), values[k + i] its diagonal (the curvature
//    along coordinate i), flags[j] the coordinate on which eigenvector j loads most.
//  - A kind 2 block: values[i] the coordinate, values[k + i] the objective's gradient, flags[i]
//    -1 on the lower bound, +1 on the upper bound, 0 inside.
struct UcmFurtherPass {
  int32_t requested;   // the further optimization pass is requested
  int32_t paramCount;  // k the arrays hold; 0 without arrays (the pass is then skipped)
  UcmFurtherPassBlock blocks[kUcmFurtherBlockCount];
  double* points;  // 2k: the coordinates the passes queried at (before, then after at k)
  // k: 1 for a coordinate that dominates an eigen-direction of the curvature after the search
  // whose eigenvalue is not above 1e-8 times the largest one (a flat or singular direction).
  int32_t* weakCoordinates;
  int32_t passes;  // passes that reached the service
  // The optimizer's answers to its notifications: before the search its gradient criterion
  // (missing when it applies none); after it the objective and the largest projected gradient
  // component at the estimates.
  double startCriterion;
  double endObjective;
  double endProjectedGradient;
};

// The work arrays of k parameters from the pool: five arrays of 2k doubles (the four blocks'
// values and the points), one of k int32 (the weak coordinates) and one of 4k int32 split into
// four k-word slices (the blocks' flags). Returns 0, or kUcmNoMemory (the record then holds no
// arrays and the pass is skipped).
int32_t ucmAllocFurtherPass(UcmFurtherPass& pass, int32_t k, HostPool* pool);

// The pass's evaluation callback (`vxdoltan`'s objective; the context is the UcmStateSpace):
// the coordinates x become the model's; without g the objective (minus the log likelihood
// without its constant, as the main search's objective callback gives it) into *f; with g the
// objective and its analytic gradient. Returns 0; the likelihood's status (353: the profiled
// scale is not positive) without g; 1 for a failed evaluation with g, and kUcmDiffuseUnresolved
// when the pass left the diffuse part unresolved (no dependent-lag likelihood). On failure *f is
// missing.
int32_t ucmOptEvaluate(void* stateSpace, const double* x, double* f, double* g);

// The further pass at the model's coordinates: phase 1 before the main search, phase 2 after it
// (the blocks it fills). The coordinates are left as they were and the model evaluated there
// last.
void ucmRefineOptimum(UcmStateSpace& stateSpace, int32_t phase);
