# coda's diagnostics on the final posterior sample of the automatic MCMC probit
# (run_drav_bayes_automcmc_test.cpp, examples/programs/drav_bayes_automcmc.tm): every
# parameter's effectiveSize is to reach TARGETESS=10000 and heidel.diag's stationarity test is
# to pass. Write the sample with OUTPOST=out.post (a libname out on a folder) and run:
#   Rscript tests/e2e/run_drav_bayes_automcmc_reference.R FOLDER/post.csv
# On seed 20261219: effectiveSize 12640.4 12496.2 12667.3 12698.4 12626.2 12729.4 (Intercept,
# income, age, education, youngkids, oldkids) on 17077 draws; stationarity passed for all six
# (start iteration 1); the half-width test passes for all but oldkids, whose mean (-0.0073) is
# too near zero for a relative half-width of 0.1.
suppressMessages(library(coda))
file <- commandArgs(trailingOnly = TRUE)[1]
post <- read.csv(file)
x <- as.mcmc(as.matrix(post[, c("Intercept", "income", "age", "education", "youngkids",
                                "oldkids")]))
print(effectiveSize(x))
stopifnot(all(effectiveSize(x) >= 10000))
hw <- heidel.diag(x)
print(hw)
stopifnot(all(hw[, "stest"] == 1))
