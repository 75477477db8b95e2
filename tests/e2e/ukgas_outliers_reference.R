# Reference for the UK gas model the diagnosis chooses: log(gas) with two additive outliers at
# observations 43 and 44 (1970 Q3 and Q4) and ARIMA(0,1,1)(0,1,0)[4] errors without a constant,
# fitted by conditional least squares (R's CSS; R writes the MA factor as 1 + theta B, so its
# theta is minus ours). The statistic of fit is the RMSE on the original scale of the one-step
# predictions exp(yhat + s2 / 2), s2 = SSE / (n - 3) of the log residuals, over the 103
# observations after the five lost to differencing.
y <- log(read.csv("examples/data/ukgas.csv")$gas)
n <- length(y)
ao <- function(t) { x <- numeric(n); x[t] <- 1; x }
X <- cbind(AO43 = ao(43), AO44 = ao(44))
f <- arima(ts(y, frequency = 4), order = c(0, 1, 1), seasonal = list(order = c(0, 1, 0), period = 4),
           xreg = X, method = "CSS", include.mean = FALSE)
cat("coefficients", format(coef(f), digits = 10), "\n")
e <- residuals(f)[6:n]
s2 <- sum(e^2) / (length(e) - 3)
p <- exp(y[6:n] - e + s2 / 2)
cat("RMSE", format(sqrt(mean((exp(y[6:n]) - p)^2)), digits = 8), "\n")
# coefficients -0.8871727516 0.4025025345 -0.3475439796
# RMSE 30.870401
