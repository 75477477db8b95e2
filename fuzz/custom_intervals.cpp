// Custom interval tables: the CSV text of a table read as the host's service reads its files;
// a table it accepts must pass the interval library's own check, and is then used through a
// name (with a multiplier and shift from the selector byte) to locate, step and count values
// in and around its rows.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/data/custom_interval_table.h"
#include "interval/counting.h"
#include "interval/custom_intervals.h"
#include "interval/increments.h"
#include "interval/name_parser.h"

namespace {

// A service that knows one table, named T.
struct OneTable {
  CustomIntervalService head{};  // first: the service pointer is this object
  CustomIntervalServiceOps ops{};
  CustomIntervalTable* table = nullptr;

  OneTable() {
    head.ops = &ops;
    ops.isKnown = [](CustomIntervalService*, const char16_t* name, int64_t length, void*) {
      return length == 1 && name[0] == u'T' ? 0 : 1;
    };
    ops.resolve = [](CustomIntervalService*, const char16_t* name, int64_t length, int64_t,
                     int64_t, CustomIntervalRequest* request, int32_t*, int32_t*) {
      if (length < 1 || name[0] != u'T') return 5;
      request->text[0] = u'T';
      request->length = 1;
      return 0;
    };
    ops.load = [](CustomIntervalService* service, const char16_t*, int32_t,
                  CustomIntervalTable** out) {
      *out = reinterpret_cast<OneTable*>(service)->table;
      return 0;
    };
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t selector = 0;
  if (!fuzz::takeSelector(data, size, selector)) return 0;
  host::CustomIntervalColumns table;
  std::string problem;
  if (host::readCustomIntervalText(std::string_view(reinterpret_cast<const char*>(data), size),
                                   table, problem) != 0) {
    if (problem.empty()) std::abort();  // a refusal says why
    return 0;
  }
  OneTable service;
  table.record.service = &service.head;
  service.table = &table.record;
  if (const int32_t status = ivlCheckCustomTable(&table.record); status != 0) {
    std::fprintf(stderr, "the interval library refuses a table the reader accepted: %d\n", status);
    std::abort();
  }

  std::u16string name = u"T";
  if ((selector & 3) != 0) name += static_cast<char16_t>(u'0' + (selector & 3) + 1);
  if ((selector & 12) != 0) name += u"." + std::u16string(1, static_cast<char16_t>(u'0' + ((selector >> 2) & 3)));
  TimeInterval interval{};
  interval.kind = 65;  // lends the service to the look-up of the custom name
  interval.customService = &service.head;
  if (ivlParseName(name.data(), static_cast<int64_t>(name.size()), &interval) != 0) return 0;

  const int32_t rows = table.record.rowCount;
  for (int32_t k = 0; k < rows && k < 64; ++k) {
    const double begin = table.begin[static_cast<size_t>(k)];
    for (const double value : {begin, begin - 0.5, begin + 0.5}) {
      double index = 0, first = 0, last = 0, season = 0;
      ivlCustomLocate(&interval, value, &index, &first, &last, &season);
      ivlIncrement(&interval, value, 1);
      ivlIncrement(&interval, value, -2);
      ivlIncrementAligned(&interval, value, selector % 3, u"BMES"[k % 4], nullptr);
      ivlCountIntervals(&interval, table.begin.front(), value);
    }
  }
  return 0;
}
