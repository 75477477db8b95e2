# Reference values of plot_bayes_test.cpp: the rule-of-thumb bandwidth, R's kernel density and
# the autocorrelations of the test chain.
x <- numeric(400); prev <- 0
for (i in 1:400) { u <- ((i * 7919) %% 1000) / 1000 - 0.5; prev <- 0.7 * prev + u; x[i] <- prev }
cat(sprintf("%.17g", bw.nrd0(x)), "\n")
d <- density(x)
cat(sprintf("%.17g", d$x[c(1, 100, 256, 400, 512)]), "\n")
cat(sprintf("%.17g", d$y[c(1, 100, 256, 400, 512)]), "\n")
a <- acf(x, lag.max = 10, plot = FALSE)$acf[2:11]
cat(sprintf("%.17g", a), "\n")
