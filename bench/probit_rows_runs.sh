#!/usr/bin/env bash
# The whole run of a probit of ROWS observations on 10 regressors (bench/make_probit_rows.py,
# seeded), two builds interleaved on one pinned core: the wall-clock seconds and peak memory of
# each run (/usr/bin/time, with its user seconds), then the median of each build, and whether their listings agree.
# Usage: bench/probit_rows_runs.sh BEFORE_TIDEMARK AFTER_TIDEMARK [repeats] [core] [rows]
set -euo pipefail
cd "$(dirname "$0")/.."
before=$(realpath "$1")
after=$(realpath "$2")
repeats=${3:-3}
core=${4:-14}
rows=${5:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/make_probit_rows.py "$work" "$rows"

echo "rows $rows, core $core, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 1; r <= repeats; ++r)); do
  for build in before after; do
    binary=$before
    [[ $build == after ]] && binary=$after
    /usr/bin/time -f "%e %M %U" -o "$work/time.txt" taskset -c "$core" "$binary" run \
      "$work/probit_rows.tm" >"$work/$build.out" 2>"$work/$build.err"
    read -r seconds kbytes user <"$work/time.txt"
    echo "$build $seconds $kbytes $user" >>"$work/times.txt"
    printf '%-6s run %d  %7.2f s (%.2f s user)  %7.1f MiB\n' "$build" "$r" "$seconds" "$user" \
      "$(echo "$kbytes / 1024" | bc -l)"
  done
  cmp -s "$work/before.out" "$work/after.out" || echo "the listings of run $r differ"
done
# median VALUES...: the middle of the sorted values.
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for build in before after; do
  seconds=$(median $(awk -v b="$build" '$1 == b { print $2 }' "$work/times.txt"))
  kbytes=$(median $(awk -v b="$build" '$1 == b { print $3 }' "$work/times.txt"))
  user=$(median $(awk -v b="$build" '$1 == b { print $4 }' "$work/times.txt"))
  printf '%-6s median %7.2f s (%.2f s user)  %7.1f MiB\n' "$build" "$seconds" "$user" \
    "$(echo "$kbytes / 1024" | bc -l)"
done
