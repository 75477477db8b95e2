# Reference values for bayes_mcmc_summary_test.cpp: two stored chains and what R's coda (and,
# where coda estimates a spectrum by an AR fit instead of the gamma fit to the periodogram of
# batch means, coda's own spectrum0 in the same formulas) gives for them.
# Run in tests/procs/limdep: Rscript bayes_mcmc_reference.R (writes bayes_chain_reference.csv).
suppressMessages(library(coda))
set.seed(20261219)
n <- 5000
a <- as.numeric(arima.sim(list(ar = 0.8), n = n)) + 1          # stationary AR(1) about 1
b <- as.numeric(arima.sim(list(ar = 0.3), n = n)) + seq(0, 3, length.out = n)  # drifting
# Round to 12 significant digits so that the CSV holds the chain exactly.
a <- signif(a, 12); b <- signif(b, 12)
write.csv(data.frame(a = a, b = b), "bayes_chain_reference.csv", row.names = FALSE)
m <- mcmc(cbind(a = a, b = b))
p <- function(label, v) cat(label, paste(formatC(v, digits = 15, format = "g"), collapse = ", "), "\n")
qs <- c(0.01234, 0.3333, 0.5, 0.77777, 0.99)
# Percentile definitions on the first 11 draws of a, where n p = 5.5 is a tie.
for (type in c(1, 2, 3, 4, 6)) p(paste("small quantile type", type), quantile(a[1:11], c(0.1, 0.25, 0.5, 0.6, 0.9), type = type))
for (k in 1:2) {
  x <- m[, k]; cat("== chain", colnames(m)[k], "\n")
  p("mean sd", c(mean(x), sd(x)))
  p("acf 1 5 10 50", acf(x, lag.max = 50, plot = FALSE)$acf[c(2, 6, 11, 51)])
  for (type in c(1, 2, 3, 4, 6)) p(paste("quantile type", type), quantile(x, qs, type = type))
  p("equal-tail 0.05", quantile(x, c(0.025, 0.975), type = 2))
  p("HPD 0.95", HPDinterval(mcmc(x), 0.95))
  p("HPD 0.5", HPDinterval(mcmc(x), 0.5))
  p("coda effectiveSize", effectiveSize(x))
  # Effective size by the autocorrelation sum up to the first lag below min(2 se, 0.01).
  r <- acf(x, lag.max = 300, plot = FALSE)$acf[-1]
  se <- sqrt(1 + 2 * c(0, cumsum(r^2)[-length(r)])) / sqrt(n)
  cut <- which(abs(r) < pmin(2 * se, 0.01))[1]
  if (is.na(cut)) cut <- length(r) + 1  # no cut-off within the lag limit: every lag counts
  tau <- 1 + 2 * sum(r[seq_len(cut - 1)])
  p("ESS cutoff tau ess", c(cut, tau, n / tau))
  p("MCSE", sqrt(var(x) / (n / tau)))
  p("spectrum0 whole", spectrum0(x)$spec)
  # The same gamma likelihood maximised to the end (spectrum0's glm may stop short of it).
  bs <- ceiling(n / 200); N <- floor(n / bs); y <- colMeans(matrix(x[1:(N * bs)], nrow = bs))
  H <- floor(N / 2); I <- (Mod(fft(y))^2 / N)[2:(H + 1)]; f1 <- sqrt(3) * (4 * (1:H) / N - 1)
  nll <- function(q) sum(q[1] + q[2] * f1 + I * exp(-(q[1] + q[2] * f1)))
  o <- optim(c(log(mean(I)), 0), nll, method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
  p("spectrum at zero, maximum likelihood", exp(o$par[1] - sqrt(3) * o$par[2]) * bs)
  # Geweke with spectrum0 (coda's geweke.diag uses spectrum0.ar).
  f <- x[1:floor(0.1 * n + 0.5)]; l <- x[(floor(n * 0.5 + 0.5) + 1):n]
  z <- (mean(f) - mean(l)) / sqrt(spectrum0(f)$spec / length(f) + spectrum0(l)$spec / length(l))
  p("Geweke z p", c(z, 2 * pnorm(-abs(z))))
  p("coda geweke.diag z", geweke.diag(mcmc(x))$z)
  # Heidelberger-Welch with spectrum0 and the half-width quantile qnorm(0.975).
  S0 <- spectrum0(x[(n - (n - floor(n / 2)) + 1):n])$spec
  starts <- seq(0, by = n / 10, length.out = 5)
  res <- c(0, NA, NA, NA, NA, NA, NA)
  for (s in starts) {
    y <- x[(floor(s) + 1):n]; k2 <- length(y)
    B <- cumsum(y) - mean(y) * (1:k2)
    v <- B^2 / (k2 * S0)
    # Our quadrature: weights 1, then 2 (even j) and 4 (odd j), and v_k alone when k is even.
    J <- if (k2 %% 2 == 0) k2 - 1 else k2 - 2
    wts <- c(1, ifelse(2:J %% 2 == 0, 2, 4))
    W <- (sum(wts * v[1:J]) + if (k2 %% 2 == 0) v[k2] else 0) / (3 * k2)
    Fw <- if (W > 3) 1 else pcramer(W)  # coda's series breaks down far in the tail
    if (Fw < 0.95) {
      S <- spectrum0(y)$spec
      hw <- qnorm(0.975) * sqrt(S / k2)
      res <- c(1, floor(s), W, 1 - Fw, hw, mean(y), hw / mean(y)); break
    }
  }
  p("HW pass discarded W p halfwidth mean rel", res)
  print(heidel.diag(mcmc(x)))
  print(raftery.diag(mcmc(x))$resmatrix)
  # Raftery-Lewis as we compute it: the quantile at (n + 1) q, transition counts from the first
  # two values of each triple, the thinning interval inside the ceiling of the burn-in.
  q <- 0.025; r <- 0.005; s <- 0.95; eps <- 0.001
  zz <- qnorm((s + 1) / 2); nmin <- ceiling(q * (1 - q) * zz^2 / r^2)
  u <- quantile(x, q, type = 6); Z <- as.integer(x <= u)
  k <- 0
  repeat {
    k <- k + 1; th <- Z[seq(1, by = k, length.out = floor(n / k))]; D <- length(th)
    t3 <- table(factor(th[1:(D - 2)], 0:1), factor(th[2:(D - 1)], 0:1), factor(th[3:D], 0:1))
    g2 <- 0
    for (i1 in 1:2) for (i2 in 1:2) for (i3 in 1:2) if (t3[i1, i2, i3] > 0)
      g2 <- g2 + 2 * t3[i1, i2, i3] * log(t3[i1, i2, i3] / (sum(t3[i1, i2, ]) * sum(t3[, i2, i3]) / sum(t3[, i2, ])))
    if (!(g2 - 2 * log(D - 2) > 0)) break
  }
  t2 <- apply(t3, c(1, 2), sum)
  al <- t2[1, 2] / sum(t2[1, ]); be <- t2[2, 1] / sum(t2[2, ])
  M <- ceiling(k * log(eps * (al + be) / max(al, be)) / log(abs(1 - al - be)))
  N <- ceiling(k * zz^2 * al * be * (2 - al - be) / ((al + be)^3 * r^2))
  p("RL k M Ntotal Nmin I", c(k, M, M + N, nmin, (M + N) / nmin))
}
