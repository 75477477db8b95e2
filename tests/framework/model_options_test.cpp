// Model options by code: counts and ends under their 32-bit and 64-bit codes, the plain and
// interval values with their bad values, read-only and unknown codes, the interval, object and
// specification names in both text forms, the message counter, the snapshot switch, the locks
// the operations take, and the reset that empties the stores and puts the defaults back.
#include "framework/model_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/snapshots.h"
#include "framework/spec_binding.h"
#include "framework/symbols.h"
#include "framework/variable_store.h"
#include "framework_fixture.h"
#include "interval/fake_custom_service.h"
#include "runtime/missing.h"
#include "spec/spec_records.h"

namespace framework_test {
namespace {

// Tests reach the options through the object's operation table instead of calling option functions
// directly, so argument checks, locking and reporting run on every access. Many tests also look
// into moState(o), which shows whether a value was really stored and not merely echoed by get.
class ModelOptionsTest : public FrameworkTest {
 protected:
  // The base fixture goes first because createExtension and the sink used by model() build on it.
  // A failed ASSERT here makes gtest skip the test body, so no test runs without an extension.
  void SetUp() override {
    FrameworkTest::SetUp();
    ASSERT_EQ(createExtension(), 0);
  }
  // A reporting model on the test's sink, in the given encoding (0: the default 8-bit one).
  ModelObject* model(int32_t encoding = 0, void* intervalContext = nullptr) {
    // settings{} zeroes whatever is not named here. The season length of 41 is a marker: it
    // differs from every value the tests set later, so reading 41 after creation or after a reset
    // proves that it came from the settings.
    CreateSettings settings{};
    settings.reportStatuses = 1;
    settings.sink = sink_;
    settings.encoding = encoding;
    settings.seasonLength = 41;
    settings.intervalContext = intervalContext;
    TestModel* created = createModel(&settings);
    // Callers get the embedded base object, or null when creation failed. The tests do not check
    // for null, so a failed creation ends in a crash at the first use instead of a reported
    // failure.
    return created != nullptr ? &created->base : nullptr;
  }
  // The value travels as an untyped address and the code alone decides how it is read. The
  // variable behind it must therefore have the option's exact width: an int32_t passed under a
  // 64-bit code would be read 4 bytes past its end. Text codes take the string itself.
  static int32_t set(ModelObject* o, int32_t code, const void* value) {
    return o->operations->setOption(o, code, value);
  }
  static int32_t get(ModelObject* o, int32_t code, void* result) {
    return o->operations->getOption(o, code, result);
  }
  // T must match the width of the option, since get writes through an untyped address. The check
  // is an EXPECT, so after a failure the test goes on with whatever value holds, zero if get wrote
  // nothing. Codes expected to fail have to call get directly.
  template <class T>
  static T read(ModelObject* o, int32_t code) {
    T value{};
    EXPECT_EQ(get(o, code, &value), 0) << "code " << code;
    return value;
  }
  // The interval name of an 8-bit object.
  static std::string intervalName(ModelObject* o) {
    // 23 bytes hold a name of 22 characters and its terminator.
    char name[23] = {};
    EXPECT_EQ(get(o, kMoOptionIntervalName, name), 0);
    return name;
  }
};

// Each pair's codes set one 64-bit value: the 32-bit code reads its low half.
TEST_F(ModelOptionsTest, CountsAndEndsShareTheirNarrowAndWideCodes) {
  ModelObject* o = model();
  ModelPrivateState* state = moState(o);
  // The field pointers lead into the live state, so each check can compare the stored 64-bit value
  // with what the two codes return.
  const struct {
    int32_t narrow, wide;
    const int64_t* field;
  } pairs[] = {{kMoOptionDependentEnd, kMoOptionDependentEnd64, &state->options.dependentEnd},
               {kMoOptionHeldOut, kMoOptionHeldOut64, &state->options.heldOut},
               {kMoOptionBack, kMoOptionBack64, &state->options.back},
               {kMoOptionLead, kMoOptionLead64, &state->options.lead},
               {kMoOptionInputEnd, kMoOptionInputEnd64, &state->options.inputEnd},
               {kMoOptionFirstMinimum, kMoOptionFirstMinimum64, &state->options.firstMinimum},
               {kMoOptionSecondMinimum, kMoOptionSecondMinimum64, &state->options.secondMinimum}};
  // 3 * 2^32 + 17 is 12884901905. The wide code must give all of it back, while the narrow code
  // drops the upper half and gives 17 without an error.
  int64_t big = (int64_t{3} << 32) + 17;  // low half 17
  for (const auto& p : pairs) {
    ASSERT_EQ(set(o, p.wide, &big), 0) << p.wide;
    EXPECT_EQ(*p.field, big);
    EXPECT_EQ(read<int64_t>(o, p.wide), big);
    EXPECT_EQ(read<int32_t>(o, p.narrow), 17);
    // Adding the code gives each pair its own value, so a write that landed in another pair's
    // field would not go unnoticed.
    const int32_t small = 9 + p.narrow;
    ASSERT_EQ(set(o, p.narrow, &small), 0);
    // A narrow set replaces all 64 bits. If it wrote only the low half, the 3 left in the upper
    // half by the earlier wide set would show up here.
    EXPECT_EQ(read<int64_t>(o, p.wide), small);
    // Counts and ends are never negative; the value stays.
    const int32_t negative = -1;
    const int64_t negativeWide = -5;
    EXPECT_EQ(set(o, p.narrow, &negative), -3);
    EXPECT_EQ(set(o, p.wide, &negativeWide), -3);
    EXPECT_EQ(*p.field, small);
  }
}

// The manager, the diagnosis and the command send these codes as numbers: each number reaches
// the value its name says (numbers as the option table of the model object lists them).
TEST_F(ModelOptionsTest, CodesAreTheNumbersOtherModulesSend) {
  ModelObject* o = model();
  const ModelOptionValues& values = moState(o)->options;
  const struct {
    int32_t narrow, wide;
    const int64_t* field;
  } pairs[] = {{0, 48, &values.dependentEnd},
               {1, 49, &values.heldOut},
               {2, 50, &values.back},
               {3, 51, &values.lead},
               {26, 54, &values.inputEnd}};
  for (const auto& p : pairs) {
    // The wide codes store 148 to 151 and 154, the narrow ones 200 to 203 and 226. No number
    // occurs twice, so two swapped codes cannot pass.
    const int64_t wideValue = 100 + p.wide;
    ASSERT_EQ(set(o, p.wide, &wideValue), 0) << p.wide;
    EXPECT_EQ(*p.field, wideValue) << p.wide;
    const int32_t narrowValue = 200 + p.narrow;
    ASSERT_EQ(set(o, p.narrow, &narrowValue), 0) << p.narrow;
    EXPECT_EQ(*p.field, narrowValue) << p.narrow;
  }
  const double level = 0.2;
  const int32_t seasonLength = 7, statistic = 5;
  // These three are written by number and read by constant, so the test fails if a constant is
  // renumbered even though the library itself would stay consistent.
  ASSERT_EQ(set(o, 6, &level), 0);
  ASSERT_EQ(set(o, 24, &seasonLength), 0);
  ASSERT_EQ(set(o, 30, &statistic), 0);
  EXPECT_EQ(read<double>(o, kMoOptionSignificance), 0.2);
  EXPECT_EQ(read<int32_t>(o, kMoOptionSeasonLength), 7);
  EXPECT_EQ(read<int32_t>(o, kMoOptionSelectionStatistic), 5);
}

TEST_F(ModelOptionsTest, PlainValuesAreStoredAndReadInTheirWidths) {
  ModelObject* o = model();
  ModelPrivateState* state = moState(o);
  // These are the values of a fresh object. The reset test expects the same four again, so a
  // changed default has to be changed in both places.
  EXPECT_EQ(read<double>(o, kMoOptionSignificance), 0.05);
  EXPECT_EQ(read<int32_t>(o, kMoOptionSeasonLength), 41);  // from the settings
  EXPECT_EQ(read<int32_t>(o, kMoOptionSelectionStatistic), 3);
  EXPECT_EQ(read<uint8_t>(o, kMoOptionNotifyProgress), 1);

  const double level = 0.1;
  // A negative season length is accepted and stored as given; unlike the counts and ends, this
  // option has no lower limit.
  const int32_t seasonLength = -7, selectionStatistic = 5;
  // 2^40 has a low half of zero, so a store or read cut to 32 bits would return 0.
  const int64_t engineWord = int64_t{1} << 40;
  const int16_t alignment = 'M';
  const uint8_t notify = 0;
  // A lambda without captures converts to a plain function pointer. The option's value is that
  // pointer, so set receives the address of the variable holding it, not the routine itself.
  MoProgressRoutine routine = [](ModelObject*, int32_t, int64_t, int32_t) { return 5; };
  ASSERT_EQ(set(o, kMoOptionSignificance, &level), 0);
  ASSERT_EQ(set(o, kMoOptionSeasonLength, &seasonLength), 0);
  ASSERT_EQ(set(o, kMoOptionSelectionStatistic, &selectionStatistic), 0);
  ASSERT_EQ(set(o, kMoOptionEngineWord, &engineWord), 0);
  ASSERT_EQ(set(o, kMoOptionAlignment, &alignment), 0);
  ASSERT_EQ(set(o, kMoOptionNotifyProgress, &notify), 0);
  ASSERT_EQ(set(o, kMoOptionProgressRoutine, &routine), 0);
  EXPECT_EQ(read<double>(o, kMoOptionSignificance), 0.1);
  EXPECT_EQ(read<int32_t>(o, kMoOptionSeasonLength), -7);
  EXPECT_EQ(read<int32_t>(o, kMoOptionSelectionStatistic), 5);
  EXPECT_EQ(read<int64_t>(o, kMoOptionEngineWord), int64_t{1} << 40);
  EXPECT_EQ(read<int16_t>(o, kMoOptionAlignment), 'M');
  EXPECT_EQ(read<uint8_t>(o, kMoOptionNotifyProgress), 0);
  EXPECT_EQ(read<MoProgressRoutine>(o, kMoOptionProgressRoutine), routine);
  // The routine installed above returns 5, so the answer 1 shows that its result was not used
  // while notifications are off.
  EXPECT_EQ(moNotifyProgress(o, 1, 2), 1);  // notifications are off now

  // The two pointer codes take the address itself as the value.
  int dates = 0, engineRecord = 0;
  ASSERT_EQ(set(o, kMoOptionTimeValues, &dates), 0);
  ASSERT_EQ(set(o, kMoOptionEnginePointer, &engineRecord), 0);
  EXPECT_EQ(state->options.timeValues, &dates);
  EXPECT_EQ(read<void*>(o, kMoOptionTimeValues), &dates);
  EXPECT_EQ(read<void*>(o, kMoOptionEnginePointer), &engineRecord);
  // Null is a real value for this code and clears the pointer. The codes that read their value
  // through the address refuse null instead, as the next test checks.
  ASSERT_EQ(set(o, kMoOptionEnginePointer, nullptr), 0);
  EXPECT_EQ(read<void*>(o, kMoOptionEnginePointer), nullptr);
}

// Significance levels outside (0, 1) (the missing value included), unknown interval kinds, a
// multiplier below 1, a negative shift, more than 7 workdays and null addresses are refused
// and leave the value as it was.
TEST_F(ModelOptionsTest, BadValuesAreRefusedAndLeaveTheOptionUnchanged) {
  ModelObject* o = model();
  // Both ends are refused themselves, so 0.0 and 1.0 are tested along with a value below the
  // range.
  for (double level : {0.0, 1.0, -0.5, kRtMissing}) {
    EXPECT_EQ(set(o, kMoOptionSignificance, &level), -3) << level;
  }
  EXPECT_EQ(read<double>(o, kMoOptionSignificance), 0.05);
  const uint8_t kind99 = 99, workdays8 = 8;
  const int32_t multiplier0 = 0, shiftMinus1 = -1;
  EXPECT_EQ(set(o, kMoOptionIntervalKind, &kind99), -3);
  EXPECT_EQ(set(o, kMoOptionIntervalMultiplier, &multiplier0), -3);
  EXPECT_EQ(set(o, kMoOptionIntervalShift, &shiftMinus1), -3);
  EXPECT_EQ(set(o, kMoOptionIntervalWorkdays, &workdays8), -3);
  // Kind 1, multiplier 1, shift 0 and workdays 0 are the values the object was created with; none
  // of the four refusals above may have touched them.
  EXPECT_EQ(read<uint8_t>(o, kMoOptionIntervalKind), 1);
  EXPECT_EQ(read<int32_t>(o, kMoOptionIntervalMultiplier), 1);
  EXPECT_EQ(read<int32_t>(o, kMoOptionIntervalShift), 0);
  EXPECT_EQ(read<uint8_t>(o, kMoOptionIntervalWorkdays), 0);
  for (int32_t code : {kMoOptionDependentEnd, kMoOptionSignificance, kMoOptionIntervalName,
                       kMoOptionObjectNameBytes, kMoOptionSnapshot, kMoOptionObjectName,
                       kMoOptionProgressRoutine}) {
    EXPECT_EQ(set(o, code, nullptr), -3) << code;
  }
  for (int32_t code : {kMoOptionDependentEnd, kMoOptionSignificance, kMoOptionIntervalName,
                       kMoOptionSpecName, kMoOptionObjectName}) {
    EXPECT_EQ(get(o, code, nullptr), -3) << code;
  }
  // Each refusal was reported: -3 is 0x833FD005.
  ASSERT_FALSE(sinkMessages().empty());
  // Only the newest message is compared. It belongs to the last get with a null address, so this
  // proves reporting for reads as well as a status for -3.
  EXPECT_EQ(sinkMessages().back().status, reported(0x833FD005u));
}

TEST_F(ModelOptionsTest, UnknownReadOnlyAndWriteOnlyCodesGiveMinusThree) {
  ModelObject* o = model();
  const int64_t value = 1;
  int64_t result[40] = {};
  // Gaps in the numbering, a negative code, codes past the end and the first engine code are
  // treated alike, for reading and for writing.
  for (int32_t code : {-1, 14, 15, 16, 17, 18, 19, 31, 32, 33, 42, 58, 99, kMoFirstEngineOption}) {
    EXPECT_EQ(set(o, code, &value), -3) << code;
    EXPECT_EQ(get(o, code, result), -3) << code;
  }
  // For these codes only the write is refused. The next test reads them or, for the specification
  // name, a later one does.
  for (int32_t code :
       {kMoOptionResultRows, kMoOptionParameterCount, kMoOptionModelSpec, kMoOptionRunStatus,
        kMoOptionFitCount, kMoOptionFitStart, kMoOptionSpecName, kMoOptionInputCounters,
        kMoOptionInputEndRequest, kMoOptionVariableTableRows, kMoOptionMessageSink,
        kMoOptionEngineCount, kMoOptionFitCount64, kMoOptionFitStart64}) {
    EXPECT_EQ(set(o, code, &value), -3) << code;
  }
  // The name is read as kMoOptionObjectName.
  EXPECT_EQ(get(o, kMoOptionObjectNameBytes, result), -3);
}

// The read-only codes show what the engine and the stores put into the state.
TEST_F(ModelOptionsTest, ReadOnlyCodesShowTheEngineValues) {
  ModelObject* o = model();
  ModelPrivateState* state = moState(o);
  ModelOptionValues& v = state->options;
  // The two locals only lend their addresses. modelSpec points to a plain int here, so nothing may
  // look inside the specification while it is set; reading the specification's name would.
  int spec = 0, request = 0;
  v.resultRows = 12;
  state->modelSpecParameters = 3;
  state->modelSpec = &spec;
  v.runStatus = 2503;
  // The fit count and start have separate narrow and wide fields, unlike the pairs of counts and
  // ends. Here fitCount holds -22 while fitCount64 holds 52 * 2^33, and each code must return its
  // own field.
  v.fitCount = -22;
  v.fitStart = 23;
  v.inputEndRequest = &request;
  v.engineCount = 38;
  v.fitCount64 = int64_t{52} << 33;
  v.fitStart64 = -53;
  EXPECT_EQ(read<int32_t>(o, kMoOptionResultRows), 12);
  EXPECT_EQ(read<int32_t>(o, kMoOptionParameterCount), 3);
  EXPECT_EQ(read<int64_t>(o, kMoOptionModelSpec), reinterpret_cast<int64_t>(&spec));
  EXPECT_EQ(read<int32_t>(o, kMoOptionRunStatus), 2503);
  EXPECT_EQ(read<int32_t>(o, kMoOptionFitCount), -22);
  EXPECT_EQ(read<int32_t>(o, kMoOptionFitStart), 23);
  // The code hands out the address of the counters inside the state, not a copy, so the result is
  // valid only as long as the object.
  EXPECT_EQ(read<int32_t*>(o, kMoOptionInputCounters), state->inputCounters);
  EXPECT_EQ(read<void*>(o, kMoOptionInputEndRequest), &request);
  EXPECT_EQ(read<HostMessageSink*>(o, kMoOptionMessageSink), sink_);
  EXPECT_EQ(read<int32_t>(o, kMoOptionEngineCount), 38);
  EXPECT_EQ(read<int64_t>(o, kMoOptionFitCount64), int64_t{52} << 33);
  EXPECT_EQ(read<int64_t>(o, kMoOptionFitStart64), -53);
  // Detached because the address of a local would dangle in the object once the test body returns.
  state->modelSpec = nullptr;

  // Without a variable table its row count reads -1 with -4 (0x833FD007 reported).
  int32_t rows = 0;
  // The failing get still writes its result, so a caller who ignores the status sees -1 and not an
  // old row count. read() would not do here, as it expects status 0.
  EXPECT_EQ(get(o, kMoOptionVariableTableRows, &rows), -4);
  EXPECT_EQ(rows, -1);
  EXPECT_EQ(sinkMessages().back().status, reported(0x833FD007u));
}

TEST_F(ModelOptionsTest, ReadingTheMessageCounterEmptiesIt) {
  ModelObject* o = model();
  const int64_t value = 0;
  EXPECT_EQ(set(o, 58, &value), -3);  // each report adds 2
  EXPECT_EQ(set(o, -1, &value), -3);
  // Two refused sets at 2 each make 4. Reading returns that and puts the counter back to 0, so a
  // caller who needs the number twice must keep it.
  EXPECT_EQ(read<int32_t>(o, kMoOptionMessageCounter), 4);
  EXPECT_EQ(read<int32_t>(o, kMoOptionMessageCounter), 0);
  const int32_t counter = 10;
  ASSERT_EQ(set(o, kMoOptionMessageCounter, &counter), 0);
  EXPECT_EQ(read<int32_t>(o, kMoOptionMessageCounter), 10);
}

// The interval's fields one by one: a domain other than s, d and o is stored as u.
TEST_F(ModelOptionsTest, IntervalFieldsAreSetOneByOne) {
  ModelObject* o = model();
  EXPECT_EQ(read<uint8_t>(o, kMoOptionIntervalDomain), 'o');
  const uint8_t x = 'x', d = 'd', week = kIvlWeekday, workdays = 4;
  const int32_t multiplier = 2, shift = 3;
  const uint8_t weekend[7] = {1, 0, 0, 0, 0, 1, 1};
  // An unknown domain letter is not an error: set returns 0 and the stored letter becomes u. This
  // differs from the interval kind, where an unknown value is refused.
  ASSERT_EQ(set(o, kMoOptionIntervalDomain, &x), 0);
  EXPECT_EQ(read<uint8_t>(o, kMoOptionIntervalDomain), 'u');
  ASSERT_EQ(set(o, kMoOptionIntervalDomain, &d), 0);
  ASSERT_EQ(set(o, kMoOptionIntervalKind, &week), 0);
  ASSERT_EQ(set(o, kMoOptionIntervalMultiplier, &multiplier), 0);
  ASSERT_EQ(set(o, kMoOptionIntervalShift, &shift), 0);
  ASSERT_EQ(set(o, kMoOptionIntervalWorkdays, &workdays), 0);
  ASSERT_EQ(set(o, kMoOptionIntervalWeekend, weekend), 0);
  const TimeInterval& interval = moState(o)->options.interval;
  // The state keeps the domain as a UTF-16 unit, while the option passes it as a single byte in
  // both directions.
  EXPECT_EQ(interval.domain, u'd');
  EXPECT_EQ(interval.kind, kIvlWeekday);
  EXPECT_EQ(read<int32_t>(o, kMoOptionIntervalMultiplier), 2);
  EXPECT_EQ(read<int32_t>(o, kMoOptionIntervalShift), 3);
  EXPECT_EQ(read<uint8_t>(o, kMoOptionIntervalWorkdays), 4);
  uint8_t flags[7] = {};
  ASSERT_EQ(get(o, kMoOptionIntervalWeekend, flags), 0);
  // The flags are seven raw bytes without a terminator, and zeros among them are data, so they are
  // compared by memory and not as text.
  EXPECT_EQ(std::memcmp(flags, weekend, 7), 0);
}

// QTR4.2: intervals of four quarters, shifted to their second month (stored shift 1).
TEST_F(ModelOptionsTest, IntervalByNameInEightBitText) {
  ModelObject* o = model();
  EXPECT_EQ(intervalName(o), "OBS");
  ASSERT_EQ(set(o, kMoOptionIntervalName, "QTR4.2"), 0);
  // A reference and not a copy, so the checks after each later set see the current interval.
  const TimeInterval& interval = moState(o)->options.interval;
  EXPECT_EQ(interval.kind, kIvlQtr);
  EXPECT_EQ(interval.domain, u'd');
  EXPECT_EQ(interval.multiplier, 4);
  // Names count the shift from 1 and the state counts it from 0: the 2 after the point is stored
  // as 2 - 1 = 1, and reading the name gives .2 again.
  EXPECT_EQ(interval.shift, 1);
  EXPECT_EQ(intervalName(o), "QTR4.2");
  ASSERT_EQ(set(o, kMoOptionIntervalName, "dtMonth"), 0);
  EXPECT_EQ(interval.kind, kIvlMonth);
  // The dt prefix leaves the kind at month but turns the domain from d to s, so the same kind can
  // stand for two sorts of time values.
  EXPECT_EQ(read<uint8_t>(o, kMoOptionIntervalDomain), 's');
  EXPECT_EQ(intervalName(o), "dtMonth");  // as written

  // 23 bytes are refused before parsing; 22 and unknown names by the parser. The interval
  // stays as it was in each case.
  for (const char* bad : {"ABCDEFGHIJKLMNOPQRSTUVW", "ABCDEFGHIJKLMNOPQRSTUV", "FORTNIGHT", ""}) {
    EXPECT_EQ(set(o, kMoOptionIntervalName, bad), -3) << bad;
    EXPECT_EQ(interval.kind, kIvlMonth) << bad;
    // The written name is kept beside the parsed fields, so a refusal must leave both alone;
    // otherwise the name could describe another interval than the one in use.
    EXPECT_EQ(intervalName(o), "dtMonth") << bad;
  }
}

TEST_F(ModelOptionsTest, IntervalByNameInUtf16) {
  ModelObject* o = model(kEncodingUtf16);
  ASSERT_EQ(set(o, kMoOptionIntervalName, u"week.2"), 0);  // weeks that start on Monday
  const TimeInterval& interval = moState(o)->options.interval;
  EXPECT_EQ(interval.kind, kIvlWeek);
  EXPECT_EQ(interval.shift, 1);
  char16_t name[23];
  // Filled with # so that the terminator has to come from get. Without one, the string built below
  // would run on into the filler and differ from week.2.
  std::fill(std::begin(name), std::end(name), u'#');
  ASSERT_EQ(get(o, kMoOptionIntervalName, name), 0);
  EXPECT_EQ(std::u16string(name), u"week.2");
  // The limit counts UTF-16 units here: 23 of them are refused just as 23 bytes are for an 8-bit
  // object.
  EXPECT_EQ(set(o, kMoOptionIntervalName, u"ABCDEFGHIJKLMNOPQRSTUVW"), -3);
  EXPECT_EQ(interval.kind, kIvlWeek);
}

// The settings' parser context lets custom interval names through.
TEST_F(ModelOptionsTest, IntervalByNameFindsCustomNamesThroughTheSettingsContext) {
  ivltest::FakeService custom;
  // Three periods given by their first and last values: 0 to 89, 90 to 179 and 180 to 269. They
  // join without gaps because each end is one below the next begin.
  custom.add(u"Season", {0, 90, 180}, {89, 179, 269});
  ModelObject* plain = model();
  EXPECT_EQ(set(plain, kMoOptionIntervalName, "Season"), -3);
  // The context is handed over in the creation settings, so a second object is made instead of
  // changing the plain one. The same name fails there with -3.
  ModelObject* o = model(0, custom.service());
  ASSERT_EQ(set(o, kMoOptionIntervalName, "Season"), 0);
  const TimeInterval& interval = moState(o)->options.interval;
  EXPECT_EQ(interval.kind, kIvlCustom);
  EXPECT_NE(interval.customTable, nullptr);
  EXPECT_EQ(intervalName(o), "Season");
  ASSERT_EQ(set(o, kMoOptionIntervalName, "MONTH"), 0);  // built-in names still parse
  EXPECT_EQ(interval.kind, kIvlMonth);
}

TEST_F(ModelOptionsTest, TextCodesWithoutLanguageServiceGiveMinusEleven) {
  FaultHost faults(services_);
  // Only the language service is replaced, by one that returns null; the object can still be
  // created and used, and just the calls that convert text fail.
  faults.services()->languageService = [](HostServices*) -> HostLanguageService* {
    return nullptr;
  };
  // SetUp has already made an extension on the working services, so it is replaced by one on the
  // faulty ones. Clearing the pointer keeps the fixture from holding a destroyed extension if the
  // new creation fails.
  moExtDestroy(extension_);
  extension_ = nullptr;
  ASSERT_EQ(createExtension(faults.services()), 0);
  ModelObject* o = model();
  EXPECT_EQ(set(o, kMoOptionIntervalName, "MONTH"), -11);
  EXPECT_EQ(set(o, kMoOptionObjectNameBytes, "sales"), -11);
  char name[23] = {};
  EXPECT_EQ(get(o, kMoOptionIntervalName, name), -11);
  EXPECT_EQ(moState(o)->options.interval.kind, kIvlObs);
  bool printed = false;
  // All messages are searched, since other reports may stand before or after this one.
  for (const auto& m : sinkMessages()) printed |= m.text == u"Unable to get NLS extension\n";
  EXPECT_TRUE(printed);
}

TEST_F(ModelOptionsTest, ObjectNameIsSetAsEightBitOrCountedTextAndReadCounted) {
  ModelObject* o = model();
  ASSERT_EQ(set(o, kMoOptionObjectNameBytes, "sales"), 0);
  MoObjectName name{};
  ASSERT_EQ(get(o, kMoOptionObjectName, &name), 0);
  // The counted name is built from its length, which counts UTF-16 units, and not from a
  // terminator.
  EXPECT_EQ(std::u16string(name.units, static_cast<size_t>(name.length)), u"sales");
  // 32 characters is the longest name: 33 are refused and 32 fill the record completely.
  EXPECT_EQ(set(o, kMoOptionObjectNameBytes, std::string(33, 'n').c_str()), -3);
  ASSERT_EQ(set(o, kMoOptionObjectNameBytes, std::string(32, 'n').c_str()), 0);
  EXPECT_EQ(read<MoObjectName>(o, kMoOptionObjectName).length, 32);

  MoObjectName counted{};
  counted.length = 4;
  // Four units of two bytes each make 8 bytes; length counts the units, not the bytes.
  std::memcpy(counted.units, u"Rain", 8);
  ASSERT_EQ(set(o, kMoOptionObjectName, &counted), 0);
  name = read<MoObjectName>(o, kMoOptionObjectName);
  EXPECT_EQ(std::u16string(name.units, static_cast<size_t>(name.length)), u"Rain");
  // The length is signed, so both sides need a check: 33 would reach past the units, and -1 would
  // turn into a huge size once converted to size_t.
  for (int16_t bad : {int16_t{33}, int16_t{-1}}) {
    counted.length = bad;
    EXPECT_EQ(set(o, kMoOptionObjectName, &counted), -3);
  }
  EXPECT_EQ(read<MoObjectName>(o, kMoOptionObjectName).length, 4);
}

// The specification's name is its label, blank-padded behind its length.
TEST_F(ModelOptionsTest, SpecificationNameInBothTextForms) {
  std::u16string label = u"Winters";
  SpecHeader spec{};
  // The header only points at the label, so the string has to outlive every read of the name.
  spec.label = label.data();
  spec.labelLength = static_cast<int64_t>(label.size());

  ModelObject* narrow = model();
  MoSpecNameBytes bytes{};
  // A stale length of 99 shows that get writes the length even when there is no specification,
  // instead of returning success with the record untouched.
  bytes.length = 99;
  ASSERT_EQ(get(narrow, kMoOptionSpecName, &bytes), 0);  // no specification yet
  EXPECT_EQ(bytes.length, 0);
  EXPECT_EQ(std::string(bytes.bytes, 256), std::string(256, ' '));
  moState(narrow)->modelSpec = &spec;
  ASSERT_EQ(get(narrow, kMoOptionSpecName, &bytes), 0);
  EXPECT_EQ(bytes.length, 7);
  // 7 letters and 249 blanks fill the 256 bytes. The text ends without a terminator, so callers
  // must go by the length or strip the blanks.
  EXPECT_EQ(std::string(bytes.bytes, 256), "Winters" + std::string(249, ' '));
  moState(narrow)->modelSpec = nullptr;

  ModelObject* wide = model(kEncodingUtf16);
  MoSpecNameUnits units{};
  ASSERT_EQ(get(wide, kMoOptionSpecName, &units), 0);
  EXPECT_EQ(units.length, 0);
  EXPECT_EQ(std::u16string(units.units, 256), std::u16string(256, u' '));
  moState(wide)->modelSpec = &spec;
  ASSERT_EQ(get(wide, kMoOptionSpecName, &units), 0);
  EXPECT_EQ(units.length, 7);
  EXPECT_EQ(std::u16string(units.units, 256), u"Winters" + std::u16string(249, u' '));
  moState(wide)->modelSpec = nullptr;
}

// Set takes the lock exclusively, get shared, reset exclusively; a refused lock changes
// nothing.
TEST_F(ModelOptionsTest, OperationsTakeTheLockInTheirModes) {
  ModelObject* o = model();
  RecordingLock lock;
  // Installed after creation, so the recorded modes start with the first set below.
  moState(o)->lock = &lock.table;
  const int32_t lead = 6;
  ASSERT_EQ(set(o, kMoOptionLead, &lead), 0);
  EXPECT_EQ(read<int32_t>(o, kMoOptionLead), 6);
  ASSERT_EQ(o->operations->reset(o), 0);
  // Mode 1 is exclusive and 0 shared, in the order set, get, reset. The three unlocks show that
  // each operation released the lock it took.
  EXPECT_EQ(lock.modes, (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(lock.unlocks, 3);
  lock.refuse = true;
  const int32_t other = 8;
  int32_t result = 0;
  EXPECT_EQ(set(o, kMoOptionLead, &other), -2);
  EXPECT_EQ(get(o, kMoOptionLead, &result), -2);
  EXPECT_EQ(o->operations->reset(o), -2);
  // The earlier reset left the lead at 0; a set that wrote before checking the lock would leave 8.
  EXPECT_EQ(moState(o)->options.lead, 0);
  // The lock is a local, so the object must let go of it before the test returns.
  moState(o)->lock = nullptr;
}

// Reset empties the symbols, variables, variable table and parameter list, clears flags,
// results and option values, and puts the defaults back; the name, the dependent end and the
// settings stay. The object takes new variables afterwards.
TEST_F(ModelOptionsTest, ResetEmptiesTheStoresAndRestoresTheDefaults) {
  ModelObject* o = model(kEncodingUtf16);
  ModelPrivateState* state = moState(o);
  state->acceptsInputs = 1;
  ModelOperationTable* t = o->operations;
  MoVariable* y = nullptr;
  MoVariable* x = nullptr;
  ASSERT_EQ(t->addVariable(o, 1, u"Sales", 5, &y), 0);
  ASSERT_EQ(t->addVariable(o, 2, u"Price", 5, &x), 0);
  const double values[3] = {1, 2, 3};
  MoDataWindow window{0, 3, values};
  ASSERT_EQ(t->setVariableData(o, y, &window, 0), 0);
  ASSERT_EQ(moDeclareSymbol(o, 1, u"SALES", 5), 0);
  ASSERT_EQ(moDeclareSymbol(o, 2, u"PRICE", 5), 0);
  // Symbols are declared, then bound to the variables, then the table is built, which gives it the
  // 2 rows checked below. The names differ in letter case, and binding still succeeds.
  ASSERT_EQ(moBindSpecSymbols(o), 0);
  ASSERT_EQ(moBuildVariableTable(o), 0);
  EXPECT_EQ(read<int32_t>(o, kMoOptionVariableTableRows), 2);
  ParameterSpec spec{};
  ASSERT_EQ(t->addParameterSpec(o, &spec), 0);
  MoObjectName name{};
  name.length = 3;
  std::memcpy(name.units, u"Ice", 6);
  ASSERT_EQ(set(o, kMoOptionObjectName, &name), 0);
  const int64_t end = 12, heldOut = 2;
  const double level = 0.2;
  const uint8_t off = 0;
  MoProgressRoutine routine = [](ModelObject*, int32_t, int64_t, int32_t) { return 1; };
  ASSERT_EQ(set(o, kMoOptionDependentEnd64, &end), 0);
  ASSERT_EQ(set(o, kMoOptionHeldOut64, &heldOut), 0);
  ASSERT_EQ(set(o, kMoOptionSignificance, &level), 0);
  ASSERT_EQ(set(o, kMoOptionNotifyProgress, &off), 0);
  ASSERT_EQ(set(o, kMoOptionProgressRoutine, &routine), 0);
  ASSERT_EQ(set(o, kMoOptionIntervalName, u"MONTH"), 0);
  const int32_t seasonLength = 5, selectionStatistic = 9;
  ASSERT_EQ(set(o, kMoOptionSeasonLength, &seasonLength), 0);
  ASSERT_EQ(set(o, kMoOptionSelectionStatistic, &selectionStatistic), 0);
  // No run takes place in this test, so the marks a run would leave are set by hand to give reset
  // something to clear.
  state->options.runStatus = 7;
  state->prepared = state->fitted = state->resultsAvailable = 1;
  state->runMode = 2;
  // The buffer belongs to the test. Reset is expected to drop the pointer, which the check for a
  // null values field confirms.
  std::vector<double> results{1, 2};
  state->series[1].values = results.data();
  ASSERT_EQ(rtPrintMessage(state->sink, 2, u"pending", 0), 0);

  ASSERT_EQ(t->reset(o), 0);
  EXPECT_EQ(read<double>(o, kMoOptionSignificance), 0.05);
  EXPECT_EQ(read<uint8_t>(o, kMoOptionNotifyProgress), 1);
  EXPECT_EQ(read<MoProgressRoutine>(o, kMoOptionProgressRoutine), nullptr);
  EXPECT_EQ(read<int64_t>(o, kMoOptionHeldOut64), 0);
  // The dependent end is not among the cleared values.
  EXPECT_EQ(read<int64_t>(o, kMoOptionDependentEnd64), 12);
  EXPECT_EQ(read<int32_t>(o, kMoOptionSeasonLength), 41);  // from the settings again
  EXPECT_EQ(read<int32_t>(o, kMoOptionSelectionStatistic), 3);
  EXPECT_EQ(read<int32_t>(o, kMoOptionRunStatus), 0);
  // Not everything goes back to zero: this field's resting value is -1, so clearing the option
  // block alone would not be enough.
  EXPECT_EQ(state->options.engineField, -1);
  char16_t interval[23] = {};
  ASSERT_EQ(get(o, kMoOptionIntervalName, interval), 0);
  EXPECT_EQ(std::u16string(interval), u"OBS");
  EXPECT_EQ(read<uint8_t>(o, kMoOptionIntervalDomain), 'o');
  EXPECT_EQ(read<uint8_t>(o, kMoOptionIntervalKind), kIvlObs);
  MoObjectName kept = read<MoObjectName>(o, kMoOptionObjectName);
  EXPECT_EQ(std::u16string(kept.units, static_cast<size_t>(kept.length)), u"Ice");

  int32_t rows = 0;
  EXPECT_EQ(get(o, kMoOptionVariableTableRows, &rows), -4);
  EXPECT_EQ(rows, -1);
  EXPECT_EQ(state->variables->variableCount, 0);
  EXPECT_EQ(state->symbols->count, 0);
  EXPECT_EQ(state->dependent, nullptr);
  EXPECT_EQ(state->parameterSpecs, nullptr);
  EXPECT_EQ(state->parameterSpecCount, 0);
  EXPECT_EQ(state->inputCounters[0], 0);
  EXPECT_EQ(state->prepared + state->fitted + state->resultsAvailable, 0);
  EXPECT_EQ(state->runMode, 0);
  EXPECT_EQ(state->series[1].values, nullptr);
  // The extremes go back to opposite ends, largest at the bottom and smallest at the top, so the
  // first data length compared with them replaces both.
  EXPECT_EQ(state->largestDataLength, -2147483647);
  EXPECT_EQ(state->smallestDataLength, 2147483647);
  EXPECT_EQ(state->busyCount.tag, 3157);
  EXPECT_EQ(state->symbolFreeze.value, 0);
  MoResultSeries* series = nullptr;
  EXPECT_EQ(t->getSeries(o, 1, &series), -4);

  // The stores work again, from sequence 0.
  MoVariable* again = nullptr;
  ASSERT_EQ(t->addVariable(o, 1, u"Rain", 4, &again), 0);
  // Numbering starts over, so sequence numbers remembered from before a reset may now mean other
  // variables.
  EXPECT_EQ(again->sequence, 0);
  // The same name was declared before the reset; it is accepted again because the symbol store was
  // emptied.
  ASSERT_EQ(moDeclareSymbol(o, 1, u"SALES", 5), 0);
  ASSERT_EQ(t->addParameterSpec(o, &spec), 0);
  EXPECT_EQ(state->parameterSpecCount, 1);
}

TEST_F(ModelOptionsTest, ResetClearsTheOwnJournal) {
  TestModel* created = createModel(nullptr);
  ModelObject* o = &created->base;
  // Without settings there is no caller's sink, and the object has a journal of its own to clear.
  HostMessageSink* journal = moState(o)->ownJournal;
  ASSERT_NE(journal, nullptr);
  ASSERT_EQ(rtPrintMessage(journal, 2, u"pending", 0), 0);
  // Makes sure a message is really pending; otherwise the check after the reset would pass without
  // reset having done anything.
  ASSERT_NE(journal->hasMessages(journal), 0);
  ASSERT_EQ(o->operations->reset(o), 0);
  EXPECT_EQ(journal->hasMessages(journal), 0);
}

TEST_F(ModelOptionsTest, ResetWaitsWhileAResultCursorIsOpen) {
  // The cursor's block lives in the data pool that reset empties: reset refuses with -5 until
  // the cursor is released, then goes ahead.
  ModelObject* o = &createModel(nullptr)->base;
  MoResultCursor* cursor = nullptr;
  ASSERT_EQ(moOpenResultCursor(o, sizeof(MoResultCursor) + 16, &cursor), 0);
  EXPECT_EQ(o->operations->reset(o), -5);
  EXPECT_EQ(cursor->release(cursor), 0);
  // Opening the cursor raised the busy count and its release must bring it back to 0, since a
  // count left above that would block every later reset.
  EXPECT_EQ(moState(o)->busyCount.value, 0);
  EXPECT_EQ(o->operations->reset(o), 0);
}

// The snapshot switch opens the store once, reset keeps it open but empty, off deletes it.
class SnapshotOptionTest : public ModelOptionsTest {
 protected:
  void SetUp() override {
    ModelOptionsTest::SetUp();
    // The process id keeps test runs that share a temporary directory out of each other's files.
    folder_ = std::filesystem::temp_directory_path() /
              ("tidemark-option-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    host_->setText(u"TEMP_DIR", host::toUtf16(folder_.string()));
  }
  // The base goes first so that objects still holding a snapshot file are gone before the folder
  // is removed. With an error code remove_all reports a failure there instead of throwing.
  void TearDown() override {
    ModelOptionsTest::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::filesystem::path folder_;
};

TEST_F(SnapshotOptionTest, SwitchOpensOnceResetEmptiesAndOffDeletes) {
  ModelObject* o = model();
  ModelPrivateState* state = moState(o);
  EXPECT_EQ(read<uint8_t>(o, kMoOptionSnapshot), 0);
  // Any nonzero byte switches on: 7 is accepted and read back as 1.
  const uint8_t on = 7, off = 0;
  ASSERT_EQ(set(o, kMoOptionSnapshot, &on), 0);
  MoSnapshotStore* store = state->snapshots;
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(set(o, kMoOptionSnapshot, &on), 0);
  EXPECT_EQ(state->snapshots, store);  // opened once
  EXPECT_EQ(read<uint8_t>(o, kMoOptionSnapshot), 1);
  // The path is copied while the store exists, because switching off deletes the store along with
  // its name, and the file is looked for once more after that.
  const std::filesystem::path file(host::toUtf8(std::u16string(store->name)));
  EXPECT_TRUE(std::filesystem::exists(file));

  const char16_t* texts[4] = {u"a", u"b", u"c", u"d"};
  const int32_t lengths[4] = {1, 1, 1, 1};
  ASSERT_EQ(moWriteSnapshot(o, texts, lengths, 1.5), 0);
  EXPECT_EQ(std::filesystem::file_size(file), 176u);
  ASSERT_EQ(o->operations->reset(o), 0);
  // The same store with a file of 0 bytes: reset empties it in place, so a switch that was on
  // stays on and later snapshots go to the same file.
  EXPECT_EQ(state->snapshots, store);
  EXPECT_EQ(std::filesystem::file_size(file), 0u);

  ASSERT_EQ(set(o, kMoOptionSnapshot, &off), 0);
  EXPECT_EQ(state->snapshots, nullptr);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(read<uint8_t>(o, kMoOptionSnapshot), 0);
  ASSERT_EQ(set(o, kMoOptionSnapshot, &off), 0);  // off when off: nothing to do
}

}  // namespace
}  // namespace framework_test
