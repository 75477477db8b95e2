# Builds bacteria.csv: presence of H. influenzae in 50 children with otitis media, tested at
# weeks 0, 2, 4, 6 and 11 (220 tests; some visits are missing), in three treatment arms
# (placebo, drug, drug with extra compliance encouragement). From R's MASS::bacteria
# (Menard et al.; Venables and Ripley, Modern Applied Statistics with S). Columns: subject
# (1-50, in the order of MASS's ID codes), id (the code itself), week, trt, y (1 when the
# bacterium was present), and the arms as indicators drug and drugplus.
#     Rscript examples/data/make_bacteria.R > examples/data/bacteria.csv
b <- MASS::bacteria
out <- data.frame(subject = as.integer(b$ID), id = as.character(b$ID), week = b$week,
                  trt = as.character(b$trt), y = as.integer(b$y == "y"),
                  drug = as.integer(b$trt == "drug"), drugplus = as.integer(b$trt == "drug+"))
write.csv(out, stdout(), row.names = FALSE, quote = FALSE)
