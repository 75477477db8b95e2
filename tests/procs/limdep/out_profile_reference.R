# Reference values of out_profile_run_test.cpp: the profile log likelihood of two coefficients
# of a probit of participation on swisslabor (872 women): the log likelihood at each grid value
# of the coefficient with the other coefficients at their estimates. The grid is the estimate
# plus and minus two standard errors in 100 steps (points 1..99), the standard errors those of
# the observed information (the inverse Hessian the procedure reports).
# Run: Rscript out_profile_reference.R
d <- read.csv("../../../examples/data/swisslabor.csv")
d$y <- as.integer(d$participation == "yes")
d$foreignno <- as.integer(d$foreign == "no")
ctl <- glm.control(epsilon = 1e-14, maxit = 100)
form <- y ~ income + age + education + youngkids + oldkids + foreignno
full <- glm(form, family = binomial(link = "probit"), data = d, control = ctl)
X <- model.matrix(full)
b <- coef(full)
s <- ifelse(d$y == 1, 1, -1)
z <- s * drop(X %*% b)
l <- exp(dnorm(z, log = TRUE) - pnorm(z, log.p = TRUE))
observed <- crossprod(X * sqrt(l * (l + z)))
se <- sqrt(diag(solve(observed)))
cat("logLik", format(as.numeric(logLik(full)), digits = 17), "\n")
for (name in c("income", "youngkids")) {
  lower <- b[[name]] - 2 * se[[name]]
  upper <- b[[name]] + 2 * se[[name]]
  others <- setdiff(colnames(X), c("(Intercept)", name))
  cat(name, "estimate", format(b[[name]], digits = 17), "stderr", format(se[[name]], digits = 17), "\n")
  for (m in c(1, 25, 50, 75, 99)) {
    g <- lower + m * (upper - lower) / 100
    b2 <- b
    b2[[name]] <- g
    ll <- sum(pnorm(s * drop(X %*% b2), log.p = TRUE))
    cat(sprintf("  {\"%s\", %d, %.17g, %.17g},\n", name, m, g, ll))
  }
}
# The likelihood-ratio interval of each coefficient (MASS's profile method for glm).
suppressMessages(library(MASS))
print(confint(full, c("income", "youngkids")), digits = 12)
# The likelihood maximised over the other coefficients with income held at a grid value (glm with
# income as an offset): the section above lies at or below it and touches it at the estimate.
for (m in c(1, 25, 50, 75, 99)) {
  g <- b[["income"]] - 2 * se[["income"]] + m * 4 * se[["income"]] / 100
  held <- glm(y ~ age + education + youngkids + oldkids + foreignno + offset(g * income),
              family = binomial(link = "probit"), data = d, control = ctl)
  cat(sprintf("  {%d, %.17g},\n", m, as.numeric(logLik(held))))
}
