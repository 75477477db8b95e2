# The peer of bench/manager_bench.cpp: the same candidate fits and holdout selection with R's
# forecast package, one thread. Monthly series of the airline's shape (level and trend per
# series, a multiplicative season, uniform noise; R's own generator), 144 values each: simple,
# linear (Holt) and multiplicative Winters smoothing and the airline model on log values
# (maximum likelihood) fitted to the first 132, scored by the RMSE of their twelve forecasts;
# the winner refitted to all 144 and forecast twelve ahead. Prints series per second.
#   Rscript bench/manager_r_reference.R [number of series, default 200]
suppressMessages(library(forecast))
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) > 0) as.integer(args[1]) else 200
set.seed(12345)
make <- function(s) {
  t <- 0:143
  level <- 100 + s %% 50; trend <- 0.5 + (s %% 7) * 0.2
  season <- 1 + 0.2 * sin(2 * pi * (t %% 12) / 12 + s %% 5)
  ts((level + trend * t) * season + 5 * (runif(144) - 0.5), frequency = 12)
}
fitters <- list(
  simple = function(y, h) forecast::ses(y, h = h),
  linear = function(y, h) forecast::holt(y, h = h),
  winters = function(y, h) forecast::hw(y, h = h, seasonal = "multiplicative"),
  airline = function(y, h) forecast::forecast(forecast::Arima(y, order = c(0, 1, 1),
    seasonal = c(0, 1, 1), lambda = 0, biasadj = TRUE, method = "ML"), h = h))
series <- lapply(0:(n - 1), make)
elapsed <- system.time(for (y in series) {
  train <- window(y, end = c(11, 12)); test <- window(y, start = c(12, 1))
  rmse <- sapply(fitters, function(f) {
    r <- tryCatch(sqrt(mean((test - f(train, 12)$mean)^2)), error = function(e) NA)
    if (is.na(r)) Inf else r
  })
  best <- names(which.min(rmse))
  fitters[[best]](y, 12)
})[["elapsed"]]
cat(sprintf("%d series in %.2f s: %.2f series per second\n", n, elapsed, n / elapsed))
