# Exports the benchmark collection: public series that ship with R (packages datasets and
# forecast) and the short series of bench/data/short_series, each as DIR/NAME.csv (date,value;
# the series without its holdout) and DIR/NAME.holdout.csv (the held-out last H values), and the
# list DIR/collection.csv (series,frequency,length,lead,group; group is "classic" or "short")
# that the driver and the R side read.
#   Rscript bench/collection_export.R DIR
suppressMessages(library(forecast))
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 1) stop("usage: Rscript bench/collection_export.R DIR")
dir <- args[1]
dir.create(dir, showWarnings = FALSE, recursive = TRUE)

# The lead a user would ask for: two years of a monthly or quarterly series, ten years of an
# annual one; at most a quarter of the series, so a short one keeps most of its values to fit.
default_lead <- c("1" = 10, "4" = 8, "12" = 24)

# Series counted in years from an index 1 (lh, WWWusage, BJsales, treering's -6000) get calendar
# years from 1601: the reader takes years from 1582 on, and the fit only sees the spacing.
collection <- list(
  # monthly
  AirPassengers = AirPassengers, co2 = co2, nottem = nottem, USAccDeaths = USAccDeaths,
  ldeaths = ldeaths, mdeaths = mdeaths, fdeaths = fdeaths, UKDriverDeaths = UKDriverDeaths,
  front = Seatbelts[, "front"], rear = Seatbelts[, "rear"], gas = gas, wineind = wineind,
  sunspots = sunspots,  # long: 2,820 months
  # quarterly
  JohnsonJohnson = JohnsonJohnson, UKgas = UKgas, austres = austres,
  presidents = presidents,  # has missing values
  woolyrnq = woolyrnq, freeny.y = freeny.y,  # short: 39 quarters
  # annual or without a season
  Nile = Nile, LakeHuron = LakeHuron, lh = lh, BJsales = BJsales, BJsales.lead = BJsales.lead,
  lynx = lynx, sunspot.year = sunspot.year,  # cycles
  WWWusage = WWWusage, airmiles = airmiles,  # short: 24 years
  discoveries = discoveries, nhtemp = nhtemp,
  treering = treering  # long: 7,980 years
)

# ISO date of each observation: the first day of its year, quarter's first month or month.
iso_dates <- function(x) {
  f <- frequency(x)
  first <- start(x)
  year <- first[1]
  if (f == 1 && year < 1600) year <- 1601
  period <- if (f == 1) 1 else first[2]
  index <- (seq_along(x) - 1) + (period - 1)
  years <- year + index %/% f
  months <- if (f == 12) index %% f + 1 else if (f == 4) 3 * (index %% f) + 1 else 1
  sprintf("%04d-%02d-01", years, months)
}

write_part <- function(file, dates, values) {
  text <- ifelse(is.na(values), "", as.character(values))
  write.table(data.frame(date = dates, value = text), file, sep = ",", quote = FALSE,
              row.names = FALSE)
}

rows <- list()
# One series: its first N - H values to fit and its last H, the lead, held out.
export <- function(name, dates, values, f, group) {
  n <- length(values)
  lead <- min(default_lead[[as.character(f)]], n %/% 4)
  fit <- seq_len(n - lead)
  write_part(file.path(dir, paste0(name, ".csv")), dates[fit], values[fit])
  write_part(file.path(dir, paste0(name, ".holdout.csv")), dates[-fit], values[-fit])
  rows[[name]] <<- data.frame(series = name, frequency = f, length = n, lead = lead,
                              group = group)
}
for (name in names(collection)) {
  x <- collection[[name]]
  export(name, iso_dates(x), as.numeric(x), frequency(x), "classic")
}

# The short series (fewer than 40 values: annual and decennial economic and demographic series,
# stationary ones with a mean far from zero) are kept as files beside this script, written by
# bench/short_series_make.R from R's datasets, AER and carData, so the benchmark does not need
# those packages. None has a season: a decennial series is fitted as one without a season, ten
# years a step (R sees it as a series of frequency 1; ours reads the dates' spacing), and its lead
# counts decades, so the same rule holds out at most a quarter of it.
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
short_dir <- file.path(dirname(script), "data", "short_series")
short <- read.csv(file.path(short_dir, "sources.csv"), stringsAsFactors = FALSE)
for (name in short$series) {
  part <- read.csv(file.path(short_dir, paste0(name, ".csv")), stringsAsFactors = FALSE)
  export(name, part$date, part$value, 1, "short")
}
write.csv(do.call(rbind, rows), file.path(dir, "collection.csv"), row.names = FALSE, quote = FALSE)
cat(sprintf("%d series written to %s\n", length(rows), dir))
