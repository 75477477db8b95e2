// The custom time-interval service, reached through the named value "_VXJESSAMY_": it knows
// custom interval names and hands out their tables, read from CSV files.

// Tables registered by name come first: a procedure registers the rows of each data set that
// the session option INTERVALDS names (INTERVALDS=(FISCAL=LIB.FY)) under its interval name.
//
// Where the table files are: the host setting INTERVALS (or the environment variable
// TIDEMARK_INTERVALS) names a folder; the table of custom interval NAME is the file NAME.csv in
// it, the name matched without regard to case. Names are 1 to 32 letters, digits and
// underscores, checked before any path is formed, so a name never reaches outside the folder.
//
// The file: a header line naming the columns BEGIN (required), END and SEASON (optional, in
// any order, any case; other columns are ignored), then one row per period. BEGIN and END hold
// ISO dates (2024-01-31, days since 1 January 1960) or ISO datetimes (2024-01-31T08:00:00,
// seconds since 1960), or plain numbers; SEASON holds whole numbers. Every row needs a BEGIN,
// and an END when the column exists; a SEASON may be left empty ("." too). Rows must be in
// ascending order and must not overlap: a table that breaks this is refused with a status that
// says so, and a line naming the row goes to the console journal.
//
// A name with a multiplier or shift (HOLIDAYS2.1) resolves to its base table (HOLIDAYS). Tables
// are loaded once and kept for the life of the host (descriptors keep pointers to them); a file
// that changes is read again and the old table is kept as well.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/data/custom_interval_table.h"
#include "host/platform/host_impl.h"
#include "runtime/missing.h"
#include "tidemark/host/custom_interval_abi.h"

namespace host {
namespace {

constexpr int32_t kNameLimit = 32;
constexpr char16_t kFolderSetting[] = u"INTERVALS";

struct LoadedTable : CustomIntervalColumns {
  std::filesystem::file_time_type writeTime{};
  uintmax_t fileSize = 0;
};

struct IntervalService {
  CustomIntervalService head{};  // first: the service pointer is this object
  HostImpl* host = nullptr;
  std::mutex mutex;
  std::map<std::u16string, std::unique_ptr<LoadedTable>> tables;  // by upper-cased name
  std::vector<std::unique_ptr<LoadedTable>> replaced;             // kept: still referred to
  std::map<std::u16string, std::string> reported;  // the last problem told of, by name
  // Tables registered from data sets (INTERVALDS), by upper-cased name; they come first.
  std::map<std::u16string, std::unique_ptr<LoadedTable>> registered;
};

struct Provider {
  CustomIntervalProvider head{};  // first: the named value points here
  IntervalService service;
};

IntervalService* serviceOf(CustomIntervalService* service) {
  return reinterpret_cast<IntervalService*>(service);
}

bool validName(std::u16string_view name) {
  if (name.empty() || name.size() > kNameLimit) return false;
  return std::all_of(name.begin(), name.end(), [](char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
  });
}

std::string upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The folder of the interval tables, or nullopt when the setting is not there.
std::optional<std::filesystem::path> tableFolder(HostImpl& host) {
  const auto value = host.textSetting(kFolderSetting);
  if (!value || value->empty()) return std::nullopt;
  return std::filesystem::path(toUtf8(*value));
}

// The table file of a valid name: NAME.csv in the folder, matched without regard to case.
std::optional<std::filesystem::path> tableFile(const std::filesystem::path& folder,
                                               std::u16string_view name) {
  const std::string wanted = upperAscii(toUtf8(name)) + ".CSV";
  // Stepped with error codes: these operations are called through the C table, so a folder
  // that cannot be listed (or stops being listable) is "no table", never an exception.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (upperAscii(it->path().filename().string()) != wanted) continue;
    std::error_code fileError;
    if (it->is_regular_file(fileError)) return it->path();
  }
  return std::nullopt;
}

int32_t locate(IntervalService& service, std::u16string_view name, std::filesystem::path& file) {
  if (!validName(name)) return static_cast<int32_t>(kCustomIntervalBadName);
  const auto folder = tableFolder(*service.host);
  if (!folder) return static_cast<int32_t>(kCustomIntervalNoFolder);
  const auto found = tableFile(*folder, name);
  if (!found) return static_cast<int32_t>(kCustomIntervalNoTable);
  file = *found;
  return 0;
}

// --- Reading a table ---------------------------------------------------------------------

// Reads a table file; on failure `problem` says what is wrong.
int32_t readTable(const std::filesystem::path& file, LoadedTable& table, std::string& problem) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    problem = "cannot be opened";
    return static_cast<int32_t>(kCustomIntervalNoTable);
  }
  std::ostringstream contents;
  contents << in.rdbuf();
  return readCustomIntervalText(contents.str(), table, problem);
}

// --- Service operations ----------------------------------------------------------------

CustomIntervalTable* registeredTable(IntervalService& service, std::u16string_view name) {
  if (!validName(name)) return nullptr;
  std::lock_guard guard(service.mutex);
  const auto it = service.registered.find(upcaseName(name));
  return it != service.registered.end() ? &it->second->record : nullptr;
}

// 0 when the name has a registered table or a table file.
int32_t known(IntervalService& service, std::u16string_view name) {
  if (registeredTable(service, name) != nullptr) return 0;
  std::filesystem::path file;
  return locate(service, name, file);
}

int32_t isKnown(CustomIntervalService* service, const char16_t* name, int64_t length) {
  if (service == nullptr || name == nullptr || length <= 0 || length > kNameLimit)
    return static_cast<int32_t>(kCustomIntervalBadName);
  return known(*serviceOf(service), std::u16string_view(name, static_cast<size_t>(length)));
}

int32_t registerTable(CustomIntervalService* service, const char16_t* name, int64_t length,
                      const double* begin, const double* end, const double* season, int64_t count,
                      const char16_t* formatName, int64_t formatLength) {
  if (service == nullptr || name == nullptr || length <= 0 || length > kNameLimit)
    return static_cast<int32_t>(kCustomIntervalBadName);
  const std::u16string_view wanted(name, static_cast<size_t>(length));
  if (!validName(wanted)) return static_cast<int32_t>(kCustomIntervalBadName);
  if (begin == nullptr || count <= 0 || count > INT32_MAX)
    return static_cast<int32_t>(kCustomIntervalBadTable);
  IntervalService& self = *serviceOf(service);
  auto table = std::make_unique<LoadedTable>();
  std::string problem;
  for (int64_t i = 0; i < count; ++i) {
    int32_t status = static_cast<int32_t>(kCustomIntervalBadTable);
    problem = "BEGIN or END is missing";
    if (!rtIsMissing(begin[i]) && (end == nullptr || !rtIsMissing(end[i])))
      status = appendCustomIntervalRow(*table, end != nullptr, begin[i],
                                       end != nullptr ? end[i] : 0.0, problem);
    if (status != 0) {
      sinkPrint(self.host->consoleSink(), 4, u"The custom interval %s: row %lld: %s.",
                toUtf16(toUtf8(wanted)).c_str(), static_cast<long long>(i + 1),
                toUtf16(problem).c_str());
      return status;
    }
    if (season != nullptr) table->season.push_back(season[i]);
  }
  if (formatName != nullptr && formatLength > 0)
    table->formatName.assign(formatName, static_cast<size_t>(formatLength));
  fillCustomIntervalRecord(*table);
  table->record.formatWidth = table->formatName == u"DATETIME" ? 16
                              : table->formatName.empty()      ? 0
                                                               : 9;
  table->record.service = &self.head;
  std::lock_guard guard(self.mutex);
  auto& slot = self.registered[upcaseName(wanted)];
  if (slot != nullptr) self.replaced.push_back(std::move(slot));  // descriptors may point to it
  slot = std::move(table);
  return 0;
}

int32_t resolve(CustomIntervalService* service, const char16_t* name, int64_t length,
                int64_t multiplier, int64_t shift, CustomIntervalRequest* request) {
  if (service == nullptr || name == nullptr || request == nullptr || request->text == nullptr ||
      length <= 0 || length > 64)
    return static_cast<int32_t>(kHostStatusInvalid);
  std::u16string_view resolved(name, static_cast<size_t>(length));
  // The whole name when it has a table of its own and no multiplier or shift; otherwise the
  // base name in front of the multiplier and shift digits.
  if (multiplier > 1 || shift > 0 || known(*serviceOf(service), resolved) != 0) {
    size_t end = resolved.size();
    while (end > 0 &&
           ((resolved[end - 1] >= u'0' && resolved[end - 1] <= u'9') || resolved[end - 1] == u'.'))
      --end;
    resolved = resolved.substr(0, end);
  }
  if (!validName(resolved) || resolved.size() > 24)
    return static_cast<int32_t>(kCustomIntervalBadName);
  std::copy(resolved.begin(), resolved.end(), request->text);
  request->length = static_cast<int32_t>(resolved.size());
  return 0;
}

int32_t load(CustomIntervalService* service, const char16_t* text, int32_t length,
             CustomIntervalTable** table) {
  if (service == nullptr || text == nullptr || table == nullptr || length <= 0)
    return static_cast<int32_t>(kHostStatusInvalid);
  *table = nullptr;
  IntervalService& self = *serviceOf(service);
  const std::u16string_view name(text, static_cast<size_t>(length));
  if (CustomIntervalTable* registered = registeredTable(self, name)) {
    *table = registered;
    return 0;
  }
  std::filesystem::path file;
  if (const int32_t status = locate(self, name, file); status != 0) return status;
  std::error_code ec;
  const auto writeTime = std::filesystem::last_write_time(file, ec);
  const uintmax_t fileSize = std::filesystem::file_size(file, ec);

  std::lock_guard guard(self.mutex);
  const std::u16string key = upcaseName(name);
  auto& slot = self.tables[key];
  if (slot != nullptr && slot->writeTime == writeTime && slot->fileSize == fileSize) {
    *table = &slot->record;
    return 0;
  }
  auto loaded = std::make_unique<LoadedTable>();
  std::string problem;
  if (const int32_t status = readTable(file, *loaded, problem); status != 0) {
    // Tell of each problem once, not at every look-up of the same broken file.
    std::string& last = self.reported[key];
    const std::string text = "The interval table " + file.string() + " " + problem + ".";
    if (last != text) {
      last = text;
      sinkPrint(self.host->consoleSink(), 4, u"%s", toUtf16(text).c_str());
    }
    return status;
  }
  self.reported.erase(key);
  loaded->writeTime = writeTime;
  loaded->fileSize = fileSize;
  loaded->record.service = &self.head;
  if (slot != nullptr) self.replaced.push_back(std::move(slot));
  slot = std::move(loaded);
  *table = &slot->record;
  return 0;
}

// The operations as modules call them: nothing may unwind out of them.
constexpr int32_t kNoMemory = static_cast<int32_t>(kHostStatusNoMemory);

int32_t opIsKnown(CustomIntervalService* service, const char16_t* name, int64_t length, void*) {
  return guardedWord(kNoMemory, [&] { return isKnown(service, name, length); });
}

int32_t opResolve(CustomIntervalService* service, const char16_t* name, int64_t length,
                  int64_t multiplier, int64_t shift, CustomIntervalRequest* request, int32_t*,
                  int32_t*) {
  return guardedWord(kNoMemory,
                     [&] { return resolve(service, name, length, multiplier, shift, request); });
}

int32_t opLoad(CustomIntervalService* service, const char16_t* text, int32_t length,
               CustomIntervalTable** table) {
  return guardedWord(kNoMemory, [&] { return load(service, text, length, table); });
}

int32_t opRegisterTable(CustomIntervalService* service, const char16_t* name, int64_t length,
                        const double* begin, const double* end, const double* season, int64_t count,
                        const char16_t* formatName, int64_t formatLength) {
  return guardedWord(kNoMemory, [&] {
    return registerTable(service, name, length, begin, end, season, count, formatName,
                         formatLength);
  });
}

CustomIntervalServiceOps kServiceOps = [] {
  CustomIntervalServiceOps ops{};
  ops.load = opLoad;
  ops.registerTable = opRegisterTable;
  ops.resolve = opResolve;
  ops.isKnown = opIsKnown;
  return ops;
}();

CustomIntervalService* opInstance(CustomIntervalProvider* provider, int64_t) {
  return provider != nullptr ? &reinterpret_cast<Provider*>(provider)->service.head : nullptr;
}

CustomIntervalProviderOps kProviderOps = [] {
  CustomIntervalProviderOps ops{};
  ops.instance = opInstance;
  return ops;
}();

}  // namespace

void registerCustomIntervalService(HostImpl& host) {
  auto provider = std::make_shared<Provider>();
  provider->head.ops = &kProviderOps;
  provider->service.head.ops = &kServiceOps;
  provider->service.host = &host;
  host.setObject(kCustomIntervalValueName, &provider->head);
  host.adopt(std::move(provider));
}

}  // namespace host
