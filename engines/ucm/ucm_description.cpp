// The engine's deep copy of a model description: fresh component tables (sized to hold at
// least the standard capacities), transforms, differencing lists, dependent-lag filters and
// input records, optionally keeping only some of the inputs.
#include "engines/ucm/ucm_description.h"

#include <algorithm>
#include <cstring>

#include "engines/ucm/input_placement.h"
#include "statespace/pool_slices.h"

using ssn_detail::allocateZeroed;

namespace {

// A zero-filled copy of `count` records of `source` in a table of `capacity` records.
template <typename T>
T* copyTable(HostPool* pool, const T* source, int32_t count, int32_t capacity) {
  T* table = allocateZeroed<T>(pool, std::max({count, capacity, 1}));
  if (table != nullptr && count > 0) std::memcpy(table, source, sizeof(T) * count);
  return table;
}

bool countFits(int32_t count, const void* array) { return count == 0 || (count > 0 && array); }

// The description's counts fit its arrays (a copy reads every counted record).
bool sourceFits(const UcmDescription& d) {
  const uv_ucm& u = d.ucm;
  if (!countFits(d.seriesCount, d.yxTrans) || !countFits(d.inputCount, d.XDif)) return false;
  if (d.seriesCount < d.inputCount + 1 || !countFits(u.nindep, u.inputInfo)) return false;
  if (!countFits(u.nseason, u.Season) || !countFits(u.nbseason, u.BlockSeason) ||
      !countFits(u.ncycle, u.Cycle))
    return false;
  if (u.deplagsPresent && !countFits(u.Deplags.nfactor, u.Deplags.filt)) return false;
  for (int32_t k = 0; k < d.inputCount; ++k)
    if (!countFits(d.XDif[k].ndif, d.XDif[k].difList)) return false;
  for (int32_t f = 0; u.deplagsPresent && f < u.Deplags.nfactor; ++f) {
    const UvFilter& filter = u.Deplags.filt[f];
    if (filter.termCount > 0 && (filter.lags == nullptr || filter.coefficients == nullptr))
      return false;
    if (filter.termCount < 0) return false;
  }
  return true;
}

// Copies the dependent-lag filters with their own lag and coefficient arrays.
bool copyLagFilters(HostPool* pool, uv_ucm& u) {
  if (u.Deplags.nfactor <= 0 || u.Deplags.filt == nullptr) return true;
  const UvFilter* source = u.Deplags.filt;
  auto* filters = allocateZeroed<UvFilter>(pool, u.Deplags.nfactor);
  if (filters == nullptr) return false;
  for (int32_t f = 0; f < u.Deplags.nfactor; ++f) {
    const int32_t n = source[f].termCount;
    filters[f].termCount = n;
    if (n <= 0) continue;
    filters[f].lags = allocateZeroed<int32_t>(pool, n);
    filters[f].coefficients = allocateZeroed<double>(pool, n);
    if (filters[f].lags == nullptr || filters[f].coefficients == nullptr) return false;
    std::memcpy(filters[f].lags, source[f].lags, sizeof(int32_t) * n);
    std::memcpy(filters[f].coefficients, source[f].coefficients, sizeof(double) * n);
  }
  u.Deplags.filt = filters;
  return true;
}

// Copies the transfer-function items with their denominator coefficients (the estimation
// writes its estimates into the copy's items).
bool copyTransferItems(HostPool* pool, uv_ucm& u) {
  if (u.transferInputCount <= 0 || u.transferInputs == nullptr) return true;
  const auto* source = static_cast<const UcmInputItem*>(u.transferInputs);
  auto* items = allocateZeroed<UcmInputItem>(pool, u.transferInputCount);
  if (items == nullptr) return false;
  for (int32_t i = 0; i < u.transferInputCount; ++i) {
    items[i] = source[i];
    const int64_t n = int64_t{source[i].arOrder} + source[i].seasonalArOrder;
    if (source[i].denominator == nullptr || n <= 0) continue;
    items[i].denominator = allocateZeroed<double>(pool, n);
    if (items[i].denominator == nullptr) return false;
    std::memcpy(items[i].denominator, source[i].denominator, sizeof(double) * n);
  }
  u.transferInputs = items;
  return true;
}

// The source inputs the copy keeps, in order: every one, or those whose mask word is 0.
int32_t keptInputs(const UcmDescription& source, int32_t slots, const int32_t* dropMask,
                   bool allInputs, int32_t* kept) {
  int32_t count = 0;
  if (!allInputs && dropMask == nullptr) return 0;
  for (int32_t k = 0; k < source.inputCount && count < slots; ++k) {
    if (allInputs || dropMask[k] == 0) kept[count++] = k;
  }
  return count;
}

}  // namespace

int32_t ucmSpecToEngine(HostPool* pool, const UcmDescription* source, int32_t inputCount,
                        const int32_t* dropMask, UcmDescription** out) {
  if (out == nullptr) return -1;
  *out = nullptr;
  if (pool == nullptr) return -1;
  const bool allInputs = source != nullptr && inputCount == -1;
  if (source != nullptr && !sourceFits(*source)) return -1;
  if (allInputs) inputCount = source->inputCount;
  if (inputCount < 0) return -1;

  auto* copy = allocateZeroed<UcmDescription>(pool, 1);
  if (copy == nullptr) return -1;
  uv_ucm& u = copy->ucm;
  if (source != nullptr) u = source->ucm;
  u.Season =
      copyTable(pool, source ? u.Season : nullptr, source ? u.nseason : 0, kUvSeasonCapacity);
  u.BlockSeason = copyTable(pool, source ? u.BlockSeason : nullptr, source ? u.nbseason : 0,
                            kUvBlockSeasonCapacity);
  u.Cycle = copyTable(pool, source ? u.Cycle : nullptr, source ? u.ncycle : 0, kUvCycleCapacity);
  if (u.Season == nullptr || u.BlockSeason == nullptr || u.Cycle == nullptr) return -1;
  if (!copyLagFilters(pool, u) || !copyTransferItems(pool, u)) return -1;

  copy->seriesCount = inputCount + 1;
  copy->inputCount = inputCount;
  copy->yxTrans = allocateZeroed<SpecTransform>(pool, inputCount + 1);
  copy->XDif = allocateZeroed<UcmXDif>(pool, std::max(inputCount, 1));
  auto* kept = allocateZeroed<int32_t>(pool, std::max(inputCount, 1));
  if (copy->yxTrans == nullptr || copy->XDif == nullptr || kept == nullptr) return -1;
  if (inputCount == 0) copy->XDif = nullptr;
  int32_t keptCount = 0;
  if (source != nullptr) {
    copy->yxTrans[0] = source->yxTrans[0];
    keptCount = keptInputs(*source, inputCount, dropMask, allInputs, kept);
  }

  u.nindep = inputCount;
  // A whole copy keeps where the random-input groups start; a copy of chosen inputs has only
  // fixed ones in front of them.
  u.nx = allInputs ? std::clamp(source->ucm.nx, 0, inputCount) : inputCount;
  u.inputInfo = nullptr;
  if (inputCount > 0) {
    u.inputInfo = allocateZeroed<UvInputInfo>(pool, inputCount);
    if (u.inputInfo == nullptr) return -1;
  }
  for (int32_t slot = 0; slot < keptCount; ++slot) {
    const int32_t k = kept[slot];
    copy->yxTrans[slot + 1] = source->yxTrans[k + 1];
    const UcmXDif& from = source->XDif[k];
    UcmXDif& to = copy->XDif[slot];
    to = from;
    to.difList = nullptr;
    if (from.ndif > 0) {
      to.difList = allocateZeroed<int32_t>(pool, from.ndif);
      if (to.difList == nullptr) return -1;
      std::memcpy(to.difList, from.difList, sizeof(int32_t) * from.ndif);
    }
    if (source->ucm.inputInfo != nullptr && k < source->ucm.nindep)
      u.inputInfo[slot] = source->ucm.inputInfo[k];
  }
  *out = copy;
  return 0;
}
