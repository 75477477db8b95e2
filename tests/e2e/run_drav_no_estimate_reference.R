# What R does with the data of run_drav_no_estimate_test.cpp (the same formulas: i = 0 .. 199,
# x = (i - 100) / 20, e = sin(1.7 i), z = cos(1.3 i), latent y* = 1 + 2 x + e).
# Run: Rscript tests/e2e/run_drav_no_estimate_reference.R
library(survival)
i <- 0:199
x <- (i - 100) / 20; e <- sin(1.7 * i); z <- cos(1.3 * i); latent <- 1 + 2 * x + e
say <- function(label, expr) {
  cat("--", label, "\n")
  withCallingHandlers(tryCatch(print(expr), error = function(err) cat("ERROR:", conditionMessage(err), "\n")),
                      warning = function(w) { cat("WARNING:", conditionMessage(w), "\n"); invokeRestart("muffleWarning") })
}
# Every observation censored at one limit: the censored (Tobit) likelihood has no maximum.
say("all at the lower limit 0", coef(survreg(Surv(rep(0, 200), rep(FALSE, 200), type = "left") ~ x, dist = "gaussian")))
say("all at the upper limit 5", coef(survreg(Surv(rep(5, 200), rep(FALSE, 200), type = "right") ~ x, dist = "gaussian")))
# A constant or exactly linear response: the residual scale is 0 to rounding.
say("constant", summary(lm(rep(3, 200) ~ x))$sigma)
say("exactly linear", summary(lm(I(2 + 3 * x) ~ x + z))$sigma)
# Censored values beyond the limits 0 and 4 of the latent values.
cat("below 0:", sum(latent < 0), " above 4:", sum(latent > 4), "\n")
# Quasi-separated: y = (x > 0), the rows i = 95 .. 104 at x = 0 with y = i mod 2.
qx <- ifelse(i >= 95 & i < 105, 0, x)
qy <- ifelse(i >= 95 & i < 105, i %% 2, as.numeric(x > 0))
eps <- 10 * .Machine$double.eps
for (link in c("probit", "logit")) {
  say(paste("quasi-separated", link), {
    m <- glm(qy ~ qx + z, family = binomial(link = link))
    c(coef(m), extreme = sum(fitted(m) < eps | fitted(m) > 1 - eps), logLik = logLik(m))
  })
}
keep <- i != 100
say("separated probit", {
  m <- glm(as.numeric(x > 0)[keep] ~ x[keep], family = binomial(link = "probit"))
  c(coef(m), logLik = logLik(m))
})
# Ordinary fits: u = frac((i + 0.5) * 0.6180339887), a logistic noise log(u / (1 - u)).
u <- ((i + 0.5) * 0.6180339887) %% 1
oy <- as.numeric(0.5 * x + z + log(u / (1 - u)) > 0)
say("ordinary probit", {
  m <- glm(oy ~ x + z, family = binomial(link = "probit"))
  c(coef(m), extreme = sum(fitted(m) < eps | fitted(m) > 1 - eps))
})
ty <- pmax(latent + z, 0)
say("ordinary Tobit", coef(survreg(Surv(ty, ty > 0, type = "left") ~ x + z, dist = "gaussian")))
