# The peer of the whole-diagnosis benchmark: R's forecast package choosing an ARIMA model
# (auto.arima) and a smoothing model (ets) for one monthly series of 144 observations of the
# airline's shape. Run: Rscript bench/diagnose_r_timing.R (prints milliseconds per series).
suppressMessages(library(forecast))
set.seed(144)
t <- 0:143
y <- ts((110 + 2.4 * t) * (1 + 0.2 * sin(2 * pi * (t %% 12) / 12)) + 4 * rnorm(144),
        frequency = 12)
runs <- 20
elapsed <- system.time(for (i in seq_len(runs)) {
  a <- auto.arima(y)
  e <- ets(y)
})[["elapsed"]]
cat(sprintf("%.1f ms per series (auto.arima and ets)\n", 1000 * elapsed / runs))
