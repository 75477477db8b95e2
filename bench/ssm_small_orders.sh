#!/bin/bash
# Small state orders on n = 10^5: `tidemark run` of the SSM procedure's fit of a local linear
# trend with white noise (state order 2) on the local level series of bench/make_local_level.py,
# and of a local linear trend, a trigonometric quarterly season and white noise (order 5) on the
# quarterly series of bench/make_bsm.py --period 4, with each binary given, against R's StructTS
# (type "trend" and "BSM") and statsmodels' UnobservedComponents (scripts beside), pinned to one
# core, the runs interleaved, three repeats; prints each time, the estimates and the medians.
#   bench/ssm_small_orders.sh [--core 13] [--repeats 3] [--length 100000] TIDEMARK...
set -euo pipefail
core=13
repeats=3
length=100000
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --core) core=$2; shift 2 ;;
    --repeats) repeats=$2; shift 2 ;;
    --length) length=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
/usr/bin/python3 "$here/make_local_level.py" "$dir" --length "$length"
/usr/bin/python3 "$here/make_bsm.py" "$dir" --length "$length" --period 4
cat > "$dir/trend.tm" <<TM
libname b '$dir';
proc ssm data=b.local_level;
   trend lt(ll);
   irregular wn;
   model y = lt wn;
run;
TM
cat > "$dir/bsm.tm" <<TM
libname b '$dir';
proc ssm data=b.bsm;
   trend growth(ll);
   state season(1) type=season(length=4) cov(d);
   comp seasonal = season[1];
   irregular wn;
   model y = growth seasonal wn;
run;
TM
seconds() { /usr/bin/time -f %e -o "$dir/time" "$@" > "$dir/out" 2>&1; cat "$dir/time"; }
estimates() {
  grep -E "Cov\[1,1\]|Level Variance|Slope Variance|^wn |Diffuse Log Likelihood" "$dir/out" |
    sed "s|^|  $1: |"
}
declare -A times
for ((r = 1; r <= repeats; ++r)); do
  for bin in "$@"; do
    times["$bin trend"]+=" $(seconds taskset -c "$core" "$bin" run "$dir/trend.tm")"
    estimates "$bin trend"
    times["$bin bsm"]+=" $(seconds taskset -c "$core" "$bin" run "$dir/bsm.tm")"
    estimates "$bin bsm"
  done
  times["StructTS trend"]+=" $(seconds taskset -c "$core" /usr/bin/Rscript "$here/ssm_small_orders_structts.R" trend "$dir/local_level.csv")"
  sed 's/^/  /' "$dir/out"
  times["StructTS BSM"]+=" $(seconds taskset -c "$core" /usr/bin/Rscript "$here/ssm_small_orders_structts.R" BSM "$dir/bsm.csv")"
  sed 's/^/  /' "$dir/out"
  times["statsmodels trend"]+=" $(seconds taskset -c "$core" /usr/bin/python3 "$here/ssm_small_orders_statsmodels.py" trend "$dir/local_level.csv")"
  sed 's/^/  /' "$dir/out"
  times["statsmodels bsm"]+=" $(seconds taskset -c "$core" /usr/bin/python3 "$here/ssm_small_orders_statsmodels.py" bsm "$dir/bsm.csv")"
  sed 's/^/  /' "$dir/out"
done
for key in "${!times[@]}"; do
  median=$(echo ${times[$key]} | tr ' ' '\n' | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
  echo "$key: median $median s of${times[$key]}"
done | sort
