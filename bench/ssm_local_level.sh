#!/bin/bash
# The local level model on n = 10^5 (bench/make_local_level.py): `tidemark run` of the SSM
# procedure's fit and of its fixed-parameter run (INPARM$) with each binary given, against R's
# StructTS and statsmodels (scripts beside), pinned to one core, the runs interleaved, three
# repeats; prints each time and the medians.
#   bench/ssm_local_level.sh [--core 13] [--repeats 3] TIDEMARK...
set -euo pipefail
core=13
repeats=3
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --core) core=$2; shift 2 ;;
    --repeats) repeats=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
/usr/bin/python3 "$here/make_local_level.py" "$dir"
cat > "$dir/fit.tm" <<TM
libname b '$dir';
proc ssm data=b.local_level;
   trend level(rw);
   irregular wn;
   model y = level wn;
run;
TM
cat > "$dir/fixed.tm" <<TM
libname b '$dir';
proc ssm data=b.local_level inparm\$=b.local_level_parms;
   trend level(rw);
   irregular wn;
   model y = level wn;
run;
TM
timing_dir=$dir
. "$here/process_timing.sh"
declare -A times
for ((r = 1; r <= repeats; ++r)); do
  for bin in "$@"; do
    times["$bin fit"]+=" $(seconds "$bin fit" taskset -c "$core" "$bin" run "$dir/fit.tm")"
    grep -E "Level Variance|^wn " "$dir/out" | sed "s|^|  $bin: |" | head -2
    times["$bin fixed"]+=" $(seconds "$bin fixed" taskset -c "$core" "$bin" run "$dir/fixed.tm")"
  done
  times["StructTS process"]+=" $(seconds "StructTS process" taskset -c "$core" /usr/bin/Rscript "$here/ssm_local_level_structts.R" "$dir/local_level.csv")"
  sed 's/^/  /' "$dir/out"
  times["statsmodels process"]+=" $(seconds "statsmodels process" taskset -c "$core" /usr/bin/python3 "$here/ssm_local_level_statsmodels.py" "$dir/local_level.csv")"
  sed 's/^/  /' "$dir/out"
done
for key in "${!times[@]}"; do
  median=$(echo ${times[$key]} | tr ' ' '\n' | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
  echo "$key: median $median s of${times[$key]}, peak memory $(peak_mib "$key") MiB"
done | sort
