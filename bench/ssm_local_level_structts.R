# The local level fit of bench/ssm_local_level.sh in R: StructTS(y, "level") on the series of
# bench/make_local_level.py, reading the CSV file as a user would. Prints the seconds of the
# whole script after start-up (read and fit), of the fit alone, and the variances.
#   Rscript bench/ssm_local_level_structts.R DIR/local_level.csv
args <- commandArgs(trailingOnly = TRUE)
start <- proc.time()[["elapsed"]]
y <- read.csv(args[1])$y
fitStart <- proc.time()[["elapsed"]]
fit <- StructTS(y, type = "level")
end <- proc.time()[["elapsed"]]
cat(sprintf("structts whole %.3f fit %.3f level %.10g irregular %.10g\n", end - start,
            end - fitStart, fit$coef[["level"]], fit$coef[["epsilon"]]))
