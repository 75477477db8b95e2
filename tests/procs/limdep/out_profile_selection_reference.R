# Reference values of the profile likelihood of a sample-selection model (the participation probit
# selects the observed log wages of psid1976_lwage.csv): the maximum of Heckman's likelihood by
# BFGS with its analytic gradient, polished by Newton steps on the differenced gradient,
# standard errors from the observed information, and the log likelihood at grid points
# m = 1..99 of estimate +- 2 standard errors of one parameter with the others at the maximum.
# Run: Rscript tests/procs/limdep/out_profile_selection_reference.R
d <- read.csv("examples/data/psid1976_lwage.csv")
sel <- d$participation == "yes"
Z <- cbind(1, d$nwifeinc, d$education, d$age, d$youngkids)
X <- cbind(1, d$education, d$experience)
y <- ifelse(sel, d$lwage, 0)
# theta: beta (3), sigma, gamma (5), rho -- the procedure's order.
parts <- function(t) list(b = t[1:3], s = t[4], g = t[5:9], r = t[10])
loglik <- function(t) {
  p <- parts(t)
  zg <- drop(Z %*% p$g)
  e <- (y - drop(X %*% p$b)) / p$s
  a <- (zg + p$r * e) / sqrt(1 - p$r^2)
  sum(ifelse(sel, dnorm(e, log = TRUE) - log(p$s) + pnorm(a, log.p = TRUE),
             pnorm(-zg, log.p = TRUE)))
}
gradient <- function(t) {
  p <- parts(t)
  zg <- drop(Z %*% p$g)
  e <- (y - drop(X %*% p$b)) / p$s
  q <- sqrt(1 - p$r^2)
  a <- (zg + p$r * e) / q
  la <- exp(dnorm(a, log = TRUE) - pnorm(a, log.p = TRUE))
  lu <- exp(dnorm(-zg, log = TRUE) - pnorm(-zg, log.p = TRUE))
  w <- sel * 1
  gb <- colSums(w * X * (e - la * p$r / q) / p$s)
  gs <- sum(w * (e^2 - 1 - la * p$r * e / q) / p$s)
  gg <- colSums(Z * ifelse(sel, la / q, -lu))
  gr <- sum(w * la * (e + p$r * zg) / q^3)
  c(gb, gs, gg, gr)
}
start <- c(-0.5, 0.1, 0.02, 0.7, 0.2, -0.02, 0.16, -0.03, -0.9, 0.05)
fit <- suppressWarnings(optim(start, loglik, gradient, method = "BFGS",
             control = list(fnscale = -1, reltol = 1e-16, maxit = 10000)))
t <- fit$par
# The Hessian by central differences of the analytic gradient, steps of 1e-6 of each parameter
# (optimHess's default steps of 1e-3 move the standard errors in their fourth digit).
hessian <- function(t) optimHess(t, loglik, gradient, control = list(ndeps = rep(1e-6, 10)))
for (i in 1:8) t <- t - solve(hessian(t), gradient(t))
H <- hessian(t)
se <- sqrt(diag(solve(-H)))
cat(sprintf("max |gradient| %.3g, log likelihood %.17g\n", max(abs(gradient(t))), loglik(t)))
names <- c("lwage.Intercept", "lwage.education", "lwage.experience", "_Sigma.lwage",
           "participation.Intercept", "participation.nwifeinc", "participation.education",
           "participation.age", "participation.youngkids", "_Rho")
for (k in c(4, 8, 10)) {
  lower <- t[k] - 2 * se[k]
  upper <- t[k] + 2 * se[k]
  for (m in c(1, 25, 50, 75, 99)) {
    u <- t
    u[k] <- lower + m * (upper - lower) / 100
    cat(sprintf("{\"%s\", %d, %.17g, %.17g},\n", names[k], m, u[k], loglik(u)))
  }
}
