# Reference values of out_tables_test.cpp, computed with base R (Rscript out_tables_reference.R).
options(digits = 15)
# p-values of the estimates: chi-square with one degree of freedom at t^2 (= two-sided normal).
t <- c(2.5 / 0.8, -0.3 / 0.4)
print(pchisq(t^2, 1, lower.tail = FALSE))
# p-values of constraint rows: two-sided t with d = R + N - P degrees of freedom.
print(2 * pt(-abs(c(-1.2 / 0.5, 0.9 / 0.3)), df = 3 + 40 - 6))
print(2 * pt(-abs(-1.2 / 0.5), df = 2147483647))
# Goodness of fit: L = -520, level weights 471 and 401 (N = 872), k = 15, V = 0.3.
L <- -520; n <- c(471, 401); N <- sum(n); k <- 15
L0 <- sum(n * log(n / N)); R <- 2 * (L - L0); U <- -2 * L0
print(c(R, U, R / (N + R), 1 - exp(-R / N), (1 - exp(-R / N)) / (1 - exp(-U / N)),
        1 - (1 - R / U)^(U / N), 1 - ((L - k) / L0)^(U / N), R / U,
        R * (U + N) / (U * (R + N))))
# Second-step fit summary of a least-squares regression.
f <- lm(dist ~ speed, data = cars); s <- summary(f); n <- nrow(cars); p <- 2
sse <- deviance(f); sst <- sum((cars$dist - mean(cars$dist))^2)
print(c(sse, sst))
print(c(sse, n - p, sse / (n - p), s$sigma, s$r.squared, s$adj.r.squared,
        extractAIC(f, k = log(n))[2], extractAIC(f)[2]))
