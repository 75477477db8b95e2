// The procedure step's stream: the seed it chose and the seed's hash are published as
// SYSRANDOM and SYSRANEND, and the published seed given back reproduces the stream.
#include "random/procedure_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "random/mix.h"
#include "random_fixture.h"

namespace {

struct MacroTable {
  std::map<std::u16string, std::u16string> values;
  int lastKind = 0;
  static int32_t set(void* context, const char16_t* name, int64_t nameLength, const char16_t* value,
                     int64_t valueLength, int32_t kind, int64_t) {
    auto* table = static_cast<MacroTable*>(context);
    table->values[std::u16string(name, nameLength)] = std::u16string(value, valueLength);
    table->lastKind = kind;
    return 0;
  }
};

class ProcedureStreamTest : public RandomHostTest {};

TEST_F(ProcedureStreamTest, PublishesTheSeedThatReproducesTheStream) {
  MacroTable macros;
  const ProcedureStreamHost hostHooks{nullptr, MacroTable::set, &macros};
  RandomStream* first = rngCreateProcedureStream(0, &hostHooks);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->method->shortName, "MTHYBRID");
  EXPECT_NE(first->seed, 0u);
  const std::u16string published = macros.values[u"SYSRANDOM"];
  ASSERT_EQ(published.size(), 20u);
  EXPECT_EQ(macros.lastKind, 0x46);
  const uint64_t seed = std::stoull(host::toUtf8(published));
  EXPECT_EQ(seed, first->seed);
  // MTHYBRID has 32-bit words: the hash is the 32-bit finalisation of the seed's low half.
  EXPECT_EQ(std::stoull(host::toUtf8(macros.values[u"SYSRANEND"])),
            rngMix32(static_cast<uint32_t>(seed)));
  const std::u16string end = macros.values[u"SYSRANEND"];

  RandomStream* again = rngCreateProcedureStream(seed, &hostHooks);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(macros.values[u"SYSRANEND"], end);
  EXPECT_EQ(again->draw, again->method->uniformLegacy);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(first->draw(first->state), again->draw(again->state));
  std::free(first);
  std::free(again);
}

TEST_F(ProcedureStreamTest, ExhaustedMemoryGivesNull) {
  const ProcedureStreamHost noMemory{[](void*, uint64_t, uint32_t) -> void* { return nullptr; },
                                     nullptr, nullptr};
  EXPECT_EQ(rngCreateProcedureStream(5, &noMemory), nullptr);
}

}  // namespace
