# The peer of bench/score_bench.cpp: R's forecasts of a fitted airline model of the logged
# passengers, 12 periods ahead, timed over 1,000 calls (Rscript bench/score_r_timing.R).
fit <- arima(log(AirPassengers), order = c(0, 1, 1),
             seasonal = list(order = c(0, 1, 1), period = 12), method = "ML")
t <- system.time(for (i in 1:1000) predict(fit, n.ahead = 12))
cat(sprintf("R predict(arima) per model: %.1f us\n", 1e6 * t[["elapsed"]] / 1000))
