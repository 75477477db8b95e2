// The variate table of a random stream: installation on a freshly allocated stream, and the
// twenty array fills, each of which writes exactly the values that repeated draws would give.
#include "random/stream_ops.h"
#include "random/variates.h"

namespace {

// Fills arrays by calling a single draw once per element, so the stream ends where that many
// separate draws would leave it, cached normal included. The public fills bind their parameters in
// a lambda and pass it to one shared loop, which takes target and length from variateOut and
// variateCount; the caller sets both beforehand. A null target or a count below 1 writes nothing
// and spends no uniform. The installer prepares and seeds a stream, then stores draws and fills in
// its table.
template <class Draw>
int fill(RandomStream* s, Draw draw) {
  if (s->variateOut == nullptr || s->variateCount < 1) return 1;
  for (int64_t i = 0; i < s->variateCount; ++i) s->variateOut[i] = draw();
  return 0;
}

}  // namespace

// A p outside 0 to 1 is not a failure of the fill: all elements become kRtMissing and the result
// is still 0.
int dstFillBernoulli(RandomStream* s, double p) {
  return fill(s, [&] { return dstDrawBernoulli(s, p); });
}
int dstFillBeta(RandomStream* s, double a, double b) {
  return fill(s, [&] { return dstDrawBeta(s, a, b); });
}
int dstFillBinomial(RandomStream* s, int32_t n, double p) {
  return fill(s, [&] { return dstDrawBinomial(s, n, p); });
}
int dstFillCauchy(RandomStream* s) {
  return fill(s, [&] { return dstDrawCauchy(s); });
}
int dstFillChiSquare(RandomStream* s, double df) {
  return fill(s, [&] { return dstDrawChiSquare(s, df); });
}
int dstFillErlang(RandomStream* s, int32_t k) {
  return fill(s, [&] { return dstDrawErlang(s, k); });
}
int dstFillExponential(RandomStream* s) {
  fill(s, [&] { return dstDrawExponential(s); });
  return 1;
}
int dstFillF(RandomStream* s, double a, double b) {
  return fill(s, [&] { return dstDrawF(s, a, b); });
}
int dstFillGamma(RandomStream* s, double shape) {
  return fill(s, [&] { return dstDrawGamma(s, shape); });
}
// The number of uniforms spent varies with the values drawn, and is zero for p == 1.
int dstFillGeometric(RandomStream* s, double p) {
  return fill(s, [&] { return dstDrawGeometric(s, p); });
}
int dstFillHypergeometric(RandomStream* s, int32_t population, int32_t successes, int32_t n) {
  return fill(s, [&] { return dstDrawHypergeometric(s, population, successes, n); });
}
int dstFillLognormal(RandomStream* s) {
  return fill(s, [&] { return dstDrawLognormal(s); });
}
int dstFillNegBinomial(RandomStream* s, double p, double n) {
  fill(s, [&] { return dstDrawNegBinomial(s, p, n); });
  return 1;
}
// Starting with an empty cache, a fill of three uses two pairs and leaves the fourth value for the
// next normal or lognormal draw.
int dstFillNormal(RandomStream* s) {
  return fill(s, [&] { return dstDrawNormal(s); });
}
int dstFillPoisson(RandomStream* s, double mean) {
  return fill(s, [&] { return dstDrawPoisson(s, mean); });
}
// Here count is the length of the probability table; the number of values written is variateCount.
int dstFillTable(RandomStream* s, int32_t count, const double* probabilities) {
  return fill(s, [&] { return dstDrawTable(s, count, probabilities); });
}
int dstFillT(RandomStream* s, double df) {
  return fill(s, [&] { return dstDrawT(s, df); });
}
int dstFillTriangle(RandomStream* s, double mode) {
  return fill(s, [&] { return dstDrawTriangle(s, mode); });
}
int dstFillUniform(RandomStream* s) {
  return fill(s, [&] { return dstDrawUniform(s); });
}
int dstFillWeibull(RandomStream* s, double shape, double scale) {
  return fill(s, [&] { return dstDrawWeibull(s, shape, scale); });
}

int rngInstallVariateMethods(RandomStream* s) {
  if (s == nullptr) return 1;
  // The order matters: initialising writes through the state pointer and method table that
  // preparing sets up.
  rngPrepareStream(s);
  rngInitVariateStream(s);
  // Initialised by position, so the order must follow VariateTable. Several entries share a
  // signature, such as beta, F and Weibull, and the compiler would accept them swapped.
  s->variates =
      VariateTable{dstDrawBernoulli,   dstDrawBeta,      dstDrawBinomial,       dstDrawCauchy,
                   dstDrawChiSquare,   dstDrawErlang,    dstDrawExponential,    dstDrawF,
                   dstDrawGamma,       dstDrawGeometric, dstDrawHypergeometric, dstDrawLognormal,
                   dstDrawNegBinomial, dstDrawNormal,    dstDrawPoisson,        dstDrawTable,
                   dstDrawT,           dstDrawTriangle,  dstDrawUniform,        dstDrawWeibull,
                   dstFillBernoulli,   dstFillBeta,      dstFillBinomial,       dstFillCauchy,
                   dstFillChiSquare,   dstFillErlang,    dstFillExponential,    dstFillF,
                   dstFillGamma,       dstFillGeometric, dstFillHypergeometric, dstFillLognormal,
                   dstFillNegBinomial, dstFillNormal,    dstFillPoisson,        dstFillTable,
                   dstFillT,           dstFillTriangle,  dstFillUniform,        dstFillWeibull};
  // Success is judged by seeded and not by the status, so an unknown stream number, for instance,
  // is reported without making the installation fail.
  return s->seeded != 0 ? 0 : 1;
}
