#!/usr/bin/env bash
# The binary probit's fit alone at several sizes (bench/make_probit_rows.py, seeded, 10
# regressors): ours is the whole `tidemark run` less its intercept-only run (`model y = /
# discrete;`), statsmodels' its own timer around the Newton fit (bench/probit_rows_statsmodels.py,
# with the difference of its two processes beside it), each process pinned to one core,
# interleaved, REPEATS repeats, medians; the peak memory of each whole process.
# Usage: bench/probit_fit_sizes.sh TIDEMARK [repeats] [core] [rows...]   (rows: 10^4 10^5 10^6)
set -euo pipefail
cd "$(dirname "$0")/.."
tidemark=$(realpath "$1")
repeats=${2:-3}
core=${3:-11}
shift $(($# < 3 ? $# : 3))
sizes=("$@")
[[ ${#sizes[@]} -eq 0 ]] && sizes=(10000 100000 1000000)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "core $core, load average $(cut -d' ' -f1-3 /proc/loadavg)"

# timed LABEL COMMAND...: one pinned process; appends "LABEL wall kbytes" to $work/runs (the wall
# seconds by the shell's clock, finer than /usr/bin/time's hundredths) and leaves its output in
# $work/out.
timed() {
  local label=$1 start end kbytes
  shift
  start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$work/time" taskset -c "$core" "$@" >"$work/out" 2>&1
  end=$EPOCHREALTIME
  kbytes=$(cat "$work/time")
  echo "$label $(echo "$end - $start" | bc) $kbytes" >>"$work/runs"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
of() { awk -v l="$1" -v c="$2" '$1 == l { print $c }' "$work/runs"; }

printf '| rows | ours: run, intercept-only run, fit alone | statsmodels: fit (its timer), processes | ratio (statsmodels fit / ours) | peak MiB ours / statsmodels |\n'
printf '|---|---|---|---|---|\n'
for rows in "${sizes[@]}"; do
  data=$work/$rows
  /usr/bin/python3 bench/make_probit_rows.py "$data" "$rows"
  sed 's/model y = x1-x10/model y =/' "$data/probit_rows.tm" >"$data/intercept.tm"
  : >"$work/runs"
  for ((r = 1; r <= repeats; ++r)); do
    timed ours "$tidemark" run "$data/probit_rows.tm"
    timed ours0 "$tidemark" run "$data/intercept.tm"
    timed peer /usr/bin/python3 bench/probit_rows_statsmodels.py "$data/probit_rows.csv"
    awk '/^fit / { print "peerfit", $2 }' "$work/out" >>"$work/runs"
    timed peer0 /usr/bin/python3 bench/probit_rows_statsmodels.py "$data/probit_rows.csv" intercept
  done
  ours=$(median $(of ours 2)); ours0=$(median $(of ours0 2))
  peer=$(median $(of peer 2)); peer0=$(median $(of peer0 2)); peerfit=$(median $(of peerfit 2))
  oursKb=$(median $(of ours 3)); peerKb=$(median $(of peer 3))
  awk -v n="$rows" -v a="$ours" -v b="$ours0" -v p="$peer" -v q="$peer0" -v f="$peerfit" \
      -v m="$oursKb" -v k="$peerKb" 'BEGIN {
    fit = a - b
    printf "| %d | %.4f s, %.4f s, %.4f s | %.4f s; %.3f s, %.3f s (difference %.3f s) | %.2f | %.0f / %.0f |\n",
      n, a, b, fit, f, p, q, p - q, (fit > 0 ? f / fit : 0), m / 1024, k / 1024 }'
done
