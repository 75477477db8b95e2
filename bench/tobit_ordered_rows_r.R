# R's fits of the data sets of make_tobit_ordered_rows.py: the whole process (time it with
# /usr/bin/time) reads the CSV and fits the model; it prints the fit's own seconds, the log
# likelihood and the estimates with their standard errors in the procedure's parametrisation,
# to compare with its listing.
#   tobit:   survival::survreg(Surv(y, y > 0, type = "left") ~ ., dist = "gaussian"); _Sigma is
#            the scale (its standard error by the delta method from that of log scale)
#   ordered: MASS::polr(factor(y) ~ ., method = "probit"); the procedure's intercept is -zeta1
#            and its _Limit2 is zeta2 - zeta1 (standard errors from the covariance of the zetas)
# Usage: Rscript bench/tobit_ordered_rows_r.R FILE.csv tobit|ordered [intercept]
args <- commandArgs(trailingOnly = TRUE)
frame <- read.csv(args[1])
kind <- args[2]
interceptOnly <- length(args) > 2 && args[3] == "intercept"
suppressMessages(library(if (kind == "tobit") "survival" else "MASS", character.only = TRUE))
# survreg's default tolerance gives the procedure's estimates to 1e-6; polr's optim (BFGS)
# needs a relative tolerance of 1e-14 for that (its default, 1e-8, stops about 1e-4 away).
started <- proc.time()[["elapsed"]]
if (kind == "tobit") {
  f <- if (interceptOnly) Surv(y, y > 0, type = "left") ~ 1 else Surv(y, y > 0, type = "left") ~ .
  fit <- survreg(f, data = frame, dist = "gaussian")
  v <- vcov(fit)
  k <- length(coef(fit))
  estimates <- c(coef(fit), `_Sigma` = fit$scale)
  errors <- c(sqrt(diag(v))[1:k], fit$scale * sqrt(v[k + 1, k + 1]))
  logLik <- fit$loglik[2]
} else {
  frame$y <- factor(frame$y)
  fit <- if (interceptOnly) polr(y ~ 1, data = frame, method = "probit", Hess = TRUE)
         else polr(y ~ ., data = frame, method = "probit", Hess = TRUE,
                   control = list(reltol = 1e-14, maxit = 1000))
  v <- vcov(fit)
  b <- coef(fit)
  z <- fit$zeta
  k <- length(b)
  # (-zeta1, b, zeta2 - zeta1) = A (b, zeta1, zeta2)
  a <- matrix(0, k + 2, k + 2)
  a[1, k + 1] <- -1
  if (k > 0) for (j in 1:k) a[j + 1, j] <- 1
  a[k + 2, k + 1] <- -1
  a[k + 2, k + 2] <- 1
  estimates <- c(Intercept = -z[[1]], b, `_Limit2` = z[[2]] - z[[1]])
  errors <- sqrt(diag(a %*% v %*% t(a)))
  logLik <- as.numeric(logLik(fit))
}
elapsed <- proc.time()[["elapsed"]] - started
cat(sprintf("fit %.3f s, log L %.6f\n", elapsed, logLik))
for (j in seq_along(estimates))
  cat(sprintf("%-10s % .8f %.8f\n", names(estimates)[j], estimates[[j]], errors[[j]]))
