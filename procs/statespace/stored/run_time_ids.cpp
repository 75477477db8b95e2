// Time IDs of a BY group of the stored-model and scoring paths.
#include "procs/statespace/stored/run_time_ids.h"

#include <algorithm>
#include <cstring>

#include "procs/common/proc_interval.h"
#include "procs/statespace/frame/message_numbers.h"
#include "runtime/pool_array.h"

namespace ssm {
namespace {

// Fills the status block when there is one and returns -1, so a caller can fail in a single return
// statement. Without `check` the observation count and both numbers are zero, so nothing from an
// earlier failure remains in the block.
int32_t failWith(SspTimeIdStatus* status, int32_t code, int32_t message,
                 const SspIdCheck* check = nullptr) {
  if (status != nullptr) {
    *status = SspTimeIdStatus{code, message, 0, {0, 0}};
    if (check != nullptr) {
      status->observationCount = check->observationCount;
      status->observations[0] = check->observations[0];
      status->observations[1] = check->observations[1];
    }
  }
  return -1;
}

// The run data's view of the layout: the number of time points, the spacings (one common
// spacing when they are all equal) and the values per time point.
void publishLayout(const SspTimePattern& layout, SspRunData& data) {
  data.timeCount = layout.timePoints;
  data.gaps = layout.spacings;
  // Exactly one of the table and the common value carries the information: a null `spacings` means
  // that every gap equals `maxSpacing`, and 0.0 here tells that the table holds the gaps. The
  // block widths below follow the same rule.
  data.commonGap = layout.spacings == nullptr ? layout.maxSpacing : 0.0;
  data.blockWidths = layout.pointCounts;
  data.commonBlockWidth = layout.pointCounts == nullptr ? layout.perPoint : 0;
}

// The ID interval parsed again from its name: 0 and `out` filled, or the parser's status.
int32_t reparseInterval(const procs::ProcInterval& stored, procs::ProcInterval* out) {
  // One byte longer than the stored name and zeroed, so the copy stays terminated even when the
  // name fills its field. The clamp keeps a negative or oversized stored length from driving the
  // copy out of bounds.
  char name[sizeof stored.name + 1] = {};
  const auto length =
      std::clamp<int64_t>(stored.nameLength, 0, static_cast<int64_t>(sizeof stored.name));
  std::memcpy(name, stored.name, static_cast<size_t>(length));
  return procs::ucpParseInterval(name, length, out);
}

}  // namespace

int32_t sspBuildTimeLayout(HostPool* pool, const double* idValues, int32_t n,
                           const double* spacing, int32_t q, SspIdInfo* info,
                           const procs::ProcInterval* interval, SspTimePattern* layout,
                           SspTimeIdStatus* status) {
  // IDs count only together with their spacings; if either is null, both go down as null and the
  // summary is neither filled nor copied to `info`.
  const bool withIds = idValues != nullptr && spacing != nullptr;
  SspTimeIdSummary summary{};
  summary.intervalValid = interval != nullptr && interval->kind != 0 ? 1 : 0;
  const int32_t result = sspBuildTimePattern(pool, withIds ? idValues : nullptr, n,
                                             withIds ? spacing : nullptr, q,
                                             withIds ? &summary : nullptr, layout);
  // The spacing limits are copied even when the build failed, the layout type only after success.
  if (withIds && info != nullptr) {
    info->minSpacing = summary.minSpacing;
    info->maxSpacing = summary.maxSpacing;
    if (result == 0) info->continuous = summary.spacingMode;
  }
  if (result != 0) return failWith(status, kSspTimeIdNoMemory, kMsgGroupNoMemory);
  return 0;
}

int32_t sspTimeIdSetup(SspRunModel& run, SspRunTimeIds& ids) {
  SspRunData& data = run.data;
  ids.firstObservation = nullptr;
  ids.status = SspTimeIdStatus{};
  const int32_t n = std::max(data.rowCount, 0);
  // A model without responses is still laid out as if it had one, so q is never 0.
  const int32_t q = std::max(run.model.responseCount, 1);
  HostPool* pool = run.byPool;
  if (data.idVariable == 0 || data.timeValues == nullptr) {
    const int32_t result =
        sspBuildTimeLayout(pool, nullptr, n, nullptr, q, nullptr, nullptr, &ids.layout,
                           &ids.status);
    if (result == 0) publishLayout(ids.layout, data);
    return result;
  }

  procs::ProcInterval interval{};
  const procs::ProcInterval* used = nullptr;
  if (run.idInfo.intervalValid != 0) {
    // The parser's status goes back as it is, with the status block still zeroed from above.
    if (const int32_t parsed = reparseInterval(run.idInfo.interval, &interval); parsed != 0)
      return parsed;
    used = &interval;
  }
  if (data.spacings == nullptr) {
    data.spacings = rtPoolArray<double>(pool, n);
    if (data.spacings == nullptr)
      return failWith(&ids.status, kSspTimeIdNoMemory, kMsgGroupNoMemory);
  }
  SspIdCheck check{};
  if (!sspCheckIdValues(used, run.idInfo.align, data.timeValues, n, data.spacings, &check)) {
    // Both missing-value faults share code -102 and any other fault gives -103; the message number
    // and the observations come from the check itself.
    const bool missing = check.fault == kSspIdFirstMissing || check.fault == kSspIdLaterMissing;
    return failWith(&ids.status, missing ? kSspTimeIdMissing : kSspTimeIdOrder, check.message,
                    &check);
  }
  // Tested after the ID check, so a bad ID is reported ahead of the pending status, and before the
  // layout, which is then not built.
  if (ids.pendingStatus != 0) return ids.pendingStatus;

  if (sspBuildTimeLayout(pool, data.timeValues, n, data.spacings, q, &run.idInfo, used,
                         &ids.layout, &ids.status) != 0)
    return -1;
  publishLayout(ids.layout, data);
  if (ids.layout.timePoints > 0) {
    // For example, rows with times 1, 1, 2 form two time points whose first rows are 0 and 2. A
    // group without time points keeps the null set at the start.
    ids.firstObservation = sspTimeStartIndex(pool, data.spacings, n, ids.layout.timePoints);
    if (ids.firstObservation == nullptr)
      return failWith(&ids.status, kSspTimeIdNoMemory, kMsgGroupNoMemory);
    // The passes run the program on the first row of each time point, as the main path does.
    data.rowIndex = ids.firstObservation;
  }
  return 0;
}

}  // namespace ssm
