# Reference values of opt_handoff_test.cpp: a probit of y on x1 and x2 over 40 rows laid out by
# formula, fitted by R's glm; the fit with x1 held at its upper bound 0.3 (offset); the fit
# restricted by x1 + x2 = 0.2 (x2 = 0.2 - x1, one free slope); and the scores at the restricted
# fits, from which the multipliers follow. Run: Rscript opt_handoff_reference.R
i <- 0:39
x1 <- sin(0.7 * i + 0.3)
x2 <- cos(1.3 * i)
y <- as.integer(0.2 + 0.8 * x1 - 0.6 * x2 + 0.9 * sin(2.9 * i + 1.1) > 0)
cat("y =", paste(y, collapse = ", "), "\n")
ctl <- glm.control(epsilon = 1e-15, maxit = 100)
full <- glm(y ~ x1 + x2, family = binomial(link = "probit"), control = ctl)
print(coef(full), digits = 17)
print(sqrt(diag(vcov(full))), digits = 17)
print(logLik(full), digits = 17)
# Negative log likelihood and its gradient in (a, b1, b2).
nll <- function(b) -sum(y * pnorm(b[1] + b[2] * x1 + b[3] * x2, log.p = TRUE) +
                         (1 - y) * pnorm(-(b[1] + b[2] * x1 + b[3] * x2), log.p = TRUE))
grad <- function(b) {
  eta <- b[1] + b[2] * x1 + b[3] * x2
  s <- ifelse(y == 1, 1, -1)
  l <- s * exp(dnorm(s * eta, log = TRUE) - pnorm(s * eta, log.p = TRUE))
  -c(sum(l), sum(l * x1), sum(l * x2))
}
bnd <- glm(y ~ x2, offset = 0.3 * x1, family = binomial(link = "probit"), control = ctl)
bb <- c(coef(bnd)[1], 0.3, coef(bnd)[2])
cat("bound fit\n"); print(bb, digits = 17); print(-nll(bb), digits = 17)
cat("upper-bound multiplier -df/db1\n"); print(-grad(bb)[2], digits = 17)
res <- glm(y ~ I(x1 - x2), offset = 0.2 * x2, family = binomial(link = "probit"), control = ctl)
rb <- c(coef(res)[1], coef(res)[2], 0.2 - coef(res)[2])
cat("restricted fit\n"); print(rb, digits = 17); print(-nll(rb), digits = 17)
cat("equality multiplier df/db1 (= df/db2)\n"); print(grad(rb), digits = 17)
# glm's standard errors come from the expected information; the optimizer's HESSIAN covariance
# is the inverse of the observed one, with -log pnorm(z)'' = lambda (lambda + z), z = s eta.
observed <- function(b) {
  s <- ifelse(y == 1, 1, -1)
  z <- s * (b[1] + b[2] * x1 + b[3] * x2)
  l <- exp(dnorm(z, log = TRUE) - pnorm(z, log.p = TRUE))
  X <- cbind(1, x1, x2)
  crossprod(X * sqrt(l * (l + z)))
}
cat("observed-information standard errors\n")
print(sqrt(diag(solve(observed(coef(full))))), digits = 17)
cat("optim check of the unrestricted fit\n")
print(optim(c(0, 0, 0), nll, grad, method = "BFGS", control = list(reltol = 1e-15))$par, digits = 12)
# COVEST=OP: the inverse of the outer product of the rows' scores; COVEST=QML: the sandwich
# H^-1 (sum g g') H^-1 with the observed information H.
b <- coef(full)
s <- ifelse(y == 1, 1, -1)
z <- s * (b[1] + b[2] * x1 + b[3] * x2)
d <- -s * exp(dnorm(z, log = TRUE) - pnorm(z, log.p = TRUE))
G <- cbind(d, d * x1, d * x2)
op <- crossprod(G)
hinv <- solve(observed(b))
cat("outer-product standard errors\n"); print(sqrt(diag(solve(op))), digits = 17)
cat("sandwich standard errors\n"); print(sqrt(diag(hinv %*% op %*% hinv)), digits = 17)
# TEST x1 = 0, x2 = 0: Wald with the observed-information covariance of the full fit; the
# likelihood ratio against the intercept-only fit; the Lagrange multiplier from the scores
# (the multipliers of the two rows) and the inverse observed information at that fit.
V <- solve(observed(coef(full)))
theta <- coef(full)[2:3]
wald <- drop(t(theta) %*% solve(V[2:3, 2:3]) %*% theta)
null <- glm(y ~ 1, family = binomial(link = "probit"), control = ctl)
b0 <- c(coef(null)[1], 0, 0)
lr <- 2 * (as.numeric(logLik(full)) + nll(b0))
lambda <- grad(b0)[2:3]
lm <- drop(t(lambda) %*% solve(observed(b0))[2:3, 2:3] %*% lambda)
cat("Wald, LR, LM and p-values (2 df)\n")
print(c(wald, lr, lm), digits = 17)
print(pchisq(c(wald, lr, lm), 2, lower.tail = FALSE), digits = 17)
cat("intercept-only fit, its log likelihood and multipliers\n")
print(b0, digits = 17); print(-nll(b0), digits = 17); print(lambda, digits = 17)
cat("inverse observed information at the intercept-only fit (packed by rows)\n")
Hi <- solve(observed(b0)); print(Hi[c(1, 2, 5, 3, 6, 9)], digits = 17)
cat("covariance of the full fit (packed by rows)\n")
print(V[c(1, 2, 5, 3, 6, 9)], digits = 17)
cat("Wald p-value of the same test with x1 = 0 given twice (3 df)\n")
print(pchisq(wald, 3, lower.tail = FALSE), digits = 17)
