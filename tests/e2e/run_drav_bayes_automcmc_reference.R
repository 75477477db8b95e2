# coda's diagnostics on the final posterior sample of the automatic MCMC probit
# (run_drav_bayes_automcmc_test.cpp, examples/programs/drav_bayes_automcmc.tm): every
# parameter's effectiveSize is to reach TARGETESS=2000 and heidel.diag's stationarity test is
# to pass. Write the sample with OUTPOST=out.post (a libname out on a folder) and run:
#   Rscript tests/e2e/run_drav_bayes_automcmc_reference.R FOLDER/post.csv
# On seed 20261219: effectiveSize 3064.6 3216.7 3322.2 3325.1 3551.5 2978.2 (Intercept, income,
# age, education, youngkids, oldkids); stationarity passed for all six (start iteration 1);
# the half-width test passes for all but oldkids, whose mean (-0.0073) is too near zero for a
# relative half-width of 0.1.
suppressMessages(library(coda))
file <- commandArgs(trailingOnly = TRUE)[1]
post <- read.csv(file)
x <- as.mcmc(as.matrix(post[, c("Intercept", "income", "age", "education", "youngkids",
                                "oldkids")]))
print(effectiveSize(x))
stopifnot(all(effectiveSize(x) >= 2000))
hw <- heidel.diag(x)
print(hw)
stopifnot(all(hw[, "stest"] == 1))
