// The bootstrap result record: its layout for the components of a BY group's results, the
// accumulation of one replication into it, the merge of two records, and the turning of the
// sums into the results' variances, standard errors and limits.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "ucengine/pelt_records.h"

// A zero-filled record with one accumulator pair per output series of `results` (the series,
// each component present, each coefficient series of the random and spline regressors, the
// four decomposition pairs), each of observations + lead doubles, from `pool`; null when
// memory runs out (what was allocated stays in the pool).
UvcBootstrapResult* uvcNewBootstrapResult(HostPool* pool, const UvcGroupResults& results);

// Doubles of the record's one block of arrays (it starts at series.filtered), laid out as
// uvcNewBootstrapResult lays it out: the record's image without its pointers.
int64_t uvcBootstrapBlockDoubles(const UvcBootstrapResult& result);

// The accumulator pair of the results' component series number `component` (the record was
// laid out for these results); null pointers when the record has none for it.
UvcArrayPair uvcResultPair(const UvcBootstrapResult& result, const UvcGroupResults& results,
                           int32_t component);

// One replication: for every series and time point where the fitted and the replication's
// estimates are both usable and the replication's variance is not negative, adds the variance
// plus the squared difference. The smoothed side is left alone under `filteredOnly`. The
// record's replication count increases by one.
void uvcAccumulateReplication(int32_t filteredOnly, const UvcGroupResults& fitted,
                              const UvcGroupResults& replication, UvcBootstrapResult& result);

// a += b, array by array (replication counts too).
void uvcMergeResults(int32_t filteredOnly, UvcBootstrapResult& a, const UvcBootstrapResult& b);

// The results' variances become the record's sums divided by its replication count (the
// smoothed side unless `noSmoothing`), with their standard errors and the forecast limits.
// -1002 when the record holds no replication (the results are then unchanged).
int32_t uvcApplyBootstrapResult(int32_t noSmoothing, const UvcBootstrapResult& result,
                                UvcGroupResults& results);
