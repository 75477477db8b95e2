#!/usr/bin/env bash
# One series of 10^6 values through `tidemark fit` (each engine's built-in specification and
# each model the diagnosis chose), `tidemark diagnose` and the automatic `tidemark forecast`:
# the wall-clock seconds and the peak memory of each run (/usr/bin/time -v), one line a run.
# The series is a random walk (steps of sd 0.1) about 100 plus white noise of sd 1, seeded.
# Usage: bench/million_series_runs.sh [build/bin/tidemark] [threads] [length]
set -euo pipefail
cd "$(dirname "$0")/.."
tidemark=$(realpath "${1:-build/bin/tidemark}")
threads=${2:-3}
length=${3:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work/series.csv" "$length" <<'PYTHON'
import sys
import numpy as np
rng = np.random.default_rng(1)
n = int(sys.argv[2])
y = np.cumsum(rng.normal(0.0, 1.0, n)) * 0.1 + 100.0 + rng.normal(0.0, 1.0, n)
with open(sys.argv[1], "w") as f:
    f.write("y\n")
    f.write("\n".join("%.10g" % v for v in y))
    f.write("\n")
PYTHON

# timed NAME COMMAND...: prints NAME, the seconds, the peak resident memory and the exit code.
timed() {
  local name=$1
  shift
  local status=0
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  local seconds kbytes
  seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  kbytes=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  awk -v n="$name" -v s="$seconds" -v k="$kbytes" -v c="$status" \
    'BEGIN { printf "%-24s %10s  %8.1f MiB  exit %d\n", n, s, k / 1024, c }'
}

echo "length $length, threads $threads, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for engine in esm arima ucm; do
  timed "fit-$engine-builtin" "$tidemark" fit - "$work/series.csv" --engine "$engine" --quiet
done
timed diagnose "$tidemark" diagnose "$work/series.csv" --threads "$threads" --quiet \
  --specs "$work/specs"
for spec in "$work"/specs/*.xml; do
  timed "fit-$(basename "$spec" .xml)" "$tidemark" fit "$spec" "$work/series.csv" --quiet
done
timed forecast "$tidemark" forecast "$work/series.csv" --threads "$threads" --quiet \
  --out "$work/forecast.csv"
grep -h "^NOTE" "$work/diagnose.out" || true
