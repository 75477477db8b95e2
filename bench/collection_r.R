# R's side of the collection benchmark: for every series of DIR/collection.csv (written by
# bench/collection_export.R), auto.arima and ets of the forecast package, each fitted once with
# its defaults and forecast LEAD periods ahead with 95% intervals, timed per series inside R.
# Writes OUT/r_fits.csv (series,method,seconds,model,mase: forecast::accuracy's MASE on the
# holdout, which the driver checks its own scoring against) and OUT/r_forecasts.csv
# (series,method,step,forecast,lower,upper). Run it on one core: taskset -c N Rscript ...
# With REPEAT, each fit is timed REPEAT times and the least time kept (a busy machine's noise).
# With "serve", the session says "ready" once the package is loaded, then the series come one
# name a line on standard input, each answered by "done NAME" once it is fitted: the driver
# then runs ours and R's fits of a series one after the other, so that a machine whose speed
# drifts over minutes slows both alike.
#   Rscript bench/collection_r.R DIR OUT [REPEAT [serve]]
suppressMessages(library(forecast))
args <- commandArgs(trailingOnly = TRUE)
if (!length(args) %in% 2:4 || (length(args) == 4 && args[4] != "serve"))
  stop("usage: Rscript bench/collection_r.R DIR OUT [REPEAT [serve]]")
dir <- args[1]
out <- args[2]
repeats <- if (length(args) >= 3) as.integer(args[3]) else 1L
serve <- length(args) == 4
dir.create(out, showWarnings = FALSE, recursive = TRUE)
collection <- read.csv(file.path(dir, "collection.csv"), stringsAsFactors = FALSE)

methods <- list(auto.arima = function(y) auto.arima(y), ets = function(y) ets(y))
# Loads the package's code before the clock runs: the first call would pay it otherwise.
invisible(lapply(methods, function(m) forecast(m(ldeaths), h = 2)))

# A CSV part of a series as a ts: the frequency from the list, the start from its first date,
# or, for the holdout, the period after the end of the part it follows (so that a decennial
# series, which R sees as one of frequency 1, has its holdout right after its fitting part).
read_part <- function(file, frequency, after = NULL) {
  part <- read.csv(file, stringsAsFactors = FALSE)
  if (!is.null(after)) return(ts(part$value, start = tsp(after)[2] + 1 / frequency,
                                 frequency = frequency))
  year <- as.integer(substr(part$date[1], 1, 4))
  month <- as.integer(substr(part$date[1], 6, 7))
  period <- if (frequency == 12) month else if (frequency == 4) (month - 1) %/% 3 + 1 else 1
  ts(part$value, start = c(year, period), frequency = frequency)
}

fits <- list()
forecasts <- list()
fit_series <- function(i) {
  name <- collection$series[i]
  y <- read_part(file.path(dir, paste0(name, ".csv")), collection$frequency[i])
  test <- read_part(file.path(dir, paste0(name, ".holdout.csv")), collection$frequency[i], y)
  # A series that ends in missing values is forecast from its last value present (ets does so),
  # so the lead reaches over the gap to the end of the holdout.
  present <- which(!is.na(y))
  lead <- length(test) + length(y) - present[length(present)]
  for (method in names(methods)) {
    # The fit and its forecast are what a user waits for; reading the file is not timed.
    seconds <- Inf
    for (r in seq_len(repeats)) {
      start <- proc.time()[["elapsed"]]
      fit <- methods[[method]](y)
      f <- forecast(fit, h = lead, level = 95)
      seconds <- min(seconds, proc.time()[["elapsed"]] - start)
    }
    # Scaled by the whole fitting part (ets keeps only the longest stretch without missing
    # values), so that every method's MASE of a series has the same denominator; the holdout
    # as a ts gives accuracy the lag of the naive scale (the season, 1 for annual series) and
    # the dates to match the forecasts by.
    f$x <- y
    mase <- accuracy(f, test)["Test set", "MASE"]
    at <- function(path) as.numeric(window(path, start = tsp(test)[1], end = tsp(test)[2]))
    key <- paste(name, method)
    fits[[key]] <<- data.frame(series = name, method = method, seconds = round(seconds, 3),
                               model = as.character(fit), mase = mase)
    forecasts[[key]] <<- data.frame(series = name, method = method, step = seq_along(test),
                                    forecast = at(f$mean), lower = at(f$lower[, 1]),
                                    upper = at(f$upper[, 1]))
  }
  message(sprintf("%-15s auto.arima %7.3f s  ets %7.3f s", name,
                  fits[[paste(name, "auto.arima")]]$seconds, fits[[paste(name, "ets")]]$seconds))
}
if (serve) {
  # The package is loaded: the driver starts timing ours once it reads this.
  cat("ready\n")
  flush(stdout())
  input <- file("stdin", open = "r")
  while (length(name <- readLines(input, n = 1)) > 0) {
    i <- match(name, collection$series)
    if (is.na(i)) stop("not a series of the collection: ", name)
    fit_series(i)
    cat("done", name, "\n")
    flush(stdout())
  }
} else {
  for (i in seq_len(nrow(collection))) fit_series(i)
}
write.csv(do.call(rbind, fits), file.path(out, "r_fits.csv"), row.names = FALSE)
write.csv(do.call(rbind, forecasts), file.path(out, "r_forecasts.csv"), row.names = FALSE)
