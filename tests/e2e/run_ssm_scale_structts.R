# R's structural time series fit of the Nile local level model at three scales of the flow
# (tests/e2e/run_ssm_scale_test.cpp): the variances divided by the scale squared.
#     Rscript tests/e2e/run_ssm_scale_structts.R
y <- read.csv("examples/data/nile.csv")$flow
for (s in c(1e-6, 1, 1e6)) {
  f <- StructTS(y * s, type = "level")
  cat(s, f$coef / s^2, "\n")  # level 1469.147, epsilon 15098.58 at each scale
}
