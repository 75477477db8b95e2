"""Compares the estimates and standard errors of a procedure listing with a peer's printed ones
(the lines "NAME estimate stderr" of bench/tobit_ordered_rows_r.R, tobit_ordered_rows_statsmodels.py
and probit_rows_statsmodels.py): prints the largest absolute differences and whether the
estimates agree to TOLERANCE (default 1e-6).

limdep_rows_agreement.py LISTING PEER_OUTPUT [TOLERANCE]
"""
import re
import sys


def ours(path):
    rows, inside = {}, False
    for line in open(path):
        if line.strip().startswith("Parameter") and "Estimate" in line:
            inside = True
            continue
        if inside:
            fields = line.split()
            if not fields:
                if rows:
                    break
                continue
            if fields[0].startswith("---"):
                continue
            rows[fields[0]] = (float(fields[1]), float(fields[3]))
    return rows


def peer(path):
    rows = {}
    for line in open(path):
        m = re.match(r"^(\S+)\s+(-?[0-9.]+(?:e-?\d+)?)\s+([0-9.]+(?:e-?\d+)?)\s*$", line)
        if m:
            name = "Intercept" if m.group(1) == "(Intercept)" else m.group(1)
            rows[name] = (float(m.group(2)), float(m.group(3)))
    return rows


def main():
    a, b = ours(sys.argv[1]), peer(sys.argv[2])
    tolerance = float(sys.argv[3]) if len(sys.argv) > 3 else 1e-6
    common = [k for k in a if k in b]
    if len(common) != len(a):
        print(f"names differ: ours {sorted(a)}, peer {sorted(b)}")
        sys.exit(1)
    de = max(abs(a[k][0] - b[k][0]) for k in common)
    ds = max(abs(a[k][1] - b[k][1]) for k in common)
    verdict = "agree" if de <= tolerance else "DIFFER"
    print(f"{len(common)} estimates {verdict} to {tolerance:g}: largest difference {de:.2e}, "
          f"of the standard errors {ds:.2e}")
    sys.exit(0 if de <= tolerance else 1)


if __name__ == "__main__":
    main()
