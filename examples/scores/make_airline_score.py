#!/usr/bin/env python3
"""Writes airline_score.xml: the airline model of the logged airline series,
(0,1,1)(0,1,1)12 fitted by conditional least squares, as an XMLIS item-store score document
(content "ZOLMScore") holding the forecast dates of 1961 and the model's ARIMAXScore, which
`tidemark score` forecasts from without the data.

The parameters are R's conditional-sum-of-squares estimates:
  fit <- arima(log(AirPassengers), order = c(0,1,1),
               seasonal = list(order = c(0,1,1), period = 12), method = "CSS")
  coef(fit); fit$sigma2
The score's end state is computed here from the data: the noise series is the doubly
differenced logged series, its one-step predictions come from the MA recursion with the
residuals before the first noise value taken as 0.
"""
import csv
import datetime
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
MA1, SMA1 = -0.37716243911813019, -0.57237906266862126  # R: 1 + theta B convention
SIGMA2 = 0.0013887499030365038
LEAD = 12

with open(os.path.join(HERE, "..", "data", "airline.csv")) as f:
    y = [math.log(float(row["passengers"])) for row in csv.DictReader(f)]

# w_t = (1 - B)(1 - B^12) log y_t
w = [y[t] - y[t - 1] - y[t - 12] + y[t - 13] for t in range(13, len(y))]
# d(B) = (1 + MA1 B)(1 + SMA1 B^12) = 1 + MA1 B + SMA1 B^12 + MA1 SMA1 B^13
ma = [0.0] * 14
ma[0], ma[1], ma[12], ma[13] = 1.0, MA1, SMA1, MA1 * SMA1
e, predict = [], []
for t in range(len(w)):
    p = sum(ma[j] * (e[t - j] if t - j >= 0 else 0.0) for j in range(1, 14))
    predict.append(p)
    e.append(w[t] - p)

r = 13  # max(p, q)
lines = ['<ARIMAXScore Method="CLS" NumInputs="0" lead="%d" version="1.0">' % LEAD,
         '<ResponseState Center="0" ErrorVariance="%.17g" Mu="0" Steady="0" Kalman="0">' % SIGMA2,
         '<Transformation transform="LOG" parameter="." option="MEDIAN"/>',
         '<DifferenceList Number="2">', '<Difference Index="0" Value="1"/>',
         '<Difference Index="1" Value="12"/>', '</DifferenceList>',
         '<ARPolynomial MaxDegree="0">', '<Coefficient Index="0" Value="1"/>', '</ARPolynomial>',
         '<MAPolynomial MaxDegree="13">']
lines += ['<Coefficient Index="%d" Value="%.17g"/>' % (i, c) for i, c in enumerate(ma)]
lines += ['</MAPolynomial>', '<Response NumResponse="13">']
lines += ['<Coefficient Index="%d" Value="%.17g"/>' % (i, v) for i, v in enumerate(y[-13:])]
lines += ['</Response>', '<Noise NumNoise="%d">' % r]
lines += ['<Coefficient Index="%d" Value="%.17g"/>' % (i, v) for i, v in enumerate(w[-r:])]
lines += ['</Noise>', '<Predict NumPredict="%d">' % r]
lines += ['<Coefficient Index="%d" Value="%.17g"/>' % (i, v) for i, v in enumerate(predict[-r:])]
lines += ['</Predict>', '</ResponseState>', '</ARIMAXScore>']
arimax = "\n".join(lines) + "\n"

# The forecast dates: the first of each month of 1961, as days since 1 January 1960.
days = [(datetime.date(1961, m, 1) - datetime.date(1960, 1, 1)).days for m in range(1, 13)]
code = [ord(c) for c in "107"] + [ord("0")] * 15  # model code: third character 7 (ARIMA)


def item(name, body):
    return '<Item name="%s">\n%s</Item>\n' % (name, body)


doc = '<XMLIS version="1.0" content="ZOLMScore" source="ZEBENGINE" semantic="ARIMAXScore">\n'
doc += item("modelInfo",
            item("actLead", "<INT-NUMBER> %d</INT-NUMBER>\n" % LEAD) +
            item("LEAD=", "<INT-NUMBER> %d</INT-NUMBER>\n" % LEAD) +
            item("timeValues", '<Array n="%d" type="real">%s</Array>\n'
                 % (LEAD, " ".join("%d" % d for d in days))) +
            item("INTERVAL=", '<String> "MONTH"</String>\n'))
doc += item("SCORE_1",
            item("XML", "<XML><![CDATA[%s]]></XML>\n" % arimax) +
            item("XDESCR", '<Array n="18" type="char">%s</Array>\n'
                 % " ".join(str(c) for c in code)))
doc += item("ncontrol", "<INT-NUMBER> 0</INT-NUMBER>\n")
doc += item("rootScore", '<String> "SCORE_1"</String>\n')
doc += "</XMLIS>\n"
with open(os.path.join(HERE, "airline_score.xml"), "w") as f:
    f.write(doc)
