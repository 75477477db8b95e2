// Streams: reproducibility, re-seeding, method selection by name and from the setting, seed
// and stream checks with their statuses and messages, state loading and dumps, fills, and the
// bounded hardware retries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "random/generator_kit.h"
#include "random/mix.h"
#include "random/services.h"
#include "random/variates.h"
#include "random_fixture.h"

namespace {

const char* const kAllMethods[] = {"XOR64",   "XOR128",  "XOR1024", "XOR4096",  "XORGENS",
                                   "FRY2X64", "FRY2X32", "FRY4X64", "SUBKEY32", "SUBKEY64",
                                   "RANUNI",  "PCG64I",  "PCG32I",  "MH3",      "MT64",
                                   "MT1998",  "MT32",    "MTHYBRID"};

class StreamTest : public RandomHostTest {};

// A scripted generator: its state is a cursor over the words to give, in turn.
uint64_t scriptedWord(void* state) {
  auto* cursor = static_cast<const uint64_t**>(state);
  return *(*cursor)++;
}

TEST_F(StreamTest, StreamsSeededAlikeAreIdenticalAndReSeedingRepeats) {
  for (const char* method : kAllMethods) {
    SCOPED_TRACE(method);
    auto a = makeStream(method, 12345, method[0] == 'S' ? 3 : 0);
    auto b = makeStream(method, 12345, method[0] == 'S' ? 3 : 0);
    ASSERT_EQ(rngInitVariateStream(a.get()), 0);
    ASSERT_EQ(rngInitVariateStream(b.get()), 0);
    EXPECT_STREQ(a->method->shortName, method);
    double first[5];
    for (double& u : first) {
      u = a->draw(a->state);
      EXPECT_EQ(u, b->draw(b->state));
      EXPECT_GT(u, 0.0);
      EXPECT_LT(u, 1.0);
    }
    rngInitStreamWithSeed(a->seedUsed, a.get());
    for (double u : first) EXPECT_EQ(a->draw(a->state), u);
  }
}

TEST_F(StreamTest, ReSeedingDiscardsTheCachedNormalAndTheCachedSetUps) {
  auto s = makeStream("MT64", 99);
  rngInstallVariateMethods(s.get());
  const double first = dstDrawNormal(s.get());
  const double poisson = dstDrawPoisson(s.get(), 4.5);
  rngInitStreamWithSeed(99, s.get());
  EXPECT_EQ(dstDrawNormal(s.get()), first);
  EXPECT_EQ(dstDrawPoisson(s.get(), 4.5), poisson);
}

TEST_F(StreamTest, LegacyUniformOnlyForTheGeneralInitialisation) {
  for (const char* method : {"RANUNI", "MT1998", "MT32", "MTHYBRID"}) {
    auto general = makeStream(method, 777);
    auto variate = makeStream(method, 777);
    rngInitStream(general.get());
    rngInitVariateStream(variate.get());
    EXPECT_EQ(general->draw, general->method->uniformLegacy) << method;
    EXPECT_EQ(variate->draw, variate->method->uniformDefault) << method;
    EXPECT_NE(general->draw(general->state), variate->draw(variate->state)) << method;
  }
}

TEST_F(StreamTest, SelectionByNameTrimsIgnoresCaseAndFallsBack) {
  struct Case {
    const char* name;
    const char* selected;
    uint32_t status;
  };
  const Case cases[] = {
      {"  mt2002  ", "MT32", 0},
      {"MT2002X", "MTHYBRID", kRngStatusUnknownMethod},
      {"tf", "FRY4X64", 0},
      {"ThreeFry2x32", "FRY2X32", 0},
      {"pcg", "PCG64I", 0},
      {"mt", "MT64", 0},
      {"ABCDEFGHIJKLMNO", "MTHYBRID", kRngStatusUnknownMethod},    // 15 characters: looked up
      {"XABCDEFGHIJKLMNOP", "MTHYBRID", kRngStatusUnknownMethod},  // 16 or more: not looked up
      {"", "MTHYBRID", 0},
      {"QUASI", "MTHYBRID", kRngStatusUnknownMethod},
  };
  for (const Case& c : cases) {
    RngMethodTable table{};
    EXPECT_EQ(static_cast<uint32_t>(rngSelectMethod(c.name, -1, &table, 0)), c.status) << c.name;
    EXPECT_STREQ(table.shortName, c.selected) << c.name;
  }
  RngMethodTable wide{};
  EXPECT_EQ(rngSelectMethod(u" xor4096", -1, &wide, kRngNameIsWide), 0);
  EXPECT_STREQ(wide.shortName, "XOR4096");
  EXPECT_EQ(rngSelectMethod(nullptr, -1, nullptr, 0), 0);

  host_->setText(u"OSENV.QOR_RNG_METHOD", u"tf");
  RngMethodTable fromSetting{};
  EXPECT_EQ(rngSelectMethod("   ", -1, &fromSetting, 0), 0);
  EXPECT_STREQ(fromSetting.shortName, "FRY4X64");

  RngMethodTable hardware{};
  const int32_t status = rngSelectMethod("TRNG", -1, &hardware, 0);
  if (rngCpuHasRdrand() != 0) {
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(hardware.shortName, "RDRAND");
  } else {
    EXPECT_EQ(static_cast<uint32_t>(status), kRngStatusNoHardware);
    EXPECT_STREQ(hardware.shortName, "MTHYBRID");
  }
}

TEST_F(StreamTest, SeedFromDouble) {
  struct Case {
    double value;
    uint64_t largest;
    double seed;
  };
  const Case cases[] = {
      {12345, ~uint64_t{0}, 12345},
      {0.5, ~uint64_t{0}, 1},
      {3, 0xffffffffu, 3},
      {0x1p33, 0xffffffffu, 1},               // mantissa 0.5
      {3 * 0x1p32, 0xffffffffu, 2147483647},  // mantissa 0.75: 1 + 0.5 (2^32 - 3)
      {-1, 5, 0},
      {kRtMissing, 5, 0},
      {std::nan(""), 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(rngSeedFromDouble(c.value, c.largest), c.seed) << c.value;
  // An infinite value cannot be split into a mantissa: the seed is kept in range, with the error.
  showAllMessages();
  const size_t before = journalSize();
  const double seed = rngSeedFromDouble(INFINITY, 1000);
  EXPECT_GE(seed, 1);
  EXPECT_LE(seed, 1000);
  EXPECT_TRUE(reported(kRngMsgSeedOutOfRange, before));
}

// The edges of the seed range, from seed_reference.py (exact rational arithmetic): the largest
// seed itself is kept and the next integer is mapped; a value at 2^64 is mapped although the
// largest seed is 2^64 - 1; the cap of 2^53 applies to the mapping of a 64-bit method (0.75 and
// 7.5 land near 2^52 and 7/8 2^53, not near 2^63) and cap - 2, not the largest seed, scales it.
TEST_F(StreamTest, SeedFromDoubleAtTheEdgesOfTheRange) {
  constexpr uint64_t kAll = ~uint64_t{0};
  struct Case {
    double value;
    uint64_t largest;
    double seed;
  };
  const Case cases[] = {
      {4294967295.0, 0xffffffffu, 4294967295.0},    // the largest seed: kept
      {4294967296.0, 0xffffffffu, 1},               // one more: mantissa 0.5
      {4294967295.5, 0xffffffffu, 4294967293.0},    // not an integer: 1 + (1 - 2^-32)(2^32 - 3)
      {0.75, kAll, 4503599627370496.0},             // 1 + 0.5 (2^53 - 2) = 2^52
      {7.5, kAll, 7881299347898367.0},              // floor(1 + 0.875 (2^53 - 2))
      {0x1p53 + 12, (uint64_t{1} << 53) + 10, 12},  // floor(13 - 24 / 2^53): the cap is 2^53
      {0x1p64, kAll, 1},                            // 2^64 is not below 2^64
      {18446744073709549568.0, kAll, 18446744073709549568.0},  // 2^64 - 2048: kept
      {6, 5, 2},
      {5, 5, 5},
      {1e-300, kAll, 3056915155379890.0},
      {2.5, 3, 1},  // cap - 2 = 1: floor(1.25)
  };
  for (const Case& c : cases)
    EXPECT_EQ(rngSeedFromDouble(c.value, c.largest), c.seed) << c.value << " " << c.largest;
}

// A stream's seed value goes through its method's largest seed: 2^32 - 1 for the 32-bit
// twister and PCG32I, 2^64 - 1 for MT64. A kept seed is not announced as adjusted; a mapped
// one is, and the stream draws as if seeded with the mapped value.
TEST_F(StreamTest, StreamSeedsFollowTheMethodsLargestSeed) {
  showAllMessages();
  struct Case {
    const char* method;
    double value;
    uint64_t seed;
    bool adjusted;
  };
  const Case cases[] = {
      {"MT32", 4294967295.0, 4294967295u, false},
      {"MT32", 4294967296.0, 1, true},
      {"PCG32I", 4294967295.0, 4294967295u, false},
      {"PCG32I", 0x1p40, 1, true},
      {"MT64", 0x1p40, uint64_t{1} << 40, false},
      {"MT64", 18446744073709549568.0, 18446744073709549568u, false},
      {"MT64", 0.75, uint64_t{1} << 52, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.value));
    auto s = makeStream(c.method, c.value);
    const size_t before = journalSize();
    EXPECT_EQ(rngInitVariateStream(s.get()), 0);
    EXPECT_EQ(s->seed, c.seed);
    EXPECT_EQ(reported(kRngMsgSeedAdjusted, before), c.adjusted);
    auto same = makeStream(c.method, 0);
    ASSERT_EQ(rngInitStreamWithSeed(c.seed, same.get()), 0);
    same->draw = same->method->uniformDefault;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s->draw(s->state), same->draw(same->state)) << i;
  }
}

// Seeds the generators take from a double directly (their seedDouble operation): the 64-bit
// methods map onto 2^64 - 1, the 32-bit ones onto 2^32 - 1, and both agree with their integer
// seeding at the mapped value.
TEST_F(StreamTest, GeneratorSeedDoubleUsesTheWordSizesRange) {
  struct Case {
    const char* method;
    double value;
    uint64_t seed;
  };
  const Case cases[] = {
      {"MT64", 0x1p40, uint64_t{1} << 40}, {"MT64", 0x1p64, 1},
      {"XOR128", 0.75, uint64_t{1} << 52}, {"MT32", 0x1p40, 1},
      {"MT32", 4294967295.0, 4294967295u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.value));
    RngMethodTable t{};
    ASSERT_EQ(rngSelectMethod(c.method, -1, &t, 0), 0);
    alignas(16) unsigned char a[kRngStateAreaBytes]{}, b[kRngStateAreaBytes]{};
    t.seedDouble(a, c.value);
    if (t.outputBits > 32)
      t.seed64(b, c.seed);
    else
      t.seed32(b, static_cast<uint32_t>(c.seed));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.next64(a), t.next64(b)) << i;
  }
}

// Seeds the library chooses itself: a debugging seed is taken as its 64-bit integer (negative
// values in two's complement, 2^63 in the unsigned range); the 32-bit seed ignores one whose low
// half is 0. Hardware and clock seeds stay within their ranges: at most 2^53 - 1 for 64-bit
// methods (the value shifted right by 11, or at most 2048) and 0 .. 2^31 - 2 for 32-bit ones.
TEST_F(StreamTest, ClockAndDebugSeedsStayInTheirRanges) {
  host_->setDouble(u"vxbug.RNGSEED", -1);
  EXPECT_EQ(rngSeedFromClock(), ~uint64_t{0});
  EXPECT_EQ(rngSeedFromClock32(), -1);
  host_->setDouble(u"vxbug.RNGSEED", 0x1p63);
  EXPECT_EQ(rngSeedFromClock(), uint64_t{1} << 63);
  host_->setDouble(u"vxbug.RNGSEED", 0x1p32);
  EXPECT_EQ(rngSeedFromClock(), uint64_t{1} << 32);
  for (int i = 0; i < 100; ++i) {
    const int32_t seed = rngSeedFromClock32();
    ASSERT_GE(seed, 0);
    ASSERT_LE(seed, 2147483646);
  }
  host_->setDouble(u"vxbug.RNGSEED", 0);
  for (int i = 0; i < 100; ++i) {
    ASSERT_LT(rngSeedFromClock(), uint64_t{1} << 53);
    const int32_t seed = rngSeedFromClock32();
    ASSERT_GE(seed, 0);
    ASSERT_LE(seed, 2147483646);
  }
}

TEST_F(StreamTest, DebugSeedFixesEveryClockSeed) {
  host_->setDouble(u"vxbug.RNGSEED", 42);
  EXPECT_EQ(rngSeedFromClock(), 42u);
  EXPECT_EQ(rngSeedFromClock32(), 42);
  auto s = makeStream("PCG64I", 0);
  rngInitStream(s.get());
  EXPECT_EQ(s->seed, 42u);
  EXPECT_EQ(s->endState, static_cast<uint32_t>(rngMix64(42)));
}

TEST_F(StreamTest, SeedAndStreamChecksKeepTheFirstStatusAndWarn) {
  showAllMessages();
  {
    auto s = makeStream("MT64", 12345);
    size_t before = journalSize();
    EXPECT_EQ(rngInitStream(s.get()), 0);
    EXPECT_EQ(s->seed, 12345u);
    EXPECT_FALSE(reported(kRngMsgSeedAdjusted, before));
    auto big = makeStream("MT64", 0x1p70);
    before = journalSize();
    EXPECT_EQ(rngInitStream(big.get()), 0);
    EXPECT_TRUE(reported(kRngMsgSeedAdjusted, before));
    EXPECT_EQ(big->seed, 1u);  // mantissa 0.5
  }
  {
    // SUBKEY64 takes streams up to 2^64 - 1 but packs them into 21 bits.
    auto s = makeStream("SUBKEY64", 5);
    s->stream = 1u << 20;
    const size_t before = journalSize();
    EXPECT_EQ(static_cast<uint32_t>(rngInitStream(s.get())), kRngStatusBadStream);
    EXPECT_TRUE(reported(kRngMsgStreamTooLarge, before));
    auto small = makeStream("PCG32I", 5);
    small->stream = 1024;
    EXPECT_EQ(static_cast<uint32_t>(rngInitStream(small.get())), kRngStatusBadStream);
  }
  {
    auto s = makeStream("XOR64", 5, 2.5);  // a stream value for a method without streams
    const size_t before = journalSize();
    EXPECT_EQ(static_cast<uint32_t>(rngInitStream(s.get())), kRngStatusStreamIgnored);
    EXPECT_TRUE(reported(kRngMsgStreamIgnored, before));
    auto bad = makeStream("MT64", 5, 2.5);  // not an integer
    EXPECT_EQ(static_cast<uint32_t>(rngInitStream(bad.get())), kRngStatusBadStream);
  }
  if (rngCpuHasRdrand() != 0) {
    auto s = makeStream("RDRAND", 7);
    const size_t before = journalSize();
    EXPECT_EQ(static_cast<uint32_t>(rngInitStream(s.get())), kRngStatusSeedIgnored);
    EXPECT_TRUE(reported(kRngMsgSeedIgnored, before));
    const double u = s->draw(s->state);
    EXPECT_GT(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
  auto unknown = makeStream("NOSUCH", 5);
  EXPECT_EQ(static_cast<uint32_t>(rngInitStream(unknown.get())), kRngStatusUnknownMethod);
  EXPECT_STREQ(unknown->method->shortName, "MTHYBRID");
  EXPECT_EQ(rngInitStream(nullptr), static_cast<int32_t>(kRngStatusNoMemory));
}

TEST_F(StreamTest, StreamsAndKeysGiveDifferentSequences) {
  auto draws = [](const char* method, uint64_t stream, uint64_t key) {
    auto s = makeStream(method, 2024);
    s->stream = stream;
    s->key = key;
    rngInitVariateStream(s.get());
    std::vector<double> out(4);
    for (double& u : out) u = s->draw(s->state);
    return out;
  };
  for (const char* method : {"MT64", "MT32", "FRY2X64", "FRY2X32", "FRY4X64", "PCG64I"}) {
    SCOPED_TRACE(method);
    EXPECT_NE(draws(method, 1, 0), draws(method, 2, 0));
    EXPECT_NE(draws(method, 0, 3), draws(method, 3, 0));
    EXPECT_EQ(draws(method, 2, 1), draws(method, 2, 1));
  }
}

TEST_F(StreamTest, DumpedStateLoadedBackContinuesTheStream) {
  for (const char* method : {"XOR64", "XOR128", "XOR1024", "XOR4096", "FRY2X64", "FRY2X32",
                             "FRY4X64", "PCG64I", "PCG32I", "MH3", "MT64", "MT32", "SUBKEY64"}) {
    SCOPED_TRACE(method);
    auto s = makeStream(method, 31337, method[0] == 'S' ? 5 : 0);
    rngInitVariateStream(s.get());
    for (int i = 0; i < 7; ++i) s->draw(s->state);
    // Save the whole state area, draw on, then load the core state (and restore the rest, as a
    // dump of the area gives it) into a fresh stream of the same method.
    unsigned char saved[kRngStateAreaBytes];
    std::memcpy(saved, s->stateArea, sizeof saved);
    std::vector<double> expected(20);
    for (double& u : expected) u = s->draw(s->state);
    auto copy = makeStream(method, 1, method[0] == 'S' ? 5 : 0);
    rngInitVariateStream(copy.get());
    std::memcpy(copy->stateArea, saved, sizeof saved);
    const auto core = static_cast<int32_t>(copy->method->stateBytes);
    EXPECT_EQ(copy->method->setState(copy->state, saved, core, 0), 2);
    for (double u : expected) EXPECT_EQ(copy->draw(copy->state), u);
  }
}

TEST_F(StreamTest, StateLoadingRule) {
  RngMethodTable t{};
  rngRegisterMt64(&t, 0);
  alignas(16) unsigned char state[kRngStateAreaBytes] = {};
  t.seed64(state, 5);
  unsigned char before[2504];
  std::memcpy(before, state, sizeof before);
  EXPECT_EQ(t.setState(state, "x", 0, 0), 0);
  EXPECT_EQ(std::memcmp(before, state, sizeof before), 0);
  const uint64_t word = 0x0123456789abcdefull;
  EXPECT_EQ(t.setState(state, &word, 8, 0), 4);
  uint64_t words[313];
  std::memcpy(words, state, sizeof words);
  EXPECT_EQ(words[0], word);
  for (int i = 1; i < 312; ++i) ASSERT_EQ(words[i], rngMix64(words[i - 1])) << i;
  EXPECT_EQ(static_cast<int32_t>(words[312]), 312);  // the read position is kept
  unsigned char twenty[20];
  for (int i = 0; i < 20; ++i) twenty[i] = static_cast<unsigned char>(i + 1);
  EXPECT_EQ(t.setState(state, twenty, 20, 0), 4);
  std::memcpy(words, state, sizeof words);
  for (int i = 2; i < 312; ++i) ASSERT_EQ(words[i], rngMix64(words[i - 2])) << i;
  EXPECT_EQ(t.setState(state, twenty, 20, 2), 3);
  EXPECT_EQ(state[20], 1);
  EXPECT_EQ(t.setState(state, &word, 8, 1), 1);

  RngMethodTable pcg{};
  rngRegisterPcg32i(&pcg, 0);
  uint32_t pcgState[2] = {0xffffffffu, 9};
  const unsigned char two[2] = {0x34, 0x12};
  EXPECT_EQ(pcg.setState(pcgState, two, 2, 0), 4);
  EXPECT_EQ(pcgState[0], 0x1234u);
  EXPECT_EQ(pcgState[1], 9u);
}

TEST_F(StreamTest, AllZeroStatesAndZeroSeedsAreRefusedOrRemapped) {
  // Generators whose all-zero state never leaves zero refuse such a load and keep their state.
  const uint64_t zeros[312] = {};
  for (auto registration : {rngRegisterXor64, rngRegisterXor1024, rngRegisterXor4096,
                            rngRegisterMh3, rngRegisterMt64, rngRegisterMt1998}) {
    RngMethodTable t{};
    registration(&t, 0);
    alignas(16) unsigned char state[kRngStateAreaBytes] = {};
    t.seed32(state, 3);
    unsigned char before[kRngStateAreaBytes];
    std::memcpy(before, state, sizeof before);
    EXPECT_EQ(t.setState(state, zeros, sizeof zeros, 0), -1) << t.shortName;
    EXPECT_EQ(std::memcmp(before, state, sizeof before), 0) << t.shortName;
    EXPECT_GT(t.uniformDefault(state), 0.0) << t.shortName;
  }
  // MT1998 with a seed that folds to 0 (equal halves) and MH3 with a zero seed word still draw.
  RngMethodTable mt{};
  rngRegisterMt1998(&mt, 0);
  alignas(16) unsigned char mtState[kRngStateAreaBytes] = {};
  mt.seed64(mtState, 0x0000000500000005ull);
  EXPECT_NE(mt.next32(mtState), 0u);
  // A subtract-key generator with key 0 repeats its seed: the open forms give up in bounds.
  RngMethodTable sub{};
  rngRegisterSubkey64(&sub, 0);
  uint64_t subState[2] = {0, 0};
  const double u = sub.uniform64Open(subState);
  EXPECT_GT(u, 0.0);
  EXPECT_LT(u, 1.0);
}

TEST_F(StreamTest, HardwareRetriesAreBounded) {
  int attempts = 0;
  uint64_t word = 99;
  EXPECT_FALSE(rngRetryHardware([&](uint64_t*) { return ++attempts, false; }, &word));
  EXPECT_EQ(attempts, kRngRdrandAttempts);
  EXPECT_EQ(word, 0u);
  attempts = 0;
  EXPECT_TRUE(rngRetryHardware([&](uint64_t* w) { return *w = 5, ++attempts == 3; }, &word));
  EXPECT_EQ(word, 5u);
}

TEST_F(StreamTest, FullPrecisionUniform) {
  const auto full = rngkit::uFull<scriptedWord>;
  const uint64_t top[] = {0x8000000000000000ull};
  const uint64_t* cursor = top;
  EXPECT_EQ(full(&cursor), 0.5);
  const uint64_t nearOne[] = {~uint64_t{0} - 5};
  cursor = nearOne;
  EXPECT_EQ(full(&cursor), 1.0);
  uint64_t zeros[17] = {};
  cursor = zeros;
  EXPECT_EQ(full(&cursor), 0.0);
  EXPECT_EQ(cursor - zeros, 16);
  zeros[15] = 1;  // fifteen zero words, 1 (63 leading zeros), then its completing word
  zeros[16] = 0x8000000000000000ull;
  cursor = zeros;
  // m = (1 << 63) | (t >> 1) = 0.75 * 2^64, times 2^(-64 - 15 * 64 - 63): each zero word
  // lowers the exponent by 64, the 63 leading zeros by 63 more
  EXPECT_EQ(full(&cursor), std::ldexp(0.75, 64 - 1024 - 63));
  EXPECT_EQ(cursor - zeros, 17);
}

TEST_F(StreamTest, FillBlockWritesDraws) {
  auto a = makeStream("XOR128", 5);
  auto b = makeStream("XOR128", 5);
  rngInitVariateStream(a.get());
  rngInitVariateStream(b.get());
  EXPECT_EQ(rngFillBlock(a.get()), b->draw(b->state));
  double out[3];
  a->fillOut = out;
  a->fillCount = 3;
  EXPECT_EQ(rngFillBlock(a.get()), 0.0);
  for (double u : out) EXPECT_EQ(u, b->draw(b->state));
}

TEST_F(StreamTest, DumpsPrintFourWordsALine) {
  RngMethodTable t{};
  rngRegisterPcg64i(&t, 0);
  const uint64_t state[2] = {0xabc, 0x7};
  size_t before = journalSize();
  t.dumpState64(const_cast<uint64_t*>(state), 5);
  auto* all = host::journalMessages(host_->consoleSink());
  ASSERT_EQ(all->size(), before + 1);
  EXPECT_EQ(all->back().text, u"     0:              abc    1:                7");
  before = journalSize();
  t.dumpState32(const_cast<uint64_t*>(state), 3);
  ASSERT_EQ(all->size(), before + 2);
  EXPECT_EQ((*all)[before].text, u"     0:      abc    1:        0    2:        7");
  EXPECT_EQ(all->back().text, u"        Further elements omitted.");
}

TEST_F(StreamTest, MessageGateFiltersAndCounts) {
  // Warnings are dropped by default; WARN shows them; NONE drops even errors.
  size_t before = journalSize();
  rngIssueMessage(kRngWarning, kRngMsgStreamIgnored, 1.0, u"X");
  EXPECT_FALSE(reported(kRngMsgStreamIgnored, before));
  host_->setText(u"OSENV.QOR_RNG_MESSAGES", u"warn");
  rngIssueMessage(kRngWarning, kRngMsgStreamIgnored, 1.0, u"X");
  EXPECT_TRUE(reported(kRngMsgStreamIgnored, before));
  host_->setText(u"OSENV.QOR_RNG_MESSAGES", u"NONE");
  before = journalSize();
  rngIssueMessage(kRngError, kRngMsgStreamTooLarge, 1ull, 2ull, u"X");
  EXPECT_FALSE(reported(kRngMsgStreamTooLarge, before));

  // With INFO information messages appear as notes; with SEVERITY ERROR they are errors.
  host_->setText(u"OSENV.QOR_RNG_MESSAGES", u"INFO");
  before = journalSize();
  rngIssueMessage(kRngInfo, kRngMsgRegistered, "described");
  ASSERT_TRUE(reported(kRngMsgRegistered, before));
  EXPECT_EQ(reports(before).back().level, kRngNote);
  host_->setText(u"OSENV.QOR_RNG_SEVERITY", u"ERROR");
  before = journalSize();
  rngIssueMessage(kRngInfo, kRngMsgRegistered, "described");
  EXPECT_EQ(reports(before).back().level, kRngError);

  // A word that matches nothing is reported once and the setting emptied.
  host_->setText(u"OSENV.QOR_RNG_SEVERITY", u" note");
  before = journalSize();
  rngIssueMessage(kRngInfo, kRngMsgRegistered, "described");
  EXPECT_TRUE(reported(kRngMsgSettingNotWord, before));
  before = journalSize();
  rngIssueMessage(kRngInfo, kRngMsgRegistered, "described");
  EXPECT_FALSE(reported(kRngMsgSettingNotWord, before));
}

TEST_F(StreamTest, NoteLimitCountsDown) {
  showAllMessages();
  const size_t before = journalSize();
  int shown = 0;
  for (int i = 0; i < 110; ++i) {
    const size_t at = journalSize();
    rngIssueMessage(kRngNote, kRngMsgAnnounce, "method");
    shown += reported(kRngMsgAnnounce, at) ? 1 : 0;
  }
  EXPECT_EQ(shown, 101);  // the first use creates the counter at 100 without counting
  EXPECT_TRUE(reported(kRngMsgLimitReached, before));
  int64_t remaining = 0;
  int64_t size = 8;
  host_->services()->namedValue(host_->services(), u"OSENV.QOR_RNG_NOTE_LIMIT", 24,
                                kNamedValueInteger, &remaining, &size);
  EXPECT_EQ(remaining, -1);
}

}  // namespace

namespace {

TEST(HardwareMethod, HasNoStateSeedsOrStreamsAndStaysInsideTheInterval) {
  if (rngCpuHasRdrand() == 0) GTEST_SKIP() << "no RDRAND on this processor";
  RngMethodTable t{};
  rngRegisterRdrand(&t, 0);
  EXPECT_EQ(t.flags, 0x3801u);
  EXPECT_EQ(t.stateSize(), 0u);
  EXPECT_EQ(t.seed64(nullptr, 5), 0);
  EXPECT_EQ(t.setStream64(nullptr, 5), 0);
  EXPECT_EQ(t.setState(nullptr, "abcd", 4, 0), 0);
  ASSERT_NE(t.uniform32Open, nullptr);
  ASSERT_NE(t.uniformFull, nullptr);
  double previous = -1;
  for (int i = 0; i < 1000; ++i) {
    const double u = t.uniform64Open(nullptr);
    EXPECT_GT(u, 0.0);
    EXPECT_LT(u, 1.0);
    EXPECT_NE(u, previous);
    previous = u;
  }
}

}  // namespace
