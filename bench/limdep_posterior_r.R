# Times R's coda on the chain procs_limdep_posterior_bench writes: summary (mean, standard
# deviation, quantiles), HPD interval, autocorrelations, effective size, Heidelberger-Welch,
# Geweke and Raftery-Lewis, the statistics the posterior tables show for one parameter.
# Usage: Rscript bench/limdep_posterior_r.R CHAIN.csv [REPEATS]
suppressMessages(library(coda))
args <- commandArgs(trailingOnly = TRUE)
x <- mcmc(read.csv(args[1])$x)
repeats <- if (length(args) > 1) as.integer(args[2]) else 3
for (r in seq_len(repeats)) {
  t <- system.time({
    summary(x)
    HPDinterval(x)
    autocorr(x, lags = c(1, 5, 10, 50))
    effectiveSize(x)
    heidel.diag(x)
    geweke.diag(x)
    raftery.diag(x)
  })
  cat(sprintf("coda, one parameter of %d draws: %.1f ms\n", niter(x), 1000 * t[["elapsed"]]))
}
