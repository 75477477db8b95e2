// The interval-name parser, then the operations on the interval it gives: increments with every
// alignment, counts, the relation to a second interval, the name written back (which must parse
// to the same interval) and inference from two values. The input: a selector byte, three
// doubles, then the name and, after a NUL, the second name (UTF-8).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "interval/counting.h"
#include "interval/increments.h"
#include "interval/inference.h"
#include "interval/name_parser.h"
#include "interval/nesting.h"

namespace {

double takeDouble(const uint8_t*& data, size_t& size) {
  double value = 0;
  const size_t n = size < sizeof value ? size : sizeof value;
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

bool sameInterval(const TimeInterval& a, const TimeInterval& b) {
  return a.kind == b.kind && a.multiplier == b.multiplier &&
         a.shift == b.shift && a.workdays == b.workdays &&
         std::memcmp(a.weekend, b.weekend, sizeof a.weekend) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::theHost();  // the character classes come from the host's language service
  uint8_t selector = 0;
  if (!fuzz::takeSelector(data, size, selector)) return 0;
  const double start = takeDouble(data, size);
  const double n = takeDouble(data, size);
  const double other = takeDouble(data, size);
  const std::string_view rest(reinterpret_cast<const char*>(data), size);
  const size_t nul = rest.find('\0');
  const std::u16string name = host::toUtf16(rest.substr(0, nul));
  const std::u16string second =
      nul == std::string_view::npos ? std::u16string(u"DAY") : host::toUtf16(rest.substr(nul + 1));

  TimeInterval interval{};
  if (ivlParseName(name.data(), static_cast<int64_t>(name.size()), &interval) != 0) return 0;

  static constexpr char16_t kAlignments[] = {u'B', u'M', u'E', u'S', u'X'};
  ivlIncrement(&interval, start, n);
  TimeInterval sub{};
  ivlIncrementAligned(&interval, start, n, kAlignments[selector % 5],
                      (selector & 8) != 0 ? &sub : nullptr);
  ivlCountIntervals(&interval, start, other);
  TimeInterval alignment{};
  ivlAlignmentInterval(&interval, &alignment);

  TimeInterval secondInterval{};
  if (ivlParseName(second.data(), static_cast<int64_t>(second.size()), &secondInterval) == 0) {
    ivlRelateIntervals(&interval, &secondInterval);
    ivlRelateIntervals(&secondInterval, &interval);
  }

  // The name written back parses to the same interval. The domain is not compared: the name is
  // written without the prefix that may have set it ("tOBS5" is OBS5 over datetimes).
  char16_t written[64];
  int32_t capacity = 64;
  if (ivlFormatName(written, &capacity, &interval) == 0) {
    TimeInterval back{};
    if (ivlParseName(written, capacity, &back) != 0 || !sameInterval(back, interval)) {
      std::fprintf(stderr, "the written name %s does not read back as the interval\n",
                   host::toUtf8(std::u16string_view(written, static_cast<size_t>(capacity))).c_str());
      std::abort();
    }
  }

  TimeInterval inferred{};
  IntervalInfo info{};
  ivlInferInterval(start, other, interval.domain, &inferred, &info);
  return 0;
}
