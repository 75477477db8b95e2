# R's counterpart of the bivariate probit whole run (bench/bivariate_probit_runs.sh): optim's BFGS
# with the analytic gradient on the data of bench/make_bivariate_probit.py, timed with the reading
# of the file (a whole run, as ours is). The correlation enters as atanh(rho); the bivariate normal
# distribution function is the 20-point Gauss-Legendre form of Plackett's identity from rho = 0,
# vectorised over the observations (exact to rounding for |rho| < 0.925, where this fit stays).
# Usage: Rscript bench/bivariate_probit_r.R DATA.csv
args <- commandArgs(trailingOnly = TRUE)
start <- proc.time()[["elapsed"]]
d <- read.csv(args[1])
q1 <- ifelse(d$y1 == "yes", 1, -1)
q2 <- ifelse(d$y2 == "yes", 1, -1)
X1 <- cbind(1, d$x1, d$x2, d$x3)
X2 <- cbind(1, d$x1, d$x4)
k1 <- ncol(X1)
k2 <- ncol(X2)

# Gauss-Legendre nodes and weights on [-1, 1] by the Golub-Welsch eigenvalue problem.
n <- 20
b <- (1:(n - 1)) / sqrt(4 * (1:(n - 1))^2 - 1)
J <- matrix(0, n, n)
J[cbind(1:(n - 1), 2:n)] <- b
J[cbind(2:n, 1:(n - 1))] <- b
e <- eigen(J, symmetric = TRUE)
nodes <- e$values
weights <- 2 * e$vectors[1, ]^2

pbvn <- function(x, y, r) {  # P(X <= x, Y <= y; r), r one value per row
  hs <- (x * x + y * y) / 2
  asr <- asin(r)
  s <- 0
  for (i in seq_len(n)) {
    sn <- sin(asr * (nodes[i] + 1) / 2)
    s <- s + weights[i] * exp((sn * x * y - hs) / (1 - sn * sn))
  }
  pnorm(x) * pnorm(y) + s * asr / (4 * pi)
}

split <- function(theta) list(b1 = theta[1:k1], b2 = theta[k1 + 1:k2], rho = tanh(theta[k1 + k2 + 1]))
negLogLik <- function(theta) {
  p <- split(theta)
  w1 <- q1 * drop(X1 %*% p$b1)
  w2 <- q2 * drop(X2 %*% p$b2)
  -sum(log(pbvn(w1, w2, q1 * q2 * p$rho)))
}
gradient <- function(theta) {
  p <- split(theta)
  w1 <- q1 * drop(X1 %*% p$b1)
  w2 <- q2 * drop(X2 %*% p$b2)
  r <- q1 * q2 * p$rho
  P <- pbvn(w1, w2, r)
  s <- sqrt(1 - r * r)
  g1 <- dnorm(w1) * pnorm((w2 - r * w1) / s) / P
  g2 <- dnorm(w2) * pnorm((w1 - r * w2) / s) / P
  gr <- exp(-(w1 * w1 - 2 * r * w1 * w2 + w2 * w2) / (2 * s * s)) / (2 * pi * s) / P
  -c(colSums(X1 * (q1 * g1)), colSums(X2 * (q2 * g2)), sum(q1 * q2 * gr) * (1 - p$rho^2))
}
theta0 <- c(coef(glm(I(q1 > 0) ~ X1 - 1, family = binomial("probit"))),
            coef(glm(I(q2 > 0) ~ X2 - 1, family = binomial("probit"))), 0)
o <- optim(theta0, negLogLik, gradient, method = "BFGS",
           control = list(maxit = 1000, reltol = 1e-12))
H <- optimHess(o$par, negLogLik, gradient)
se <- sqrt(diag(solve(H)))
elapsed <- proc.time()[["elapsed"]] - start
p <- split(o$par)
cat(sprintf("R optim BFGS: logLik %.10f, counts %s, convergence %d\n", -o$value,
            paste(o$counts, collapse = "/"), o$convergence))
cat("estimates", sprintf("%.8f", c(p$b1, p$b2, p$rho)), "\n")
cat(sprintf("seconds %.3f\n", elapsed))
