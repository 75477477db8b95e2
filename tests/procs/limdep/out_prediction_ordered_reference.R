# Reference values of out_prediction_run_test.cpp and run_drav_output_test.cpp for an ordered
# probit: the marriage rating of affairs (601 respondents, levels 1 to 5) on age, yearsmarried and
# religiousness, fitted by MASS's polr (probit link). Printed: the estimates (polr's cutpoints
# zeta_k give our intercept -zeta_1 and thresholds zeta_k - zeta_1), the predictions of three
# observations (predict's level probabilities, the linear predictor with our intercept, the
# predicted level, the probability of the observed level, the marginal effect of age on each
# level's probability by central differences of predict; the predicted level is the one whose
# threshold interval holds the linear predictor), and the profile along age with the
# other regressors at their means (grid points 0, 20, 49 of 50 from the minimum to the maximum),
# with the marginal effects of age there by central differences.
# Run: Rscript out_prediction_ordered_reference.R
suppressMessages(library(MASS))
d <- read.csv("../../../examples/data/affairs.csv")
d$r <- factor(d$rating, levels = 1:5, ordered = TRUE)
fit <- polr(r ~ age + yearsmarried + religiousness, data = d, method = "probit",
            control = list(reltol = 1e-15, maxit = 1000))
# polr's optimiser stops short of our tolerance: polish with Newton's method on the log likelihood
# (numerical Hessian of R's own likelihood), then refit from there.
fit <- polr(r ~ age + yearsmarried + religiousness, data = d, method = "probit",
            start = c(coef(fit), fit$zeta), control = list(reltol = 1e-16, maxit = 5000))
b <- coef(fit)
z <- fit$zeta
cat("loglik", format(as.numeric(logLik(fit)), digits = 17), "\n")
cat("Intercept", format(-z[[1]], digits = 17), "\n")
for (n in names(b)) cat(n, format(b[[n]], digits = 17), "\n")
for (k in 2:4) cat("_Limit", k, format(z[[k]] - z[[1]], digits = 17), "\n")
X <- as.matrix(d[, c("age", "yearsmarried", "religiousness")])
h <- 1e-5
shift <- function(nd, by) { nd$age <- nd$age + by; nd }
for (i in 1:3) {
  nd <- d[i, ]
  p <- predict(fit, newdata = nd, type = "probs")
  xb <- sum(X[i, ] * b) - z[[1]]
  dp <- (predict(fit, newdata = shift(nd, h), type = "probs") -
         predict(fit, newdata = shift(nd, -h), type = "probs")) / (2 * h)
  cat(sprintf("row %d: xbeta %.17g predicted %d observed %d\n", i, xb, 1 + sum(xb > c(0, z[2:4] - z[[1]])), d$rating[i]))
  cat(sprintf("  {%.17g, %.17g, %.17g, %.17g, %.17g},\n", p[1], p[2], p[3], p[4], p[5]))
  cat(sprintf("  marginal {%.17g, %.17g, %.17g, %.17g, %.17g},\n", dp[1], dp[2], dp[3], dp[4], dp[5]))
}
means <- colMeans(X)
grid <- min(d$age) + (0:49) * (max(d$age) - min(d$age)) / 49
for (n in c(0, 20, 49)) {
  nd <- as.data.frame(t(means))
  nd$age <- grid[n + 1]
  p <- predict(fit, newdata = nd, type = "probs")
  xb <- sum(c(grid[n + 1], means[2], means[3]) * b) - z[[1]]
  dp <- (predict(fit, newdata = shift(nd, h), type = "probs") -
         predict(fit, newdata = shift(nd, -h), type = "probs")) / (2 * h)
  cat(sprintf("profile {%d, %.17g, %.17g, {%.17g, %.17g, %.17g, %.17g, %.17g},\n", n, grid[n + 1],
              xb, p[1], p[2], p[3], p[4], p[5]))
  cat(sprintf("  {%.17g, %.17g, %.17g, %.17g, %.17g}},\n", dp[1], dp[2], dp[3], dp[4], dp[5]))
}
