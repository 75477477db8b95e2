# The structural break of the Nile flow's mean by strucchange, beside the level break
# statistics of tests/e2e/run_ssm_breaks_test.cpp: the one break that breakpoints() and the
# supF test of Fstats() date is 1898, the last year of the old mean.
# Run from the repository root: Rscript tests/e2e/run_ssm_breaks_strucchange.R
suppressMessages(library(strucchange))
nile <- read.csv('examples/data/nile.csv')
y <- ts(nile$flow, start = 1871)
bp <- breakpoints(y ~ 1, h = 0.15)
print(summary(bp)$breakdates)
cat("one break:", breakdates(breakpoints(bp, breaks = 1)), "\n")
fs <- Fstats(y ~ 1, from = 0.15)
cat("supF break:", breakdates(breakpoints(fs)), " supF", max(fs$Fstats), "\n")
print(sctest(fs, type = "supF"))
