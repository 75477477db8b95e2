# Reference fits of the example specs, computed with R (stats::arima) from the repository root:
#   Rscript tests/e2e/fit_reference.R
# Our sign convention writes (1 - theta B): R's ma1 -0.4018 is our theta 0.4018.
air <- read.csv("examples/data/airline.csv")
f <- arima(log(air$passengers), order=c(0,1,1), seasonal=list(order=c(0,1,1), period=12), method="ML")
print(f); p <- predict(f, n.ahead=12); print(exp(p$pred)); print(p$se)
nile <- read.csv("examples/data/nile.csv")
print(arima(nile$flow, order=c(1,0,0), method="ML"))
lynx <- read.csv("examples/data/lynx.csv")
print(arima(log(lynx$trappings), order=c(2,0,0), method="ML"))
d <- read.csv("examples/data/ukdriverdeaths.csv")
n <- sum(!is.na(d$deaths))
g <- arima(log(d$deaths[1:n]), order=c(0,1,1), seasonal=list(order=c(0,1,1), period=12), xreg=d$law[1:n], method="ML")
print(g)
# The airline forecasts on the log scale, with more digits, for tests/e2e/fit_command_test.cpp.
p <- predict(f, n.ahead=12)
print(as.numeric(p$pred), digits=12); print(as.numeric(p$se), digits=12)
