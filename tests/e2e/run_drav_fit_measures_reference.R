# The goodness-of-fit measures of discrete models fitted with FREQ and WEIGHT on
# examples/data/affairs_rating_counts.csv (affairs.csv collapsed to counts), for
# run_drav_fit_measures_test.cpp. R 4.x with MASS; run from the repository root:
#   /usr/bin/Rscript tests/e2e/run_drav_fit_measures_reference.R
# L0 is the intercept-only log likelihood, sum_j n_j log(n_j / sum n), with n_j the level counts
# as the likelihood weighs them; N is the total frequency; k the number of parameters; S the
# weighted sum of squared deviations of the fitted linear predictor.
library(MASS)
d <- read.csv("examples/data/affairs_rating_counts.csv")
measures <- function(name, L, w, y, N, k, xb) {
  nj <- tapply(w, y, sum); L0 <- sum(nj * log(nj / sum(nj)))
  R <- 2 * (L - L0); U <- -2 * L0
  S <- sum(w * (xb - weighted.mean(xb, w))^2)
  v <- c(L, -2 * L + k * log(N), R, U, R / (R + N), 1 - exp(-R / N),
         (1 - exp(-R / N)) / (1 - exp(-U / N)), 1 - (1 - R / U)^(U / N),
         1 - ((L - k) / L0)^(U / N), R / U, R * (U + N) / (U * (R + N)), S / (N + S))
  cat(name, sprintf("%.12g", v), "\n")
}
ordered <- function(weights) {
  polr(factor(rating) ~ religiousness + yearsmarried + male, d, weights = weights,
       method = "probit", control = list(reltol = 1e-14, maxit = 10000))
}
# FREQ count: each row counts `count` times, N = 601.
m <- ordered(d$count)
measures("ordered FREQ", as.numeric(logLik(m)), d$count, d$rating, 601, 7, m$lp)
# WEIGHT count: the weights scaled to sum to the 191 rows, N = 191.
w <- d$count * nrow(d) / sum(d$count)
m <- ordered(w)
measures("ordered WEIGHT", as.numeric(logLik(m)), w, d$rating, nrow(d), 7, m$lp)
# WEIGHT count / NONORMALIZE: the weights as given, N = 191 (the rows, as glm's nobs counts a
# weighted sample).
m <- ordered(d$count)
measures("ordered WEIGHT NONORMALIZE", as.numeric(logLik(m)), d$count, d$rating, nrow(d), 7, m$lp)
# Binary probit and logit of happy with FREQ count.
for (link in c("probit", "logit")) {
  g <- suppressWarnings(glm(happy ~ religiousness + yearsmarried + male, binomial(link), d,
                            weights = count, control = glm.control(epsilon = 1e-14, maxit = 100)))
  measures(paste(link, "FREQ"), as.numeric(logLik(g)), d$count, d$happy, 601, 4, predict(g))
}
