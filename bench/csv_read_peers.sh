#!/usr/bin/env bash
# The CSV read of a data set of 10^6 rows by 11 columns (bench/make_csv_read_data.py) by the
# host's reader (bench/host_csv_bench), pandas' read_csv and data.table's fread on one thread,
# each pinned to one core, interleaved, three repeats; prints the median wall and CPU seconds of
# the read alone and the median peak resident memory of the whole process.
# Usage: bench/csv_read_peers.sh [ROWS] (after scripts/build host_csv_bench; scripts/setup --bench
# installs the peers). TM_BENCH_CORE picks the core (default 11), TM_BENCH_REPEATS the repeats;
# TM_BENCH_BEFORE=PATH adds the row "before" of another build's host_csv_bench (an older reader).
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
core=${TM_BENCH_CORE:-11}
repeats=${TM_BENCH_REPEATS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/probit_$rows.csv
/usr/bin/python3 bench/make_csv_read_data.py "$data" "$rows"

# One run: "wall cpu peakMB" of the read, or of the process where the peer gives no timer.
run() {
  local name=$1; shift
  local out
  out=$( { /usr/bin/time -f "peak %M" taskset -c "$core" "$@"; } 2>&1 )
  local peak
  peak=$(awk '/^peak/ {printf "%.0f", $2 / 1024}' <<<"$out")
  case $name in
    ours)
      # Google Benchmark's line: BM_ReadCsvFile/real_time  WALL ms  CPU ms  1 ...
      awk -v p="$peak" '/^BM_ReadCsvFile/ {printf "%.3f %.3f %s\n", $2 / 1000, $4 / 1000, p}' <<<"$out" ;;
    *) awk -v p="$peak" '/^read / {print $2, $3, p}' <<<"$out" ;;
  esac
}

declare -A results
names=(ours pandas data.table)
[ -n "${TM_BENCH_BEFORE:-}" ] && names=(before "${names[@]}")
for ((k = 0; k < repeats; ++k)); do
  if [ -n "${TM_BENCH_BEFORE:-}" ]; then
    results[before]+="$(TM_CSV_BENCH_FILE=$data run ours "$TM_BENCH_BEFORE" \
                         --benchmark_min_time=0.001)"$'\n'
  fi
  results[ours]+="$(TM_CSV_BENCH_FILE=$data run ours build/bench/host_csv_bench \
                     --benchmark_min_time=0.001)"$'\n'
  results[pandas]+="$(run pandas /usr/bin/python3 bench/csv_read_pandas.py "$data")"$'\n'
  results[data.table]+="$(run data.table /usr/bin/Rscript bench/csv_read_fread.R "$data")"$'\n'
done

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
printf "%-11s %9s %9s %8s   (%s rows x 11 columns, core %s, %s repeats, medians)\n" \
  reader "wall s" "cpu s" "peak MB" "$rows" "$core" "$repeats"
for name in "${names[@]}"; do
  lines=$(sed '/^$/d' <<<"${results[$name]}")
  printf "%-11s %9s %9s %8s\n" "$name" "$(awk '{print $1}' <<<"$lines" | median)" \
    "$(awk '{print $2}' <<<"$lines" | median)" "$(awk '{print $3}' <<<"$lines" | median)"
done
