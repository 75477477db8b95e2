# Reference of CrostonFit.FixedWeightForecastAgreesWithR (idm_fit_test.cpp): Croston forecasts
# of a periodic intermittent series with fixed smoothing weights. Run: Rscript croston_reference.R
suppressMessages(library(forecast))
i <- 0:1999
r <- (i*i*37 + i*11 + 3) %% 17
y <- ifelse(r < 5, r + 1, 0)
last <- max(which(y > 0))
y <- y[1:last]
cat(length(y), sum(y > 0), "\n")
f <- croston(y, h = 1, alpha = 0.1)
print(f$mean[1], digits = 17)
f2 <- croston(y, h = 1, alpha = 0.3)
print(f2$mean[1], digits = 17)
