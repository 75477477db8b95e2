# Times R's model.matrix on the data of procs_limdep_bench (written there with
# TM_LIMDEP_DATA=FILE): the factors of the three CLASS variables (R's counterpart of the
# levelization) and the design matrix of A + B + C + A:B + x under treatment contrasts (the
# reference coding; R takes the first level as reference where we take the last, which changes
# no column count). Usage: Rscript bench/limdep_model_matrix.R FILE [repeats]
args <- commandArgs(trailingOnly = TRUE)
path <- args[1]
repeats <- if (length(args) > 1) as.integer(args[2]) else 3L
raw <- read.csv(path, colClasses = c("character", "numeric", "numeric", "numeric"))
levelize <- numeric(repeats)
design <- numeric(repeats)
for (r in seq_len(repeats)) {
  levelize[r] <- system.time({
    d <- data.frame(A = factor(raw$A), B = factor(raw$B), C = factor(raw$C), x = raw$x)
  })[["elapsed"]]
  design[r] <- system.time(m <- model.matrix(~ A + B + C + A:B + x, data = d))[["elapsed"]]
}
cat(sprintf("rows %d, columns %d\n", nrow(m), ncol(m)))
cat(sprintf("factors (levelization): %s s\n", paste(format(levelize, nsmall = 3), collapse = ", ")))
cat(sprintf("model.matrix (design rows): %s s\n", paste(format(design, nsmall = 3), collapse = ", ")))
