#!/usr/bin/env bash
# The automatic forecast of many monthly series through the command itself: `tidemark forecast
# DATA` of COUNT series of 120 months, as the columns of one data set (wide) and as one long
# data set split by its id column (--by id), with 1, 2, 4, 8 and all the processors as workers;
# then R's auto.arima and ets over the first series (bench/many_series_r.R), on one core and
# with parallel::mclapply over the processors; and the wide data set under mpirun on 2 and 4
# processes. Each of our runs' forecasts are checked to be
# the same as the one-worker run's. Prints a table: workers, wall seconds, series per second,
# the speed-up over one worker and the series per second per worker; and the load average.
# Usage: bench/many_series_runs.sh [build/bin/tidemark] [COUNT] [R_PER_CORE]
#   R_PER_CORE: the series R fits per core (default 4; 0 skips R: it takes seconds a series)
set -euo pipefail
cd "$(dirname "$0")/.."
tidemark=$(realpath "${1:-build/bin/tidemark}")
count=${2:-1000}
r_per_core=${3:-4}
processors=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 bench/many_series_make.py "$work/wide.csv" "$work/long.csv" --count "$count"
echo "$count series of 120 months; $processors processors; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| data set | workers | seconds | CPU seconds | series/s | speed-up | series/s a worker |"
echo "|---|---|---|---|---|---|---|"
for layout in wide long; do
  one=""
  for workers in 1 2 4 8 "$processors"; do
    by=()
    [ "$layout" = long ] && by=(--by id)
    out="$work/$layout.$workers.csv"
    /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$tidemark" forecast "$work/$layout.csv" \
      "${by[@]}" --threads "$workers" --quiet --out "$out" >"$work/printed.txt" 2>"$work/err.txt"
    read -r seconds user sys <"$work/time.txt"
    [ -z "$one" ] && one=$seconds
    [ "$layout" = wide ] && [ "$workers" = 1 ] && wide_one=$seconds
    cmp -s "$out" "$work/$layout.1.csv" || echo "WARNING: the forecasts of $workers workers differ"
    awk -v l="$layout" -v w="$workers" -v s="$seconds" -v c="$(echo "$user + $sys" | bc)" \
        -v n="$count" -v o="$one" 'BEGIN {
      printf "| %s | %d | %.2f | %.1f | %.1f | %.2f | %.1f |\n", l, w, s, c, n / s, o / s, n / s / w }'
  done
done
cmp -s "$work/wide.1.csv" "$work/long.1.csv" || echo "WARNING: the wide and long forecasts differ"
# The same on several processes of one launch (each takes its share of the series on the
# processors divided among them; process 0 writes): the forecasts must be the one-worker run's.
if command -v mpirun >/dev/null 2>&1; then
  for ranks in 2 4; do
    out="$work/wide.mpi$ranks.csv"
    /usr/bin/time -f "%e %U %S" -o "$work/time.txt" mpirun --allow-run-as-root --oversubscribe \
      --bind-to none -n "$ranks" "$tidemark" forecast "$work/wide.csv" --quiet --out "$out" \
      >"$work/printed.txt" 2>"$work/err.txt"
    read -r seconds user sys <"$work/time.txt"
    cmp -s "$out" "$work/wide.1.csv" || echo "WARNING: the forecasts of $ranks processes differ"
    awk -v r="$ranks" -v s="$seconds" -v n="$count" -v o="$wide_one" -v p="$processors" 'BEGIN {
      printf "| wide, mpirun -n %d | %d in all | %.2f | - | %.1f | %.2f | %.1f |\n", r, p, s, n / s, o / s, n / s / p }'
  done
fi
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"

if [ "$r_per_core" -gt 0 ]; then
  echo
  export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1
  Rscript bench/many_series_r.R "$work/wide.csv" "$r_per_core" 1
  Rscript bench/many_series_r.R "$work/wide.csv" $((r_per_core * processors)) "$processors"
  echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
fi
