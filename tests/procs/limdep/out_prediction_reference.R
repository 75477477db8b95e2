# Reference values of out_prediction_run_test.cpp: the prediction profiles of a probit of
# participation on swisslabor (872 women) along income, the other regressors at their means, from
# glm's estimates: the linear predictor x'b, the probabilities of the two levels (first level
# "no": P = 1 - Phi(x'b)), the inverse Mills ratio phi(x'b) / Phi(x'b) and the marginal effects
# of income on each level's probability, the latter also as central differences of the
# probabilities (step 1e-5) to check the closed form.
# Run: Rscript out_prediction_reference.R
d <- read.csv("../../../examples/data/swisslabor.csv")
d$y <- as.integer(d$participation == "yes")
d$foreignno <- as.integer(d$foreign == "no")
fit <- glm(y ~ income + age + education + youngkids + oldkids + foreignno,
           family = binomial(link = "probit"), data = d,
           control = glm.control(epsilon = 1e-14, maxit = 100))
b <- coef(fit)
means <- colMeans(d[, c("income", "age", "education", "youngkids", "oldkids", "foreignno")])
grid <- min(d$income) + (0:49) * (max(d$income) - min(d$income)) / 49
at <- function(income) {
  nd <- as.data.frame(t(means))
  nd$income <- income
  nd
}
for (n in c(0, 17, 49)) {
  nd <- at(grid[n + 1])
  xb <- predict(fit, newdata = nd, type = "link")
  pyes <- predict(fit, newdata = nd, type = "response")
  h <- 1e-5
  dyes <- (predict(fit, newdata = at(grid[n + 1] + h), type = "response") -
           predict(fit, newdata = at(grid[n + 1] - h), type = "response")) / (2 * h)
  cat(sprintf("{%d, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g},\n", n, grid[n + 1], xb,
              1 - pyes, pyes, dnorm(xb) / pnorm(xb), -dnorm(xb) * b[["income"]],
              -dyes))
}
