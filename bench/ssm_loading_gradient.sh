#!/usr/bin/env bash
# The gradient of PARMS parameters that enter the loadings, by the state space procedure's main
# path: a two-factor model of 8 series (300 time points, seeded numpy draws), each series loading
# the two random-walk factors through PARMS coefficients (15 loadings) with its own irregular
# (8 variances). Times `tidemark run` of the fit with each binary given (say, one built before and
# one after a change to the gradient), then with NOADJOINT$ (every row by the sensitivity
# recursions) on the last; prints the wall seconds, the iterations and the log likelihood of each.
# Usage: bench/ssm_loading_gradient.sh [TIDEMARK ...]   (default build/bin/tidemark)
set -euo pipefail
cd "$(dirname "$0")/.."
binaries=("$@")
[ ${#binaries[@]} -eq 0 ] && binaries=(build/bin/tidemark)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
work = sys.argv[1]
rng = np.random.default_rng(7)
n, k = 300, 8
f = np.cumsum(rng.normal(size=(n, 2)), axis=0)
L = rng.uniform(0.3, 1.5, size=(k, 2))
L[0, 1] = 0.0
y = f @ L.T + rng.normal(scale=0.8, size=(n, k))
with open(f"{work}/factors.csv", "w") as out:
    out.write("t," + ",".join(f"y{i + 1}" for i in range(k)) + "\n")
    for t in range(n):
        out.write(f"{t + 1}," + ",".join(f"{v:.6f}" for v in y[t]) + "\n")
for option in ("", " noadjoint$"):
    parms = " ".join(["a1 0.5"] + [f"a{i + 1} 0.5 b{i + 1} 0.5" for i in range(1, k)])
    lines = [f"libname b '{work}';", f"proc ssm data=b.factors maxiter=1000{option};", " id t;",
             f" parms {parms};", " state f(2) t(g)=(1 0 0 1) cov(d)=(1 1) a1(2);",
             " comp c1 = (a1) * f[1]; irregular e1;"]
    lines += [f" comp c{i + 1} = (a{i + 1} b{i + 1}) * f; irregular e{i + 1};" for i in range(1, k)]
    lines += [f" model y{i + 1} = c{i + 1} e{i + 1};" for i in range(k)] + ["run;"]
    name = "noadjoint" if option else "adjoint"
    open(f"{work}/{name}.tm", "w").write("\n".join(lines) + "\n")
PY

echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| binary | gradient | seconds | iterations | diffuse log likelihood |"
echo "|---|---|---|---|---|"
run() {
  local binary=$1 program=$2
  /usr/bin/time -f "%e" -o "$work/time.txt" "$binary" run "$work/$program.tm" >"$work/out.txt" 2>&1
  local iterations likelihood
  iterations=$(grep -oE "after [0-9]+ iterations" "$work/out.txt" | grep -oE "[0-9]+" || echo "?")
  likelihood=$(grep -E "^Diffuse Log Likelihood" "$work/out.txt" | awk '{print $NF}')
  echo "| $binary | $program | $(cat "$work/time.txt") | $iterations | $likelihood |"
}
for binary in "${binaries[@]}"; do run "$binary" adjoint; done
run "${binaries[-1]}" noadjoint
