// Reading the INTERVALDS option and registering its data sets as custom intervals.
#include "procs/common/interval_data_sets.h"

#include <cstring>
#include <string>
#include <vector>

#include "interval/custom_intervals.h"
#include "procs/common/procedure_frame.h"
#include "runtime/missing.h"
#include "tidemark/host/custom_interval_abi.h"

namespace procs {
namespace {

// Turns the INTERVALDS text into entries and uses them in two ways: registration opens each
// entry's data set and passes its columns to the custom-interval service, while lookup matches an
// interval's name against the entries. Both read the option through one upper-casing helper and
// walk it with the same cursor-driven tokenizer. Lookup considers a limited number of entries,
// whereas registration goes through them all. An entry that cannot be registered gives a warning
// and does not stop those after it.
constexpr size_t kOptionRoom = 32768;
constexpr int kFindLimit = 20;

bool isDelimiter(char c) { return c == ' ' || c == '(' || c == ')' || c == ',' || c == '='; }

// Text beyond 32 characters is cut and the length counts what was kept. The field has no
// terminating zero, so it must be read together with its length.
void setField(char (&field)[32], int16_t& length, const std::string& text) {
  std::memset(field, ' ', sizeof field);
  const size_t n = std::min(text.size(), sizeof field);
  std::memcpy(field, text.data(), n);
  length = static_cast<int16_t>(n);
}

// A negative length reads as empty text.
std::string fieldText(const char (&field)[32], int16_t length) {
  return std::string(field, static_cast<size_t>(std::max<int16_t>(length, 0)));
}

std::string upperOf(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The option's text upper-cased, or empty when it is not set.
std::string optionText(ProcHost* host) {
  if (host == nullptr || host->getOption == nullptr) return {};
  std::vector<char> buffer(kOptionRoom);
  const char* value =
      host->getOption(host, "INTERVALDS", buffer.data(), static_cast<int64_t>(buffer.size()));
  return value != nullptr ? upperOf(value) : std::string();
}

// A negative limit means no limit. The null cursor starts at the beginning of the text, and the
// first incomplete entry ends the loop.
std::vector<IntervalDsEntry> entriesOf(const std::string& text, int limit) {
  std::vector<IntervalDsEntry> entries;
  const char* cursor = nullptr;
  IntervalDsEntry entry{};
  while ((limit < 0 || static_cast<int>(entries.size()) < limit) &&
         ucpNextIntervalDsEntry(text.c_str(), &entry, &cursor) == 0)
    entries.push_back(entry);
  return entries;
}

// Called only for a nonzero status; any status without a case of its own gets the general row
// message.
const char* statusProblem(int32_t status) {
  switch (static_cast<uint32_t>(status)) {
    case kCustomIntervalUnsorted:
      return "its rows are not in ascending order of BEGIN";
    case kCustomIntervalOverlapping:
      return "its rows overlap";
    case kCustomIntervalBadName:
      return "the interval name is not a name of letters, digits and _";
    default:
      return "a row has no BEGIN (or END), or ends before it begins";
  }
}

// Registers one entry; a warning says why when it cannot be.
bool registerEntry(ProcHost* host, CustomIntervalService* service, const IntervalDsEntry& entry) {
  const std::string name = fieldText(entry.name, entry.nameLength);
  std::string dataSet = fieldText(entry.member, entry.memberLength);
  // Joins the two parts again for opening: LIB and FY give LIB.FY, while an entry without a libref
  // keeps the bare member name.
  if (entry.librefLength > 0) dataSet = fieldText(entry.libref, entry.librefLength) + "." + dataSet;
  const std::string what =
      "INTERVALDS=: the custom interval " + name + " (data set " + dataSet + ")";
  const ProcWord word{dataSet.c_str(), 0, 0, 0, 0};
  ProcDataSet* data = nullptr;
  if (host->openDataSet(host, &word, &data) != 0 || data == nullptr) {
    procWarning(host, what + " is not defined: the data set cannot be read");
    return false;
  }
  const int32_t begin = host->findVariable(data, "BEGIN");
  const int32_t end = host->findVariable(data, "END");
  const int32_t season = host->findVariable(data, "SEASON");
  // An absent variable (negative index) gives null here, which is also how a missing END or SEASON
  // reaches the service below.
  const auto numeric = [&](int32_t v) { return v >= 0 ? host->numericColumn(data, v) : nullptr; };
  // BEGIN must yield a numeric column; END and SEASON are tested only when the data set has them,
  // so that absent is told apart from not numeric.
  if (numeric(begin) == nullptr || (end >= 0 && numeric(end) == nullptr) ||
      (season >= 0 && numeric(season) == nullptr)) {
    procWarning(host, what + " is not defined: it needs a numeric variable BEGIN (END and " +
                          "SEASON, when present, numeric too)");
    return false;
  }
  // BEGIN alone decides the format; a kind that is neither datetime nor date leaves it empty, and
  // null is then passed.
  const int32_t kind = host->variableKind(data, begin);
  const std::u16string format = kind == kProcVarDatetime ? u"DATETIME"
                                : kind == kProcVarDate   ? u"DATE"
                                                         : u"";
  const std::u16string wide(name.begin(), name.end());
  const int32_t status = service->ops->registerTable(
      service, wide.c_str(), static_cast<int64_t>(wide.size()), numeric(begin), numeric(end),
      numeric(season), host->rowCount(data), format.empty() ? nullptr : format.c_str(),
      static_cast<int64_t>(format.size()));
  if (status != 0) {
    procWarning(host, what + " is not defined: " + statusProblem(status));
    return false;
  }
  return true;
}

}  // namespace

// Reads two runs of non-delimiters, the name and the data set. From "(FISCAL=LIB.FY RETAIL=R)" the
// first call gives FISCAL, LIB and FY and leaves the cursor at the blank before RETAIL. A last
// name without a data set ends the walk.
int32_t ucpNextIntervalDsEntry(const char* text, IntervalDsEntry* entry, const char** cursor) {
  if (text == nullptr || entry == nullptr || cursor == nullptr) return 1;
  const char* at = *cursor != nullptr ? *cursor : text;
  // Each call moves the shared position on, so the order of the two calls below matters; at the
  // end of the text it returns an empty string.
  auto run = [&at]() {
    while (*at != '\0' && isDelimiter(*at)) ++at;
    const char* start = at;
    while (*at != '\0' && !isDelimiter(*at)) ++at;
    return std::string(start, at);
  };
  const std::string name = run();
  const std::string dataSet = run();
  if (name.empty() || dataSet.empty()) {
    *cursor = nullptr;
    return 1;
  }
  std::memset(entry, 0, sizeof *entry);
  setField(entry->name, entry->nameLength, name);
  // Only the first point separates: A.B.C gives libref A and member B.C.
  const size_t point = dataSet.find('.');
  const std::string libref = point == std::string::npos ? "" : dataSet.substr(0, point);
  const std::string member = point == std::string::npos ? dataSet : dataSet.substr(point + 1);
  setField(entry->libref, entry->librefLength, libref);
  setField(entry->member, entry->memberLength, member);
  *cursor = at;
  return 0;
}

// Works in two passes: whole names are compared over all entries before any suffix is tried, so an
// entry FISCAL2 wins over FISCAL with multiplier 2, wherever it stands in the option.
IntervalDsEntry ucpFindIntervalDsEntry(ProcHost* host, const ProcInterval& interval,
                                       int32_t* multiplier, int32_t* shift) {
  IntervalDsEntry none{};
  std::memset(&none, 0, sizeof none);
  std::memset(none.name, ' ', sizeof none.name);
  std::memset(none.libref, ' ', sizeof none.libref);
  std::memset(none.member, ' ', sizeof none.member);
  if (multiplier != nullptr) *multiplier = -1;
  if (shift != nullptr) *shift = -1;
  // Keeps the length between 0 and 21, so a negative one gives an empty name.
  const int16_t length = std::max<int16_t>(0, std::min<int16_t>(interval.nameLength, 21));
  const std::string wanted = upperOf(std::string(interval.name, static_cast<size_t>(length)));
  const std::vector<IntervalDsEntry> entries = entriesOf(optionText(host), kFindLimit);
  const auto found = [&](const IntervalDsEntry& entry, int32_t m, int32_t s) {
    if (multiplier != nullptr) *multiplier = m;
    if (shift != nullptr) *shift = s;
    return entry;
  };
  for (const IntervalDsEntry& entry : entries)
    if (fieldText(entry.name, entry.nameLength) == wanted) return found(entry, 1, 0);
  if (interval.multiplier > 0) {
    const std::string m = std::to_string(interval.multiplier);
    // The shift is stored from 0 but written from 1. FISCAL2.2 has multiplier 2 and shift 1, so
    // after FISCAL the rest "2.2" equals m + "." + s.
    const std::string s = std::to_string(interval.shift + 1);
    for (const IntervalDsEntry& entry : entries) {
      const std::string name = fieldText(entry.name, entry.nameLength);
      // Passes over entries whose name is not a prefix of the wanted name.
      if (wanted.rfind(name, 0) != 0) continue;
      const std::string rest = wanted.substr(name.size());
      if (rest == m) return found(entry, interval.multiplier, 0);
      if (rest == m + "." + s) return found(entry, interval.multiplier, interval.shift);
      // Covers a name such as FISCAL.1, where the multiplier 1 is left unwritten.
      if (rest == ".1" && interval.multiplier == 1 && interval.shift == 0)
        return found(entry, 1, 0);
    }
  }
  return none;
}

int32_t procRegisterIntervalDataSets(ProcHost* host) {
  const std::string text = optionText(host);
  // Returns before the service is looked up, so a session without the option gets no warning about
  // a missing service.
  if (text.find_first_not_of(' ') == std::string::npos) return 0;
  CustomIntervalService* service = nullptr;
  if (ivlCustomServiceOfHost(&service) != 0 || service == nullptr ||
      service->ops->registerTable == nullptr) {
    procWarning(host,
                "INTERVALDS=: the host has no custom-interval service; the option is not used");
    return 0;
  }
  int32_t registered = 0;
  // Only entries the service accepted are counted.
  for (const IntervalDsEntry& entry : entriesOf(text, -1))
    if (registerEntry(host, service, entry)) ++registered;
  return registered;
}

}  // namespace procs
