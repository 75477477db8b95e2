# The Raftery-Lewis run length N that the automatic MCMC test expects of its pilot, on the
# pilot's kept draws the test wrote (TM_WRITE_AUTOMCMC_PILOT=1), for quantile 0.025, accuracy
# 0.005 and probability 0.95 (the defaults of the sampler's diagnostics): coda's raftery.diag,
# and the variant the posterior statistics compute (the quantile at (n + 1) q, the thinning
# interval inside the ceiling of the burn-in; as in bayes_mcmc_reference.R), which differs from
# coda's by a few draws.
# Run: Rscript tests/procs/limdep/bayes_automcmc_reference.R
suppressMessages(library(coda))
pilot <- read.csv("tests/procs/limdep/bayes_automcmc_pilot.csv")
rl <- raftery.diag(as.mcmc(as.matrix(pilot)), q = 0.025, r = 0.005, s = 0.95)
print(rl$resmatrix)
cat("coda largest N:", max(rl$resmatrix[, "N"]), "\n")
ours <- function(x) {
  n <- length(x); q <- 0.025; r <- 0.005; s <- 0.95; eps <- 0.001
  zz <- qnorm((s + 1) / 2)
  u <- quantile(x, q, type = 6); Z <- as.integer(x <= u)
  k <- 0
  repeat {
    k <- k + 1; th <- Z[seq(1, by = k, length.out = floor(n / k))]; D <- length(th)
    t3 <- table(factor(th[1:(D - 2)], 0:1), factor(th[2:(D - 1)], 0:1), factor(th[3:D], 0:1))
    g2 <- 0
    for (i1 in 1:2) for (i2 in 1:2) for (i3 in 1:2) if (t3[i1, i2, i3] > 0)
      g2 <- g2 + 2 * t3[i1, i2, i3] *
        log(t3[i1, i2, i3] / (sum(t3[i1, i2, ]) * sum(t3[, i2, i3]) / sum(t3[, i2, ])))
    if (!(g2 - 2 * log(D - 2) > 0)) break
  }
  t2 <- apply(t3, c(1, 2), sum)
  al <- t2[1, 2] / sum(t2[1, ]); be <- t2[2, 1] / sum(t2[2, ])
  M <- ceiling(k * log(eps * (al + be) / max(al, be)) / log(abs(1 - al - be)))
  N <- ceiling(k * zz^2 * al * be * (2 - al - be) / ((al + be)^3 * r^2))
  M + N
}
cat("variant N:", sapply(pilot, ours), " largest:", max(sapply(pilot, ours)), "\n")
