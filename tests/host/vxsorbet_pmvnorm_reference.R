# Reference probabilities of vxsorbet_pmvnorm_test.cpp: normal rectangle probabilities in 3 to 6
# dimensions by mvtnorm's randomised quasi-Monte Carlo Genz-Bretz rule with a budget large
# enough that its own error estimate is far below the test's tolerance.
# Run: Rscript tests/host/vxsorbet_pmvnorm_reference.R
suppressMessages(library(mvtnorm))
set.seed(37)
equi <- function(n, r) { m <- matrix(r, n, n); diag(m) <- 1; m }
ar1 <- function(n, r) r^abs(outer(1:n, 1:n, "-"))
cases <- list(
  list(s = ar1(3, 0.6), lo = c(-1, -Inf, 0), hi = c(1.5, 0.5, Inf)),
  list(s = equi(4, -0.2), lo = c(-Inf, -1, -0.5, -Inf), hi = c(0.5, 1, Inf, 1.2)),
  list(s = ar1(5, -0.5), lo = c(-1, -1, -1, -1, -1), hi = c(1, 1, 1, 1, 1)),
  list(s = equi(5, 0.5), lo = rep(-Inf, 5), hi = c(0, 0.5, -0.3, 1, 0.2)),
  list(s = ar1(6, 0.7), lo = c(-Inf, -0.5, -Inf, 0, -1, -Inf), hi = c(1, Inf, 0.8, 2, 1, 0.3)),
  list(s = equi(6, 0.3), lo = rep(0, 6), hi = rep(Inf, 6))
)
for (k in seq_along(cases)) {
  c <- cases[[k]]
  p <- pmvnorm(lower = c$lo, upper = c$hi, corr = c$s,
               algorithm = GenzBretz(maxpts = 5e6, abseps = 1e-9, releps = 0))
  cat(sprintf("case %d: %.10f error %.2e\n", k, p, attr(p, "error")))
}
