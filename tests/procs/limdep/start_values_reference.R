# Least-squares starting values of the tests in start_values_test.cpp, computed with R's lm on
# the example data sets (run from the repository root: Rscript tests/procs/limdep/start_values_reference.R).
# The scale start is sqrt(RSS / n) (total weight n, no degrees-of-freedom correction).
options(digits = 17)
affairs <- read.csv("examples/data/affairs.csv")
tobit <- lm(affairs ~ age + yearsmarried + religiousness + occupation + rating, data = affairs)
print(coef(tobit))
print(sqrt(sum(residuals(tobit)^2) / nrow(affairs)))
print(c(mean(affairs$affairs), sd(affairs$affairs)))

swiss <- read.csv("examples/data/swisslabor.csv")
# A discrete response regresses its level index: "no" is level 0, "yes" level 1.
swiss$level <- as.numeric(swiss$participation == "yes")
probit <- lm(level ~ income + age + education + youngkids + oldkids, data = swiss)
print(coef(probit))

# Weighted: the last 100 rows of affairs (502 to 601), weight = 1 + (row number mod 3), normalised to n.
sub <- affairs[502:601, ]
g <- 1 + (seq_len(100) %% 3)
w <- g * 100 / sum(g)
wfit <- lm(affairs ~ age + rating, data = sub, weights = w)
print(coef(wfit))
print(sqrt(sum(w * residuals(wfit)^2) / sum(w)))

# Sample selection on psid1976: the selection equation over all 753 rows (level index of
# participation), the wage equation over the 428 participants only.
psid <- read.csv("examples/data/psid1976.csv")
psid$level <- as.numeric(psid$participation == "yes")
print(coef(lm(level ~ age + education + fincome, data = psid)))
selected <- psid[psid$participation == "yes", ]
wage <- lm(wage ~ education + experience, data = selected)
print(coef(wage))
print(sqrt(sum(residuals(wage)^2) / nrow(selected)))
print(c(nrow(selected), mean(selected$wage), sd(selected$wage)))
