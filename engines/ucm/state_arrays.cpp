// Loadings: the component part of one row, copied to every time point when inputs make the
// loading vary, then the inputs' values of each time point on their coefficient states.
#include "engines/ucm/state_arrays.h"

#include <algorithm>
#include <cstring>

#include "engines/ucm/ucm_status.h"
#include "statespace/pool_slices.h"
#include "statespace/season_block.h"

using ssn_detail::allocateZeroed;

namespace {

// Writes just the nonzero elements, so the row must be zeroed beforehand. The slope gets no
// element: it is not loaded on the observation directly.
void componentOnes(const WorkModel& m, double* row) {
  // An irregular that is not carried has no state to load; the filter records pass its variance as
  // observation noise instead.
  if (m.irregular.present && m.irregular.carried) row[m.irregular.stateIndex] = 1.0;
  if (m.autoreg.present) row[m.autoreg.stateIndex] = 1.0;
  if (m.level.present) row[m.level.stateIndex] = 1.0;
  for (int32_t i = 0; i < m.seasonCount; ++i) {
    const UcmSeasonTerm& s = m.seasons[i];
    if (s.trigonometric) {
      ssnTrigSeasonLoading(row, s.stateIndex, s.length, s.harmonicList());
    } else {
      row[s.stateIndex] = 1.0;
    }
  }
  for (int32_t i = 0; i < m.harmonicSeasonCount; ++i) {
    const UcmSeasonTerm& s = m.harmonicSeasons[i];
    ssnTrigSeasonLoading(row, s.stateIndex, s.length, s.harmonicList());
  }
  for (int32_t i = 0; i < m.blockSeasonCount; ++i) {
    const UcmBlockSeasonTerm& s = m.blockSeasons[i];
    // With a single block, blocks - 1 leaves no pattern to load, so the row stays untouched.
    if (s.blocks < 2) continue;
    if (s.trigonometric) {
      ssnTrigSeasonLoading(row, s.stateIndex, s.blocks, ssnAllHarmonics(s.blocks));
    } else {
      row[s.stateIndex] = 1.0;
    }
  }
  for (int32_t i = 0; i < m.cycleCount; ++i) row[m.cycles[i].stateIndex] = 1.0;
}

// The inputs' values of time t on their coefficient states.
void inputValues(const WorkModel& m, int32_t t, double* row) {
  // The R state inputs come first from firstInputState on, and the remaining inputs follow
  // directly after them. Both sources are row-major by time, and the index is widened to 64 bits
  // before multiplying.
  const int32_t R = m.stateInputCount;
  const int32_t first = m.firstInputState;
  if (R > 0) std::memcpy(row + first, m.stateInputValues + int64_t{t} * R, sizeof(double) * R);
  if (m.inputCount > 0)
    std::memcpy(row + first + R, m.inputValues + int64_t{t} * m.inputCount,
                sizeof(double) * m.inputCount);
}

}  // namespace

void ucmInitStateArrays(WorkModel& m, int32_t runLength) {
  // At least one row is built, even for a run length of 0, and never more than were sized. With
  // loadingRows 120, designRows 110 and runLength 130, T is 120 and rows 110 to 119 keep zeros on
  // the input states.
  const int32_t T = std::clamp(runLength, 1, std::max(m.loadingRows, 1));
  const int32_t rowsWithInputs = std::min(T, m.designRows);
  const bool depLags = m.depLags.present != 0;
  double* store = depLags ? m.signalLoading : m.obsLoading;
  // In the dependent-lag form a row ends just before the dependent state, so its stride is
  // obsStateIndex rather than stateDim.
  const int32_t width = depLags ? m.obsStateIndex : m.stateDim;
  const bool varies = depLags ? m.signalVaries != 0 : m.loadingVaries != 0;
  const int32_t rows = varies ? T : 1;
  std::fill(store, store + int64_t{width} * rows, 0.0);
  componentOnes(m, store);
  // Copied before any input values are written; otherwise those of time 0 would spread to every
  // row.
  for (int32_t t = 1; t < rows; ++t)
    std::memcpy(store + int64_t{t} * width, store, sizeof(double) * width);
  if (varies) {
    for (int32_t t = 0; t < rowsWithInputs; ++t) inputValues(m, t, store + int64_t{t} * width);
  }
  // The observation reads the dependent state alone, so one constant row is enough; the filter
  // records set rowsVary to 0 to match.
  if (depLags) {
    std::fill(m.obsLoading, m.obsLoading + m.stateDim, 0.0);
    m.obsLoading[m.obsStateIndex] = 1.0;
  }
}

int32_t ucmBuildOutputSelectors(HostPool* pool, const uv_ucm& u, WorkModel& m) {
  // (kind, instance, first state, state count) of every component.
  struct Entry {
    int32_t kind, instance, first, count;
  };
  // An upper bound: 4 covers irregular, autoregression, level and slope, and absent ones leave
  // entries unused.
  const int32_t capacity =
      4 + m.seasonCount + m.harmonicSeasonCount + m.blockSeasonCount + m.cycleCount;
  auto* entries = allocateZeroed<Entry>(pool, capacity);
  if (entries == nullptr) return kUcmNoMemory;
  int32_t count = 0;
  if (m.irregular.present && m.irregular.carried)
    entries[count++] = {1, 0, m.irregular.stateIndex, 1};
  if (m.autoreg.present) entries[count++] = {10, 0, m.autoreg.stateIndex, 1};
  if (m.level.present) entries[count++] = {2, 0, m.level.stateIndex, 1};
  if (m.slope.present) entries[count++] = {3, 0, m.slope.stateIndex, 1};
  for (int32_t i = 0; i < m.seasonCount; ++i) {
    const UcmSeasonTerm& s = m.seasons[i];
    // A season that is not trigonometric is read from its first state alone, as in the loading.
    entries[count++] = {4, u.Season[i].sindex, s.stateIndex, s.trigonometric ? s.stateCount : 1};
  }
  for (int32_t i = 0; i < m.harmonicSeasonCount; ++i) {
    const UcmSeasonTerm& s = m.harmonicSeasons[i];
    entries[count++] = {6, u.TrSeason[i].sindex, s.stateIndex, s.stateCount};
  }
  for (int32_t i = 0; i < m.blockSeasonCount; ++i) {
    const UcmBlockSeasonTerm& s = m.blockSeasons[i];
    entries[count++] = {11, i, s.stateIndex, s.trigonometric ? s.blocks - 1 : 1};
  }
  // Each order of a cycle takes two states, so order 2 selects four.
  for (int32_t i = 0; i < m.cycleCount; ++i)
    entries[count++] = {5, i, m.cycles[i].stateIndex, 2 * m.cycles[i].order};
  m.outputSelectors = allocateZeroed<UcmOutputSelector>(pool, count);
  if (m.outputSelectors == nullptr) return kUcmNoMemory;
  for (int32_t e = 0; e < count; ++e) {
    const Entry& entry = entries[e];
    UcmOutputSelector& selector = m.outputSelectors[e];
    selector = UcmOutputSelector{entry.kind, entry.instance, m.stateDim, entry.count, 1, nullptr};
    selector.matrix = allocateZeroed<double>(pool, int64_t{m.stateDim} * entry.count);
    if (selector.matrix == nullptr) return kUcmNoMemory;
    // The matrix is row-major, stateDim rows by count columns. With first 2 and count 2, the ones
    // fall at offsets 4 and 7.
    for (int32_t c = 0; c < entry.count; ++c)
      selector.matrix[int64_t{entry.first + c} * entry.count + c] = 1.0;
  }
  // Set last, so a failed allocation leaves the previous count in place.
  m.outputCount = count;
  return 0;
}
