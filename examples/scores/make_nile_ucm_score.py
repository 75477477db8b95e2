#!/usr/bin/env python3
"""Writes nile_ucm_score.xml: the local level model of the Nile flow (irregular variance 15099,
level variance 1469.1, the estimates of R's StructTS(Nile, "level")) as a UCM score document
(an XMLIS item store with content "UCMScore"), which `tidemark score` forecasts from without
the data.

The final state is the filtered level at the last year with its variance, computed here by the
Kalman filter with the exact diffuse start (after the first year the level is that year's flow
with the irregular's variance). R gives the same state:
  mod <- list(T = matrix(1), Z = 1, h = 15099, V = matrix(1469.1), a = Nile[1],
              P = matrix(15099 + 1469.1), Pn = matrix(15099 + 1469.1))
  attr(KalmanRun(Nile[-1], mod, update = TRUE), "mod")[c("a", "P")]
"""
import csv
import os

HERE = os.path.dirname(os.path.abspath(__file__))
IRREGULAR, LEVEL, LEAD = 15099.0, 1469.1, 10

with open(os.path.join(HERE, "..", "data", "nile.csv")) as f:
    y = [float(row["flow"]) for row in csv.DictReader(f)]
a, p = y[0], IRREGULAR
for value in y[1:]:
    p += LEVEL
    gain = p / (p + IRREGULAR)
    a += gain * (value - a)
    p *= 1 - gain


def item(name, body):
    return f'<Item name="{name}">{body}</Item>\n'


def integer(name, v):
    return item(name, f"<INT-NUMBER> {v}</INT-NUMBER>")


def real(name, v):
    return item(name, f"<REAL-NUMBER> {v!r}</REAL-NUMBER>")


def reals(name, values):
    return item(name, f'<Array n="{len(values)}" type="real">'
                + " ".join(repr(v) for v in values) + "</Array>")


def flags(names):
    return "".join(integer(n, 0) for n in names)


walk = flags(["noest", "set", "init_parm", "checkBreak"])
irregular = item("Irregular", walk + real("variance", IRREGULAR) + flags(
    ["narfact", "nmafact", "p", "sp", "q", "sq", "noestar", "noestsar", "noestma", "noestsma",
     "smult"]))
description = (flags(["nindep", "nx", "nsplreg", "nrand", "nrandGroupSize"]) + item("inputInfo", "")
               + flags(["nfilt", "extraDiffuse_est", "extraDiffuse_for", "syntaxPROFILE",
                        "PROFILE", "noEstCheck", "useUtil", "noSmooth"])
               + integer("irregPresent", 1) + irregular
               + integer("levelPresent", 1) + item("Level", walk + real("variance", LEVEL))
               + flags(["slopePresent", "autoregPresent", "deplagsPresent", "ncycle", "nseason",
                        "ntrseason", "nbseason", "nsplseason", "nstsh", "checkAO",
                        "checkSTBreak"]))
info = (integer("m", 1) + flags(["d", "invalidPrior", "checkEst"])
        + integer("lastTimeIndex", len(y)) + integer("stateInfoL", 1)
        + reals("finalStateInfo", [a]) + reals("finalStateCov", [p]))
storage = (integer("nindep", 0) + item("ucmScoreInfo", info) + item("uv_ucm", description)
           + item("vTrans", item("yxTrans0", flags(["trnscode", "trnsopt"]) + real("trnsparm", 0.0))))
document = ('<XMLIS version="1.0" content="UCMScore" source="ZEBENGINE">\n'
            + item("modelInfo", item("depVar", '<String> "flow"</String>')
                   + item("modelName", '<String> "LEVEL"</String>')
                   + item("modelLabel", '<String> "Local level"</String>'))
            + item("DSInfo", integer("nSymbols", 1)
                   + item("symbols", '<Array n="1" type="string">"flow"</Array>')
                   + integer("nPredict", 0))
            + item("futureXData", integer("lead", LEAD))
            + item("postAdjustData", integer("postLength", 0))
            + item("ucmScoreStorage", storage) + "</XMLIS>\n")
with open(os.path.join(HERE, "nile_ucm_score.xml"), "w") as f:
    f.write(document)
