# The peer and the measure of bench/limdep_bayes_rows.sh.
# Rscript bench/limdep_bayes_rows_r.R CSV DRAWS: MCMCprobit of y on x1..x10 (normal priors of
# precision 1e-6, 1000 burn-in, DRAWS kept), printing "seconds median_ess" (coda's effectiveSize,
# median over the coefficients), the time without the file read.
# Rscript bench/limdep_bayes_rows_r.R CSV 0 POST: the median effectiveSize of our OUTPOST= sample
# (one chain), printed alone.
suppressMessages(library(MCMCpack))
args <- commandArgs(trailingOnly = TRUE)
draws <- as.integer(args[2])
if (draws == 0) {
  post <- read.csv(args[3])
  coefs <- setdiff(names(post), c("Iteration", "LogLike", "LogPost"))
  cat(sprintf("%.1f\n", median(effectiveSize(mcmc(as.matrix(post[, coefs]))))))
} else {
  d <- read.csv(args[1])
  f <- as.formula(paste("y ~", paste0("x", 1:10, collapse = " + ")))
  seconds <- system.time(m <- MCMCprobit(f, data = d, b0 = 0, B0 = 1e-6, burnin = 1000,
                                         mcmc = draws, seed = 1))[["elapsed"]]
  cat(sprintf("%.3f %.1f\n", seconds, median(effectiveSize(m))))
}
