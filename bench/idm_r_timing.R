# Peer timing beside bench/engines_idm_bench.cpp: R's forecast::croston (which computes its
# fitted values by refitting every prefix of the series) on one series of 1,000 periods drawn
# like the benchmark's, and base R's extraction of demand sizes and intervals from 10^6
# observations. Run: Rscript bench/idm_r_timing.R
suppressMessages(library(forecast))
set.seed(20131)
y <- ifelse(runif(1000) < 0.3, 1 + rpois(1000, 3), 0)
t <- system.time(for (k in 1:5) f <- croston(y, h = 1, alpha = 0.1))
cat("croston, fixed alpha, 1000 periods:", 1000 * t[["elapsed"]] / 5, "ms per series\n")
y6 <- ifelse(runif(1e6) < 0.3, 1 + rpois(1e6, 3), 0)
t <- system.time(for (k in 1:5) {
  sizes <- y6[y6 > 0]
  intervals <- diff(c(0, which(y6 > 0)))
})
cat("demand sizes and intervals, 10^6 observations:", 1000 * t[["elapsed"]] / 5, "ms\n")
