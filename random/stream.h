// The records of the random-number library: a generator method's table of names, sizes,
// capability bits and operation slots (RngMethodTable), the random stream that carries a method,
// its state, seeds and the distribution caches (RandomStream), and the distribution table that
// streams made for the variate methods carry at their end (VariateTable).
#pragma once

#include <cstddef>
#include <cstdint>

// Capability bits of RngMethodTable::flags.
enum RngMethodFlag : uint32_t {
  kRngHasDescription = 0x1,
  kRngSeed32 = 0x8,
  kRngSeed64 = 0x10,
  kRngStreams32 = 0x20,
  kRngStreams64 = 0x40,
  kRngKeys32 = 0x80,
  kRngKeys64 = 0x100,
  kRngOutput32 = 0x800,
  kRngOutput64 = 0x1000,
};
inline constexpr uint32_t kRngSeedable = kRngSeed32 | kRngSeed64;
inline constexpr uint32_t kRngHasStreams = kRngStreams32 | kRngStreams64;
inline constexpr uint32_t kRngHasKeys = kRngKeys32 | kRngKeys64;

// Bits of RandomStream::flags.
enum RngStreamFlag : uint64_t {
  kRngNameIsWide = 0x1,   // requestedMethod is UTF-16 (else 8-bit)
  kRngAnnounced = 0x2,    // the method has been announced
  kRngAnnounceNext = 0x4  // announce the method at the next initialisation
};

// Statuses and message identifiers of the library (entries of the host catalogue).
enum RngStatus : uint32_t {
  kRngStatusNoMemory = 0x803fc002u,
  kRngStatusUnknownMethod = 0x8c7fe80bu,
  kRngStatusNoHardware = 0x8c7fe80cu,
  kRngStatusSeedIgnored = 0x8c7fe80du,
  kRngStatusStreamIgnored = 0x8c7fe80fu,
  kRngStatusBadStream = 0x8c7fe810u,
};
enum RngMessage : uint32_t {
  kRngMsgSeedIgnored = 0x8c7fe817u,
  kRngMsgSeedAdjusted = 0x8c7fe818u,
  kRngMsgSeedOutOfRange = 0x8c7fe819u,
  kRngMsgStreamIgnored = 0x8c7fe81au,
  kRngMsgStreamInvalid = 0x8c7fe81bu,
  kRngMsgStreamTooLarge = 0x8c7fe81cu,
  kRngMsgHardwareFailed = 0x8c7fe81du,
  kRngMsgAnnounce = 0x8c7fe828u,
  kRngMsgAnnounceSeed = 0x8c7fe829u,
  kRngMsgAnnounceSeedStream = 0x8c7fe82au,
  kRngMsgRegistered = 0x8c7fe851u,
  kRngMsgStateSize = 0x8c7fe852u,
  kRngMsgSettingNotNumber = 0x8c7fe8c8u,
  kRngMsgSettingNotWord = 0x8c7fe8c9u,
  kRngMsgLimitReached = 0x8c7fe8cau,
};

// Message levels of the gate.
enum RngLevel : int { kRngDebug = 0, kRngInfo = 1, kRngNote = 2, kRngWarning = 3, kRngError = 4 };

using RngStateSizeFn = uint64_t (*)();
using RngDumpFn = void (*)(void* state, int32_t count);
using RngSetStateFn = int32_t (*)(void* state, const void* bytes, int32_t length, uint32_t mode);
using RngSeed32Fn = int32_t (*)(void* state, uint32_t value);
using RngSeed64Fn = int32_t (*)(void* state, uint64_t value);
using RngSeedDoubleFn = int32_t (*)(void* state, double value);
using RngSeek32Fn = void (*)(void* state, uint32_t position);
using RngSeek64Fn = void (*)(void* state, uint64_t position);
using RngNext32Fn = uint32_t (*)(void* state);
using RngNext64Fn = uint64_t (*)(void* state);
using RngUniformFn = double (*)(void* state);

struct RngMethodTable {
  int32_t nameCapacity;
  int32_t descriptionCapacity;
  char shortName[16];
  char description[64];
  char16_t wideName[16];
  uint64_t stateBytes;
  uint32_t stateBits;
  uint32_t outputBits;
  uint32_t flags;
  uint64_t maxSeed;
  uint64_t maxStream;
  // The 36 operation slots.
  RngStateSizeFn stateSize;
  RngDumpFn dumpState32;
  RngDumpFn dumpState64;
  RngSetStateFn setState;
  RngSeed32Fn seed32;
  RngSeed64Fn seed64;
  RngSeedDoubleFn seedDouble;
  RngSeed32Fn setStream32;
  RngSeed64Fn setStream64;
  RngSeedDoubleFn setStreamDouble;
  RngSeed32Fn setKey32;
  RngSeed64Fn setKey64;
  RngSeek32Fn seekTo32;
  RngSeek64Fn seekTo64;
  RngNext32Fn next32;
  RngNext64Fn next64;
  RngUniformFn uniformDefault;
  RngUniformFn uniformLegacy;
  RngUniformFn uniformPlain;
  void* reserved;
  RngUniformFn uniform32Open;
  RngUniformFn uniform32Centred;
  RngUniformFn uniform32OpenClosed;
  RngUniformFn uniform32ClosedOpen;
  RngUniformFn uniform32Closed;
  RngUniformFn uniform53Open;
  RngUniformFn uniform53Odd;
  RngUniformFn uniform53OpenClosed;
  RngUniformFn uniform53ClosedOpen;
  RngUniformFn uniform53Closed;
  RngUniformFn uniform64Open;
  RngUniformFn uniform64Odd;
  RngUniformFn uniform64OpenClosed;
  RngUniformFn uniform64ClosedOpen;
  RngUniformFn uniform64Closed;
  RngUniformFn uniformFull;
};
static_assert(offsetof(RngMethodTable, uniformFull) - offsetof(RngMethodTable, stateSize) ==
              35 * sizeof(void*));

struct RandomStream;

// The distribution methods: twenty single draws, then the twenty array fills, each group in the
// order Bernoulli, Beta, Binomial, Cauchy, ChiSquare, Erlang, Exponential, F, Gamma, Geometric,
// Hypergeometric, Lognormal, NegBinomial, Normal, Poisson, Table, T, Triangle, Uniform, Weibull.
struct VariateTable {
  double (*drawBernoulli)(RandomStream*, double p);
  double (*drawBeta)(RandomStream*, double a, double b);
  double (*drawBinomial)(RandomStream*, int32_t n, double p);
  double (*drawCauchy)(RandomStream*);
  double (*drawChiSquare)(RandomStream*, double df);
  double (*drawErlang)(RandomStream*, int32_t k);
  double (*drawExponential)(RandomStream*);
  double (*drawF)(RandomStream*, double a, double b);
  double (*drawGamma)(RandomStream*, double shape);
  double (*drawGeometric)(RandomStream*, double p);
  double (*drawHypergeometric)(RandomStream*, int32_t population, int32_t successes, int32_t n);
  double (*drawLognormal)(RandomStream*);
  double (*drawNegBinomial)(RandomStream*, double p, double n);
  double (*drawNormal)(RandomStream*);
  double (*drawPoisson)(RandomStream*, double mean);
  double (*drawTable)(RandomStream*, int32_t count, const double* probabilities);
  double (*drawT)(RandomStream*, double df);
  double (*drawTriangle)(RandomStream*, double mode);
  double (*drawUniform)(RandomStream*);
  double (*drawWeibull)(RandomStream*, double shape, double scale);
  int (*fillBernoulli)(RandomStream*, double p);
  int (*fillBeta)(RandomStream*, double a, double b);
  int (*fillBinomial)(RandomStream*, int32_t n, double p);
  int (*fillCauchy)(RandomStream*);
  int (*fillChiSquare)(RandomStream*, double df);
  int (*fillErlang)(RandomStream*, int32_t k);
  int (*fillExponential)(RandomStream*);
  int (*fillF)(RandomStream*, double a, double b);
  int (*fillGamma)(RandomStream*, double shape);
  int (*fillGeometric)(RandomStream*, double p);
  int (*fillHypergeometric)(RandomStream*, int32_t population, int32_t successes, int32_t n);
  int (*fillLognormal)(RandomStream*);
  int (*fillNegBinomial)(RandomStream*, double p, double n);
  int (*fillNormal)(RandomStream*);
  int (*fillPoisson)(RandomStream*, double mean);
  int (*fillTable)(RandomStream*, int32_t count, const double* probabilities);
  int (*fillT)(RandomStream*, double df);
  int (*fillTriangle)(RandomStream*, double mode);
  int (*fillUniform)(RandomStream*);
  int (*fillWeibull)(RandomStream*, double shape, double scale);
};
static_assert(sizeof(VariateTable) == 40 * sizeof(void*));

// Set-up caches of the distribution methods (keys reset by every seeding but the beta one).
struct GammaCache {
  double shape;    // key
  double d, b, c;  // shape > 1: 1/sqrt(2a-1), a - ln 4, 1/d + a
  double fraction, fractionLess1, inverseFraction, leftProbability;  // shape <= 1
  int32_t integerPart;
};
struct BetaCache {
  double a, b;  // key
  double v[8];  // the set-up of the branch in use
};
struct BinomialCache {
  double p;                      // key with n
  double mean, sd;               // normal branch
  double p0, ratio, ratioTimes;  // inversion branch: P(0), r/(1-r), (n+1) r/(1-r)
  int32_t n;
};
struct PoissonCache {
  double mean;  // key
  double bound, expMinusMean, expFraction, cumulativeAtMode, pointAtMode, mode;
  int32_t method;
};

inline constexpr size_t kRngStateAreaBytes = 2512;

struct RandomStream {
  uint64_t startWord;
  char16_t methodName[16];
  uint64_t seed;
  uint64_t stream;
  uint64_t key;
  uint64_t flags;
  uint64_t fillCount;
  double* fillOut;
  int64_t variateCount;
  double* variateOut;
  uint32_t status;
  uint8_t seeded;
  uint64_t stateSize;
  void* state;
  void* auxBuffer1;
  void* auxBuffer2;
  RngUniformFn draw;
  RngMethodTable* method;
  void* sink;
  BetaCache betaCache;
  GammaCache gammaCache;
  BinomialCache binomialCache;
  PoissonCache poissonCache;
  uint8_t normalCached;
  double normalValue;
  uint64_t seedUsed;
  uint32_t endState;
  uint64_t endWord;
  const void* requestedMethod;
  double seedValue;
  double streamValue;
  RngMethodTable embeddedMethod;
  alignas(16) unsigned char stateArea[kRngStateAreaBytes];
  // Present only in streams made for the distribution methods (rngInstallVariateMethods).
  VariateTable variates;
};

// -pi, the "never a parameter" key of the set-up caches.
inline constexpr double kRngNoKey = -3.141592653589793;
