# Shortest (HPD) intervals of the small chains of BayesMcmcSummaryTest.HpdShortestWindowAtEitherEnd
# by coda's HPDinterval (R 4.2, coda 0.19): gap = round(n * prob) draws past the window's start,
# windows 1 .. n - gap, the first of the narrowest kept.
library(coda)
cases <- list(
  list(x = c(25, 0, 28, 5, 29, 10, 26, 15, 27, 20), p = 0.5),  # 20 29: the last window
  list(x = c(60, 3, 80, 0, 5, 1, 40, 4, 2, 20), p = 0.5),      # 0 5: the first window
  list(x = c(17, 0, 12, 18, 10, 14, 11, 16, 13, 15), p = 0.8), # 10 18: the second of two
  list(x = c(6.5, 1, 5, 2, 6, 3, 4), p = 0.7),                 # 2 6.5: odd n, the last of two
  list(x = c(3, 9, 1, 7, 5, 2, 8, 4, 6, 0), p = 0.9))          # 0 9: one window only
for (c in cases) print(as.numeric(HPDinterval(mcmc(c$x), prob = c$p)))
