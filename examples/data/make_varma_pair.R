# Builds varma_pair.csv: 120 values of two series drawn from a bivariate VARMA(1,1) with
# Phi = [0.6 0.2; -0.1 0.4], Theta = [0.3 0; 0.2 0.25] and innovation covariance
# [1 0.3; 0.3 0.5] (seed 20261218, 200 burn-in values), for the VARMA state example.
#     Rscript examples/data/make_varma_pair.R > examples/data/varma_pair.csv
set.seed(20261218)
phi <- matrix(c(0.6, -0.1, 0.2, 0.4), 2); theta <- matrix(c(0.3, 0.2, 0, 0.25), 2)
e <- matrix(rnorm(2 * 320), ncol = 2) %*% chol(matrix(c(1, 0.3, 0.3, 0.5), 2))
y <- matrix(0, 320, 2)
for (t in 2:320) y[t, ] <- phi %*% y[t - 1, ] + e[t, ] + theta %*% e[t - 1, ]
y <- y[201:320, ]
out <- data.frame(t = 1:120, y1 = sprintf("%.17g", y[, 1]), y2 = sprintf("%.17g", y[, 2]))
write.csv(out, stdout(), row.names = FALSE, quote = FALSE)
