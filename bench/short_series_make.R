# Writes the short series of the benchmark collection into bench/data/short_series/: each as
# NAME.csv (date,value; the whole series, holdout included) and the list sources.csv (series,
# interval, length, first, last, source, description). The files are kept in the repository,
# so the benchmark itself needs neither this script nor the packages it reads; run it again
# only to check the copies or to add a series.
#   Rscript bench/short_series_make.R [DIR]        (default DIR: bench/data/short_series)
# Needs R's datasets (always there) and the Debian packages r-cran-aer and r-cran-cardata.
suppressMessages({
  library(AER)
  library(carData)
})
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args) >= 1) args[1] else "bench/data/short_series"
dir.create(dir, showWarnings = FALSE, recursive = TRUE)

data(USGasG, KleinI, ChinaIncome, USInvest, package = "AER")

# Each entry: the values, the first year, the years between values (10 for a decennial series),
# where it comes from and what it is.
entry <- function(values, first, step, source, description) {
  list(values = as.numeric(values), first = first, step = step, source = source,
       description = description)
}

# Stationary AR(1) around 100: x_t - 100 = 0.6 (x_t-1 - 100) + e_t, e_t ~ N(0, 1), started in
# its stationary distribution (arima.sim discards a burn-in). Far from zero against its spread,
# so a unit-root test that does not take out the mean cannot reject.
ar1_around_100 <- function(n, seed) {
  set.seed(seed)
  round(100 + as.numeric(arima.sim(list(ar = 0.6), n = n, sd = 1)), 4)
}

series <- list(
  # decennial
  uspop = entry(uspop, 1790, 10, "R datasets::uspop",
                "US population by census, millions, 1790-1970"),
  # annual, economic
  longley_gnp = entry(longley$GNP, 1947, 1, "R datasets::longley$GNP",
                      "US gross national product, 1947-1962"),
  longley_employed = entry(longley$Employed, 1947, 1, "R datasets::longley$Employed",
                           "US employed persons, millions, 1947-1962"),
  usinvest_gnp = entry(USInvest[, "gnp"], 1968, 1, "R AER::USInvest[, \"gnp\"]",
                       "US nominal gross national product, 1968-1982"),
  klein_gnp = entry(KleinI[, "gnp"], 1920, 1, "R AER::KleinI[, \"gnp\"]",
                    "US gross national product (Klein's model I), 1920-1941"),
  usgas_gas = entry(USGasG[, "gas"], 1960, 1, "R AER::USGasG[, \"gas\"]",
                    "US gasoline consumption (expenditure over its price index), 1960-1995"),
  china_agriculture = entry(ChinaIncome[, "agriculture"], 1952, 1,
                            "R AER::ChinaIncome[, \"agriculture\"]",
                            "China's agricultural national income index, 1952-1988"),
  bfox_partic = entry(Bfox$partic, 1946, 1, "R carData::Bfox$partic",
                      "Canadian women's labour-force participation, percent, 1946-1975"),
  # annual, demographic
  longley_population = entry(longley$Population, 1947, 1, "R datasets::longley$Population",
                             "US non-institutional population aged 14 and over, 1947-1962"),
  usgas_population = entry(USGasG[, "population"], 1960, 1,
                           "R AER::USGasG[, \"population\"]",
                           "US population, millions, 1960-1995"),
  hartnagel_tfr = entry(Hartnagel$tfr, 1931, 1, "R carData::Hartnagel$tfr",
                        "Canadian total fertility rate per 1,000 women, 1931-1968"),
  # stationary with a mean far from zero
  klein_cprofits = entry(KleinI[, "cprofits"], 1920, 1, "R AER::KleinI[, \"cprofits\"]",
                         "US corporate profits (Klein's model I), 1920-1941"),
  lh36 = entry(lh[1:36], 1601, 1, "R datasets::lh[1:36]",
               "luteinizing hormone, first 36 of 48 samples 10 minutes apart (years from 1601)"),
  ar1_100_a = entry(ar1_around_100(36, 6501), 1901, 1,
                    "synthetic: bench/short_series_make.R, AR(1) phi 0.6, mean 100, seed 6501",
                    "stationary AR(1) around 100, unit innovations"),
  ar1_100_b = entry(ar1_around_100(30, 6502), 1901, 1,
                    "synthetic: bench/short_series_make.R, AR(1) phi 0.6, mean 100, seed 6502",
                    "stationary AR(1) around 100, unit innovations")
)

rows <- list()
for (name in names(series)) {
  s <- series[[name]]
  n <- length(s$values)
  if (n >= 40) stop(name, " has ", n, " values: the short series have fewer than 40")
  years <- s$first + s$step * (seq_len(n) - 1)
  write.table(data.frame(date = sprintf("%04d-01-01", years), value = as.character(s$values)),
              file.path(dir, paste0(name, ".csv")), sep = ",", quote = FALSE, row.names = FALSE)
  rows[[name]] <- data.frame(series = name, interval = if (s$step == 10) "decade" else "year",
                             length = n, first = years[1], last = years[n], source = s$source,
                             description = s$description)
}
write.csv(do.call(rbind, rows), file.path(dir, "sources.csv"), row.names = FALSE)
cat(sprintf("%d short series written to %s\n", length(series), dir))
