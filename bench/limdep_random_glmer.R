# Times lme4's glmer on the random-intercept probit of cli_bench.cpp's randomProbitRun: 10^4
# subjects, 5 observations each (bench/make_limdep_panels.py), adaptive Gauss-Hermite
# quadrature with 20 points; prints the estimates, the log likelihood and the median time.
#     Rscript bench/limdep_random_glmer.R /tmp/limdep_panels/random_probit.csv 3
suppressMessages(library(lme4))
args <- commandArgs(trailingOnly = TRUE)
data <- read.csv(args[1])
reps <- if (length(args) > 1) as.integer(args[2]) else 3
times <- numeric(reps)
for (k in seq_len(reps)) {
  times[k] <- system.time(
    fit <- glmer(y ~ x + d + (1 | subject), data = data, family = binomial("probit"),
                 nAGQ = 20))["elapsed"]
}
print(fixef(fit), digits = 8)
cat(sprintf("sd %.8f logLik %.6f\n", getME(fit, "theta"), as.numeric(logLik(fit))))
cat(sprintf("glmer nAGQ=20: median %.3f s over %d runs\n", median(times), reps))
