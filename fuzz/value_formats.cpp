// Display-format texts (as MEMBER.attrs.csv gives them): a text that parses names a format
// whose canonical text parses to the same format, and every field it writes, for numbers of
// every kind and for texts, has exactly the field's width.
#include "host/data/value_formats.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/missing.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

void checkField(const std::string& field, int32_t width, const std::string& what) {
  if (width > 0 && static_cast<int32_t>(field.size()) != width)
    fail(what + ": a field of " + std::to_string(field.size()) + " bytes, not " +
         std::to_string(width));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string_view text = input.substr(0, newline);
  host::ValueFormat format;
  std::string error;
  if (!host::parseValueFormat(text, format, error)) {
    if (error.empty()) fail("a refusal says why");
    return 0;
  }
  const std::string canonical = host::valueFormatText(format);
  host::ValueFormat again;
  if (!host::parseValueFormat(canonical, again, error) || again.kind != format.kind ||
      again.width != format.width || again.decimals != format.decimals)
    fail("the canonical text " + canonical + " does not read back as the same format");
  // The rest of the input: doubles to write, then the same bytes as a text.
  const std::string_view rest = newline == std::string_view::npos ? "" : input.substr(newline + 1);
  double values[] = {0,      -0.0,    1.0 / 3,    -1e300,
                     5e-324, 1e15,    kRtMissing, rtMissingWithCode(kRtMissingCodeLetterA),
                     3e9,    -86400.5};
  for (size_t i = 0; i + 8 <= rest.size() && i < 64; i += 8) {
    double value;
    std::memcpy(&value, rest.data() + i, 8);
    values[(i / 8) % std::size(values)] = value;
  }
  const int32_t width = format.width > 0 ? format.width : 12;
  for (double value : values) {
    checkField(host::formatNumberField(format, value), width, canonical + " of a number");
    checkField(host::formatNumberField(format, value, 7), 7, canonical + " at width 7");
    checkField(host::formatBestField(value, 1 + static_cast<int32_t>(size % 32)),
               1 + static_cast<int32_t>(size % 32), "BEST");
  }
  checkField(host::formatTextField(format, rest), format.width, canonical + " of a text");
  checkField(host::formatTextField(format, rest, 5), 5, canonical + " of a text at width 5");
  return 0;
}
