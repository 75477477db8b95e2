// The shared procedure frame's pieces on their own: the process record's DEBUG switches, the
// message-text cache, the base intervals and format domains of the interval library, the
// INTERVALDS option's entries, and the grammar descriptor built from a readable grammar.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "procs/common/grammar_descriptor.h"
#include "procs/common/interval_data_sets.h"
#include "procs/common/proc_interval.h"
#include "procs/common/proc_runtime.h"
#include "procs/ucm/ucm_grammar.h"

namespace {

// A ProcHost with options and a captured log.
struct OptionHost : ProcHost {
  std::map<std::string, std::string> options;
  // Each entry is the level, a colon and the text, so a test can check both with one string.
  std::vector<std::string> lines;
};

// Stands in for the host's option lookup: null means the option is not set, which differs from a
// blank value.
const char* getOption(ProcHost* host, const char* name, char* buffer, int64_t size) {
  auto& options = static_cast<OptionHost*>(host)->options;
  const auto it = options.find(name);
  if (it == options.end()) return nullptr;
  // At most size - 1 bytes are copied so that the terminator fits; size must be at least 1, or the
  // subtraction would give a huge limit.
  const size_t n = std::min(it->second.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, it->second.data(), n);
  buffer[n] = '\0';
  return buffer;
}
void logLine(ProcHost* host, int32_t level, int32_t, int32_t, const char* text) {
  static_cast<OptionHost*>(host)->lines.push_back(std::to_string(level) + ":" + text);
}

// The empty braces clear the members of ProcHost that are not set here, so callbacks the tests do
// not supply are null rather than garbage.
OptionHost makeHost() {
  OptionHost host{};
  host.getOption = getOption;
  host.log = logLine;
  return host;
}

const char* messages(int32_t group, int32_t number) {
  if (group != 727) return nullptr;
  if (number == 1) return "abcdefghijklmnopqrstuvwxy";  // 25 characters
  if (number == 2) return "short";
  return nullptr;
}

TEST(ProcRuntimeTest, DebugSwitchesComeFromTheUpperCasedOption) {
  // The switches look for SYN and SEM anywhere in the text, not for whole words: "semantics" turns
  // on sem, and "nosynth" turns on syn because SYN is inside it.
  struct Case {
    const char* value;
    bool syn, sem;
  } cases[] = {{"syntax and sem", true, true},
               {"   ", false, false},
               {"semantics", false, true},
               {"nosynth", true, false}};
  for (const Case& c : cases) {
    OptionHost host = makeHost();
    host.options["DEBUG"] = c.value;
    procs::ProcRuntime runtime;
    procs::ucpStartup(runtime, &host, messages);
    EXPECT_EQ(runtime.syn, c.syn) << c.value;
    EXPECT_EQ(runtime.sem, c.sem) << c.value;
  }
  OptionHost host = makeHost();
  // The switch stands after 300 other characters, so a reader that stopped at a short fixed buffer
  // would miss it.
  host.options["DEBUG"] = std::string(300, 'x') + "sem";  // read completely
  procs::ProcRuntime runtime;
  procs::ucpStartup(runtime, &host, messages);
  EXPECT_TRUE(runtime.sem);
  EXPECT_EQ(runtime.traceLevel(), 1);
}

TEST(ProcRuntimeTest, MessageTextsIntoFieldsAndTheArena) {
  OptionHost host = makeHost();
  procs::ProcRuntime runtime;
  procs::ucpStartup(runtime, &host, messages);
  EXPECT_EQ(procs::zmsgsav(runtime, 0, 0), nullptr);  // no arena yet: nothing to do
  // A null result for these calls is no error: with group 0 or below the call manages the arena
  // instead of fetching a text.
  EXPECT_EQ(procs::zmsgsav(runtime, -2, 0), nullptr);

  // A positive size means a field without a terminator. The text of 25 characters is cut to 10, so
  // the comparison has to give the length itself.
  char field[10];
  ASSERT_EQ(procs::zmsgsav(runtime, 727, 1, field, 10), field);
  EXPECT_EQ(std::string(field, 10), "abcdefghij");
  ASSERT_EQ(host.lines.size(), 2u);  // the message-file error and the length note
  EXPECT_NE(host.lines[0].find("group=727 message=1 length=25"), std::string::npos);
  EXPECT_NE(host.lines[1].find("maximum allowed length of 10"), std::string::npos);

  char nul[10];
  // A negative size asks for a terminated string within the same 10 bytes: nine characters and the
  // zero byte.
  procs::zmsgsav(runtime, 727, 1, nul, -10);
  EXPECT_STREQ(nul, "abcdefghi");
  char padded[8];
  procs::zmsgsav(runtime, 727, 2, padded, 8);
  // A text shorter than the field is padded with blanks: five characters and three blanks.
  EXPECT_EQ(std::string(padded, 8), "short   ");

  // Group -1 sets up the arena, which the calls without a field need to hold their texts.
  ASSERT_NE(procs::zmsgsav(runtime, -1, -1), nullptr);
  const auto* whole = static_cast<const char*>(procs::zmsgsav(runtime, 727, 1));
  EXPECT_STREQ(whole, "abcdefghijklmnopqrstuvwxy");
  EXPECT_STREQ(static_cast<const char*>(procs::zmsgsav(runtime, 727, 99)), "????");
  EXPECT_STREQ(static_cast<const char*>(procs::zmsgsav(runtime, 1, 1)), "????");

  // An arena without room: the out-of-memory line, and "????".
  ASSERT_NE(procs::zmsgsav(runtime, -1, 8), nullptr);
  host.lines.clear();
  EXPECT_STREQ(static_cast<const char*>(procs::zmsgsav(runtime, 727, 1)), "????");
  ASSERT_EQ(host.lines.size(), 1u);
  EXPECT_NE(host.lines[0].find("Out of memory in zmsgsav for group=727 message=1"),
            std::string::npos);
  // The failed request must not have used up any room, or these 6 bytes would not fit into the 8.
  EXPECT_NE(procs::zmsgsav(runtime, 727, 2), nullptr);  // 6 bytes still fit
  // With 6 of 8 bytes taken, a further 6 would not fit; emptying the arena makes the next call
  // start from its beginning.
  procs::zmsgsav(runtime, 0, 0);                        // emptied: room again
  EXPECT_STREQ(static_cast<const char*>(procs::zmsgsav(runtime, 727, 2)), "short");
}

// A failed parse is reported with the text but does not stop the caller, which then goes on with
// whatever the parser left in the interval.
procs::ProcInterval parsed(const char* text) {
  procs::ProcInterval interval{};
  EXPECT_EQ(procs::ucpParseInterval(text, -1, &interval), 0) << text;
  return interval;
}

TEST(ProcIntervalTest, BaseIntervals) {
  struct Case {
    const char* interval;
    // Multiplier and shift drop out of the base: YEAR.3 gives MONTH and SEMIMONTH2 gives
    // SEMIMONTH. WEEKDAY17W becomes plain WEEKDAY while WEEKDAY1W keeps its own form, which is why
    // workdays are compared too.
    const char* base;
  } cases[] = {{"DTQTR", "DTMONTH"},
               {"QTR", "MONTH"},
               {"YEAR.3", "MONTH"},
               {"WEEK", "DAY"},
               {"WEEKV", "DAY"},
               {"YEARV", "WEEKV"},
               {"WEEKDAY1W", "WEEKDAY1W"},
               {"WEEKDAY17W", "WEEKDAY"},
               {"R445QTR", "R445MON"},
               {"R544YR", "R544MON"},
               {"SEMIMONTH2", "SEMIMONTH"},
               {"HOUR", "HOUR"},
               {"DTDAY", "DTDAY"}};
  for (const Case& c : cases) {
    procs::ProcInterval base{};
    ASSERT_EQ(procs::ucpBaseInterval(parsed(c.interval), &base), 0) << c.interval;
    // The expected record comes from parsing the base's name, so the base must equal what a user
    // would get by naming that interval directly.
    const procs::ProcInterval expected = parsed(c.base);
    EXPECT_EQ(base.kind, expected.kind) << c.interval;
    EXPECT_EQ(base.domain, expected.domain) << c.interval;
    EXPECT_EQ(base.multiplier, 1) << c.interval;
    EXPECT_EQ(base.workdays, expected.workdays) << c.interval;
    EXPECT_EQ(std::string(base.name, base.nameLength), c.base) << c.interval;
  }
  procs::ProcInterval odd{};
  odd.kind = 99;
  procs::ProcInterval base{};
  // The result starts with a kind other than 0, so the last check shows that a failing call clears
  // it instead of leaving old contents.
  base.kind = 7;
  EXPECT_EQ(procs::ucpBaseInterval(odd, &base), 2);
  EXPECT_EQ(base.kind, 0);
}

TEST(ProcIntervalTest, FormatDomains) {
  struct Case {
    const char* name;
    char domain;
  } cases[] = {{"MONYY", 'd'}, {"monyy", 'd'},  {"TIME", 's'},     {"DTDATE", 's'},
               {"BEST", 'o'},  {"F", 'o'},      {"$CHAR", 0},      {"NOSUCH", 0},
               {"DOLLAR", 0},  {"YYQC  ", 'd'}, {"DATETIME", 's'}, {"$N8601B", 'd'}};
  // Case and trailing blanks do not matter. Domain 0 covers unknown names as well as formats
  // without one, such as $CHAR, but a leading $ does not decide it: $N8601B is a date format.
  for (const Case& c : cases) EXPECT_EQ(procs::ucpFormatDomain(c.name, -1), c.domain) << c.name;
}

TEST(IntervalDataSetsTest, EntriesOfTheOption) {
  struct Case {
    const char* text;
    std::vector<std::string> entries;  // name/libref/member
  } cases[] = {
      {"FISCAL=MYLIB.FY", {"FISCAL/MYLIB/FY"}},
      {"FISCAL=FY", {"FISCAL//FY"}},
      {"(FISCAL=MYLIB.FY, RETAIL=R)", {"FISCAL/MYLIB/FY", "RETAIL//R"}},
      {"FISCAL", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    // A null cursor starts at the beginning of the text. Each call moves it on, and the call that
    // finds no further entry sets it back to null, ready for another pass.
    const char* cursor = nullptr;
    procs::IntervalDsEntry entry{};
    while (procs::ucpNextIntervalDsEntry(c.text, &entry, &cursor) == 0)
      got.push_back(std::string(entry.name, entry.nameLength) + "/" +
                    std::string(entry.libref, entry.librefLength) + "/" +
                    std::string(entry.member, entry.memberLength));
    EXPECT_EQ(got, c.entries) << c.text;
    EXPECT_EQ(cursor, nullptr);
  }
  procs::IntervalDsEntry entry{};
  const char* cursor = nullptr;
  ASSERT_EQ(procs::ucpNextIntervalDsEntry("FISCAL=FY", &entry, &cursor), 0);
  // There is no libref in this text, so its field is blank from the first byte; the member is
  // blank from index 2, just after "FY".
  EXPECT_EQ(entry.libref[0], ' ');  // blank-padded
  EXPECT_EQ(entry.member[2], ' ');
}

TEST(IntervalDataSetsTest, TheEntryOfAnIntervalWithItsMultiplierAndShift) {
  OptionHost host = makeHost();
  host.options["INTERVALDS"] = "(fiscal=lib.fy fiscal3=lib.f3 retail=r)";
  struct Case {
    int32_t multiplier, shift;
    const char* name;  // of the interval
    const char* entry;
    int32_t wantMultiplier, wantShift;
  } cases[] = {
      {1, 0, "FISCAL", "FISCAL", 1, 0},    {3, 0, "FISCAL3", "FISCAL3", 1, 0},
      {3, 1, "FISCAL3.2", "FISCAL", 3, 1}, {1, 0, "RETAIL.1", "RETAIL", 1, 0},
      {2, 0, "retail2", "RETAIL", 2, 0},   {1, 0, "OTHER", "", -1, -1},
  };
  for (const Case& c : cases) {
    procs::ProcInterval interval{};
    interval.multiplier = c.multiplier;
    interval.shift = c.shift;
    interval.nameLength = static_cast<int16_t>(std::strlen(c.name));
    std::memcpy(interval.name, c.name, std::strlen(c.name));
    // Both start at 0, so the -1 expected for OTHER has to be written by the call.
    int32_t multiplier = 0, shift = 0;
    const procs::IntervalDsEntry entry =
        procs::ucpFindIntervalDsEntry(&host, interval, &multiplier, &shift);
    EXPECT_EQ(std::string(entry.name, entry.nameLength), c.entry) << c.name;
    EXPECT_EQ(multiplier, c.wantMultiplier) << c.name;
    EXPECT_EQ(shift, c.wantShift) << c.name;
  }
  // Only the first 20 entries take part.
  std::string many = "(";
  // The names x0 to x19 fill the 20 places, which makes "late" the twenty-first entry.
  for (int i = 0; i < 20; ++i) many.append("x").append(std::to_string(i)).append("=d ");
  host.options["INTERVALDS"] = many + "late=lib.late)";
  procs::ProcInterval late = parsed("MONTH");
  std::memcpy(late.name, "LATE", 4);
  // The parsed name was MONTH; without the shorter length it would read LATEH, and the lookup
  // would fail for the wrong reason.
  late.nameLength = 4;
  int32_t multiplier = 0, shift = 0;
  EXPECT_EQ(procs::ucpFindIntervalDsEntry(&host, late, &multiplier, &shift).nameLength, 0);
  EXPECT_EQ(multiplier, -1);
}

TEST(GrammarDescriptorTest, HeaderAndKeywordTables) {
  procs::GrammarImage image;
  ucm::ucpBuildGrammarDescriptor(image);
  const procs::GrammarDescriptor& d = image.descriptor;
  // The header is read as raw bytes because the test fixes offsets, not member names. Copying with
  // memcpy avoids alignment and aliasing trouble.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&d);
  uint16_t words[4];
  std::memcpy(words, bytes, sizeof words);
  const auto entries = static_cast<uint16_t>(image.keywords.size());
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[1], entries + 1);
  EXPECT_EQ(words[2], entries);
  uint16_t at128[3];
  std::memcpy(at128, bytes + 128, sizeof at128);
  EXPECT_EQ(at128[0], 127);
  EXPECT_EQ(at128[1], 63);
  uint32_t at192 = 0;
  std::memcpy(&at192, bytes + 192, 4);
  EXPECT_EQ(at192, 19u);

  // The four tables work together: the list holds the keywords, the offsets locate them, and
  // tokens and classes are indexed by the same entry number.
  const auto* list = static_cast<const uint8_t*>(d.tables[8]);
  const auto* offsets = static_cast<const uint16_t*>(d.tables[9]);
  const auto* tokens = static_cast<const uint16_t*>(d.tables[10]);
  const auto* classes = static_cast<const uint8_t*>(d.tables[11]);
  EXPECT_EQ(list[0], 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(list + 1), 5), "ENDJB");
  for (uint16_t i = 0; i < entries; ++i) {
    // An offset leads to the length byte and the characters start one further, as with the 5 in
    // front of "ENDJB".
    const uint8_t length = list[offsets[i]];
    const std::string entry(reinterpret_cast<const char*>(list + offsets[i] + 1), length);
    EXPECT_EQ(entry, image.keywords[i]);
    EXPECT_EQ(tokens[i], i + 1);
    // Starting one past the fixed tokens keeps keywords[i - 1] out of them, and the second
    // condition leaves out the end mark, which is not in sorted order.
    if (i > procs::kGrammarFixedTokens && i + 1 < entries) {
      EXPECT_LT(image.keywords[i - 1], entry);  // byte order after the fixed tokens
    }
  }
  const std::string& last = image.keywords.back();
  EXPECT_EQ(last, "$$$");
  // One length byte and three characters put the byte after "$$$" at offset 4.
  EXPECT_EQ(list[offsets[entries - 1] + 4], 0);  // the zero byte after the end mark
  // The list is padded to a multiple of 32 bytes, so its size is not the sum of the entries.
  EXPECT_EQ(image.keywordList.size() % 32, 0u);
  EXPECT_EQ(classes[0], 10);
  EXPECT_EQ(classes[1], 50);   // NAMEX
  EXPECT_EQ(classes[10], 50);  // MISSING
  EXPECT_EQ(classes[11], 10);  // VLITERAL
  EXPECT_EQ(classes[entries - 1], 127);
  // Keywords of the grammar, $-forms included, are in the table.
  for (const char* keyword : {"UCM$", "ESTIMATE", "EST", "DBCHECK$", "KEEPH", "BEGINNING$",
                              "NLOPTIONS", "DESCENDING", "_ALL_"}) {
    const bool found =
        std::find(image.keywords.begin(), image.keywords.end(), keyword) != image.keywords.end();
    // _ALL_ is the one name that must be absent; the others have to be found, abbreviations such
    // as EST included.
    EXPECT_EQ(found, std::string(keyword) != "_ALL_") << keyword;
  }
}

}  // namespace
