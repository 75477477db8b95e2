# Reference values of run_drav_test_results_test.cpp: the TEST statistics of a probit on
# swisslabor and of the sample-selection model on psid1976_lwage, computed from R fits.
# Wald: (R b - r)' (R V R')^-1 (R b - r) with V the inverse observed information at the full
# fit; LR: twice the difference of the full and restricted log likelihoods (two glm fits);
# LM: s' H^-1 s with s the full model's score and H its observed information, both at the
# restricted fit. Run from the repository root: Rscript tests/e2e/run_drav_test_results_reference.R
num_grad <- function(f, x, h = 1e-7)
  sapply(seq_along(x), function(i) { e <- replace(numeric(length(x)), i, h); (f(x + e) - f(x - e)) / (2 * h) })
# The observed information by optimHess on the analytic gradient `gr`, with steps scaled to
# each parameter (the default 1e-3 is coarse beside coefficients of size 1e-3).
information <- function(ll, gr, t)
  optimHess(t, function(u) -ll(u), function(u) -gr(u),
            control = list(ndeps = 1e-5 * pmax(abs(t), 1e-2)))
statistics <- function(ll, gr, full, restricted, R, r) {
  # The analytic gradient agrees with central differences of the log likelihood.
  stopifnot(max(abs(gr(restricted) - num_grad(ll, restricted))) < 1e-3)
  V <- solve(information(ll, gr, full))
  W <- t(R %*% full - r) %*% solve(R %*% V %*% t(R)) %*% (R %*% full - r)
  LR <- 2 * (ll(full) - ll(restricted))
  s <- gr(restricted)
  LM <- t(s) %*% solve(information(ll, gr, restricted)) %*% s
  q <- nrow(R); v <- c(W, LR, LM)
  print(rbind(statistic = v, p = pchisq(v, q, lower.tail = FALSE)), digits = 10)
}

# Probit of participation on swisslabor.
d <- read.csv("examples/data/swisslabor.csv")
d$y <- as.numeric(d$participation == "yes")
full <- glm(y ~ income + age + education + youngkids + oldkids + foreign,
            family = binomial(link = "probit"), data = d)
X <- model.matrix(full)
ll <- function(b) { e <- X %*% b; sum(d$y * pnorm(e, log.p = TRUE) + (1 - d$y) * pnorm(-e, log.p = TRUE)) }
gr <- function(b) {
  e <- as.vector(X %*% b)
  g <- ifelse(d$y == 1, exp(dnorm(e, log = TRUE) - pnorm(e, log.p = TRUE)),
              -exp(dnorm(e, log = TRUE) - pnorm(-e, log.p = TRUE)))
  as.vector(t(X) %*% g)
}
unit <- function(k) replace(numeric(7), k, 1)
# youngkids = 0, oldkids = 0
f0 <- glm(y ~ income + age + education + foreign, family = binomial(link = "probit"), data = d)
statistics(ll, gr, coef(full), c(coef(f0)[1:4], 0, 0, coef(f0)[5]), rbind(unit(5), unit(6)), c(0, 0))
# education = 0, oldkids = 0
f0 <- glm(y ~ income + age + youngkids + foreign, family = binomial(link = "probit"), data = d)
statistics(ll, gr, coef(full), c(coef(f0)[1:3], 0, coef(f0)[4], 0, coef(f0)[5]),
           rbind(unit(4), unit(6)), c(0, 0))
# education = 0.1 (Wald only): the restricted fit has education's coefficient fixed at 0.1.
f0 <- glm(y ~ income + age + youngkids + oldkids + foreign + offset(0.1 * education),
          family = binomial(link = "probit"), data = d)
statistics(ll, gr, coef(full), c(coef(f0)[1:3], 0.1, coef(f0)[4:6]), rbind(unit(4)), 0.1)

# Sample selection on psid1976_lwage, _Rho = 0: the restricted fit is the participation probit
# and the least-squares fit of lwage on the working women with its ML sigma.
d <- read.csv("examples/data/psid1976_lwage.csv")
d$y <- as.numeric(d$participation == "yes")
p <- glm(y ~ nwifeinc + education + experience + expersq + age + youngkids + oldkids,
         family = binomial(link = "probit"), data = d)
o <- lm(lwage ~ education + experience + expersq, data = d[d$y == 1, ])
Z <- model.matrix(p); X <- cbind(1, d$education, d$experience, d$expersq); sel <- d$y == 1
ll <- function(t) {
  b <- t[1:4]; s <- t[5]; g <- t[6:13]; r <- t[14]
  zg <- as.vector(Z %*% g); e <- (d$lwage - as.vector(X %*% b)) / s
  sum(pnorm(-zg[!sel], log.p = TRUE)) +
    sum(pnorm((zg[sel] + r * e[sel]) / sqrt(1 - r^2), log.p = TRUE) - log(s) + dnorm(e[sel], log = TRUE))
}
mills <- function(u) exp(dnorm(u, log = TRUE) - pnorm(u, log.p = TRUE))
gr <- function(t) {
  b <- t[1:4]; s <- t[5]; g <- t[6:13]; r <- t[14]; q <- sqrt(1 - r^2)
  a <- as.vector(Z %*% g); e <- (d$lwage - as.vector(X %*% b)) / s
  lc <- ifelse(sel, mills((a + r * e) / q), 0)
  dg <- ifelse(sel, lc / q, -mills(-a))
  c(as.vector(t(X[sel, ]) %*% ((e - lc * r / q) / s)[sel]),
    sum((((-lc * r * e / q) - 1 + e^2) / s)[sel]),
    as.vector(t(Z) %*% dg),
    sum((lc * (e + r * a) / q^3)[sel]))
}
restricted <- c(coef(o), sqrt(mean(resid(o)^2)), coef(p), 0)
# The full fit: the maximum of tests/procs/limdep/ldv_kernel_sel_reference.py (scipy), as
# SampleSelectionModelMatchesTheScipyFit of run_drav_test.cpp lists it.
full <- c(-0.5526962917636784, 0.1083501907317388, 0.04283682066546877, -0.0008374258642318013,
          0.6633975717260796, 0.26644907265870654, -0.012132144671277203, 0.13134144958700147,
          0.12328183765970592, -0.0018862525741091616, -0.05282868567026531,
          -0.8673987389374469, 0.035872350811888776, 0.026606969343913024)
statistics(ll, gr, full, restricted, rbind(replace(numeric(14), 14, 1)), 0)
