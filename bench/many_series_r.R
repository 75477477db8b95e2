# R's side of the many-series benchmark: auto.arima and ets of the forecast package, each fitted
# with its defaults to every series and forecast 12 months ahead, over the first COUNT series
# (the columns after the date) of the wide data set bench/many_series_make.py writes. With
# CORES 1 the series run one after the other in this process; with more, on parallel::mclapply
# over CORES forked workers, a series at a time (mc.preschedule = FALSE: the series take
# different times). Prints one line: cores, series, wall seconds, CPU seconds (this process and
# its workers), series per second. Keep BLAS single-threaded (OPENBLAS_NUM_THREADS=1).
#   Rscript bench/many_series_r.R WIDE.csv COUNT CORES
suppressMessages(library(forecast))
suppressMessages(library(parallel))
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 3) stop("usage: Rscript bench/many_series_r.R WIDE.csv COUNT CORES")
wide <- read.csv(args[1], check.names = FALSE)
count <- min(as.integer(args[2]), ncol(wide) - 1)
cores <- as.integer(args[3])
start <- as.integer(c(substr(wide[[1]][1], 1, 4), substr(wide[[1]][1], 6, 7)))
series <- lapply(seq_len(count) + 1, function(i) ts(wide[[i]], start = start, frequency = 12))
# Loads the package's code before the clock runs: the first call would pay it otherwise.
invisible(forecast(ets(ldeaths), h = 2))
invisible(forecast(auto.arima(ldeaths), h = 2))

forecast_both <- function(y) {
  a <- forecast(auto.arima(y), h = 12, level = 95)
  e <- forecast(ets(y), h = 12, level = 95)
  c(a$mean[12], e$mean[12])
}
cpu <- function(t) sum(t[c("user.self", "sys.self", "user.child", "sys.child")], na.rm = TRUE)
begin <- proc.time()
results <- if (cores == 1) lapply(series, forecast_both) else
  mclapply(series, forecast_both, mc.cores = cores, mc.preschedule = FALSE)
end <- proc.time()
seconds <- end[["elapsed"]] - begin[["elapsed"]]
failed <- sum(vapply(results, function(r) !is.numeric(r), logical(1)))
cat(sprintf("R cores %d series %d seconds %.2f CPU seconds %.1f series/s %.4f failed %d\n",
            cores, count, seconds, cpu(end) - cpu(begin), count / seconds, failed))
