// The stream "ByScoreInfo_S" of a BY group in the scoring store: the group's header image, its
// BY values with their texts, the data window, the time values, the parameter values and the
// filter-state block. The reader checks every stored count against the model's dimensions and
// against the bytes that remain before it allocates, and refuses trailing bytes and images
// whose pointer or padding bytes are not zero (the writer stores zeros there).
#pragma once

#include <cstdint>

#include "procs/statespace/stored/scoring_records.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/vxmarrow_abi.h"

namespace ssm {

inline constexpr char16_t kSspByScoreStream[] = u"ByScoreInfo_S";

// Writes the header's group into the item: 0, -1 for no stream or a header whose counts and
// pointers disagree (nothing is stored that could not be read back), or the item store's
// status. The stream is closed in every case.
int32_t sspWriteByScoreInfo(ItemStoreService* store, ItemStoreItem* item,
                            const SspByScoreHeader& header);

// Reads a group into `header` with arrays from `pool`: 0, -1 for no stream, a malformed stream
// or a failed allocation, or the item store's status. On a failure the header is cleared.
int32_t sspReadByScoreInfo(ItemStoreService* store, ItemStoreItem* item, HostPool* pool,
                           const SspByScoreLimits& limits, SspByScoreHeader& header);

}  // namespace ssm
