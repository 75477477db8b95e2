# Reference values of run_drav_lag_test.cpp: the model of examples/programs/lag_panel_probit.tm,
# y on x and the lag effect of dc (period t, group subject, one lag), on a design built here by
# hand. The lag columns of an observation are the indicators of the level that dc had in the
# observation of the same subject one period earlier (periods counted as the levels of t, levels
# of dc in sorted order: hi, lo, mid). In the first period (t's first level) there is no earlier
# period and the columns are 0; when the subject has no observation in the period before, the
# observation has no lagged level and is left out. glm (probit) fits the binary outcome and
# MASS::polr (probit) the ordinal yo, both with a tolerance far below the test's; the
# script prints the estimates, standard errors, log likelihoods and the largest score component
# of each fit (its maximum), at the data's units and with x in thousandths (x * 1000).
# Run: Rscript tests/e2e/run_drav_lag_reference.R
library(MASS)
d <- read.csv("examples/data/lag_panel.csv", stringsAsFactors = FALSE)
periods <- sort(unique(d$t))
p <- match(d$t, periods)  # period level, 1-based
key <- paste(d$subject, p)
earlier <- match(paste(d$subject, p - 1), key)
levels <- sort(unique(d$dc))
lagged <- matrix(0, nrow(d), length(levels), dimnames = list(NULL, paste0("lagdc", levels)))
keep <- p == 1 | !is.na(earlier)
for (i in which(p > 1 & keep)) lagged[i, match(d$dc[earlier[i]], levels)] <- 1
cat("observations", sum(keep), "of", nrow(d), "\n")
X <- cbind(Intercept = 1, x = d$x, lagged)[keep, ]
y <- d$y[keep]
yo <- d$yo[keep]
show <- function(label, values, digits) cat(label, format(values, digits = digits), "\n")
for (unit in c(1, 1000)) {
  Xu <- X
  Xu[, "x"] <- Xu[, "x"] * unit
  # glm with the intercept among the columns: the lag columns are not collinear with it, since
  # the first period's rows are 0 in all of them.
  f <- glm(y ~ 0 + Xu, family = binomial(link = "probit"),
           control = glm.control(epsilon = 1e-14, maxit = 100))
  b <- coef(f)
  eta <- drop(Xu %*% b)
  score <- colSums(Xu * (y * dnorm(eta) / pnorm(eta) - (1 - y) * dnorm(eta) / pnorm(-eta)))
  # Standard errors from the observed information (the negative Hessian of log L), which is
  # what the procedure inverts; glm's vcov is the expected information's inverse.
  l1 <- dnorm(eta) / pnorm(eta)
  l0 <- dnorm(eta) / pnorm(-eta)
  curvature <- ifelse(y == 1, l1 * (l1 + eta), l0 * (l0 - eta))
  observed <- crossprod(Xu * curvature, Xu)
  cat("binary, x times", unit, "\n")
  show("estimates", b, 15)
  show("stderrs", sqrt(diag(solve(observed))), 12)
  show("loglik", as.numeric(logLik(f)), 15)
  show("largest score", max(abs(score)), 3)
  # The ordinal model: P(yo <= j) = Phi(zeta_j - x b); polr has no intercept.
  o <- polr(factor(yo) ~ Xu[, -1], method = "probit", Hess = TRUE,
            control = list(reltol = 1e-15, maxit = 1000))
  # The procedure's parameters: Intercept = -zeta1 and _Limit2 = zeta2 - zeta1 (the distance
  # between the cuts), with their standard errors from polr's covariance.
  v <- vcov(o)
  k <- length(coef(o))
  cat("ordinal, x times", unit, "\n")
  show("Intercept", -o$zeta[1], 15)
  show("coefficients", coef(o), 15)
  show("_Limit2", o$zeta[2] - o$zeta[1], 15)
  show("stderrs Intercept", sqrt(v[k + 1, k + 1]), 12)
  show("stderrs coefficients", sqrt(diag(v))[1:k], 12)
  show("stderrs _Limit2", sqrt(v[k + 1, k + 1] + v[k + 2, k + 2] - 2 * v[k + 1, k + 2]), 12)
  show("loglik", as.numeric(logLik(o)), 15)
}
