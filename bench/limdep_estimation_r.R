# R's counterparts of bench/procs_limdep_estimation_bench.cpp:
#  - glm's probit on the 10^6 rows written by the benchmark (TM_LIMDEP_PROBIT_DATA=FILE),
#    timed without the reading of the file;
#  - optim (BFGS with the analytic gradient, and Nelder-Mead's default for comparison) on the
#    Tobit likelihood of affairs censored at 0 on age, yearsmarried, religiousness, occupation
#    and rating, from the benchmark's start (intercept at the mean, slopes 0, sigma at the sd).
# Usage: Rscript bench/limdep_estimation_r.R PROBIT_CSV [repeats]
args <- commandArgs(trailingOnly = TRUE)
repeats <- if (length(args) > 1) as.integer(args[2]) else 3L
if (length(args) > 0 && file.exists(args[1])) {
  d <- read.csv(args[1])
  f <- reformulate(setdiff(names(d), "y"), response = "y")
  times <- numeric(repeats)
  for (r in seq_len(repeats))
    times[r] <- system.time(fit <- glm(f, family = binomial(link = "probit"), data = d))[["elapsed"]]
  cat(sprintf("probit glm: %d rows, %d coefficients, logLik %.6f, iterations %d\n", nrow(d),
              length(coef(fit)), as.numeric(logLik(fit)), fit$iter))
  cat(sprintf("probit glm seconds: %s\n", paste(format(times, nsmall = 3), collapse = ", ")))
}
a <- read.csv("examples/data/affairs.csv")
X <- cbind(1, a$age, a$yearsmarried, a$religiousness, a$occupation, a$rating)
y <- a$affairs
censored <- y <= 0
negLogLik <- function(p) {
  b <- p[1:6]; s <- p[7]
  if (s <= 0) return(Inf)
  xb <- drop(X %*% b)
  -sum(ifelse(censored, pnorm(-xb / s, log.p = TRUE), dnorm((y - xb) / s, log = TRUE) - log(s)))
}
gradient <- function(p) {
  b <- p[1:6]; s <- p[7]
  xb <- drop(X %*% b)
  z <- (y - xb) / s
  c0 <- -xb / s
  mills <- exp(dnorm(c0, log = TRUE) - pnorm(c0, log.p = TRUE))  # phi(c) / Phi(c)
  # d(-log L)/d xb and d(-log L)/d s per observation
  dxb <- ifelse(censored, mills / s, -z / s)
  ds <- ifelse(censored, -mills * xb / s^2, 1 / s - z^2 / s)
  c(colSums(X * dxb), sum(ds))
}
start <- c(mean(y), rep(0, 5), sqrt(mean(y^2) - mean(y)^2))
reps <- 200L
t <- system.time(for (r in seq_len(reps))
  o <- optim(start, negLogLik, gradient, method = "BFGS",
             control = list(maxit = 1000, reltol = 1e-12)))[["elapsed"]]
cat(sprintf("tobit optim BFGS: logLik %.6f, counts %s, %.1f us per fit\n", -o$value,
            paste(o$counts, collapse = "/"), 1e6 * t / reps))
t <- system.time(for (r in seq_len(reps))
  o <- optim(start, negLogLik, control = list(maxit = 5000, reltol = 1e-12)))[["elapsed"]]
cat(sprintf("tobit optim Nelder-Mead: logLik %.6f, counts %s, %.1f us per fit\n", -o$value,
            paste(o$counts, collapse = "/"), 1e6 * t / reps))
