# R's counterpart of bayesProbitRun in bench/cli_bench.cpp: MCMCpack's MCMCprobit (Albert and
# Chib's Gibbs sampler) on the same 10-parameter probit of swisslabor, normal priors of
# precision 1e-6, 10^5 kept draws after 1000 burn-in, timed without reading the file.
# Usage: Rscript bench/limdep_bayes_r.R [repeats]
suppressMessages(library(MCMCpack))
args <- commandArgs(trailingOnly = TRUE)
repeats <- if (length(args) > 0) as.integer(args[1]) else 3L
d <- read.csv("examples/data/swisslabor.csv")
d$y <- as.integer(d$participation == "yes")
f <- y ~ income + age + I(age^2) + education + youngkids + oldkids + foreign + income:age +
  youngkids:oldkids
times <- numeric(repeats)
for (r in seq_len(repeats))
  times[r] <- system.time(m <- MCMCprobit(f, data = d, b0 = 0, B0 = 1e-6, burnin = 1000,
                                          mcmc = 100000, seed = r))[["elapsed"]]
cat(sprintf("MCMCprobit: %d draws of %d parameters\n", nrow(m), ncol(m)))
cat(sprintf("MCMCprobit seconds: %s\n", paste(format(times, nsmall = 3), collapse = ", ")))
