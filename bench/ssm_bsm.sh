#!/bin/bash
# The basic structural model on n = 10^4 (bench/make_bsm.py): `tidemark run` of the SSM
# procedure's fit of a local linear trend, a trigonometric monthly season and white noise with
# each binary given, against R's StructTS(type = "BSM") and statsmodels' UnobservedComponents
# (scripts beside), pinned to one core, the runs interleaved, three repeats; prints each time,
# the estimates and the medians.
#   bench/ssm_bsm.sh [--core 12] [--repeats 3] TIDEMARK...
set -euo pipefail
core=12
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
/usr/bin/python3 "$here/make_bsm.py" "$dir"
cat > "$dir/fit.tm" <<TM
libname b '$dir';
proc ssm data=b.bsm;
   trend growth(ll);
   state season(1) type=season(length=12) cov(d);
   comp seasonal = season[1];
   irregular wn;
   model y = growth seasonal wn;
run;
TM
timing_dir=$dir
. "$here/process_timing.sh"
declare -A times
for ((r = 1; r <= repeats; ++r)); do
  for bin in "$@"; do
    times["$bin fit"]+=" $(seconds "$bin fit" taskset -c "$core" "$bin" run "$dir/fit.tm")"
    grep -E "Cov\[1,1\]|Level Variance|Slope Variance|^wn |Diffuse Log Likelihood" "$dir/out" |
      sed "s|^|  $bin: |"
  done
  times["StructTS process"]+=" $(seconds "StructTS process" taskset -c "$core" /usr/bin/Rscript "$here/ssm_bsm_structts.R" "$dir/bsm.csv")"
  sed 's/^/  /' "$dir/out"
  times["statsmodels process"]+=" $(seconds "statsmodels process" taskset -c "$core" /usr/bin/python3 "$here/ssm_bsm_statsmodels.py" "$dir/bsm.csv")"
  sed 's/^/  /' "$dir/out"
done
for key in "${!times[@]}"; do
  median=$(echo ${times[$key]} | tr ' ' '\n' | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
  echo "$key: median $median s of${times[$key]}, peak memory $(peak_mib "$key") MiB"
done | sort
