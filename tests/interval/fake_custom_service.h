// An in-memory custom-interval service for the tests: tables by name, names resolved as the
// host's service resolves them (a multiplier or shift selects the base name's table).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tidemark/host/custom_interval_abi.h"
#include "interval/name_parser.h"
#include "interval/time_interval.h"

namespace ivltest {

// The record points into the vectors and the string beside it. The map holds tables through
// unique_ptr, so these addresses stay the same when other tables are added.
struct FakeTable {
  CustomIntervalTable record{};
  std::vector<double> begin, end, season;
  std::u16string format;
};

struct FakeService {
  // The service functions get a pointer to this member and cast it back to FakeService, which
  // works only while it is at offset 0. It also points at ops, so a copied service would still use
  // the functions table of its source.
  CustomIntervalService head{};  // first
  CustomIntervalServiceOps ops{};
  std::map<std::u16string, std::unique_ptr<FakeTable>> tables;
  // When set, resolve returns 5 for every multiplier above 1.
  bool refuseMultiples = false;

  FakeService() {
    head.ops = &ops;
    ops.isKnown = [](CustomIntervalService* s, const char16_t* name, int64_t length, void*) {
      auto* self = reinterpret_cast<FakeService*>(s);
      return self->tables.count(std::u16string(name, static_cast<size_t>(length))) ? 0 : 1;
    };
    ops.resolve = [](CustomIntervalService* s, const char16_t* name, int64_t length,
                     int64_t multiplier, int64_t shift, CustomIntervalRequest* request, int32_t*,
                     int32_t*) {
      auto* self = reinterpret_cast<FakeService*>(s);
      std::u16string text(name, static_cast<size_t>(length));
      if (self->refuseMultiples && multiplier > 1) return 5;
      // Trailing digits and dots are cut off to find the base name, so "FOUR2.2" becomes "FOUR". A
      // known name with multiplier 1 and no shift stays whole, which keeps "FY2020" from turning
      // into "FY".
      if (multiplier > 1 || shift > 0 || !self->tables.count(text)) {
        while (!text.empty() &&
               ((text.back() >= u'0' && text.back() <= u'9') || text.back() == u'.'))
          text.pop_back();
      }
      std::copy(text.begin(), text.end(), request->text);
      request->length = static_cast<int32_t>(text.size());
      return 0;
    };
    ops.load = [](CustomIntervalService* s, const char16_t* text, int32_t length,
                  CustomIntervalTable** table) {
      auto* self = reinterpret_cast<FakeService*>(s);
      const auto it = self->tables.find(std::u16string(text, static_cast<size_t>(length)));
      // The caller's pointer is left as it was when the name has no table.
      if (it == self->tables.end()) return 7;
      *table = &it->second->record;
      return 0;
    };
  }

  CustomIntervalService* service() { return &head; }

  // Adding a name again frees its earlier table, so descriptors that still point at that one must
  // be parsed again.
  void add(const std::u16string& name, std::vector<double> begin, std::vector<double> end = {},
           std::vector<double> season = {}, std::u16string format = {}, int32_t width = 0) {
    auto t = std::make_unique<FakeTable>();
    t->begin = std::move(begin);
    t->end = std::move(end);
    t->season = std::move(season);
    t->format = std::move(format);
    t->record.service = &head;
    t->record.rowCount = static_cast<int32_t>(t->begin.size());
    t->record.begin = t->begin.data();
    // Null means that the table has no such column. The ends then follow from the next begins, and
    // the seasons are missing.
    t->record.end = t->end.empty() ? nullptr : t->end.data();
    t->record.season = t->season.empty() ? nullptr : t->season.data();
    t->record.formatName = t->format.empty() ? nullptr : t->format.data();
    t->record.formatNameLength = static_cast<int32_t>(t->format.size());
    t->record.formatWidth = width;
    tables[name] = std::move(t);
  }

  // Parses a name with this service remembered.
  int32_t parse(std::u16string_view name, TimeInterval& d) {
    // Clearing the descriptor first keeps a table or service from an earlier parse out of this
    // one.
    d = TimeInterval{};
    d.kind = kIvlCustom;
    d.customService = service();
    return ivlParseName(name.data(), static_cast<int64_t>(name.size()), &d);
  }
};

}  // namespace ivltest
