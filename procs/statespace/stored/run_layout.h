// The state-space layout of a stored-model run: the system arrays of the run, each element,
// trend, irregular, lagged response and response state placed in the state vector and among
// the diffuse columns, the sparsity pattern and constant entries of T, its transpose, the
// constant entries of Q, P*, a1 and A, the built-in parameters numbered where they act, and
// the product lists of the T P T' sandwich. Runs once per run, before the first BY group; the
// per-parameter and per-time values are written later, always into the positions fixed here.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/element_entries.h"
#include "procs/statespace/model/run_model.h"

struct SparseRows;
struct SparsePairItem;

namespace ssm {

// Per response, the layout switches of the model assembly and the columns the layout gives it.
struct SspLayoutResponse {
  int32_t modeState;          // the response has a state of its own (response-state mode set)
  int32_t rowState;           // the response has a state row (mode 0 with the rows flag set)
  int32_t regressionColumns;  // its regression variables' diffuse columns
  int32_t firstDiffuse;       // written: its first diffuse column
  int32_t firstRegression;    // written: its first regression column
};

// Per irregular, whether its variance is carried as a state, and what the layout gives it.
struct SspLayoutIrregular {
  int32_t inState;
  int32_t stateIndex;  // written: -1 unless in the state
  int32_t parm;        // written: its variance parameter, -1 when it has none
  double* value;       // written: where its variance lives (a parameter's slot or its value)
};

// The dimensions and switches of the model assembly that the layout needs besides the run
// model's records: one record, so that the run driver fills it once from the assembled model.
struct SspLayoutInputs {
  int32_t stateDim;             // a
  int32_t diffuseDim;           // D
  int32_t transitionCapacity;   // b: entries of T
  int32_t crossTermCount;       // state-by-regression cross terms
  int32_t crossDerivative;      // the cross block has derivatives
  int32_t stateInput;           // some element has a state input
  int32_t responseStateMode;    // responses carry their signal as states
  int32_t responseStateRows;    // mode 0: responses with a state row
  int32_t unitInitialVariance;  // the unit-initial-variance option
  int32_t freeDiffuseColumns;   // diffuse columns not tied to a state
  SspLayoutResponse* responses;    // one per response (may be null without responses)
  SspLayoutIrregular* irregulars;  // one per irregular (may be null without irregulars)
};

// The system storage of a run, as the layout allocates it from the run's pool.
struct SspRunLayout {
  SspRunSystem system;  // T with its entry cursor, Q, P*, a1, A
  SparseRows* transitionT;
  double* work;  // scratch of the filter and of the derivative recursions
  int64_t workDoubles;
  double* derivCov;              // dQ (E >= 1)
  double* derivInitialCov;       // dP0 (E >= 1)
  SparseRows* derivTransition;   // dT with its own rows and entries (E >= 1)
  double* derivCross;            // dC (cross terms with derivatives)
  double* crossBlock;            // state-by-regression cross block (cross terms)
  double* stateInput;            // constant input of the state equation (state input)
  int32_t productCountT;         // pair-list items of T P T'
  int32_t productCountTt;        // pair-list items of T' P T
  int32_t productCount;          // both; 0 when the lists could not be allocated
  SparsePairItem* productsT;     // T's list, then T''s
  SparsePairItem* productsTt;
  int32_t* derivativeKinds;      // per parameter: 0, 1 or 2 (named), the role (built-in)
  int32_t signalStates;          // t0: the states before the lagged-response states
  int32_t irregularParms;        // some irregular variance is a built-in parameter
  int32_t unitRows;              // state rows given a unit initial variance by the check
  int32_t parmsNumbered;         // the parameter number after the last built-in one
};

// Statuses of the layout besides 0.
inline constexpr int32_t kSspLayoutNoMemory = -1;
inline constexpr int32_t kSspLayoutDiffuseMismatch = 1;  // unit rows differ from D

// Lays out the run's system. `layout` is filled; the run model's element, trend, response and
// lag records get their state indices, diffuse columns and parameter slots. 0; -1 when the pool
// refuses memory; the builders' statuses (kSspEntries*) or the transpose's or pair list's when
// they fail; 1 when the diffuse loading check fails. The pool owns what was allocated.
int32_t sspLayoutStateSpace(SspRunModel& run, SspLayoutInputs& inputs, HostPool* pool,
                            SspRunLayout& layout);

}  // namespace ssm
