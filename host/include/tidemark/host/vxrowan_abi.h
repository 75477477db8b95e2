// The quantile service `vxrowan`: a statistics object over the columns of a sample table (the
// posterior sample of `vxquarry`, or any table of the same layout) computes each column's mean,
// standard deviation and requested quantiles. Statistics row r describes column r.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"
#include "tidemark/host/vxquarry_abi.h"

extern "C" {

// The failure status of `compute` and `quantiles`; the object's message list says why.
enum : uint32_t { kQuantileStatusFailed = 0x82bfd01cu };

// Quantile definitions of `quantiles`: 1 interpolates linearly between the order statistics
// x(floor(h)) and x(ceil(h)) at h = (n - 1) p (0-based), the default of most statistics systems.
enum : int32_t { kQuantileLinear = 1 };

struct ColumnStatistics;
struct ColumnStatisticsOps {
  // word 0: statistics row `row` (from 0): mean, standard deviation, non-missing count, then
  // the requested quantiles in request order; null when the row does not exist or is not
  // computed. Missing values are left out; a column without values gives missing statistics.
  const double* (*row)(ColumnStatistics* object, int64_t row);
  void (*release)(ColumnStatistics* object);     // word 1
  int32_t (*compute)(ColumnStatistics* object);  // word 2: 0, or kQuantileStatusFailed
  // word 3: the quantiles at `count` probabilities in [0, 1] by definition `method`
  int32_t (*quantiles)(ColumnStatistics* object, const double* probabilities, int32_t count,
                       int32_t method);
};
TM_PIN_WORD(ColumnStatisticsOps, quantiles, 3);

struct ColumnStatistics {
  const ColumnStatisticsOps* ops;  // word 0
  HostMessageSink* messages;       // word 1
  void* state;                     // word 2
};

// The extension (loaded by the name "vxrowan").
struct QuantileExtension {
  uint64_t magic;                               // word 0: kExtensionMagic
  const char* name;                             // word 1: "vxrowan"
  void (*release)(QuantileExtension* service);  // word 2
  ExtensionVersionQuery interfaceVersion;       // word 3
  ExtensionVersionQuery componentVersion;       // word 4
  void* reserved5[4];
  // word 9: a statistics object over `table` (mode 1; null for other modes or on failure),
  // computing with up to `threads` threads. The table must outlive the object.
  ColumnStatistics* (*createStatistics)(QuantileExtension* service, int32_t mode,
                                        const BayesSampleTable* table, int32_t threads);
};
TM_PIN_WORD(QuantileExtension, createStatistics, 9);

}  // extern "C"
