# Builds cars.csv: stopping distance (ft) against speed (mph) of 50 cars from the 1920s (R's
# datasets::cars), for the regression-only state space example.
#     Rscript examples/data/make_cars.R > examples/data/cars.csv
out <- data.frame(obs = seq_len(nrow(datasets::cars)), speed = datasets::cars$speed,
                  dist = datasets::cars$dist)
write.csv(out, stdout(), row.names = FALSE, quote = FALSE)
