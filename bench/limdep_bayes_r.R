# R's counterpart of bayesProbitRun in bench/cli_bench.cpp: MCMCpack's MCMCprobit (Albert and
# Chib's Gibbs sampler) on the same 10-parameter probit of swisslabor, normal priors of
# precision 1e-6, 10^5 kept draws after 1000 burn-in, timed without reading the file; coda's
# effectiveSize of each run's draws (median over the ten coefficients). Given the OUTPOST= data
# set of our run of the same program (bayes ... outpost=), the same for our four chains.
# Usage: Rscript bench/limdep_bayes_r.R [repeats] [our_outpost.csv]
suppressMessages(library(MCMCpack))
args <- commandArgs(trailingOnly = TRUE)
repeats <- if (length(args) > 0) as.integer(args[1]) else 3L
d <- read.csv("examples/data/swisslabor.csv")
d$y <- as.integer(d$participation == "yes")
f <- y ~ income + age + I(age^2) + education + youngkids + oldkids + foreign + income:age +
  youngkids:oldkids
times <- numeric(repeats)
ess <- numeric(repeats)
for (r in seq_len(repeats)) {
  times[r] <- system.time(m <- MCMCprobit(f, data = d, b0 = 0, B0 = 1e-6, burnin = 1000,
                                          mcmc = 100000, seed = r))[["elapsed"]]
  ess[r] <- median(effectiveSize(m))
}
cat(sprintf("MCMCprobit: %d draws of %d parameters\n", nrow(m), ncol(m)))
cat(sprintf("MCMCprobit seconds: %s\n", paste(format(times, nsmall = 3), collapse = ", ")))
cat(sprintf("MCMCprobit median effective sample size: %s\n",
            paste(format(ess, nsmall = 1), collapse = ", ")))
if (length(args) > 1) {
  post <- read.csv(args[2])
  chains <- 4L
  per <- nrow(post) %/% chains
  coefs <- setdiff(names(post), c("Iteration", "LogLike", "LogPost"))
  ours <- mcmc.list(lapply(seq_len(chains) - 1L, function(k)
    mcmc(as.matrix(post[k * per + seq_len(per), coefs]))))
  e <- effectiveSize(ours)
  cat(sprintf("ours: %d draws, median effective sample size %.1f (min %.1f)\n", nrow(post),
              median(e), min(e)))
}
