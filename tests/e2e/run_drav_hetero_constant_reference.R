# The fits that run_drav_no_estimate_test.cpp's HeteroscedasticityTermsThatOnlyRescaleAreLeftOut
# expects once the constant heteroscedasticity term is left out (the same rows: i = 0 .. 199,
# x = (i - 100) / 20, e = sin(1.7 i), z = cos(1.3 i), y = max(0, 1 + 2 x + e),
# yb = (0.3 + 0.5 x + e > 0)).
# With the term out, the variance is sigma^2 (1 + exp(0)) = 2 sigma^2 under LINK=EXP and
# sigma^2 under NOCONST: the Tobit's scale divided by sqrt(2) or kept, the probit's coefficients
# times sqrt(2) or kept, the log likelihood the homoscedastic one.
# Run: Rscript tests/e2e/run_drav_hetero_constant_reference.R
library(survival)
i <- 0:199
x <- (i - 100) / 20; e <- sin(1.7 * i); z <- cos(1.3 * i)
y <- pmax(0, 1 + 2 * x + e); yb <- as.numeric(0.3 + 0.5 * x + e > 0)
tobit <- survreg(Surv(y, y > 0, type = "left") ~ x, dist = "gaussian",
                 control = survreg.control(rel.tolerance = 1e-12, iter.max = 100))
cat(sprintf("Tobit: Intercept %.10f x %.10f sigma %.10f sigma/sqrt(2) %.10f logLik %.8f\n",
            coef(tobit)[1], coef(tobit)[2], tobit$scale, tobit$scale / sqrt(2), logLik(tobit)))
probit <- glm(yb ~ x, family = binomial(link = "probit"), control = glm.control(epsilon = 1e-14))
cat(sprintf("probit: Intercept %.10f x %.10f times sqrt(2): %.10f %.10f logLik %.8f\n",
            coef(probit)[1], coef(probit)[2], sqrt(2) * coef(probit)[1], sqrt(2) * coef(probit)[2],
            logLik(probit)))
