# R's side of the collection benchmark: for every series of DIR/collection.csv (written by
# bench/collection_export.R), auto.arima and ets of the forecast package, each fitted once with
# its defaults and forecast LEAD periods ahead with 95% intervals, timed per series inside R.
# Writes OUT/r_fits.csv (series,method,seconds,model,mase: forecast::accuracy's MASE on the
# holdout, which the driver checks its own scoring against) and OUT/r_forecasts.csv
# (series,method,step,forecast,lower,upper). Run it on one core: taskset -c N Rscript ...
#   Rscript bench/collection_r.R DIR OUT
suppressMessages(library(forecast))
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 2) stop("usage: Rscript bench/collection_r.R DIR OUT")
dir <- args[1]
out <- args[2]
dir.create(out, showWarnings = FALSE, recursive = TRUE)
collection <- read.csv(file.path(dir, "collection.csv"), stringsAsFactors = FALSE)

methods <- list(auto.arima = function(y) auto.arima(y), ets = function(y) ets(y))
# Loads the package's code before the clock runs: the first call would pay it otherwise.
invisible(lapply(methods, function(m) forecast(m(ldeaths), h = 2)))

fits <- list()
forecasts <- list()
for (i in seq_len(nrow(collection))) {
  name <- collection$series[i]
  lead <- collection$lead[i]
  y <- ts(read.csv(file.path(dir, paste0(name, ".csv")))$value,
          frequency = collection$frequency[i])
  held <- read.csv(file.path(dir, paste0(name, ".holdout.csv")))$value
  for (method in names(methods)) {
    # The fit and its forecast are what a user waits for; reading the file is not timed.
    start <- proc.time()[["elapsed"]]
    fit <- methods[[method]](y)
    f <- forecast(fit, h = lead, level = 95)
    seconds <- proc.time()[["elapsed"]] - start
    # Scaled by the whole fitting part (ets keeps only the longest stretch without missing
    # values), so that every method's MASE of a series has the same denominator.
    # The holdout as a series of the same frequency: accuracy takes the lag of the naive
    # scale (the season, or 1 for annual series) from it.
    f$x <- y
    test <- ts(held, start = tsp(f$mean)[1], frequency = frequency(y))
    mase <- accuracy(f, test)["Test set", "MASE"]
    key <- paste(name, method)
    fits[[key]] <- data.frame(series = name, method = method, seconds = round(seconds, 3),
                              model = as.character(fit), mase = mase)
    forecasts[[key]] <- data.frame(series = name, method = method, step = seq_len(lead),
                                   forecast = as.numeric(f$mean), lower = as.numeric(f$lower),
                                   upper = as.numeric(f$upper))
  }
  cat(sprintf("%-15s auto.arima %7.3f s  ets %7.3f s\n", name,
              fits[[paste(name, "auto.arima")]]$seconds, fits[[paste(name, "ets")]]$seconds))
}
write.csv(do.call(rbind, fits), file.path(out, "r_fits.csv"), row.names = FALSE)
write.csv(do.call(rbind, forecasts), file.path(out, "r_forecasts.csv"), row.names = FALSE)
