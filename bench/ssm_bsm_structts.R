# The basic structural model fit of bench/ssm_bsm.sh in R: StructTS(type = "BSM") of the monthly
# series of bench/make_bsm.py, reading the CSV file as a user would. Prints the seconds of the
# whole script after start-up (read and fit), of the fit alone, the variances and the log
# likelihood.
#   Rscript bench/ssm_bsm_structts.R DIR/bsm.csv
args <- commandArgs(trailingOnly = TRUE)
start <- proc.time()[["elapsed"]]
y <- ts(read.csv(args[1])$y, frequency = 12)
fitStart <- proc.time()[["elapsed"]]
fit <- StructTS(y, type = "BSM")
end <- proc.time()[["elapsed"]]
cat(sprintf(paste("structts whole %.3f fit %.3f level %.10g slope %.10g season %.10g",
                  "irregular %.10g loglik %.10g\n"), end - start, end - fitStart,
            fit$coef[["level"]], fit$coef[["slope"]], fit$coef[["seas"]],
            fit$coef[["epsilon"]], fit$loglik))
