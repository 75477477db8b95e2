# Builds damped_trend.csv: 240 annual values (from 1781) of a damped local linear trend plus
# white noise, level variance 0.3, slope variance 0.05, damping 0.85 and noise variance 1
# (seed 20261228; the level starts at 10, the slope from its stationary distribution), for the
# damped trend's gradient and fit tests.
#     Rscript examples/data/make_damped_trend.R > examples/data/damped_trend.csv
set.seed(20261228)
n <- 240
phi <- 0.85
level <- numeric(n); slope <- numeric(n)
level[1] <- 10; slope[1] <- rnorm(1, 0, sqrt(0.05 / (1 - phi^2)))
for (t in 2:n) {
  level[t] <- level[t - 1] + slope[t - 1] + rnorm(1, 0, sqrt(0.3))
  slope[t] <- phi * slope[t - 1] + rnorm(1, 0, sqrt(0.05))
}
y <- level + rnorm(n)
out <- data.frame(date = sprintf("%d-01-01", 1780 + 1:n), y = sprintf("%.17g", y))
write.csv(out, stdout(), row.names = FALSE, quote = FALSE)
