# Reference design matrices for levelize_test.cpp, from R's model.matrix and splines::bs.
# Run: Rscript tests/procs/limdep/levelize_reference.R
# The data set is the one the test levelizes; row 7 has a missing x, so model.matrix drops it
# as the levelization's evaluation refuses it. CLASS levels are in sorted order with the last as
# reference: contr.SAS gives the reference coding. R's columns are put in the design's order by
# name: the design varies the last crossed variable fastest, and a nested effect A(B) is R's B:A
# term with B slowest. For GLM coding (contrasts = FALSE) the crossed block keeps only the level
# combinations that occur (R's all-zero columns dropped), in the same order.
library(splines)
A <- factor(c("q", "p", "r", "p", "q", "r", "p", "q", "r", "q", "p", "r", "q"))
B <- factor(c("v", "u", "u", "w", "w", "w", "u", "u", "w", "u", "v", "u", "v"))
x <- c(0.5, 2.25, -1, 3.5, 1.75, 0, NA, -0.5, 2.5, 4, 1, -1.5, 3)
y <- c(1.5, -0.25, 2, 0.75, 3.25, -1, 2.5, 0.5, 1.25, 4.5, -0.75, 0, 2.75)
show <- function(name, M, columns) {
  M <- M[, columns, drop = FALSE]
  cat("// ", paste(columns, collapse = " "), "\n", sep = "")
  cat("const std::vector<double> ", name, " = {", paste(sprintf("%.17g", as.vector(t(M))),
      collapse = ", "), "};\n", sep = "")
}
options(contrasts = c("contr.SAS", "contr.poly"))
show("kMain", model.matrix(~ A + B + x), c("(Intercept)", "Ap", "Aq", "Bu", "Bv", "x"))
show("kCrossed", model.matrix(~ A * B + x),
     c("(Intercept)", "Ap", "Aq", "Bu", "Bv", "Ap:Bu", "Ap:Bv", "Aq:Bu", "Aq:Bv", "x"))
show("kNested", model.matrix(~ B + B:A + x),
     c("(Intercept)", "Bu", "Bv", "Bu:Ap", "Bu:Aq", "Bv:Ap", "Bv:Aq", "Bw:Ap", "Bw:Aq", "x"))
# The bar expansion A|B|C@2 (A, B, A*B, C, A*C, B*C: the effect language's tests give it) is
# R's (A + B + C)^2; C is the table's fifth column.
C <- factor(c("s", "t", "t", "s", "s", "t", "s", "t", "s", "t", "t", "s", "s"))
show("kBarOrder2", model.matrix(~ (A + B + C)^2 + x),
     c("(Intercept)", "Ap", "Aq", "Bu", "Bv", "Ap:Bu", "Ap:Bv", "Aq:Bu", "Aq:Bv", "Cs",
       "Ap:Cs", "Aq:Cs", "Bu:Cs", "Bv:Cs", "x"))
kept <- !is.na(x)
G <- model.matrix(~ A:B - 1, data.frame(A = A[kept], B = B[kept]), contrasts.arg = list(A = contrasts(A, FALSE),
                  B = contrasts(B, FALSE)))
observed <- colnames(G)[colSums(abs(G)) > 0]
# Design order of the observed combinations: A slowest, B fastest.
glmOrder <- as.vector(t(outer(levels(A), levels(B), function(a, b) paste0("A", a, ":B", b))))
show("kGlmCrossed", G, glmOrder[glmOrder %in% observed])
# Intercept and a cubic B-spline of x with 2 interior knots equally spaced in the range of the
# observed x and the boundary knots repeated at its ends: bs() with intercept = TRUE gives all
# degree + interior + 1 columns, in the design's order.
xs <- x[!is.na(x)]
S <- bs(xs, knots = min(xs) + (max(xs) - min(xs)) * (1:2) / 3, degree = 3,
        Boundary.knots = range(xs), intercept = TRUE)
colnames(S) <- paste0("s", seq_len(ncol(S)))
show("kSpline", cbind(Intercept = 1, S), c("Intercept", colnames(S)))
# Cross products of [X y] for the design A x (reference coding) and response y, packed by rows
# of their lower triangle, over the observations with x present.
X <- cbind(model.matrix(~ A + x), y = y[!is.na(x)])
C <- crossprod(X)
cat("// cross products of (Intercept) Ap Aq x y\n")
cat("const std::vector<double> kCrossProducts = {", 
    # C is symmetric: its upper triangle by columns is the lower triangle by rows.
    paste(sprintf("%.17g", C[upper.tri(C, TRUE)]), collapse = ", "), "};\n", sep = "")
# The same with the 2 interior knots at the 1/3 and 2/3 percentiles of the observed x: the mean
# of the two values around a whole position n p, as quantile type 2 places them.
S <- bs(xs, knots = quantile(xs, (1:2) / 3, type = 2), degree = 3, Boundary.knots = range(xs),
        intercept = TRUE)
colnames(S) <- paste0("s", seq_len(ncol(S)))
show("kSplinePercentile", cbind(Intercept = 1, S), c("Intercept", colnames(S)))
# Standardized degree-2 polynomial of x and y: scale() over the complete rows (row 7 has no x, so
# the mean and standard deviation leave it out), then poly(raw = TRUE); its columns a.b are
# x^a y^b, put in the design's term order x, y, x^2, x*y, y^2.
Ps <- poly(scale(x[kept])[, 1], scale(y[kept])[, 1], degree = 2, raw = TRUE)
show("kStandardizedPolynomial", cbind(Intercept = 1, Ps),
     c("Intercept", "1.0", "0.1", "2.0", "1.1", "0.2"))
# Weighted standardization of x with the weights y (its second statistic source): rows with a
# missing x or a weight that is not positive are left out; the location is the weighted mean and
# the scale sqrt(sum(w (x - m)^2) / (n - 1)), n the rows kept (each of frequency 1).
k2 <- !is.na(x) & y > 0
m <- sum(y[k2] * x[k2]) / sum(y[k2])
s <- sqrt(sum(y[k2] * (x[k2] - m)^2) / (sum(k2) - 1))
show("kWeightedStandardized", cbind(Intercept = 1, xs = (x[k2] - m) / s), c("Intercept", "xs"))
