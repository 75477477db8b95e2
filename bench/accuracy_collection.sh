#!/bin/sh
# The collection's accuracy and speed side by side with R's auto.arima and ets, in one command
# from the repository's top (after `scripts/build tidemark`; `scripts/setup --bench` installs R
# and its forecast package):
#
#   bench/accuracy_collection.sh [OUT_DIR [more options of bench/collection_bench.py]]
#
# It exports the collection (the 31 classic series of R's datasets and forecast packages and the
# short series of bench/data/short_series) into OUT_DIR/collection, runs ours and R's two fits
# interleaved series by series on one core, the least of two runs of each, and writes
# OUT_DIR/results.csv (one row a series) and OUT_DIR/report.md: the timing table, the per-series
# MASE, sMAPE and 95% coverage of ours, auto.arima, ets and the average of R's two, the summary
# of each group and of all, and the series whose chosen model changed since
# bench/accuracy_baseline.csv. OUT_DIR defaults to /tmp/tidemark_accuracy.
#
# Environment: TIDEMARK (the command, default build/bin/tidemark), TM_BENCH_CORE (the core both
# sides are pinned to, default 5), TM_BENCH_REPEAT (runs of each side, the least kept, default 2).
# Only the short series: bench/accuracy_collection.sh /tmp/short --group short
set -eu
out=${1:-/tmp/tidemark_accuracy}
[ $# -gt 0 ] && shift
here=$(dirname "$0")
mkdir -p "$out"
[ -f "$here/accuracy_baseline.csv" ] && set -- --baseline "$here/accuracy_baseline.csv" "$@"
Rscript "$here/collection_export.R" "$out/collection" >&2
python3 "$here/collection_bench.py" "$out/collection" "$out/results.csv" \
    --tidemark "${TIDEMARK:-build/bin/tidemark}" --core "${TM_BENCH_CORE:-5}" \
    --repeat "${TM_BENCH_REPEAT:-2}" --interleave "$@" \
    >"$out/report.md"
echo "results: $out/results.csv, report: $out/report.md" >&2
