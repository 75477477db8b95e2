// The final-state record and the scoring snapshot of a fitted UCM; see score_snapshot.h.
#include "engines/ucm/score_snapshot.h"

#include <algorithm>
#include <cstring>

#include "engines/ucm/score_components.h"
#include "engines/ucm/system_update.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"
#include "statespace/diffuse_filter.h"

namespace {

// The count is raised to at least 1, so a request for zero elements still asks for memory and a
// null result can be read as failure. Entries that are not written later stay 0 or null.
template <typename T>
T* allocate(HostPool* pool, int64_t count) {
  return static_cast<T*>(
      pool->allocate(pool, int64_t(sizeof(T)) * std::max<int64_t>(count, 1), kPoolZeroFill));
}

// The target moves on by count even when the source is null. A piece that is absent therefore
// leaves its place zero-filled, and the pieces after it keep their own positions.
void copyIf(double*& to, const double* from, int64_t count) {
  if (from != nullptr && count > 0) std::memcpy(to, from, sizeof(double) * size_t(count));
  to += count;
}

// The end-of-data hook: the collapsed final record when the diffuse part was resolved in the
// data, else the raw one with its projection of the unresolved part.
void keepScoreState(FilterRun* run, const FilterStateRecord* first, const FilterStateRecord* second,
                    int32_t collapsed) {
  auto* out = static_cast<UcmScoreState*>(run->userContext);
  // Regression coefficients are constant states: after the collapse the state holds everything
  // and no augmented column is left.
  if (collapsed) {
    // With b at 0 the size shrinks to the state and its packed covariance. For a = 3 and b = 2, c
    // drops from 30 to 9; the block itself keeps its larger allocation.
    out->b = 0;
    out->c = static_cast<int32_t>(ucmScoreStateSize(out->a, 0));
  }
  const FilterStateRecord* r = collapsed || second == nullptr ? first : second;
  const int64_t a = std::min(out->a, r->a);
  const int64_t b = out->b;
  double* to = out->stateBlock;
  copyIf(to, r->x, a);
  // The covariance and the augmentation start at offsets taken from out->a, not where the last
  // copy stopped. For a = 3 they start at 3 and 9.
  to = out->stateBlock + out->a;
  copyIf(to, r->P, a * (a + 1) / 2);
  // A collapsed run has just set b to 0, so it ends here with x and P alone.
  if (b <= 0) return;
  to = out->stateBlock + out->a + int64_t{out->a} * (out->a + 1) / 2;
  copyIf(to, r->A, a * b);
  copyIf(to, r->betaHat, b);
  copyIf(to, r->betaCovariance, b * (b + 1) / 2);
  copyIf(to, r->cross, a * b);
  if (!collapsed) copyIf(to, r->projection, b * b);
}

}  // namespace

// The last term gathers four pieces: b * b for the projection, a * b each for the augmentation and
// the cross matrix, and b for the coefficients. For a = 3 and b = 2 the sum is 9 + 3 + 18 = 30.
// Widening to 64 bits comes before each product, so large dimensions do not overflow 32 bits.
int64_t ucmScoreStateSize(int32_t a, int32_t b) {
  int64_t c = a + int64_t{a} * (a + 1) / 2;
  if (b > 0) c += int64_t{b} * (b + 1) / 2 + int64_t{b} * (b + 2 * int64_t{a} + 1);
  return c;
}

int32_t ucmNewScoreWork(const UcmSpan& span, const UcmDescription& description, HostPool* pool,
                        UcmScoreState* out) {
  *out = UcmScoreState{};
  UcmDescription* copy = nullptr;
  if (ucmSpecToEngine(pool, &description, -1, nullptr, &copy) != 0) return kUcmNoMemory;
  // The data alone: the caller's lead is left as it is and not run.
  auto* dataOnly = allocate<UcmSpan>(pool, 1);
  auto* s = allocate<UcmStateSpace>(pool, 1);
  if (dataOnly == nullptr || s == nullptr) return kUcmNoMemory;
  *dataOnly = span;
  dataOnly->lead = 0;
  if (int32_t st =
          ucmBuildForParams(*dataOnly, copy->ucm, pool, nullptr, nullptr, *s, kUcmBuildExtended);
      st != 0)
    return st;
  WorkModel& m = s->model;
  if (int32_t st = ucmRefreshSystem(m); st != 0) return st;
  // This points into the caller's description, not into the copy, so that description must outlive
  // the record.
  out->description = &description.ucm;
  out->timePoints = span.n;
  out->a = m.filterData.stateDimension;
  out->b = m.filterData.diffuseCount;
  // Sized for the case where the diffuse part stays unresolved, which is the larger one. The hook
  // can only lower c, so its copies need no new allocation.
  out->c = static_cast<int32_t>(ucmScoreStateSize(out->a, out->b));
  out->stateBlock = allocate<double>(pool, out->c);
  if (out->stateBlock == nullptr) return kUcmNoMemory;
  FilterRun& run = m.filterRun;
  run.gradientRun = 0;
  run.userContext = out;
  run.endOfData = keepScoreState;
  m.filterSystem.modelState = nullptr;
  const int32_t st = ssnDiffuseFilter(&m.filterSystem, &m.filterData, &run);
  // The hook and its context serve this one run. Clearing them keeps the model from holding a
  // pointer to the caller's record.
  run.endOfData = nullptr;
  run.userContext = nullptr;
  const FilterWorkspace* w = m.workspace;
  if (w != nullptr) {
    out->diffuseFlag = w->stillDiffuse ? 1 : 0;
    // out->b is read after the run, when the hook may already have set it to 0.
    out->diffuseCount = w->stillDiffuse ? out->b : 0;
    out->observations = w->totals.observations;
  }
  return st;
}

int32_t ucmGetComponentOutputs(const UcmDescription& description, const UcmSpan& span,
                               const UcmRawInputs& inputs, HostPool* pool, UcmScoreSnapshot** out) {
  *out = nullptr;
  auto* snapshot = allocate<UcmScoreSnapshot>(pool, 1);
  if (snapshot == nullptr) return kUcmNoMemory;
  const int32_t k = std::max(inputs.count, 0);
  snapshot->inputCount = k;
  snapshot->transforms = allocate<UcmScoreTransform>(pool, k + 1);
  snapshot->differencing = allocate<UcmXDif>(pool, k);
  snapshot->tails = allocate<double*>(pool, k);
  snapshot->tailLengths = allocate<int32_t>(pool, k);
  if (snapshot->transforms == nullptr || snapshot->differencing == nullptr ||
      snapshot->tails == nullptr || snapshot->tailLengths == nullptr)
    return kUcmNoMemory;
  if (description.yxTrans != nullptr) {
    // The smaller count keeps the loop inside both the description's series and the k + 1 slots;
    // slots left over stay zero-filled.
    const int32_t count = std::min(description.seriesCount, k + 1);
    for (int32_t i = 0; i < count; ++i) {
      const SpecTransform& from = description.yxTrans[i];
      snapshot->transforms[i] = UcmScoreTransform{from.code, from.option, from.parameter};
    }
  }
  for (int32_t j = 0; j < k && j < description.inputCount && description.XDif != nullptr; ++j) {
    const UcmXDif& from = description.XDif[j];
    UcmXDif& to = snapshot->differencing[j];
    to = from;
    // The struct copy brought the description's list pointer along. It is cleared so that the
    // snapshot holds its own list, or none.
    to.difList = nullptr;
    if (from.ndif > 0 && from.difList != nullptr) {
      to.difList = allocate<int32_t>(pool, from.ndif);
      if (to.difList == nullptr) return kUcmNoMemory;
      std::copy_n(from.difList, from.ndif, to.difList);
    }
    // Delay 2 with lags 1 and 12 gives a tail of 15 values.
    int64_t tail = std::max(from.delay, 0);
    for (int32_t l = 0; l < to.ndif && to.difList != nullptr; ++l) tail += to.difList[l];
    if (tail < 1 || inputs.values == nullptr || inputs.values[j] == nullptr) continue;
    // The tail ends at the span's last data point; values before the series are missing.
    double* values = allocate<double>(pool, tail);
    if (values == nullptr) return kUcmNoMemory;
    for (int64_t i = 0; i < tail; ++i) {
      // With spanEnd 10 and a tail of 15, at runs from -5 to 9, so the first five values are
      // missing.
      const int64_t at = inputs.spanEnd - tail + i;
      values[i] = at >= 0 && at < inputs.n ? inputs.values[j][at] : kRtMissing;
    }
    snapshot->tails[j] = values;
    snapshot->tailLengths[j] = static_cast<int32_t>(tail);
  }
  if (ucmFillScoreComponents(description.ucm, pool, &snapshot->components) != 0)
    return kUcmNoMemory;
  *out = snapshot;
  // The snapshot is handed out before the filter runs, so a nonzero status from here comes with
  // *out set, while the earlier failures leave it null.
  return ucmNewScoreWork(span, description, pool, &snapshot->state);
}
