# Reference values for design_services_test.cpp: least-squares quantities of the design
# Intercept, A (reference coding, last level reference), x with two responses, from R's lm and
# crossprod. Run: Rscript tests/procs/limdep/design_services_reference.R
A <- factor(c("a", "b", "c", "a", "b", "c", "a", "b", "c", "a", "b", "c"))
x <- c(1.5, -0.3, 2.2, 0.7, 1.1, -1.4, 3.0, 0.2, 2.6, -0.8, 1.9, 0.4)
y1 <- c(3.1, 0.4, 5.0, 1.9, 2.2, -0.7, 6.3, 1.0, 4.4, -0.2, 3.9, 1.6)
y2 <- c(1.0, 2.0, 0.5, 1.5, 3.0, 2.5, 0.0, 1.0, 2.0, 3.5, 1.0, 0.5)
options(contrasts = c("contr.SAS", "contr.poly"))
X <- model.matrix(~ A + x)
Y <- cbind(y1, y2)
fit <- lm(Y ~ A + x)
packed <- function(M) unlist(lapply(seq_len(nrow(M)), function(i) M[i, 1:i]))
show <- function(name, v) {
  cat("const std::vector<double> ", name, " = {", paste(sprintf("%.17g", v), collapse = ", "),
      "};\n", sep = "")
}
XY <- cbind(X, Y)
show("kCrossProducts", packed(crossprod(XY)))
show("kCholesky", packed(t(chol(crossprod(XY)))))
show("kCoefficients", as.vector(coef(fit)))  # column-major: response 1's row, then response 2's
show("kResidualSscp", packed(crossprod(residuals(fit))))
show("kRawSscp", packed(crossprod(Y)))
# Hypothesis: the two A columns are 0. Estimates L b per response, SSCP (Lb)' (L G L')^-1 (Lb).
L <- rbind(c(0, 1, 0, 0), c(0, 0, 1, 0))
T <- L %*% coef(fit)
S <- t(T) %*% solve(L %*% solve(crossprod(X)) %*% t(L)) %*% T
show("kHypothesisEstimates", as.vector(T))  # column-major: response 1's two rows, then 2's
show("kHypothesisSscp", packed(S))
# The inverse of the leading design block of the Cholesky factor (the factor of X'X).
show("kInverseFactor", packed(solve(t(chol(crossprod(X))))))
