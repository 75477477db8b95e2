# Reference values of out_prediction_run_test.cpp: the prediction profiles of a Tobit model of
# affairs (601 respondents, left-censored at 0) on age, yearsmarried, religiousness and rating
# along yearsmarried, the other regressors at their means, from the maximum likelihood estimates
# found here by optim with the analytic gradient: x'b; with z = x'b / sigma, the Mills ratio phi(z) / Phi(z), the
# conditional expectation x'b + sigma phi(z) / Phi(z) and the expectation
# Phi(z) x'b + sigma phi(z); the expectation's marginal effect Phi(z) b_yearsmarried and its
# central difference (step 1e-5); and the residuals y - max(0, x'b) of the first observations.
# Run: Rscript out_prediction_tobit_reference.R
d <- read.csv("../../../examples/data/affairs.csv")
X <- cbind(1, d$age, d$yearsmarried, d$religiousness, d$rating)
y <- d$affairs
nll <- function(t) {
  b <- t[1:5]
  s <- exp(t[6])
  xb <- drop(X %*% b)
  -sum(ifelse(y <= 0, pnorm(-xb / s, log.p = TRUE), dnorm((y - xb) / s, log = TRUE) - log(s)))
}
# The analytic gradient in (b, log sigma).
gr <- function(t) {
  b <- t[1:5]
  s <- exp(t[6])
  xb <- drop(X %*% b)
  a <- -xb / s
  lambda <- exp(dnorm(a, log = TRUE) - pnorm(a, log.p = TRUE))
  r <- (y - xb) / s
  cens <- y <= 0
  db <- ifelse(cens, -lambda / s, r / s)
  dlogs <- ifelse(cens, -lambda * a, r^2 - 1)
  -c(colSums(X * db), sum(dlogs))
}
start <- c(coef(lm(y ~ X - 1)), log(sd(y)))
fit <- optim(start, nll, gr, method = "BFGS", control = list(reltol = 1e-16, maxit = 10000))
for (k in 1:3)
  fit <- optim(fit$par, nll, gr, method = "BFGS", control = list(reltol = 1e-16, maxit = 10000))
cat("gradient", format(gr(fit$par), digits = 3), "\n")
b <- fit$par[1:5]
s <- exp(fit$par[6])
cat("b", format(b, digits = 17), "sigma", format(s, digits = 17), "loglik", -fit$value, "\n")
means <- colMeans(X)
grid <- min(d$yearsmarried) + (0:49) * (max(d$yearsmarried) - min(d$yearsmarried)) / 49
expect <- function(v) {
  x <- means
  x[3] <- v
  xb <- sum(x * b)
  z <- xb / s
  c(xb, dnorm(z) / pnorm(z), xb + s * dnorm(z) / pnorm(z), pnorm(z) * xb + s * dnorm(z),
    pnorm(z) * b[3])
}
for (n in c(0, 20, 49)) {
  e <- expect(grid[n + 1])
  h <- 1e-5
  diff <- (expect(grid[n + 1] + h)[4] - expect(grid[n + 1] - h)[4]) / (2 * h)
  cat(sprintf("{%d, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g},\n", n, grid[n + 1], e[1],
              e[2], e[3], e[4], e[5], diff))
}
xb <- drop(X %*% b)
cat("residuals", sprintf("%.17g", (y - pmax(0, xb))[1:3]), "\n")
cat("yearsmarried", d$yearsmarried[1:3], "\n")
