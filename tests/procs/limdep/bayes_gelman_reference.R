# Reference values for the Gelman-Rubin test of bayes_mcmc_summary_test.cpp: three stored chains
# of two parameters and coda's gelman.diag on them (the whole chains, no automatic burn-in).
# Run in tests/procs/limdep: Rscript bayes_gelman_reference.R (writes bayes_gelman_chains.csv).
suppressMessages(library(coda))
set.seed(20261219)
n <- 400
chain <- function(shift) {
  a <- as.numeric(arima.sim(list(ar = 0.7), n = n)) + 1           # mixes: R near 1
  b <- as.numeric(arima.sim(list(ar = 0.5), n = n)) * 0.5 + shift  # chains apart: R above 1
  cbind(a = signif(a, 12), b = signif(b, 12))
}
chains <- lapply(c(0, 0.4, -0.3), chain)
write.csv(do.call(rbind, chains), "bayes_gelman_chains.csv", row.names = FALSE)
m <- mcmc.list(lapply(chains, mcmc))
p <- function(label, v) cat(label, paste(formatC(v, digits = 15, format = "g"), collapse = ", "), "\n")
for (conf in c(0.95, 0.9)) {
  g <- gelman.diag(m, confidence = conf, autoburnin = FALSE, multivariate = FALSE)$psrf
  p(paste("confidence", conf, "point a b"), g[, 1])
  p(paste("confidence", conf, "upper a b"), g[, 2])
}
# Two chains of the first parameter only.
g <- gelman.diag(mcmc.list(lapply(chains[1:2], function(x) mcmc(x[, "a"]))), autoburnin = FALSE)$psrf
p("two chains a point upper", g)
