// The outlier scan's noise model on the shared filter: the ARMA noise w, phi(B) w = theta(B) eta
// with Var(eta) = 1, in the state space form x' = T x + e1 eta, w = z'x (T the companion matrix
// of the AR part, z = (1, b_1, .., b_K, 0, ..), x_0 ~ (0, Gamma) with Gamma the stationary
// covariance), handed to the diffuse filter of statespace/ (no diffuse part, no observation
// noise). One forward pass gives per position the innovation e, its variance f and the gain K of
// the predicted state, a' = T a + K e with K = T P z / f, that the scan's pattern statistics and
// its cost recursion read.
#pragma once

#include <cstdint>
#include <vector>

#include "statespace/companion_transition.h"
#include "statespace/filter_records.h"
#include "statespace/filter_workspace.h"

struct HostPool;

// The records of the pass, sized once per scan: they point into the scan's work, which must not
// move while they live.
struct OutlierFilterModel {
  OutlierFilterModel() = default;
  OutlierFilterModel(const OutlierFilterModel&) = delete;  // the records point into it
  OutlierFilterModel& operator=(const OutlierFilterModel&) = delete;
  int32_t m = 1;
  std::vector<double> phi;  // the companion transition's first row, phi[l] of lag l + 1
  std::vector<double> Q;    // packed: e1 e1'
  std::vector<double> P0;   // packed stationary covariance
  std::vector<double> x0;   // zeros
  std::vector<double> scratch;
  std::vector<double> rowWork;  // a row of T' N for its sandwich
  SsnCompanion transition{};    // T over phi
  double noVariance = 0.0;
  StateSpaceSystemOps ops{};
  FilterSystem system{};
  FilterObsLayout layout{};
  FilterObsData observations{};
  FilterSystemData systemData{};
  FilterData data{};
  FilterRun run{};
  FilterWorkspace* workspace = nullptr;
};

// Allocates the workspace for n positions and state dimension m from `pool` and lays out the
// records. 0; -991 when memory fails or there is no pool.
int32_t dgsOutlierFilterCreate(int32_t m, int32_t n, HostPool* pool, OutlierFilterModel* model);

// Sets the model's T from phi (phi[l] the coefficient of lag l, l = 1..m), its observation row z
// (m values) and the dense m by m stationary covariance `initial`.
void dgsOutlierFilterSetModel(const std::vector<double>& phi, const std::vector<double>& z,
                              const std::vector<double>& initial, OutlierFilterModel* model);

// One forward pass over `series` (n values, missing ones allowed): the innovations (missing at
// missing values), their variances (0 there) and the gains K = T P z / f (0 there) of each
// position. 0; 1 when a variance is not positive; another value is the filter's status.
int32_t dgsOutlierFilterRun(OutlierFilterModel* model, const double* series, double* innovations,
                            double* variances, double* gains);
