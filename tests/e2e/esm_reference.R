# Multiplicative Winters smoothing of the airline passengers, written from the method's
# definition: start values at the end of the series (the last value as the level, minus the
# mean of the twelve monthly least-squares slopes as the trend, each month's line at t = 1 over
# the mean line there as its factor, the factors scaled to mean 1), a backcast from the last
# observation to the first, the turn (level plus trend, trend negated, the factors centred on 1
# without changing the next prediction), then the forward pass whose one-step errors give the
# sum of squares. The weights minimise that sum within [0.001, 0.999]; forecasts are
# (L + hT) S, their standard errors sqrt(SSE / (n - 3) * V_h) with
# V_h = 1 + sum over j < h of (S_h / S_(h-j) * (a + j a g + [j = 12] (1 - a) d))^2.
# Run: Rscript tests/e2e/esm_reference.R (from the repository's root).
y <- read.csv("examples/data/airline.csv")$passengers
n <- length(y); m <- 12
tt <- seq_len(n); pos <- (tt - 1) %% m + 1
lines <- t(sapply(1:m, function(k) coef(lm(y[pos == k] ~ tt[pos == k]))))
A <- mean(lines[, 1]); B <- mean(lines[, 2])
start <- (lines[, 1] + lines[, 2]) / (A + B); start <- start / mean(start)

winters <- function(w) {
  a <- w[1]; g <- w[2]; d <- w[3]
  L <- y[n]; T <- -B; S <- start
  step <- function(yt, k) {
    Ln <- (1 - a) * (L + T) + a * yt / S[k]
    S[k] <<- (1 - d) * S[k] + d * yt / Ln
    T <<- (1 - g) * T + g * (Ln - L)
    L <<- Ln
  }
  for (i in n:1) step(y[i], pos[i])
  L <- L + T; T <- -T
  ms <- mean(S); S <- S / ms; L <- (L + T) * ms - T
  fitted <- numeric(n)
  for (i in 1:n) { fitted[i] <- (L + T) * S[pos[i]]; step(y[i], pos[i]) }
  sse <- sum((y - fitted)^2)
  k <- function(h) (n + h - 1) %% m + 1
  forecast <- sapply(1:12, function(h) (L + h * T) * S[k(h)])
  V <- sapply(1:12, function(h) {
    v <- 1
    for (j in seq_len(h - 1)) {
      cj <- a + j * a * g + if (j %% m == 0) (1 - a) * d else 0
      v <- v + (S[k(h)] / S[k(h - j)] * cj)^2
    }
    v
  })
  list(sse = sse, forecast = forecast, stdError = sqrt(sse / (n - 3) * V))
}

best <- NULL
for (a0 in c(0.2, 0.5)) for (g0 in c(0.01, 0.2)) for (d0 in c(0.3, 0.8)) {
  fit <- optim(c(a0, g0, d0), function(w) winters(w)$sse, method = "L-BFGS-B",
               lower = 0.001, upper = 0.999, control = list(factr = 1e3, pgtol = 0))
  if (is.null(best) || fit$value < best$value) best <- fit
}
result <- winters(best$par)
cat("weights", sprintf("%.10f", best$par), "\n")
cat("sse", sprintf("%.8f", result$sse), "\n")
cat("forecast", sprintf("%.10f", result$forecast), "\n")
cat("stdError", sprintf("%.10f", result$stdError), "\n")
