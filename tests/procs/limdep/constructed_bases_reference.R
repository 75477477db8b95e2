# Reference values of constructed_bases_test.cpp, computed with R's splines package, quantile()
# and poly() on the small data set below. Run: Rscript tests/procs/limdep/constructed_bases_reference.R
# and compare with the constants of the test (printed as C++ initialisers).
library(splines)
options(digits = 17)
x <- c(0.3, 1.1, 1.9, 2.4, 3.0, 3.7, 4.2, 5.5, 6.1, 7.8, 8.4, 9.9)
z <- c(2.0, -1.0, 0.5, 1.5, 3.0, -2.5, 0.0, 1.0, 2.5, -0.5, 4.0, 1.0)
emit <- function(name, m) {
  m <- as.matrix(m)
  cat(sprintf("// %s: %d x %d\n", name, nrow(m), ncol(m)))
  for (i in seq_len(nrow(m))) cat(paste(sprintf("%.17g", m[i, ]), collapse = ", "), ",\n", sep = "")
}
offset <- 1.110223024625157e-13
lo <- min(x) - offset; hi <- max(x) + offset

# 1. Cubic B-spline, three equally spaced interior knots, boundary knots continuing the spacing
#    below and above the data with the innermost ones at the data's ends (moved out by offset).
#    The knot vector u of the test leaves out the outermost knot at each end (it never touches
#    the basis inside the range); splineDesign gets one more at each end. Columns in the order
#    of the B-splines (the j-th starts at the j-th knot of the full vector), as ours.
h <- (max(x) - min(x)) / 4
interior <- min(x) + (1:3) * h
u <- c(min(x) - 2 * h, min(x) - h, lo, interior, hi, max(x) + h, max(x) + 2 * h)
emit("equal-spacing knot vector", t(u))
B <- splineDesign(knots = c(min(x) - 3 * h, u, max(x) + 3 * h), x = x, ord = 4)
emit("equal-spacing cubic B-spline basis", B)

# 2. Quadratic B-spline with the boundary option: boundary knots repeated at the data's ends;
#    bs() with intercept = TRUE gives all degree + interior + 1 columns in the same order.
B2 <- bs(x, knots = interior, degree = 2, Boundary.knots = c(lo, hi), intercept = TRUE)
emit("boundary quadratic B-spline basis", B2)

# 3. Percentile knots: quantile type 2 (the mean of the two order statistics at a whole
#    position, otherwise the next one above), on ten values and on a frequency-expanded sample.
x10 <- c(4, 1, 9, 7, 3, 10, 2, 8, 6, 5) * 1.5
emit("type-2 quartiles of ten values", t(quantile(x10, c(0.25, 0.5, 0.75, 1.0), type = 2, names = FALSE)))
v <- c(1, 2, 3, 5, 8); f <- c(2, 1, 3, 1, 2)
emit("type-2 percentiles 10 40 50 90 of a weighted sample",
     t(quantile(rep(v, f), c(0.1, 0.4, 0.5, 0.9), type = 2, names = FALSE)))

# 4. Natural cubic spline with knots 2, 4, 6, 8 (constant, x, then K - 2 columns): the
#    truncated-power construction; it spans the same space as ns() with the same knots.
k <- c(2, 4, 6, 8); K <- length(k)
D <- function(v) pmax(x - v, 0)^3
dk <- function(j) (D(k[j]) - D(k[K])) / (k[K] - k[j])
N <- cbind(1, x, sapply(1:(K - 2), function(j) dk(j) - dk(K - 1)))
NS <- ns(x, knots = k[2:(K - 1)], Boundary.knots = k[c(1, K)], intercept = TRUE)
stopifnot(max(abs(resid(lm(N ~ NS - 1)))) < 1e-9, max(abs(resid(lm(NS ~ N - 1)))) < 1e-9)
emit("natural cubic basis", N)

# 5. Polynomials of x and z of degree 3, raw: poly(raw = TRUE) names its columns a.b for
#    x^a z^b; ours run x, z, x^2, x z, z^2, x^3, x^2 z, x z^2, z^3.
P <- poly(x, z, degree = 3, raw = TRUE)
order <- c("1.0", "0.1", "2.0", "1.1", "0.2", "3.0", "2.1", "1.2", "0.3")
emit("raw polynomial, our term order", P[, order])

# 6. Standardized (mean and standard deviation) degree-2 polynomial of x and z: the same
#    products of scale(x) and scale(z).
Ps <- poly(scale(x)[, 1], scale(z)[, 1], degree = 2, raw = TRUE)
emit("standardized polynomial, our term order", Ps[, c("1.0", "0.1", "2.0", "1.1", "0.2")])

# 7. Cubic B-spline on the listed knots 2, 5, 8 with a lower bound -3 and an upper bound 12:
#    three boundary knots in equal steps from each bound to the moved-out data end.
u7 <- c(-3, (-3 + lo) / 2, lo, 2, 5, 8, hi, (hi + 12) / 2, 12)
emit("bounded cubic B-spline basis", splineDesign(knots = c(-4, u7, 13), x = x, ord = 4))

# 8. Quadratic B-spline on a list that includes the boundary knots: -1, 0.2, 3, 6, 10, 11.
emit("listed-boundary quadratic B-spline basis",
     splineDesign(knots = c(-2, -1, 0.2, 3, 6, 10, 11, 12), x = x, ord = 3))

# 9. Linear B-spline, two equally spaced knots, bounds -1 and 11 (each bound alone).
h9 <- (max(x) - min(x)) / 3
emit("bounded linear B-spline basis",
     splineDesign(knots = c(-2, -1, min(x) + h9, min(x) + 2 * h9, 11, 12), x = x, ord = 2))

# 10. Cubic B-spline at the three type-2 quartiles, boundary knots repeated at the data's ends.
q <- quantile(x, c(0.25, 0.5, 0.75), type = 2, names = FALSE)
emit("quartile-knot cubic B-spline basis",
     bs(x, knots = q, degree = 3, Boundary.knots = c(lo, hi), intercept = TRUE))

# 11. Quadratic truncated power functions without the constant, knots at the fractions 0.25 and
#     0.5 of the range: x, x^2, (x - k1)_+^2, (x - k2)_+^2.
k11 <- min(x) + c(0.25, 0.5) * (max(x) - min(x))
emit("range-fraction truncated power basis",
     cbind(x, x^2, pmax(x - k11[1], 0)^2, pmax(x - k11[2], 0)^2))
