#Reference values of tests / host / qorcedar_* _test.cpp : a small probit fit by R glm(IRLS to
# 1e-15), and the fit with the slope held at 0.5(its upper bound in the tests).
#Run : Rscript tests / host / qorcedar_probit_reference.R
x < - -1.5 + 0.1 * (0 : 29)y < -c(0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1,
                                  0, 1, 1, 1, 0, 1, 1, 1) fit <
    -glm(y ~x, family = binomial(link = "probit"),
         control = glm.control(epsilon = 1e-15, maxit = 100)) print(coef(fit), digits = 17);
print(logLik(fit), digits = 17) print(sqrt(diag(vcov(fit))), digits = 17)
#slope bounded above by 0.5 : the restricted fit with the slope at its bound
        r < -glm(y ~1, offset = 0.5 * x, family = binomial(link = "probit"),
                 control = glm.control(epsilon = 1e-15, maxit = 100)) print(coef(r), digits = 17);
print(logLik(r), digits = 17) print(coef(r), digits = 17);
print(logLik(r), digits = 17)
#a + b = 0.6 : a = 0.6 - b, so the index is 0.6 + b(x - 1)
        e < -glm(y ~0 + I(x - 1), offset = rep(0.6, 30), family = binomial(link = "probit"),
                 control = glm.control(epsilon = 1e-15, maxit = 100)) print(coef(e), digits = 17);
print(logLik(e), digits = 17)
