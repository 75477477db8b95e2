# A posterior sample written by R: MCMCpack's probit sampler on examples/data/swisslabor.csv
# (flat prior), stored as bayes_mcmcprobit_chain.csv, and what R gives for it: means, standard
# deviations, quantiles of type 2 (our default percentile definition), HPD intervals (coda),
# the correlation and covariance matrices, and coda's effective sizes.
# Run in tests/procs/limdep: Rscript bayes_mcmcprobit_reference.R
suppressMessages({library(MCMCpack); library(coda)})
d <- read.csv("../../../examples/data/swisslabor.csv")
d$participation <- as.integer(d$participation == "yes")
d$foreign <- as.integer(d$foreign == "yes")
post <- MCMCprobit(participation ~ income + age + education + youngkids + oldkids + foreign,
                   data = d, burnin = 1000, mcmc = 3000, seed = 4242)
x <- signif(as.matrix(post), 12)
colnames(x) <- c("Intercept", "income", "age", "education", "youngkids", "oldkids", "foreign")
write.csv(x, "bayes_mcmcprobit_chain.csv", row.names = FALSE)
p <- function(label, v) cat(label, paste(formatC(v, digits = 15, format = "g"), collapse = ", "), "\n")
p("mean", colMeans(x)); p("sd", apply(x, 2, sd))
p("P25", apply(x, 2, quantile, 0.25, type = 2)); p("P75", apply(x, 2, quantile, 0.75, type = 2))
h <- HPDinterval(mcmc(x), 0.95); p("HPD lower", h[, 1]); p("HPD upper", h[, 2])
p("cor row 7", cor(x)[7, ]); p("cov row 7", cov(x)[7, ])
p("coda effectiveSize", effectiveSize(mcmc(x)))
