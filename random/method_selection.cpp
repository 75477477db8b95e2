// Selection of a generator method by name: trimmed, compared without regard to case, with the
// host setting OSENV.QOR_RNG_METHOD as the default and MTHYBRID as the fallback.
#include <cstring>
#include <string_view>

#include "random/generator_kit.h"
#include "random/settings.h"
#include "runtime/wide_text.h"

namespace {

using Registration = void (*)(RngMethodTable*, uint64_t);
struct MethodName {
  const char16_t* name;
  Registration registration;
};

// A name must start with a capital found in the first-letter test of rngSelectMethod and have at
// most 15 units, or it can never match. Several names may share one registration; if a name stood
// here twice, the first entry would win.
constexpr MethodName kNames[] = {
    {u"XOR64", rngRegisterXor64},
    {u"XOR128", rngRegisterXor128},
    {u"XOR1024", rngRegisterXor1024},
    {u"XOR4096", rngRegisterXor4096},
    {u"XORGENS", rngRegisterXorgens},
    {u"FRY2X32", rngRegisterFry2x32},
    {u"THREEFRY2X32", rngRegisterFry2x32},
    {u"FRY2X64", rngRegisterFry2x64},
    {u"TF2", rngRegisterFry2x64},
    {u"THREEFRY2X64", rngRegisterFry2x64},
    {u"FRY4X64", rngRegisterFry4x64},
    {u"TF", rngRegisterFry4x64},
    {u"TF4", rngRegisterFry4x64},
    {u"THREEFRY", rngRegisterFry4x64},
    {u"THREEFRY4X64", rngRegisterFry4x64},
    {u"RDRAND", rngRegisterRdrand},
    {u"HARD", rngRegisterRdrand},
    {u"HARDWARE", rngRegisterRdrand},
    {u"TRNG", rngRegisterRdrand},
    {u"SUBKEY32", rngRegisterSubkey32},
    {u"SUBKEY64", rngRegisterSubkey64},
    {u"RANUNI", rngRegisterRanuni},
    {u"PCG", rngRegisterPcg64i},
    {u"PCG64I", rngRegisterPcg64i},
    {u"PCG32I", rngRegisterPcg32i},
    {u"MH3", rngRegisterMh3},
    {u"MT", rngRegisterMt64},
    {u"MT64", rngRegisterMt64},
    {u"MT1998", rngRegisterMt1998},
    {u"MT2002", rngRegisterMt32},
    {u"MT32", rngRegisterMt32},
    {u"MTHYBRID", rngRegisterMtHybrid},
};

char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Fills the table with MTHYBRID whatever the reason, so the caller gets a registered method even
// with an error status and must read the status to learn that its request was not met.
int32_t fallBack(RngMethodTable* table, uint64_t flags, int32_t status) {
  rngRegisterMtHybrid(table, flags);
  return status;
}

}  // namespace

// Trims the name, turns it into UTF-16, and takes the host setting if nothing is left. For
// example, " mt2002 " becomes six units, passes the first-letter test on M and registers
// rngRegisterMt32 with status 0. A null table gives 0 and nothing is done.
int32_t rngSelectMethod(const void* name, int64_t length, RngMethodTable* table, uint64_t flags) {
  if (table == nullptr) return 0;
  // Room for 15 units and the terminator.
  char16_t wide[16] = {};
  int64_t units = 0;
  if (name != nullptr) {
    if ((flags & kRngNameIsWide) != 0) {
      const auto* text = static_cast<const char16_t*>(name);
      // A negative length means that the text ends at its terminator.
      int64_t end = length >= 0 ? length : rtWideLength(text);
      int64_t begin = 0;
      while (end > 0 && text[end - 1] == u' ') --end;
      while (begin < end && text[begin] == u' ') ++begin;
      units = end - begin;
      // Blanks are gone by now, so only the name itself counts. A longer one is refused rather
      // than cut, since a cut name could match another method.
      if (units >= 16) return fallBack(table, flags, static_cast<int32_t>(kRngStatusUnknownMethod));
      std::memcpy(wide, text + begin, static_cast<size_t>(units) * 2);
    } else {
      const auto* text = static_cast<const char*>(name);
      int64_t end = length >= 0 ? length : static_cast<int64_t>(std::strlen(text));
      int64_t begin = 0;
      while (end > 0 && text[end - 1] == ' ') --end;
      while (begin < end && text[begin] == ' ') ++begin;
      // The test comes before the conversion, so the byte count fits both the buffer and the
      // 32-bit length.
      if (end - begin >= 16)
        return fallBack(table, flags, static_cast<int32_t>(kRngStatusUnknownMethod));
      units = rngWidenText(text + begin, wide, static_cast<int32_t>(end - begin));
    }
    wide[units] = 0;
  }
  // A null, empty or all-blank name arrives here with no units. If the setting is empty as well,
  // MTHYBRID is the regular default and the status is 0. A setting with an unknown name ends in
  // the unknown-method status, just as an argument would.
  if (units == 0) {
    units = vxnrtget(u"OSENV.QOR_RNG_METHOD", 20, wide, 15);
    if (units == 0) return fallBack(table, flags, 0);
  }
  const char16_t first = upper(wide[0]);
  if (std::u16string_view(u"FHMPRSTX").find(first) == std::u16string_view::npos)
    return fallBack(table, flags, static_cast<int32_t>(kRngStatusUnknownMethod));
  for (const MethodName& entry : kNames) {
    if (entry.name[0] != first) continue;
    // The comparison gives 0 for different texts, so 0 means going on to the next entry.
    if (rtWideEqualNoCase(wide, units, entry.name, rtWideLength(entry.name)) == 0) continue;
    // The hardware is looked for before the method is registered or the instruction used.
    if (entry.registration == rngRegisterRdrand && rngCpuHasRdrand() == 0)
      return fallBack(table, flags, static_cast<int32_t>(kRngStatusNoHardware));
    entry.registration(table, flags);
    return 0;
  }
  return fallBack(table, flags, static_cast<int32_t>(kRngStatusUnknownMethod));
}
