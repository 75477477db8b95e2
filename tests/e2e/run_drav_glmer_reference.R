# Reference fit of run_drav_glmer_test.cpp: a probit of the presence of H. influenzae
# (examples/data/bacteria.csv, from MASS::bacteria) on the week and the treatment arm with a
# child-level random intercept, by lme4's adaptive Gauss-Hermite quadrature with 20 points.
# The estimates, their standard errors, the intercept's standard deviation and the log
# likelihood are printed; the standard deviation's standard error comes from the numerical
# Hessian of the deviance in lme4's (theta, beta) parametrisation.
# Run: Rscript tests/e2e/run_drav_glmer_reference.R
suppressMessages(library(lme4))
b <- read.csv("examples/data/bacteria.csv")
fit <- glmer(y ~ week + drug + drugplus + (1 | subject), data = b,
             family = binomial("probit"), nAGQ = 20,
             control = glmerControl(optimizer = "bobyqa", optCtrl = list(maxfun = 1e5)))
print(cbind(estimate = fixef(fit), stdErr = sqrt(diag(as.matrix(vcov(fit))))), digits = 10)
theta <- getME(fit, "theta")
hess <- fit@optinfo$derivs$Hessian
covariance <- 2 * solve(hess)  # the Hessian is of the deviance, -2 log L
cat(sprintf("sd %.10f stdErr %.10f\n", theta, sqrt(covariance[1, 1])))
cat(sprintf("logLik %.10f\n", as.numeric(logLik(fit))))
