# Reference values for tests/engines/esm/seasonality_test_test.cpp: season means by generalised
# least squares under a fixed AR(1) correlation (nlme::gls with corAR1(value = phi, fixed =
# TRUE)) and the Wald statistic that all season means are equal.
#
# With R the AR(1) correlation matrix, R^-1 = T / (1 - phi^2) for the tridiagonal T of the
# engine, so its Q = (Cb)'(C (D'TD)^-1 C')^-1 (Cb) = (1 - phi^2) (s - 1) F sigma^2, F the
# marginal F value of the season factor in anova() and sigma the gls residual scale.
#
# Run: Rscript tests/engines/esm/seasonality_gls_reference.R
library(nlme)
here <- dirname(sub("--file=", "", grep("--file=", commandArgs(FALSE), value = TRUE)))
data <- file.path(here, "..", "..", "..", "examples", "data")
cases <- list(
  list(name = "airline 1..60, s = 12", file = "airline.csv", n = 60, s = 12, phi = 0.6),
  list(name = "lynx 1..30, s = 4", file = "lynx.csv", n = 30, s = 4,
       phi = -0.2),
  list(name = "nile 1..40, s = 2", file = "nile.csv", n = 40, s = 2, phi = 0.3))
options(digits = 15)
for (case in cases) {
  y <- read.csv(file.path(data, case$file))[[2]][1:case$n]
  d <- data.frame(y = y, season = factor((seq_along(y) - 1) %% case$s))
  cor <- corAR1(value = case$phi, fixed = TRUE)
  means <- gls(y ~ season - 1, data = d, correlation = cor)
  contrast <- gls(y ~ season, data = d, correlation = cor)
  f <- anova(contrast, type = "marginal")["season", "F-value"]
  q <- (1 - case$phi^2) * (case$s - 1) * f * contrast$sigma^2
  cat(case$name, "\n  estimates", format(coef(means), digits = 15), "\n  Q", format(q, digits = 15),
      "\n")
}
