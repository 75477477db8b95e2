// The distribution methods of a random stream: single draws and array fills of twenty
// distributions, on the stream's uniform draw and its set-up caches. Invalid parameters (not a
// number among them) give the host's ordinary missing value; nothing is reported.
#pragma once

#include <cstdint>

#include "random/stream.h"

// Makes a zero-filled stream with a seed value ready for the distribution methods: default
// method, no announcement, uniforms in (0, 1). 0 when ready, 1 for a null stream.
int rngInstallVariateMethods(RandomStream* stream);

double dstDrawBernoulli(RandomStream* s, double p);
double dstDrawBeta(RandomStream* s, double a, double b);
double dstDrawBinomial(RandomStream* s, int32_t n, double p);
double dstDrawCauchy(RandomStream* s);
double dstDrawChiSquare(RandomStream* s, double df);
double dstDrawErlang(RandomStream* s, int32_t k);
double dstDrawExponential(RandomStream* s);
double dstDrawF(RandomStream* s, double a, double b);
double dstDrawGamma(RandomStream* s, double shape);
double dstDrawGeometric(RandomStream* s, double p);
double dstDrawHypergeometric(RandomStream* s, int32_t population, int32_t successes, int32_t n);
double dstDrawLognormal(RandomStream* s);
double dstDrawNegBinomial(RandomStream* s, double p, double n);
double dstDrawNormal(RandomStream* s);
double dstDrawPoisson(RandomStream* s, double mean);
double dstDrawTable(RandomStream* s, int32_t count, const double* probabilities);
double dstDrawT(RandomStream* s, double df);
double dstDrawTriangle(RandomStream* s, double mode);
double dstDrawUniform(RandomStream* s);
double dstDrawWeibull(RandomStream* s, double shape, double scale);

// The fills write s->variateCount values into s->variateOut, each as one draw would give it;
// 1 when there is nothing to fill, else 0 (the Exponential and NegBinomial fills give 1 always).
int dstFillBernoulli(RandomStream* s, double p);
int dstFillBeta(RandomStream* s, double a, double b);
int dstFillBinomial(RandomStream* s, int32_t n, double p);
int dstFillCauchy(RandomStream* s);
int dstFillChiSquare(RandomStream* s, double df);
int dstFillErlang(RandomStream* s, int32_t k);
int dstFillExponential(RandomStream* s);
int dstFillF(RandomStream* s, double a, double b);
int dstFillGamma(RandomStream* s, double shape);
int dstFillGeometric(RandomStream* s, double p);
int dstFillHypergeometric(RandomStream* s, int32_t population, int32_t successes, int32_t n);
int dstFillLognormal(RandomStream* s);
int dstFillNegBinomial(RandomStream* s, double p, double n);
int dstFillNormal(RandomStream* s);
int dstFillPoisson(RandomStream* s, double mean);
int dstFillTable(RandomStream* s, int32_t count, const double* probabilities);
int dstFillT(RandomStream* s, double df);
int dstFillTriangle(RandomStream* s, double mode);
int dstFillUniform(RandomStream* s);
int dstFillWeibull(RandomStream* s, double shape, double scale);
