# Reference coding matrices for level_coding_test.cpp, from R's contrast functions.
# Run: Rscript tests/procs/limdep/level_coding_reference.R
# An orthogonal coding is its plain coding with centred columns, orthonormalised in column order
# (the QR factor's diagonal made positive, which is what Gram-Schmidt gives) and scaled to
# squared column length n. Rows are the levels in level order; reference index r is 0-based in
# the test and 1-based here.
gs <- function(M) {
  q <- qr(M)
  qr.Q(q) %*% diag(sign(diag(qr.R(q))), ncol(M))
}
orth <- function(M) gs(scale(M, scale = FALSE)) * sqrt(nrow(M))
# Our deviation coding with reference r: the rows of contr.sum with the reference row moved to
# the place of level r (contr.sum puts the reference last).
sumWithReference <- function(n, r) {
  idx <- ifelse(1:n < r, 1:n, ifelse(1:n == r, n, 1:n - 1))
  contr.sum(n)[idx, , drop = FALSE]
}
unitColumns <- function(M) sweep(M, 2, sqrt(colSums(M^2)), "/") * sqrt(nrow(M))
show <- function(name, M) {
  cat(name, " = {", paste(sprintf("%.17g", as.vector(t(M))), collapse = ", "), "};\n", sep = "")
}
show("treatment4_r2", contr.treatment(4, base = 2))
show("sum4_r2", sumWithReference(4, 2))
show("orthDeviation4_last", orth(contr.sum(4)))
show("orthDeviation4_r2", orth(sumWithReference(4, 2)))
# Centred treatment columns orthonormalised are Helmert contrasts in reverse level order.
show("orthReference4_last", unitColumns(contr.helmert(4)[4:1, 3:1]))
show("orthReference4_first", orth(contr.treatment(4, base = 1)))
show("orthPoly4", contr.poly(4) * 2)
show("orthPoly4_scores0137", contr.poly(4, scores = c(0, 1, 3, 7)) * 2)
# Centred step columns are the negated reverse Helmert contrasts.
show("orthStep4", -unitColumns(contr.helmert(4)[4:1, 3:1]))
show("orthStep5", -unitColumns(contr.helmert(5)[5:1, 4:1]))
