# Reference values of run_drav_output_test.cpp for a truncated regression: the marriage rating of
# affairs (601 respondents, values 1 to 5) on age, yearsmarried and religiousness, truncated to
# (0.5, 5.5), fitted by maximising the truncated normal likelihood with optim (BFGS on the
# analytic gradient, then Newton steps on a numerical Hessian). For the first three observations:
# the linear predictor, E[y | 0.5 < y < 5.5] = x + s (phi(a) - phi(b)) / (Phi(b) - Phi(a)), the
# ratio in it, and the marginal effect of age by central differences of that expectation.
# Run: Rscript tests/e2e/run_drav_truncated_reference.R
d <- read.csv("examples/data/affairs.csv")
X <- cbind(1, d$age, d$yearsmarried, d$religiousness)
y <- d$rating
lb <- 0.5
ub <- 5.5
nll <- function(p) {
  b <- p[1:4]; s <- p[5]
  if (s <= 0) return(Inf)
  xb <- drop(X %*% b)
  -sum(dnorm((y - xb) / s, log = TRUE) - log(s) - log(pnorm((ub - xb) / s) - pnorm((lb - xb) / s)))
}
start <- c(coef(lm(y ~ X - 1)), sd(y))
fit <- optim(start, nll, method = "BFGS", control = list(reltol = 1e-16, maxit = 10000))
p <- fit$par
for (k in 1:20) {
  h <- optimHess(p, nll)
  g <- sapply(1:5, function(j) { e <- 1e-6 * max(1, abs(p[j])); u <- p; u[j] <- u[j] + e; v <- p; v[j] <- v[j] - e; (nll(u) - nll(v)) / (2 * e) })
  p <- p - solve(h, g)
}
cat("loglik", format(-nll(p), digits = 17), "\n")
cat("estimates", format(p, digits = 17), "\n")
b <- p[1:4]; s <- p[5]
expected <- function(x) {
  a <- (lb - x) / s; bb <- (ub - x) / s
  x + s * (dnorm(a) - dnorm(bb)) / (pnorm(bb) - pnorm(a))
}
for (i in 1:3) {
  x <- sum(X[i, ] * b)
  a <- (lb - x) / s; bb <- (ub - x) / s
  lambda <- (dnorm(a) - dnorm(bb)) / (pnorm(bb) - pnorm(a))
  h <- 1e-5
  meff <- (expected(x + h * b[2]) - expected(x - h * b[2])) / (2 * h)
  cat(sprintf("{%.17g, %.17g, %.17g, %.17g},\n", x, expected(x), lambda, meff))
}
