// Stream initialisation: method selection on a new request, the seed and stream checks with
// their messages, the method announcement, and seeding (which resets every variate cache so a
// re-seeded stream repeats its draws exactly).
#include <cmath>
#include <cstring>

#include "random/mix.h"
#include "random/services.h"
#include "random/stream_ops.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"

namespace {

// Brings a stream into use: the three initialisers share one routine that selects the method,
// settles the seed, checks the stream, announces the method if asked and then calls rngApplySeed
// to write seed, key and stream into the generator state. Problems with seed or stream issue
// messages but do not stop this, and the status keeps the first failure. On a zero-filled stream
// rngPrepareStream must come first, since seeding writes through the state pointer it sets.
// Afterwards drawing needs just the draw function and that state.
void keepFirst(RandomStream* s, uint32_t status) {
  if (s->status == 0) s->status = status;
}

enum class Kind { kGeneral, kVariate, kWithSeed };

int32_t initialise(RandomStream* s, Kind kind) {
  s->startWord = 123456789;
  s->endWord = 987654321;
  s->status = 0;
  // An existing sink is kept; without a host or its errorSink function it stays null.
  if (s->sink == nullptr) {
    HostServices* host = rtHost();
    if (host != nullptr && host->errorSink != nullptr) s->sink = host->errorSink(host);
  }
  if (s->method == nullptr) s->method = &s->embeddedMethod;
  RngMethodTable* m = s->method;
  // The comparison is of addresses, not text. After a selection requestedMethod points at the
  // table's own shortName, so a later initialisation skips this block until a caller stores
  // another pointer there. The request is copied first because the field is overwritten before the
  // selection runs.
  if (s->requestedMethod != static_cast<const void*>(m->shortName)) {
    const void* requested = s->requestedMethod;
    if (requested != nullptr) s->flags = (s->flags | kRngAnnounceNext) & ~uint64_t{kRngAnnounced};
    s->requestedMethod = m->shortName;
    s->status = static_cast<uint32_t>(rngSelectMethod(requested, -1, m, s->flags));
    s->draw = m->uniformDefault;
    s->stateSize = m->stateSize();
    std::memcpy(s->methodName, m->wideName, sizeof s->methodName);
    s->seeded = 0;
  }
  if (rtIsMissing(s->seedValue)) s->seedValue = 0;
  const double v = s->seedValue;
  if ((m->flags & kRngSeedable) != 0) {
    // A seedValue of 0 means none was given and leaves s->seed alone. That lets
    // rngInitStreamWithSeed pass a full 64-bit integer, and makes a repeated initialisation start
    // again from the seed already held.
    if (v != 0) s->seed = static_cast<uint64_t>(rngSeedFromDouble(v, m->maxSeed));
    if (s->seed != 0 && v != 0 && v != static_cast<double>(s->seed))
      rngIssueMessage(kRngWarning, kRngMsgSeedAdjusted, v,
                      static_cast<unsigned long long>(m->maxSeed), s->methodName,
                      static_cast<unsigned long long>(s->seed),
                      static_cast<unsigned long long>(s->seed));
    // Zero stands for "choose one", so the clock supplies the seed. The 32-bit clock value is
    // sign-extended here, and rngApplySeed later passes on just its low 32 bits.
    if (s->seed == 0)
      s->seed = m->outputBits > 32
                    ? rngSeedFromClock()
                    : static_cast<uint64_t>(static_cast<int64_t>(rngSeedFromClock32()));
  } else if (v != 0 || s->seed != 0) {
    keepFirst(s, kRngStatusSeedIgnored);
    rngIssueMessage(kRngWarning, kRngMsgSeedIgnored, v != 0 ? v : static_cast<double>(s->seed),
                    s->methodName);
  }
  if (rtIsMissing(s->streamValue)) s->streamValue = 0;
  const double sv = s->streamValue;
  if ((m->flags & kRngHasStreams) != 0) {
    // A missing value has already become 0 by now; what is refused is a negative, fractional, too
    // large or NaN stream.
    if (sv < 0 || sv > static_cast<double>(m->maxStream) || std::floor(sv) != sv ||
        std::isnan(sv)) {
      keepFirst(s, kRngStatusBadStream);
      rngIssueMessage(kRngError, kRngMsgStreamInvalid, sv,
                      static_cast<unsigned long long>(m->maxStream), s->methodName);
    } else if (s->stream > m->maxStream) {
      keepFirst(s, kRngStatusBadStream);
      rngIssueMessage(kRngError, kRngMsgStreamTooLarge, static_cast<unsigned long long>(s->stream),
                      static_cast<unsigned long long>(m->maxStream), s->methodName);
    }
  } else if (sv != 0 || s->stream != 0) {
    keepFirst(s, kRngStatusStreamIgnored);
    rngIssueMessage(kRngWarning, kRngMsgStreamIgnored,
                    sv != 0 ? sv : static_cast<double>(s->stream), s->methodName);
  }
  // A new non-null request sets the first flag and clears the second, so it is announced once and
  // later initialisations stay quiet.
  if ((s->flags & kRngAnnounceNext) != 0 && (s->flags & kRngAnnounced) == 0) {
    s->flags |= kRngAnnounced;
    const char* text = (m->flags & kRngHasDescription) != 0 ? m->description : m->shortName;
    const auto seed = static_cast<unsigned long long>(s->seed);
    const auto stream = static_cast<unsigned long long>(s->stream);
    if (s->stream != 0)
      rngIssueMessage(kRngNote, kRngMsgAnnounceSeedStream, text, seed, seed, stream, stream);
    else if (s->seed != 0)
      rngIssueMessage(kRngNote, kRngMsgAnnounceSeed, text, seed, seed);
    else
      rngIssueMessage(kRngNote, kRngMsgAnnounce, text);
  }
  // Must follow the seed choice above. Its result can be dropped because it is s->status, which is
  // returned below.
  rngApplySeed(s);
  s->seedUsed = s->seed;
  s->endState = m->outputBits > 32 ? static_cast<uint32_t>(rngMix64(s->seed))
                                   : rngMix32(static_cast<uint32_t>(s->seed));
  // The general kind alone moves to the legacy uniform, and just for methods that have one.
  if (kind == Kind::kGeneral && m->uniformLegacy != nullptr) s->draw = m->uniformLegacy;
  return static_cast<int32_t>(s->status);
}

}  // namespace

// The pointers lead into the record itself, so a byte copy of a prepared stream would still use
// the original's state and method table. Both auxiliary buffers share the state area.
void rngPrepareStream(RandomStream* s) {
  s->state = s->stateArea;
  s->auxBuffer1 = s->stateArea;
  s->auxBuffer2 = s->stateArea;
  s->method = &s->embeddedMethod;
}

int32_t rngInitStream(RandomStream* s) {
  if (s == nullptr) return static_cast<int32_t>(kRngStatusNoMemory);
  return initialise(s, Kind::kGeneral);
}

int32_t rngInitVariateStream(RandomStream* s) {
  if (s == nullptr) return static_cast<int32_t>(kRngStatusNoMemory);
  return initialise(s, Kind::kVariate);
}

int32_t rngInitStreamWithSeed(uint64_t seed, RandomStream* s) {
  if (s == nullptr) return static_cast<int32_t>(kRngStatusNoMemory);
  // Clearing the floating-point values keeps them from overriding the integer seed. A seed of 0
  // still leads to a clock seed.
  s->seedValue = 0;
  s->streamValue = 0;
  s->stream = 0;
  s->seed = seed;
  return initialise(s, Kind::kWithSeed);
}

// Seeding comes first because the seed functions reset state that the key and stream functions
// then alter; in the reverse order the stream would be lost.
int32_t rngApplySeed(RandomStream* s) {
  if (s == nullptr) return static_cast<int32_t>(kRngStatusNoMemory);
  RngMethodTable* m = s->method != nullptr ? s->method : &s->embeddedMethod;
  const bool wide = m->outputBits > 32;
  if ((m->flags & kRngSeedable) != 0) {
    if (wide)
      m->seed64(s->state, s->seed);
    else
      m->seed32(s->state, static_cast<uint32_t>(s->seed));
  }
  if ((m->flags & kRngHasKeys) != 0) {
    if (wide)
      m->setKey64(s->state, s->key);
    else
      m->setKey32(s->state, static_cast<uint32_t>(s->key));
    if ((m->flags & kRngHasStreams) != 0) {
      if (wide)
        m->setStream64(s->state, s->stream);
      else
        m->setStream32(s->state, static_cast<uint32_t>(s->stream));
    }
  } else if ((m->flags & kRngHasStreams) != 0) {
    // Stream and key packed into one value: 21 bits of stream above 43 of key (64-bit
    // methods), 11 above 21 (32-bit ones).
    const uint64_t limit = wide ? (uint64_t{1} << 20) : (uint64_t{1} << 10);
    // The limits keep the packed value below 2^63 or 2^31. For a 64-bit method stream 3 with key 5
    // becomes 3 * 2^43 + 5, for a 32-bit one 3 * 2^21 + 5 = 6291461. A stream over the limit is
    // reported, yet still applied.
    if (s->stream >= limit) {
      keepFirst(s, kRngStatusBadStream);
      rngIssueMessage(kRngError, kRngMsgStreamTooLarge, static_cast<unsigned long long>(s->stream),
                      static_cast<unsigned long long>(limit - 1), s->methodName);
    }
    if (wide)
      m->setStream64(s->state, s->stream << 43 | s->key);
    else
      m->setStream32(s->state, static_cast<uint32_t>(s->stream << 21 | s->key));
  }
  // These keys match no valid parameter, so the next draw computes its set-up afresh. Dropping the
  // cached normal matters too: it is the second half of a pair from the old sequence.
  s->binomialCache.n = static_cast<int32_t>(0x80000001u);
  s->binomialCache.p = kRngNoKey;
  s->gammaCache.shape = kRngNoKey;
  s->poissonCache.mean = kRngNoKey;
  s->normalCached = 0;
  s->seeded = 1;
  return static_cast<int32_t>(s->status);
}

double rngFillBlock(RandomStream* s) {
  if (s->fillOut == nullptr) return s->draw(s->state);
  // Draws in index order, so a filled block equals the same number of single calls. A fillCount of
  // 0 writes nothing.
  for (uint64_t i = 0; i < s->fillCount; ++i) s->fillOut[i] = s->draw(s->state);
  return 0;
}
