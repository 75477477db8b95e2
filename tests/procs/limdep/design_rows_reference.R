# Reference design matrices for design_rows_test.cpp, from R's model.matrix.
# Run: Rscript tests/procs/limdep/design_rows_reference.R
# CLASS levels are in sorted order with the last level as the reference: contr.SAS gives the
# reference coding, contr.sum the deviation coding (the reference row all -1). R's columns are
# then put in the design's order: within an interaction R varies the first factor fastest, the
# design the last crossed variable fastest; a nested effect A(B) is R's B:A term (B indicators,
# A contrasts) with B, the nesting variable, slowest. The order is given by column names.
A <- factor(c("a", "b", "c", "a", "b", "c", "a", "b", "c", "a", "b", "c"))
B <- factor(c("u", "u", "v", "v", "w", "w", "u", "v", "w", "w", "v", "u"))
x <- c(1.5, -0.3, 2.2, 0.7, 1.1, -1.4, 3.0, 0.2, 2.6, -0.8, 1.9, 0.4)
show <- function(name, M, columns) {
  M <- M[, columns, drop = FALSE]
  cat("// ", paste(columns, collapse = " "), "\n", sep = "")
  cat("const std::vector<double> ", name, " = {", paste(sprintf("%.17g", as.vector(t(M))),
      collapse = ", "), "};\n", sep = "")
}
options(contrasts = c("contr.SAS", "contr.poly"))
show("kMainEffects", model.matrix(~ A + B + x), c("(Intercept)", "Aa", "Ab", "Bu", "Bv", "x"))
show("kCrossed", model.matrix(~ A * B),
     c("(Intercept)", "Aa", "Ab", "Bu", "Bv", "Aa:Bu", "Aa:Bv", "Ab:Bu", "Ab:Bv"))
show("kNested", model.matrix(~ B + B:A),
     c("(Intercept)", "Bu", "Bv", "Bu:Aa", "Bu:Ab", "Bv:Aa", "Bv:Ab", "Bw:Aa", "Bw:Ab"))
show("kContinuousByClass", model.matrix(~ x + A + x:A),
     c("(Intercept)", "x", "Aa", "Ab", "x:Aa", "x:Ab"))
options(contrasts = c("contr.sum", "contr.poly"))
show("kCrossedDeviation", model.matrix(~ A * B),
     c("(Intercept)", "A1", "A2", "B1", "B2", "A1:B1", "A1:B2", "A2:B1", "A2:B2"))
# No intercept: the first effect A gets every level (R's indicators), later effects contrasts.
options(contrasts = c("contr.SAS", "contr.poly"))
show("kNoIntercept", model.matrix(~ 0 + A + B + A:B),
     c("Aa", "Ab", "Ac", "Bu", "Bv", "Aa:Bu", "Aa:Bv", "Ab:Bu", "Ab:Bv"))
# No intercept with a crossing first: its first crossed variable A keeps every level (the
# crossing spans the intercept's column), B keeps its contrasts, in the crossing and after it.
M <- cbind(model.matrix(~ 0 + A:B), model.matrix(~ B))
show("kNoInterceptCrossedFirst", M,
     c("Aa:Bu", "Aa:Bv", "Ab:Bu", "Ab:Bv", "Ac:Bu", "Ac:Bv", "Bu", "Bv"))
