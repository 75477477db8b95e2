// Tests of the threaded levelization: on a large data set with three CLASS variables (data,
// frequency and internal orders) the worker threads give the same levels, level order, raw
// values, combinations and continuous summaries as one thread, and both match the distinct
// values and tuples counted straight from the generated data; a value a worker cannot format
// ends the worker, and the one thread that collects again gives its blank level, saying
// nothing; a worker that fails (a trap, no memory) falls back to one thread with the same
// result and says so; thread options that cannot be read end
// the pass with 1012; the settings that switch the threaded form on or off.
#include "procs/limdep/levelization/levelize_threads.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "host/platform/host.h"
#include "procs/limdep/design/effect_table.h"
#include "procs/limdep/statements/effect_language.h"
#include "procs/limdep/levelization/levelize_context.h"
#include "runtime/host_binding.h"
#include "runtime/trap.h"
#include "support/tracking_pool.h"

namespace {

using limdep::LevelizeContext;

// The large check runs on 10^6 rows; the sanitizer builds, many times slower, take 2 * 10^5.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int64_t kLargeRows = 200000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int64_t kLargeRows = 200000;
#else
constexpr int64_t kLargeRows = 1000000;
#endif
#else
constexpr int64_t kLargeRows = 1000000;
#endif

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Columns: 1 A (text, 40 values and some blanks), 2 B (12 values and some missing), 3 C (250
// integer values), 4 f (FREQ 1..3), 5 x (continuous).
struct Data {
  std::vector<std::string> a;
  std::vector<double> b, c, f, x;
  int64_t row = -1;
};

Data generate(int64_t rows) {
  Data d;
  uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int64_t i = 0; i < rows; ++i) {
    const uint64_t r = next();
    d.a.push_back(r % 97 == 0 ? std::string() : "g" + std::to_string((r >> 8) % 40));
    d.b.push_back(r % 89 == 0 ? kNaN : 1.5 * static_cast<double>((r >> 16) % 12));
    // A skewed C: small values far more often, so that first appearances are spread out.
    const uint64_t u = (r >> 24) % 250;
    d.c.push_back(static_cast<double>(u * u / 250));
    d.f.push_back(static_cast<double>(1 + (r >> 40) % 3));
    d.x.push_back(static_cast<double>((r >> 44) % 1000) / 8.0 - 60.0);
  }
  return d;
}

limdep::LevelizeDataSource sourceOf(Data* data) {
  limdep::LevelizeDataSource s;
  s.context = data;
  s.rewind = [](void* c) { static_cast<Data*>(c)->row = -1; };
  s.next = [](void* c) -> int32_t {
    auto* d = static_cast<Data*>(c);
    return ++d->row < static_cast<int64_t>(d->a.size()) ? 1 : 0;
  };
  s.number = [](void* c, int32_t v) {
    const auto* d = static_cast<Data*>(c);
    const auto r = static_cast<size_t>(d->row);
    return v == 2 ? d->b[r] : v == 3 ? d->c[r] : v == 4 ? d->f[r] : d->x[r];
  };
  s.text = [](void* c, int32_t, const char** text) {
    const auto* d = static_cast<Data*>(c);
    const std::string& value = d->a[static_cast<size_t>(d->row)];
    *text = value.data();
    return static_cast<int32_t>(value.size());
  };
  return s;
}

bool variableInfo(void*, int32_t number, DesignVariable* entry) {
  if (number < 1 || number > 5) return false;
  static const char* const kNames[] = {"A", "B", "C", "f", "x"};
  entry->name = kNames[number - 1];
  entry->type = number == 1 ? 2 : 1;
  entry->length = 8;
  return true;
}
const DesignVariableSource kVariables{nullptr, variableInfo, nullptr};

// Settings read from a map (macro variables and system options alike).
struct Settings {
  std::map<std::string, double> values;
  static bool read(void* c, std::string_view name, double* value) {
    const auto& values = static_cast<Settings*>(c)->values;
    const auto at = values.find(std::string(name));
    if (at == values.end()) return false;
    *value = at->second;
    return true;
  }
};

// Effects A, B, A*B and C(B) and the continuous x under GLM coding, so that the levels and the
// observed combinations of every effect are collected.
struct Levelization {
  Levelization(Data* data, const Settings& settings, HostServices* host)
      : state(limdep::EffectHost{}, 20) {
    struct Item {
      const char* name;
      std::vector<int32_t> continuous, crossed, nested;
    };
    for (const Item& item : std::vector<Item>{{"A", {}, {0}, {}},
                                              {"B", {}, {1}, {}},
                                              {"A*B", {}, {0, 1}, {}},
                                              {"C(B)", {}, {2}, {1}},
                                              {"x", {0}, {}, {}}}) {
      limdep::EffectNode* node = limdep::effAllocEffect(state);
      node->name = item.name;
      node->continuousItems = item.continuous;
      node->crossItems = item.crossed;
      node->nestItems = item.nested;
      *state.chainTail = node;
      state.chainTail = &node->next;
    }
    DesignEffectRequest request;
    request.variables = &kVariables;
    request.classNumbers = {1, 2, 3};
    request.continuousNumbers = {5};
    request.parseState = &state;
    EXPECT_EQ(effBuildDesignEffects(&design, request), 0);
    const char orders[] = {kLevelOrderData, kLevelOrderFrequency, kLevelOrderInternal};
    for (size_t i = 0; i < 3; ++i) design.classTable[i].levels.orderCode = orders[i];
    context.source = sourceOf(data);
    context.freqVariable = 4;
    context.pool = pool.pool();
    context.tree = LevelTreeServices{pool.pool(), nullptr, nullptr};
    context.design = &design;
    this->settings = settings;
    context.settings =
        limdep::LevelizeSettings{&this->settings, Settings::read, Settings::read, host};
  }

  limdep::EffectParseState state;
  test_support::TrackingPool pool;
  DesignRowSpec design;
  LevelizeContext context;
  Settings settings;
};

// What a levelization produced, in a form that compares whole.
struct Outcome {
  std::vector<std::vector<std::string>> levels;  // per CLASS variable, in level order
  std::vector<std::vector<std::string>> raws;    // raw values, as text
  std::vector<std::vector<int32_t>> combinations;
  std::vector<int32_t> combinationCounts;
  std::vector<std::pair<double, double>> summaries;
  int32_t columns = 0;
};

Outcome outcomeOf(const Levelization& run) {
  Outcome o;
  for (const DesignVariable& v : run.design.classTable) {
    std::vector<std::string> texts, raws;
    for (int32_t k = 0; k < v.levels.levelCount; ++k) {
      texts.emplace_back(v.levels.levelTexts[k], static_cast<size_t>(v.levelWidth));
      const LevelRawValue& raw = v.levels.rawValues[k];
      raws.push_back(v.type == 1 ? std::to_string(raw.number)
                                 : std::string(raw.characters, static_cast<size_t>(raw.length)));
    }
    o.levels.push_back(texts);
    o.raws.push_back(raws);
  }
  o.combinations = run.context.combinations;
  o.combinationCounts = run.context.combinationCounts;
  for (const limdep::ContinuousSummary& s : run.context.summaries)
    o.summaries.emplace_back(s.centre, s.halfRange);
  o.columns = run.design.columnTotal;
  return o;
}

void expectSame(const Outcome& got, const Outcome& want, const std::string& what) {
  EXPECT_EQ(got.levels, want.levels) << what;
  EXPECT_EQ(got.raws, want.raws) << what;
  EXPECT_EQ(got.combinations, want.combinations) << what;
  EXPECT_EQ(got.combinationCounts, want.combinationCounts) << what;
  EXPECT_EQ(got.summaries, want.summaries) << what;
  EXPECT_EQ(got.columns, want.columns) << what;
}

class LevelizeThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::HostOptions options;
    options.readEnvironment = false;
    host_ = host::Host::create(options);
    services_ = host_->services();
    rtBindHost(services_);  // the workers' trap frames
  }
  void TearDown() override { rtBindHost(nullptr); }

  std::unique_ptr<host::Host> host_;
  HostServices* services_ = nullptr;
};

const Settings kThreaded{{{"_testthread", 1}, {"THREADS", 1}, {"CPUCOUNT", 4}}};  // 8 workers

TEST_F(LevelizeThreadsTest, ThreadedLevelizationEqualsOneThreadOnALargeDataSet) {
  Data data = generate(kLargeRows);
  Levelization one(&data, Settings{}, services_);
  ASSERT_EQ(limdep::zlevrgi(&one.context), limdep::kLevelizeOk);
  EXPECT_EQ(one.context.threadedCollections, 0);
  Levelization threaded(&data, kThreaded, services_);
  ASSERT_EQ(limdep::zlevrgi(&threaded.context), limdep::kLevelizeOk);
  EXPECT_EQ(threaded.context.threadedCollections, 3);  // levels and combinations on workers
  const Outcome want = outcomeOf(one);
  expectSame(outcomeOf(threaded), want, "threaded");

  // Counted straight from the data: the rows with every CLASS value and x present are used
  // (effect 0 is the intercept, then A, B, A*B, C(B)).
  std::set<std::string> a;
  std::set<double> b, c;
  std::set<std::pair<std::string, double>> ab;
  std::set<std::pair<double, double>> cb;
  for (size_t r = 0; r < data.a.size(); ++r) {
    if (data.a[r].empty() || std::isnan(data.b[r])) continue;
    a.insert(data.a[r]);
    b.insert(data.b[r]);
    c.insert(data.c[r]);
    ab.emplace(data.a[r], data.b[r]);
    cb.emplace(data.c[r], data.b[r]);
  }
  ASSERT_EQ(want.levels.size(), 3u);
  EXPECT_EQ(want.levels[0].size(), a.size());
  EXPECT_EQ(want.levels[1].size(), b.size());
  EXPECT_EQ(want.levels[2].size(), c.size());
  EXPECT_EQ(want.combinationCounts[3], static_cast<int32_t>(ab.size()));
  EXPECT_EQ(want.combinationCounts[4], static_cast<int32_t>(cb.size()));
  // Internal order of C: ascending values.
  for (size_t k = 1; k < want.raws[2].size(); ++k)
    EXPECT_LT(std::stod(want.raws[2][k - 1]), std::stod(want.raws[2][k]));
}

TEST_F(LevelizeThreadsTest, SettingsSwitchTheThreadedFormAndFailuresFallBackToOneThread) {
  Data data = generate(20000);
  // A format that cannot write C = 16: the worker that meets it ends and one thread collects
  // the levels again (the combinations, which read level indices, stay on the workers).
  const limdep::LevelFormatRoutine refuses = [](void* context, const DesignVariable& variable,
                                                double number, const char* text, int32_t length,
                                                char* out, int32_t capacity) -> int32_t {
    if (variable.name == "C" && number == 16) return -1;
    return limdep::effDefaultLevelFormat(context, variable, number, text, length, out, capacity);
  };
  // A format that raises a trap on C = 16 when it runs on a worker: the worker's own frame takes
  // the trap and one thread does the work again.
  static std::thread::id mainThread;
  mainThread = std::this_thread::get_id();
  const limdep::LevelFormatRoutine trapsOnWorkers =
      [](void* context, const DesignVariable& variable, double number, const char* text,
         int32_t length, char* out, int32_t capacity) -> int32_t {
    if (variable.name == "C" && number == 16 && std::this_thread::get_id() != mainThread)
      rtRaiseTrap(kTrapFloatOverflow);
    return limdep::effDefaultLevelFormat(context, variable, number, text, length, out, capacity);
  };
  const limdep::LevelFormatRoutine plain = limdep::effDefaultLevelFormat;
  struct Case {
    std::string what;
    Settings settings;
    bool withHost;
    limdep::LevelFormatRoutine format;     // of the run under test
    limdep::LevelFormatRoutine oneFormat;  // of the one-thread run it is compared with
    int32_t collections;
  };
  const std::vector<Case> cases = {
      {"threaded", kThreaded, true, plain, plain, 3},
      {"pass variable",
       {{{"_testthreadzlev", 1}, {"THREADS", 1}, {"CPUCOUNT", 1}}},
       true,
       plain,
       plain,
       3},
      {"variable zero",
       {{{"_testthread", 0}, {"THREADS", 1}, {"CPUCOUNT", 4}}},
       true,
       plain,
       plain,
       0},
      {"THREADS off",
       {{{"_testthread", 1}, {"THREADS", 0}, {"CPUCOUNT", 4}}},
       true,
       plain,
       plain,
       0},
      {"no host", kThreaded, false, plain, plain, 0},
      {"format fails on a worker", kThreaded, true, refuses, refuses, 2},
      {"trap on a worker", kThreaded, true, trapsOnWorkers, plain, 2},
  };
  for (const Case& c : cases) {
    Levelization one(&data, Settings{}, services_);
    Levelization run(&data, c.settings, c.withHost ? services_ : nullptr);
    one.context.format = c.oneFormat;
    run.context.format = c.format;
    ASSERT_EQ(limdep::zlevrgi(&one.context), limdep::kLevelizeOk) << c.what;
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk) << c.what;
    EXPECT_EQ(run.context.threadedCollections, c.collections) << c.what;
    expectSame(outcomeOf(run), outcomeOf(one), c.what);
  }
}

// What a levelization reported: messages (set, number, argument) and internal errors.
struct Reports {
  std::vector<std::tuple<int32_t, int32_t, std::string>> messages;
  std::vector<std::string> internalErrors;
  static void message(void* c, int32_t set, int32_t number, const char* argument, int32_t length) {
    static_cast<Reports*>(c)->messages.emplace_back(
        set, number, argument != nullptr ? std::string(argument, static_cast<size_t>(length)) : "");
  }
  static void internalError(void* c, const char* text) {
    static_cast<Reports*>(c)->internalErrors.emplace_back(text);
  }
};

// The format the failure cases run under: on a worker thread it fails as the case says at C =
// 16 (main thread: never), so that the one-thread fallback reads everything with no failure.
enum class WorkerFault { kNone, kNoMemory, kTrap };
WorkerFault gFault = WorkerFault::kNone;
uint32_t gTrapNumber = 0;
std::thread::id gMainThread;

int32_t faultyFormat(void* context, const DesignVariable& variable, double number, const char* text,
                     int32_t length, char* out, int32_t capacity) {
  if (variable.name == "C" && number == 16 && std::this_thread::get_id() != gMainThread) {
    if (gFault == WorkerFault::kNoMemory) throw std::bad_alloc();
    if (gFault == WorkerFault::kTrap) rtRaiseTrap(gTrapNumber);
  }
  return limdep::effDefaultLevelFormat(context, variable, number, text, length, out, capacity);
}

TEST_F(LevelizeThreadsTest, FailuresOfTheThreadedFormAreReportedWithTheirStatus) {
  Data data = generate(20000);
  gMainThread = std::this_thread::get_id();
  using Message = std::tuple<int32_t, int32_t, std::string>;
  struct Case {
    std::string what;
    Settings settings;
    WorkerFault fault;
    uint32_t trapNumber;
    int32_t status;  // of zlevrgi
    std::vector<std::string> internalErrors;
    std::vector<Message> messages;
    int32_t designStatus;
    int32_t collections;
  };
  const std::vector<Case> cases = {
      {"THREADS unreadable",
       {{{"_testthread", 1}, {"CPUCOUNT", 4}}},
       WorkerFault::kNone,
       0,
       1012,
       {"problem with global threads option"},
       {},
       0,
       0},
      {"CPUCOUNT missing",
       {{{"_testthread", 1}, {"THREADS", 1}, {"CPUCOUNT", kNaN}}},
       WorkerFault::kNone,
       0,
       1012,
       {"problem with global cpucount option"},
       {},
       0,
       0},
      {"threads off: the options are not read",
       {{{"_testthread", 0}}},
       WorkerFault::kNone,
       0,
       0,
       {},
       {},
       0,
       0},
      {"worker out of memory",
       kThreaded,
       WorkerFault::kNoMemory,
       0,
       0,
       {},
       {{174, 66, ""}, {174, 56, "8"}},
       1012,
       2},
      {"worker trap (overflow)",
       kThreaded,
       WorkerFault::kTrap,
       kTrapFloatOverflow,
       0,
       {},
       {{174, 66, ""}, {174, 55, "8"}},
       1012,
       2},
      {"worker trap number 0",
       kThreaded,
       WorkerFault::kTrap,
       0,
       0,
       {},
       {{174, 66, ""}, {174, 43, "8"}},
       1012,
       2},
      {"worker trap number 8",
       kThreaded,
       WorkerFault::kTrap,
       8,
       0,
       {},
       {{174, 66, ""}, {174, 51, "8"}},
       1012,
       2},
      {"worker trap number 9",
       kThreaded,
       WorkerFault::kTrap,
       9,
       0,
       {},
       {{174, 66, ""}, {174, 55, "8"}},
       1012,
       2},
      {"worker trap number 12",
       kThreaded,
       WorkerFault::kTrap,
       12,
       0,
       {},
       {{174, 66, ""}, {174, 54, "8"}},
       1012,
       2},
  };
  Levelization one(&data, Settings{}, services_);
  ASSERT_EQ(limdep::zlevrgi(&one.context), limdep::kLevelizeOk);
  const Outcome want = outcomeOf(one);
  for (const Case& c : cases) {
    gFault = c.fault;
    gTrapNumber = c.trapNumber;
    Reports reports;
    Levelization run(&data, c.settings, services_);
    run.context.format = faultyFormat;
    run.context.messages = LevelMessageSink{&reports, Reports::message};
    run.context.tree.context = &reports;
    run.context.tree.reportInternalError = Reports::internalError;
    EXPECT_EQ(limdep::zlevrgi(&run.context), c.status) << c.what;
    EXPECT_EQ(reports.internalErrors, c.internalErrors) << c.what;
    EXPECT_EQ(reports.messages, c.messages) << c.what;
    EXPECT_EQ(run.design.status, c.designStatus) << c.what;
    EXPECT_EQ(run.context.threadedCollections, c.collections) << c.what;
    if (c.status == 0) expectSame(outcomeOf(run), want, c.what);
  }
  gFault = WorkerFault::kNone;
}

TEST_F(LevelizeThreadsTest, RawValueLevelsOfAThreadedPassGiveTheSameEvaluation) {
  Data data = generate(30000);
  Data copy = data;  // each run reads its own rows
  Levelization one(&data, Settings{}, services_);
  Levelization threaded(&copy, kThreaded, services_);
  ASSERT_EQ(limdep::zlevrgi(&one.context), limdep::kLevelizeOk);
  ASSERT_EQ(limdep::zlevrgi(&threaded.context), limdep::kLevelizeOk);
  EXPECT_TRUE(one.context.rawLevels.empty());
  ASSERT_EQ(threaded.context.rawLevelsDesign, &threaded.design);
  ASSERT_EQ(threaded.context.rawLevels.size(), 3u);

  // Each raw value the workers saw maps to the level its formatted text is, found here by
  // formatting it again and searching the level texts.
  for (size_t i = 0; i < 3; ++i) {
    const DesignVariable& variable = threaded.design.classTable[i];
    EXPECT_FALSE(threaded.context.rawLevels[i].empty()) << i;
    for (const auto& [key, level] : threaded.context.rawLevels[i]) {
      double number = 0;
      if (variable.type == 1) std::memcpy(&number, key.data(), sizeof number);
      std::string scratch;
      std::string text(static_cast<size_t>(variable.levelWidth), ' ');
      limdep::effFormatClassValue(threaded.context, variable, number, key.data(),
                                  static_cast<int32_t>(key.size()), &scratch, text.data());
      EXPECT_EQ(level, effFindLevelByText(&variable.levels, text.data())) << i;
    }
  }
  // Row by row the evaluation through the raw values gives the one-thread levels, cells and
  // statuses, and formats only the values no worker saw (rows that added no level).
  static int64_t formatted = 0;
  const limdep::LevelFormatRoutine counting = [](void* context, const DesignVariable& variable,
                                                 double number, const char* text, int32_t length,
                                                 char* out, int32_t capacity) -> int32_t {
    ++formatted;
    return limdep::effDefaultLevelFormat(context, variable, number, text, length, out, capacity);
  };
  for (Levelization* run : {&one, &threaded}) {
    run->context.format = counting;
    run->context.source.rewind(run->context.source.context);
  }
  int64_t formattedOne = 0;
  int64_t formattedThreaded = 0;
  double responses[1];
  double weight = 0, frequency = 0, frequencyOne = 0;
  int64_t rows = 0;
  while (one.context.source.next(one.context.source.context) != 0) {
    ASSERT_NE(threaded.context.source.next(threaded.context.source.context), 0);
    formatted = 0;
    const int32_t want = limdep::zcywf(&one.context, responses, &weight, &frequencyOne);
    formattedOne += formatted;
    formatted = 0;
    const int32_t got = limdep::zcywf(&threaded.context, responses, &weight, &frequency);
    formattedThreaded += formatted;
    ASSERT_EQ(got, want) << rows;
    ASSERT_EQ(threaded.context.rows.levelIndex, one.context.rows.levelIndex) << rows;
    ASSERT_EQ(frequency, frequencyOne) << rows;
    for (size_t e = 0; e < one.design.cells.size(); ++e)
      ASSERT_EQ(threaded.design.cells[e].combination, one.design.cells[e].combination) << rows;
    ++rows;
  }
  EXPECT_EQ(rows, 30000);
  // The one-thread evaluation formats every character value and each distinct numeric value
  // (by its bits) once.
  std::set<uint64_t> distinctB, distinctC;
  for (size_t r = 0; r < data.b.size(); ++r) {
    distinctB.insert(std::bit_cast<uint64_t>(data.b[r]));
    distinctC.insert(std::bit_cast<uint64_t>(data.c[r]));
  }
  EXPECT_EQ(formattedOne,
            rows + static_cast<int64_t>(distinctB.size()) + static_cast<int64_t>(distinctC.size()));
  EXPECT_LT(formattedThreaded, rows / 10);
}

}  // namespace
