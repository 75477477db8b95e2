# Reference values of run_drav_scale_test.cpp: the Tobit of affairs (601 respondents, 451 at the
# lower limit 0) on age, yearsmarried, religiousness and rating, fitted by survival::survreg
# (gaussian, left-censored at 0; the standard error of the scale by the delta method from that of
# log(scale)). The fits at the other units of the response (and of age) are the same fit after a
# change of variables: estimates and standard errors times the unit (divided by it for the
# coefficient of a rescaled regressor), log L less (uncensored count) * log(unit). The loop below
# refits at each unit and prints the largest relative departure from that rule: below 1e-14 up
# to 1e5; at 1e6 and 1e9 survreg itself stops short (log L -2782.10 at 1e6 where the rule gives
# -2778.73, and no covariance), so the rule, not a refit, is the reference there.
# Run: Rscript tests/e2e/run_drav_scale_reference.R
library(survival)
d <- read.csv("examples/data/affairs.csv")
fit <- function(data) {
  f <- survreg(Surv(affairs, affairs > 0, type = "left") ~ age + yearsmarried + religiousness +
                 rating, data = data, dist = "gaussian",
               control = survreg.control(rel.tolerance = 1e-13, maxiter = 200))
  se <- sqrt(diag(vcov(f)))
  list(est = c(coef(f), f$scale), se = c(se[1:5], f$scale * se[6]), loglik = f$loglik[2])
}
unit <- fit(d)
cat("uncensored", sum(d$affairs > 0), "\n")
cat("estimates", format(unit$est, digits = 15), "\n")
cat("stderrs", format(unit$se, digits = 12), "\n")
cat("loglik", format(unit$loglik, digits = 15), "\n")
for (s in c(1e-6, 1e-3, 1e3, 1e5, 1e6, 1e9)) {
  e <- d
  e$affairs <- d$affairs * s
  f <- fit(e)
  dev <- max(abs(f$est / (unit$est * s) - 1), abs(f$se / (unit$se * s) - 1),
             abs((f$loglik + sum(d$affairs > 0) * log(s)) / unit$loglik - 1))
  cat("scale", s, "largest relative departure", format(dev, digits = 3), "log L",
      format(f$loglik, digits = 12), "rule", format(unit$loglik - sum(d$affairs > 0) * log(s),
                                                    digits = 12), "\n")
}
e <- d
e$age <- d$age * 1e6
f <- fit(e)
cat("age scaled by 1e6: age estimate", format(f$est[2], digits = 15), "stderr",
    format(f$se[2], digits = 12), "loglik", format(f$loglik, digits = 15), "\n")
