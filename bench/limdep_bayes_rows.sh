#!/usr/bin/env bash
# Effective draws per second of the Bayesian probit of ROWS observations on 10 regressors
# (bench/make_probit_rows.py, seeded; normal priors of variance 1e6), ours against MCMCpack's
# MCMCprobit, interleaved on one pinned core: ours is the whole `tidemark run` (the maximum
# likelihood fit, DRAWS kept draws of one chain after 1000 burn-in, the default tables), timed by
# /usr/bin/time; MCMCprobit the same draws after the same burn-in, timed without reading the
# file (bench/limdep_bayes_rows_r.R). coda's effectiveSize of each sample, median over the 11
# coefficients, over the seconds; then the medians over the repeats.
# Usage: bench/limdep_bayes_rows.sh TIDEMARK [repeats] [core] [rows] [draws]
set -euo pipefail
cd "$(dirname "$0")/.."
tidemark=$(realpath "$1")
repeats=${2:-3}
core=${3:-11}
rows=${4:-10000}
draws=${5:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/make_probit_rows.py "$work" "$rows"
cat >"$work/bayes.tm" <<TM
libname b '$work';
proc drav data=b.probit_rows;
   model y = x1-x10 / discrete;
   bayes nbi=1000 nmc=$draws seed=5 outpost=b.post;
   prior _regressors ~ normal(mean=0, var=1e6);
run;
TM
echo "rows $rows, draws $draws, core $core, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 1; r <= repeats; ++r)); do
  /usr/bin/time -f "%e %M" -o "$work/time.txt" taskset -c "$core" "$tidemark" run "$work/bayes.tm" \
    >"$work/ours.out" 2>&1
  read -r ours_seconds ours_kb <"$work/time.txt"
  ours=$(Rscript bench/limdep_bayes_rows_r.R "$work/probit_rows.csv" 0 "$work/post.csv")
  echo "ours $ours_seconds $ours" | tee -a "$work/runs.txt"
  echo "ours $ours_kb" >>"$work/peaks.txt"
  peer=$(/usr/bin/time -f "%M" -o "$work/peer_time.txt" taskset -c "$core" \
    Rscript bench/limdep_bayes_rows_r.R "$work/probit_rows.csv" "$draws")
  echo "peer $peer" | tee -a "$work/runs.txt"
  echo "peer $(cat "$work/peer_time.txt")" >>"$work/peaks.txt"
done
# median VALUES...: the middle of the sorted values.
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for who in ours peer; do
  seconds=$(median $(awk -v w="$who" '$1 == w { print $2 }' "$work/runs.txt"))
  ess=$(median $(awk -v w="$who" '$1 == w { print $3 }' "$work/runs.txt"))
  rate=$(median $(awk -v w="$who" '$1 == w { print $3 / $2 }' "$work/runs.txt"))
  peak=$(awk -v w="$who" '$1 == w && $2 > m { m = $2 } END { printf "%.1f", m / 1024 }' "$work/peaks.txt")
  echo "$who median: $seconds s, effective sample size $ess, $rate effective draws per second, peak memory $peak MiB (the process)"
done
