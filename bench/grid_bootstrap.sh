#!/usr/bin/env bash
# PROC UCM with a 1,000-replication bootstrap of the component variances on the log airline
# basic structural model (level, slope, trigonometric season, irregular; 144 months, lead 12),
# timed as a whole `tidemark run` (reading, estimation, bootstrap, tables, OUTFOR=): in process,
# on 8 worker threads, and under `mpirun -n 4` (one thread a process, then two). Every run's
# OUTFOR= must be the in-process one byte for byte. Prints one line per run: seconds, the load
# average before it, and whether the forecasts matched.
# Usage: bench/grid_bootstrap.sh [build/bin/tidemark] [replications]
set -euo pipefail
cd "$(dirname "$0")/.."
tidemark=${1:-build/bin/tidemark}
replications=${2:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No binding: a process of two threads may use two cores.
mpirun_args=(--allow-run-as-root --oversubscribe --bind-to none -x LSAN_OPTIONS=detect_leaks=0)

program() {  # program THREADS: the step, writing OUTFOR= into $work/out
  cat > "$work/p$1.tm" <<PROGRAM
libname ex '$PWD/examples/data';
proc ucm data=ex.airline_log;
  id date interval=month;
  model logair;
  irregular;
  level;
  slope;
  season length=12 type=trig;
  estimate;
  forecast lead=12 outfor=out.for bootstrap(nrep=$replications seed=123);
  performance nthreads=$1;
run;
PROGRAM
  echo "$work/p$1.tm"
}

timed() {  # timed LABEL COMMAND...: runs it, prints seconds, load and whether OUTFOR= matched
  local label=$1
  shift
  rm -f "$work/out/for.csv"
  local load
  load=$(cut -d' ' -f1 /proc/loadavg)
  local start end
  start=$(date +%s.%N)
  "$@" > "$work/listing.txt" 2>&1
  end=$(date +%s.%N)
  local same=reference
  if [[ -f "$work/reference.csv" ]]; then
    cmp -s "$work/out/for.csv" "$work/reference.csv" && same=identical || same=DIFFERENT
  else
    cp "$work/out/for.csv" "$work/reference.csv"
  fi
  printf '%-28s %8.2f s   load %s   OUTFOR= %s\n' "$label" "$(echo "$end - $start" | bc)" \
    "$load" "$same"
}

mkdir -p "$work/out"
timed "in process" "$tidemark" run "$(program 1)" --lib out="$work/out"
timed "8 threads" "$tidemark" run "$(program 8)" --lib out="$work/out"
timed "mpirun -n 4, 1 thread each" mpirun "${mpirun_args[@]}" -n 4 "$tidemark" run \
  "$(program 1)" --lib out="$work/out"
timed "mpirun -n 4, 2 threads each" mpirun "${mpirun_args[@]}" -n 4 "$tidemark" run \
  "$(program 2)" --lib out="$work/out"
