# What R finds for the selected outcomes of run_drav_no_estimate_test.cpp's
# SelectedOutcomesWithoutAnEstimateEndWithAnError (i = 0 .. 199, x = (i - 100) / 20,
# z = cos(1.3 i), selected s = 1 where sin(2.3 i) + z > 0, the outcome given on the selected rows).
# Run: Rscript tests/e2e/run_drav_selection_exact_fit_reference.R
i <- 0:199
x <- (i - 100) / 20; z <- cos(1.3 * i); s <- as.numeric(sin(2.3 * i) + z > 0)
cat("selected:", sum(s), "of", length(s), "\n")
probit <- glm(s ~ x + z, family = binomial(link = "probit"))
g <- coef(probit)
zg <- drop(cbind(1, x, z) %*% g)
mills <- dnorm(zg) / pnorm(zg)
sel <- s == 1
# The joint log likelihood of the selection model at the probit's gamma, rho = 0 and the outcome's
# exact coefficients: each selected row adds log phi(0) - log sigma, so log L grows without bound
# as sigma goes to 0.
joint <- function(sigma) sum(pnorm(zg[!sel], lower.tail = FALSE, log.p = TRUE)) +
  sum(pnorm(zg[sel], log.p = TRUE) + dnorm(0, log = TRUE) - log(sigma))
for (sigma in 10^-(1:4)) cat(sprintf("log L at sigma = %g: %.4f\n", sigma, joint(sigma)))
for (outcome in list(list("constant 2", rep(2, 200)), list("2 + 3 x", 2 + 3 * x))) {
  y <- outcome[[2]][sel]
  second <- lm(y ~ x[sel] + mills[sel])
  cat(outcome[[1]], ": second-step residual scale", summary(second)$sigma, "\n")
}
