# Reference values of run_drav_response_order_test.cpp: the level orders of a discrete response
# under each ORDER= (DATA: first appearance; FREQ: most frequent first; FORMATTED and INTERNAL:
# by value, a numeric variable without a format of its own by its number), and the binary
# probit of participation on age and education (statsmodels), which models the first level's
# complement: with "no" first the coefficients are those of P(yes), with "yes" first their
# negatives.  Run: /usr/bin/python3 tests/e2e/run_drav_response_order_reference.py
import pandas as pd
import statsmodels.api as sm

data = "examples/data/"
psid = pd.read_csv(data + "psid1976.csv")
affairs = pd.read_csv(data + "affairs.csv")
for name, column in [("psid1976 participation", psid.participation),
                     ("affairs religiousness", affairs.religiousness),
                     ("affairs gender", affairs.gender)]:
    counts = column.value_counts()
    print(name)
    print("  DATA     ", list(dict.fromkeys(column)))
    print("  FREQ     ", list(counts.index), list(counts.values))
    print("  FORMATTED", sorted(column.unique(), key=str) if column.dtype == object
          else sorted(column.unique()))
    print("  INTERNAL ", sorted(column.unique()))

y = (psid.participation == "yes").astype(float)
fit = sm.Probit(y, sm.add_constant(psid[["age", "education"]])).fit(disp=0, tol=1e-12)
print(fit.params.to_string())
# const       -0.708012   age  -0.009219   education  0.104007
