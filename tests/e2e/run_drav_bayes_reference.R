# Reference posteriors for the Bayesian probit and Tobit of run_drav_bayes_test.cpp, by
# MCMCpack's Gibbs samplers under the same priors as the programs there:
#   probit: every coefficient normal with mean 0 and variance 1e6 (precision B0 = 1e-6);
#   Tobit: the coefficients as above, and _Sigma the square root of an inverse gamma variate
#   with shape 1 and scale 1, which is sigma^2 ~ IG(c0/2, d0/2) with c0 = d0 = 2.
# The long chains make the reference's own Monte Carlo error small beside the test's tolerance;
# the posterior means, standard deviations and time-series standard errors are printed.
# Run: Rscript tests/e2e/run_drav_bayes_reference.R
suppressMessages({
  library(MCMCpack)
  library(coda)
})
set.seed(20261219)
swiss <- read.csv("examples/data/swisslabor.csv")
swiss$y <- as.integer(swiss$participation == "yes")
probit <- MCMCprobit(y ~ income + age + education + youngkids + oldkids, data = swiss,
                     b0 = 0, B0 = 1e-6, burnin = 5000, mcmc = 400000, seed = 1)
show <- function(chain) {
  s <- summary(chain)$statistics
  print(cbind(mean = s[, "Mean"], sd = s[, "SD"], tsse = s[, "Time-series SE"]), digits = 10)
}
show(probit)
affairs <- read.csv("examples/data/affairs.csv")
tobit <- MCMCtobit(affairs ~ age + yearsmarried + religiousness + rating, data = affairs,
                   below = 0, above = Inf, b0 = 0, B0 = 1e-6, c0 = 2, d0 = 2,
                   burnin = 5000, mcmc = 400000, seed = 2)
tobit <- cbind(tobit, sigma = sqrt(tobit[, "sigma2"]))
show(as.mcmc(tobit))
