# Builds lakehuron.csv: the annual level of Lake Huron in feet (1875-1972, R's
# datasets::LakeHuron) and the level less 579 feet, for the ARMA(1,1) trend example.
#     Rscript examples/data/make_lakehuron.R > examples/data/lakehuron.csv
x <- datasets::LakeHuron
out <- data.frame(date = sprintf("%d-01-01", as.integer(time(x))),
                  level = sprintf("%.17g", as.numeric(x)),
                  centred = sprintf("%.17g", as.numeric(x) - 579))
write.csv(out, stdout(), row.names = FALSE, quote = FALSE)
