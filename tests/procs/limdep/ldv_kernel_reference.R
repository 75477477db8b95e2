# Reference values of the likelihood kernel tests (ldv_kernel_test.cpp), from R's glm and
# MASS::polr and from the closed forms of the log likelihoods. Run: Rscript ldv_kernel_reference.R
library(MASS)
options(digits = 17)
x <- c(-1.2, -0.7, -0.3, 0.1, 0.4, 0.8, 1.1, 1.5, -0.9, 0.6, 2.0, -1.6)
z <- c(0.5, -0.2, 1.1, 0.3, -0.8, 0.9, -1.4, 0.2, 0.7, -0.5, 1.3, -1.0)
b <- c(0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0)
y <- c(-0.4, 0.0, 0.9, 0.0, 1.7, 2.2, 0.0, 3.1, 0.3, 0.0, 2.9, 0.0)   # censored at 0
k <- c(0, 0, 1, 0, 2, 1, 0, 2, 1, 1, 2, 0)                          # three ordered categories
X <- cbind(1, x, z)
cat("probit and logit at the glm estimates\n")
for (link in c("probit", "logit")) {
  fit <- glm(b ~ x + z, family = binomial(link = link), control = glm.control(epsilon = 1e-15, maxit = 100))
  print(coef(fit)); print(-as.numeric(logLik(fit)))
}
cat("probit at beta = (0.2, -0.5, 0.3): -logLik, score of -logLik, outer product (packed)\n")
beta <- c(0.2, -0.5, 0.3); eta <- drop(X %*% beta)
p <- pnorm(eta)
print(-sum(dbinom(b, 1, p, log = TRUE)))
gi <- -X * ((b - p) * dnorm(eta) / (p * (1 - p)))
print(colSums(gi)); O <- crossprod(gi); print(O[lower.tri(O, diag = TRUE)][c(1, 2, 4, 3, 5, 6)])
cat("logit at the same beta\n")
q <- plogis(eta); print(-sum(dbinom(b, 1, q, log = TRUE))); print(colSums(-X * (b - q)))
cat("probit of b with an independent logit of (z > 0) on (1, x) with gamma = (0.1, 0.8)\n")
l <- as.numeric(z > 0); q2 <- plogis(0.1 + 0.8 * x)
print(-sum(dbinom(b, 1, p, log = TRUE)) - sum(dbinom(l, 1, q2, log = TRUE)))
cat("Tobit (left-censored at 0) at beta = (0.5, 1.0, -0.2), sigma = 1.3\n")
tb <- c(0.5, 1.0, -0.2); s <- 1.3; m <- drop(X %*% tb)
print(-sum(ifelse(y <= 0, pnorm(-m / s, log.p = TRUE), dnorm(y, m, s, log = TRUE))))
cat("truncated below 0 (positive y only) at the same values\n")
pos <- y > 0
print(-sum(dnorm(y[pos], m[pos], s, log = TRUE) - pnorm(m[pos] / s, log.p = TRUE)))
cat("ordered probit: polr estimates, our intercept = -zeta1, mu1 = zeta2 - zeta1, -logLik\n")
o <- polr(factor(k) ~ x + z, method = "probit")
print(coef(o)); print(o$zeta); print(-as.numeric(logLik(o)))
cat("stochastic frontiers (production) of y + 1 at beta = (1.2, 0.6, -0.3), sv = 0.5, su = 0.8\n")
e <- (y + 1) - drop(X %*% c(1.2, 0.6, -0.3)); sv <- 0.5; su <- 0.8; sg <- sqrt(sv^2 + su^2)
print(-sum(log(2) - log(sg) + dnorm(e / sg, log = TRUE) + pnorm(-e * su / (sv * sg), log.p = TRUE)))
print(-sum(-log(su) + pnorm(-e / sv - sv / su, log.p = TRUE) + e / su + sv^2 / (2 * su^2)))
cat("heteroscedastic probit, scale exp(0.4 z / 2) (exponential link, no constant)\n")
print(-sum(pnorm((2 * b - 1) * drop(X %*% beta) / exp(0.4 * z / 2), log.p = TRUE)))
cat("regression of Box-Cox(y + 1, 0.3) at beta = (0.5, 1.0, -0.2), sigma = 1.3, with the Jacobian\n")
w <- y + 1; lam <- 0.3
print(-sum(dnorm((w^lam - 1) / lam, m, s, log = TRUE) + (lam - 1) * log(w)))
cat("heteroscedastic probit with the constant, s = 0.4 z: d = sqrt(1 + e^s), sqrt(s^2 + 1), sqrt(s + 1)\n")
sz <- 0.4 * z
for (d in list(sqrt(1 + exp(sz)), sqrt(sz^2 + 1), sqrt(sz + 1)))
  print(-sum(pnorm((2 * b - 1) * drop(X %*% beta) / d, log.p = TRUE)))
