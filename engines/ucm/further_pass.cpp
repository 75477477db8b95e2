// The further estimation pass of a UCM fit through the optimizer service `vxdoltan`: its work
// arrays, its evaluation callback, and the queries before and after the main search.
#include "engines/ucm/further_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engines/ucm/likelihood_gradient.h"
#include "engines/ucm/state_space_build.h"
#include "engines/ucm/transfer_denominator.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"
#include "tidemark/host/doltan_abi.h"
#include "tidemark/host/service_loading.h"

namespace {

template <typename T>
T* allocate(HostPool* pool, int64_t count) {
  return static_cast<T*>(
      pool->allocate(pool, int64_t(sizeof(T)) * std::max<int64_t>(count, 1), kPoolZeroFill));
}

// Eigenvalues not above this fraction of the largest one mark a flat direction.
constexpr double kFlatEigenvalue = 1e-8;

// The coordinates dominating the flat eigen-directions of a kind 3 block.
void markWeakCoordinates(const UcmFurtherPassBlock& curvature, int32_t k, int32_t* weak) {
  std::fill(weak, weak + k, 0);
  const int32_t c = curvature.count;
  if (c <= 0) return;
  double largest = 0.0;
  for (int32_t j = 0; j < c; ++j) largest = std::max(largest, std::fabs(curvature.values[j]));
  for (int32_t j = 0; j < c; ++j) {
    const int32_t coordinate = curvature.flags[j];
    if (curvature.values[j] <= kFlatEigenvalue * largest && coordinate >= 0 && coordinate < k)
      weak[coordinate] = 1;
  }
}

// One query into a block; 0 or the service's status.
int32_t queryInto(DoltanService& service, DoltanInstance* instance, int32_t kind, int32_t k,
                  UcmFurtherPassBlock& block) {
  std::vector<double> first(static_cast<size_t>(k)), second(static_cast<size_t>(k));
  std::vector<int32_t> flags(static_cast<size_t>(k));
  int32_t count = 0;
  const int32_t status =
      service.query(instance, kind, kRtMissing, &count, first.data(), second.data(), flags.data());
  if (status != 0) return status;
  count = std::clamp(count, 0, k);
  std::copy_n(first.begin(), count, block.values);
  std::copy_n(second.begin(), count, block.values + k);
  std::copy_n(flags.begin(), count, block.flags);
  block.count = count;
  return 0;
}

// Hands the problem to a `vxdoltan` instance and asks for the two blocks of the phase.
void queryService(DoltanService& service, UcmStateSpace& s, int32_t phase) {
  WorkModel& m = s.model;
  UcmFurtherPass& pass = s.furtherPass;
  const int32_t k = pass.paramCount;
  DoltanInstance* instance = service.createInstance(&service, kDoltanModeMinimize, nullptr);
  if (instance == nullptr) return;
  // The analytic gradient follows T, Q and H only: with a free transfer denominator the
  // service differences the objective instead.
  const int32_t derivatives = ucmHasFreeTransferDenominator(m)
                                  ? kDoltanGivesObjective
                                  : kDoltanGivesObjective | kDoltanGivesGradient;
  const int32_t first = phase == 1 ? kUcmFurtherBeforeCurvature : kUcmFurtherAfterCurvature;
  const int32_t second = phase == 1 ? kUcmFurtherBeforeGradient : kUcmFurtherAfterGradient;
  if (service.defineProblem(instance, k, 1, derivatives, m.freeLower, m.freeUpper) == 0 &&
      service.setObjective(instance, ucmOptEvaluate, &s) == 0 &&
      service.setArray(instance, kDoltanArrayStart, pass.points + (phase == 1 ? 0 : k), k) == 0) {
    ++pass.passes;
    // A query the service refuses ends the pass.
    if (queryInto(service, instance, 3, k, pass.blocks[first]) == 0) {
      if (phase == 2) markWeakCoordinates(pass.blocks[first], k, pass.weakCoordinates);
      queryInto(service, instance, 2, k, pass.blocks[second]);
    }
  }
  service.destroyInstance(&service, instance);
}

}  // namespace

int32_t ucmAllocFurtherPass(UcmFurtherPass& pass, int32_t k, HostPool* pool) {
  UcmFurtherPass fresh{};
  fresh.requested = pass.requested;
  pass = fresh;
  if (k <= 0) return 0;
  auto* values = allocate<double>(pool, 5 * 2 * int64_t{k});
  auto* weak = allocate<int32_t>(pool, k);
  auto* slices = allocate<int32_t>(pool, 4 * int64_t{k});
  if (values == nullptr || weak == nullptr || slices == nullptr) return kUcmNoMemory;
  for (int32_t b = 0; b < kUcmFurtherBlockCount; ++b) {
    pass.blocks[b].values = values + 2 * int64_t{k} * b;
    pass.blocks[b].flags = slices + int64_t{k} * b;
  }
  pass.points = values + 2 * int64_t{k} * kUcmFurtherBlockCount;
  pass.weakCoordinates = weak;
  pass.paramCount = k;
  pass.startCriterion = pass.endObjective = pass.endProjectedGradient = kRtMissing;
  return 0;
}

int32_t ucmOptEvaluate(void* context, const double* x, double* f, double* g) {
  auto& s = *static_cast<UcmStateSpace*>(context);
  WorkModel& m = s.model;
  std::memcpy(m.freeParams, x, sizeof(double) * size_t(m.paramCount));
  double local = 0.0;
  double* slot = f != nullptr ? f : &local;
  if (g != nullptr) {
    const int32_t status = ucmLikelihoodGradient(m, slot, g);
    if (status != 0) {
      *slot = kRtMissing;
      return 1;
    }
    if (ucmDiffuseUnresolved(m)) {
      *slot = kRtMissing;
      return kUcmDiffuseUnresolved;
    }
    return 0;
  }
  const int32_t status = ucmLikelihood(m, slot);
  if (status != 0) *slot = kRtMissing;
  return status;
}

void ucmRefineOptimum(UcmStateSpace& s, int32_t phase) {
  UcmFurtherPass& pass = s.furtherPass;
  WorkModel& m = s.model;
  const int32_t k = pass.paramCount;
  if (!pass.requested || k <= 0 || k != m.paramCount || (phase != 1 && phase != 2)) return;
  HostServices* host = rtHost();
  if (host == nullptr) return;
  auto* service = hostLoadService<DoltanService>(host, kHostDoltanService, nullptr);
  if (service == nullptr) return;
  double* point = pass.points + (phase == 1 ? 0 : k);
  std::memcpy(point, m.freeParams, sizeof(double) * size_t(k));
  queryService(*service, s, phase);
  service->release(service);
  // The queries moved the coordinates: put them back and evaluate there, so that what the
  // filter keeps (totals, the profiled scale) belongs to them again.
  std::memcpy(m.freeParams, point, sizeof(double) * size_t(k));
  double objective = 0.0;
  ucmLikelihood(m, &objective);
}
