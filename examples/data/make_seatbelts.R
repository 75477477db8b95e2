# Builds seatbelts.csv: the monthly UK front- and rear-seat passengers killed or seriously
# injured, 1969 to 1984, their natural logs and the seat-belt law indicator (R's
# datasets::Seatbelts), for the bivariate state space example.
#     Rscript examples/data/make_seatbelts.R > examples/data/seatbelts.csv
s <- datasets::Seatbelts
d <- seq(as.Date("1969-01-01"), by = "month", length.out = nrow(s))
out <- data.frame(date = format(d, "%Y-%m-%d"), front = as.integer(s[, "front"]),
                  rear = as.integer(s[, "rear"]),
                  logfront = sprintf("%.17g", log(s[, "front"])),
                  logrear = sprintf("%.17g", log(s[, "rear"])), law = as.integer(s[, "law"]))
write.csv(out, stdout(), row.names = FALSE, quote = FALSE)
