#!/usr/bin/env bash
# The whole runs of a Tobit and an ordered probit of ROWS observations on 10 regressors
# (bench/make_tobit_ordered_rows.py, seeded) by two builds and their intercept-only runs, with
# R (survreg for the Tobit, polr for the ordered probit) and statsmodels (OrderedModel) on the
# same rows, interleaved on one pinned core: wall seconds, user seconds and peak memory of each
# process (/usr/bin/time), the peers' own seconds for the fit, then the medians, and whether
# the two builds' listings agree. The fit alone of a build is its run minus its intercept-only
# run. At the end, whether the estimates agree with the peers' to 1e-6
# (bench/limdep_rows_agreement.py); KEEP=1 keeps the listings in the work folder.
# Usage: bench/tobit_ordered_rows_runs.sh BEFORE_TIDEMARK AFTER_TIDEMARK [repeats] [core] [rows]
set -euo pipefail
cd "$(dirname "$0")/.."
before=$(realpath "$1")
after=$(realpath "$2")
repeats=${3:-3}
core=${4:-11}
rows=${5:-100000}
bench=$(pwd)/bench
work=$(mktemp -d)
[[ ${KEEP:-0} == 1 ]] || trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/make_tobit_ordered_rows.py "$work" "$rows"

# timed LABEL OUTPUT COMMAND...: one pinned process; appends "LABEL wall kbytes user fit".
timed() {
  local label=$1 output=$2
  shift 2
  /usr/bin/time -f "%e %M %U" -o "$work/time.txt" taskset -c "$core" "$@" >"$output" 2>"$output.err"
  local seconds kbytes user fit
  read -r seconds kbytes user <"$work/time.txt"
  fit=$(awk '/^fit / { print $2 }' "$output")
  echo "$label $seconds $kbytes $user ${fit:--}" >>"$work/times.txt"
}

echo "rows $rows, core $core, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 1; r <= repeats; ++r)); do
  for kind in tobit ordered; do
    for build in before after; do
      binary=$before
      [[ $build == after ]] && binary=$after
      timed "$kind-$build" "$work/$kind-$build.out" "$binary" run "$work/${kind}_rows.tm"
      timed "$kind-$build-intercept" "$work/$kind-$build-intercept.out" "$binary" run \
        "$work/${kind}_rows_intercept.tm"
    done
    cmp -s "$work/$kind-before.out" "$work/$kind-after.out" ||
      echo "the $kind listings of run $r differ"
    timed "$kind-R" "$work/$kind-R.out" /usr/bin/Rscript "$bench/tobit_ordered_rows_r.R" \
      "$work/${kind}_rows.csv" "$kind"
    if [[ $kind == ordered ]]; then
      timed "$kind-statsmodels" "$work/$kind-statsmodels.out" /usr/bin/python3 \
        "$bench/tobit_ordered_rows_statsmodels.py" "$work/${kind}_rows.csv"
    fi
  done
done
# median VALUES...: the middle of the sorted values.
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column() { awk -v l="$1" -v c="$2" '$1 == l { print $c }' "$work/times.txt"; }
printf '%-28s %8s %8s %9s %8s\n' case "wall s" "user s" "peak MiB" "fit s"
for label in $(awk '{ print $1 }' "$work/times.txt" | awk '!seen[$0]++'); do
  seconds=$(median $(column "$label" 2))
  kbytes=$(median $(column "$label" 3))
  user=$(median $(column "$label" 4))
  fit=$(median $(column "$label" 5))
  [[ $fit == - ]] || [[ -z $fit ]] && fit=-
  printf '%-28s %8.2f %8.2f %9.1f %8s\n' "$label" "$seconds" "$user" "$(echo "$kbytes / 1024" | bc -l)" "$fit"
done
for kind in tobit ordered; do
  for build in before after; do
    whole=$(median $(column "$kind-$build" 2))
    alone=$(median $(column "$kind-$build-intercept" 2))
    printf '%-28s %8.2f  (whole run minus intercept-only run)\n' "$kind-$build fit alone" \
      "$(echo "$whole - $alone" | bc -l)"
  done
done
for peer in tobit-R ordered-R ordered-statsmodels; do
  printf '%-20s ' "$peer"
  /usr/bin/python3 bench/limdep_rows_agreement.py "$work/${peer%%-*}-after.out" "$work/$peer.out" ||
    true
done
