# Writes the short annual (and one quarterly) public series on which bench/holdout_rule_measure.py
# compares the holdout rules of the automatic forecast: long CSV series,date,value, every series
# under 40 values, the missing values at either end dropped.
#     Rscript bench/holdout_rule_series.R > bench/data/holdout_rule_series.csv
suppressMessages({
  library(AER)
  library(carData)
})
out <- list()
add <- function(name, x) {
  x <- na.omit(x)  # the ends only: an inner gap is an error
  stopifnot(!anyNA(x), length(x) < 40)
  year <- floor(time(x) + 1e-9)
  month <- round((time(x) - year) * 12) + 1
  out[[length(out) + 1]] <<- data.frame(series = name,
                                        date = sprintf("%04d-%02d-01", as.integer(year), as.integer(month)),
                                        value = sprintf("%.17g", as.numeric(x)))
}
add("uspop", datasets::uspop)
add("airmiles", datasets::airmiles)
add("freeny_y", datasets::freeny.y)
take <- function(prefix, data, columns) {
  for (col in columns) {
    x <- data[, col]
    first <- which(!is.na(x))[1]
    add(paste0(prefix, "_", col), window(x, start = time(x)[first]))
  }
}
data("ChinaIncome", package = "AER")
take("china", ChinaIncome, c("agriculture", "commerce", "construction", "industry", "transport"))
data("BenderlyZwick", package = "AER")
take("bz", BenderlyZwick, c("returns", "growth", "inflation"))
data("KleinI", package = "AER")
take("klein", KleinI, c("consumption", "cprofits", "pwage", "invest", "capital", "gnp"))
data("Longley", package = "AER")
take("longley", Longley, c("employment", "price", "gnp", "armedforces"))
data("ManufactCosts", package = "AER")
take("mc", ManufactCosts, c("cost", "laborcost", "energyprice"))
data("TradeCredit", package = "AER")
take("tc", TradeCredit, c("trade", "interest", "utilization"))
data("USGasB", package = "AER")
take("usgasb", USGasB, c("cars", "gas", "price", "population"))
data("USGasG", package = "AER")
take("usgasg", USGasG, c("gas", "income", "price", "service"))
data("USInvest", package = "AER")
take("usinvest", USInvest, c("gnp", "invest", "interest"))
h <- carData::Hartnagel
for (col in c("tfr", "partic", "degrees", "fconvict", "ftheft", "mconvict")) {
  x <- ts(h[[col]], start = h$year[1])
  first <- which(!is.na(x))[1]
  add(paste0("hartnagel_", col), window(x, start = time(x)[first]))
}
write.csv(do.call(rbind, out), stdout(), row.names = FALSE, quote = FALSE)
