# Reference values of out_profile_run_test.cpp for a scale parameter: a Tobit model of affairs
# (601 respondents, left-censored at 0) on age, yearsmarried, religiousness and rating, and the
# profile log likelihood of its sigma over the procedure's grid (sigma +- 2 standard errors in
# 100 steps, points 1..99; standard errors of the observed information): the log likelihood at
# each sigma with the coefficients at their estimates (the maximum found by Newton's method on
# the analytic derivatives). Run: Rscript out_profile_tobit_reference.R
d <- read.csv("../../../examples/data/affairs.csv")
X <- cbind(1, d$age, d$yearsmarried, d$religiousness, d$rating)
y <- d$affairs
cens <- y <= 0
loglik <- function(b, s) {
  xb <- drop(X %*% b)
  sum(ifelse(cens, pnorm(-xb / s, log.p = TRUE), dnorm((y - xb) / s, log = TRUE) - log(s)))
}
# Gradient and Hessian in (b, sigma).
derivs <- function(b, s) {
  xb <- drop(X %*% b)
  k <- ncol(X)
  g <- numeric(k + 1)
  H <- matrix(0, k + 1, k + 1)
  for (i in seq_along(y)) {
    x <- X[i, ]
    if (cens[i]) {
      c <- -xb[i] / s
      lam <- exp(dnorm(c, log = TRUE) - pnorm(c, log.p = TRUE))
      d1 <- lam
      d2 <- -lam * (c + lam)
      dc <- c(-x / s, -c / s)
      d2c <- matrix(0, k + 1, k + 1)
      d2c[1:k, k + 1] <- d2c[k + 1, 1:k] <- x / s^2
      d2c[k + 1, k + 1] <- 2 * c / s^2
      g <- g + d1 * dc
      H <- H + d2 * outer(dc, dc) + d1 * d2c
    } else {
      r <- (y[i] - xb[i]) / s
      g <- g + c(r * x / s, -1 / s + r^2 / s)
      H[1:k, 1:k] <- H[1:k, 1:k] - outer(x, x) / s^2
      H[1:k, k + 1] <- H[1:k, k + 1] - 2 * r * x / s^2
      H[k + 1, 1:k] <- H[1:k, k + 1]
      H[k + 1, k + 1] <- H[k + 1, k + 1] + 1 / s^2 - 3 * r^2 / s^2
    }
  }
  list(g = g, H = H)
}
k <- ncol(X)
theta <- c(coef(lm(y ~ X - 1)), sd(y))
theta <- optim(theta, function(t) -loglik(t[1:k], t[k + 1]), method = "BFGS",
               control = list(reltol = 1e-12, maxit = 1000))$par
for (it in 1:50) {
  dv <- derivs(theta[1:k], theta[k + 1])
  theta <- theta - solve(dv$H, dv$g)
}
dv <- derivs(theta[1:k], theta[k + 1])
se <- sqrt(diag(solve(-dv$H)))
cat("max |gradient|", max(abs(dv$g)), "\n")
cat("logLik", format(loglik(theta[1:k], theta[k + 1]), digits = 17), "\n")
cat("sigma", format(theta[k + 1], digits = 17), "stderr", format(se[k + 1], digits = 17), "\n")
lower <- theta[k + 1] - 2 * se[k + 1]
upper <- theta[k + 1] + 2 * se[k + 1]
for (m in c(1, 30, 50, 70, 99)) {
  s <- lower + m * (upper - lower) / 100
  cat(sprintf("    {%d, %.17g, %.17g},\n", m, s, loglik(theta[1:k], s)))
}
