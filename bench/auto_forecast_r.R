# The peer of the automatic forecast: R's forecast package on the same series. For each series
# of a long CSV (series,date,value) the last 12 values are held out; auto.arima and ets are each
# fitted to the 12 values before them (the series without its last 24) and compared by the RMSE
# of their 12 forecasts there, the better is refitted to the whole fitting part (the series
# without its last 12) and forecasts the held-out 12 with 95% intervals. Printed: series per
# second on one core (the selection and refit), and the holdout MAPE, RMSE and coverage of the
# 95% intervals. Given our forecasts (bench/auto_forecast_ours.py), the same for ours and the
# ratio of RMSEs per series.
#   Rscript bench/auto_forecast_r.R SERIES.csv [COUNT] [OURS.csv]
suppressMessages(library(forecast))
args <- commandArgs(trailingOnly = TRUE)
data <- read.csv(args[1], stringsAsFactors = FALSE)
count <- if (length(args) >= 2) as.integer(args[2]) else 50L
ours_file <- if (length(args) >= 3) args[3] else NA
hold <- 12L
names <- head(unique(data$series), count)

# Periods per year from the step of the dates.
frequency_of <- function(dates) {
  step <- as.numeric(diff(as.Date(dates[1:2])))
  if (step < 40) 12 else if (step < 100) 4 else 1
}

r_forecast <- function(y) {
  n <- length(y)
  inner <- ts(y[1:(n - hold)], frequency = frequency(y))
  check <- y[(n - hold + 1):n]
  rmse <- function(fit) sqrt(mean((forecast(fit, h = hold)$mean - check)^2))
  a <- auto.arima(inner)
  e <- ets(inner)
  refit <- if (rmse(a) <= rmse(e)) auto.arima(y) else ets(y)
  f <- forecast(refit, h = hold, level = 95)
  data.frame(forecast = as.numeric(f$mean), lower = as.numeric(f$lower),
             upper = as.numeric(f$upper))
}

rows <- list()
elapsed <- system.time(for (name in names) {
  s <- data[data$series == name, ]
  y <- ts(s$value, frequency = frequency_of(s$date))
  n <- length(y)
  fit <- ts(y[1:(n - hold)], frequency = frequency(y))
  f <- r_forecast(fit)
  rows[[name]] <- cbind(series = name, step = 1:hold, actual = y[(n - hold + 1):n], f)
})[["elapsed"]]
r <- do.call(rbind, rows)

score <- function(x) {
  per <- do.call(rbind, lapply(split(x, x$series), function(s) data.frame(
    series = s$series[1],
    mape = 100 * mean(abs((s$actual - s$forecast) / s$actual)),
    rmse = sqrt(mean((s$actual - s$forecast)^2)),
    covered = mean(s$actual >= s$lower & s$actual <= s$upper))))
  per[match(unique(x$series), per$series), ]
}
report <- function(label, per) cat(sprintf(
  "%-5s mean MAPE %6.2f%%  median MAPE %6.2f%%  95%% interval coverage %5.1f%%\n", label,
  mean(per$mape), median(per$mape), 100 * mean(per$covered)))

cat(sprintf("R: %d series in %.1f s, %.3f series per second (one core)\n", length(names),
            elapsed, length(names) / elapsed))
rs <- score(r)
report("R", rs)
if (!is.na(ours_file)) {
  ours <- read.csv(ours_file, stringsAsFactors = FALSE)
  ours <- ours[ours$series %in% names, ]
  os <- score(ours)
  common <- intersect(rs$series, os$series)
  cat(sprintf("ours: %d of the %d series forecast\n", nrow(os), length(names)))
  report("ours", os[os$series %in% common, ])
  report("R", rs[rs$series %in% common, ])
  ratio <- os$rmse[match(common, os$series)] / rs$rmse[match(common, rs$series)]
  cat(sprintf("RMSE ours / R per series: mean %.3f, median %.3f, geometric mean %.3f; ours better on %d of %d\n",
              mean(ratio), median(ratio), exp(mean(log(ratio))), sum(ratio < 1), length(ratio)))
  if (length(common) <= 10) {
    both <- merge(os, rs, by = "series", suffixes = c(".ours", ".R"))
    print(both, digits = 4, row.names = FALSE)
  }
}
