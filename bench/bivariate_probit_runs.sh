#!/usr/bin/env bash
# The bivariate probit at n = 10^4 as a whole `tidemark run` (reading, the quasi-Newton fit, the
# covariance, the tables) against R's optim with the analytic gradient
# (bench/bivariate_probit_r.R, its reading of the file included), on one pinned core, the
# programs interleaved, three repeats; prints each run's seconds and the medians. With two
# tidemark binaries (before and after a change) both are timed.
# Usage: bench/bivariate_probit_runs.sh [core] [tidemark...]
set -euo pipefail
cd "$(dirname "$0")/.."
core=${1:-12}
shift || true
binaries=("$@")
[[ ${#binaries[@]} -eq 0 ]] && binaries=(build/bin/tidemark)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/make_bivariate_probit.py "$work/biprobit.csv" 10000
cat > "$work/biprobit.tm" <<PROGRAM
libname b '$work';
proc drav data=b.biprobit;
   model y1 = x1 x2 x3 / discrete;
   model y2 = x1 x4 / discrete;
run;
PROGRAM

timing_dir=$work
. bench/process_timing.sh

declare -A times
labels=()
for b in "${binaries[@]}"; do labels+=("$b"); done
labels+=(R)
for repeat in 1 2 3; do
  for b in "${binaries[@]}"; do
    t=$(seconds "$b" taskset -c "$core" "$b" run "$work/biprobit.tm")
    grep -q "Log Likelihood" "$work/out" || { cat "$work/out"; exit 1; }
    times[$b]+="$t "
    printf 'repeat %d  %-40s %7.3f s  %s\n' "$repeat" "$b" "$t" \
      "$(grep 'Log Likelihood' "$work/out" | tr -s ' ')"
  done
  t=$(seconds R taskset -c "$core" /usr/bin/Rscript bench/bivariate_probit_r.R "$work/biprobit.csv")
  times[R]+="$t "
  printf 'repeat %d  %-40s %7.3f s  %s\n' "$repeat" "R optim BFGS" "$t" \
    "$(grep 'logLik' "$work/out")"
done
for l in "${labels[@]}"; do
  printf 'median  %-40s %7.3f s  peak %s MiB\n' "$l" "$(echo ${times[$l]} | tr ' ' '\n' | sort -g | sed -n 2p)" "$(peak_mib "$l")"
done
