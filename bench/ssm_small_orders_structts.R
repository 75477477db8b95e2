# The small-order fits of bench/ssm_small_orders.sh in R: StructTS(type = "trend") of the local
# level series of bench/make_local_level.py, or StructTS(type = "BSM") of the quarterly series
# of bench/make_bsm.py --period 4, reading the CSV file as a user would. Prints the seconds of
# the whole script after start-up (read and fit), of the fit alone, the variances and the log
# likelihood.
#   Rscript bench/ssm_small_orders_structts.R trend DIR/local_level.csv
#   Rscript bench/ssm_small_orders_structts.R BSM DIR/bsm.csv
args <- commandArgs(trailingOnly = TRUE)
start <- proc.time()[["elapsed"]]
y <- read.csv(args[2])$y
if (args[1] == "BSM") y <- ts(y, frequency = 4)
fitStart <- proc.time()[["elapsed"]]
fit <- StructTS(y, type = args[1])
end <- proc.time()[["elapsed"]]
coefs <- paste(sprintf("%s %.10g", names(fit$coef), fit$coef), collapse = " ")
cat(sprintf("structts %s whole %.3f fit %.3f %s loglik %.10g\n", args[1], end - start,
            end - fitStart, coefs, fit$loglik))
