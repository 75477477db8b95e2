# Reference values of run_drav_selection_test.cpp: the paths of R's step() on a probit glm of
# participation on swisslabor, forward from the intercept (or from the RETAIN model) and backward
# from the full model, with k = 2 (AIC) and k = log(n) (SBC). For a binary glm the deviance is
# -2 log L, so each step's AIC is deviance + 2p and its SBC deviance + p log(n), p counting the
# intercept. Run from the repository root: Rscript tests/e2e/run_drav_selection_reference.R
d <- read.csv("examples/data/swisslabor.csv")
d$y <- as.numeric(d$participation == "yes")
n <- nrow(d)
full <- ~ income + age + education + youngkids + oldkids
path <- function(fit) {
  a <- fit$anova
  dev <- a$"Resid. Dev"
  p <- n - a$"Resid. Df"
  data.frame(step = a$Step, aic = dev + 2 * p, sbc = dev + p * log(n))
}
probit <- function(f) glm(f, family = binomial(link = "probit"), data = d)
show <- function(label, fit) { cat(label, "\n"); print(path(fit), digits = 15) }
for (k in c(2, log(n))) {
  show(paste("forward k =", k), step(probit(y ~ 1), scope = full, direction = "forward", k = k,
                                     trace = 0))
  show(paste("backward k =", k), step(probit(update(full, y ~ .)), direction = "backward", k = k,
                                      trace = 0))
}
show("forward with oldkids retained, AIC",
     step(probit(y ~ oldkids), scope = list(lower = ~ oldkids, upper = full),
          direction = "forward", k = 2, trace = 0))
