// The posterior analysis through the host output system, driven by a posterior sample table
// made from the stored chains of bayes_chain_reference.csv: the tables and their order, their
// columns, values against R (bayes_mcmc_reference.R; cor() and cov() of the same columns), the
// request checks, the fit and prior summaries, and a missing value in the sample.
#include "procs/limdep/bayes/posterior_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/output/output_system.h"
#include "procs/common/output_protocol.h"

namespace limdep {
namespace {

using Row = std::vector<std::string>;

// A posterior sample with the columns Iteration, the parameters, LogLike and LogPost.
struct Sample {
  // Owns the text that `pointers` refers to, while `table` refers to `values` and `pointers`. A
  // copied Sample would therefore still point into the buffers of its source, so the tests build
  // each one in place and pass only the address of its table.
  std::vector<std::string> names;
  std::vector<const char*> pointers;
  std::vector<double> values;
  BayesSampleTable table{};
  // `draws` holds one vector per parameter, in the order of `parameters`, all of the same length.
  // It must not be empty, because the row count is taken from its first vector.
  Sample(const std::vector<std::string>& parameters, const std::vector<std::vector<double>>& draws) {
    names.push_back("Iteration");
    for (const std::string& p : parameters) names.push_back(p);
    names.push_back("LogLike");
    names.push_back("LogPost");
    // The c_str() addresses are taken only once `names` is complete: a later push_back could move
    // the strings, and a short string kept inside its object would change address with it.
    for (const std::string& n : names) pointers.push_back(n.c_str());
    const size_t rows = draws[0].size();
    for (size_t i = 0; i < rows; ++i) {
      // Values are laid out row by row, and Iteration counts from 1. Parameters u and v with the
      // single draws 1.5 and 2.5 give 1, 1.5, 2.5, -10, -12, so column 0 is the iteration and the
      // parameters start at column 1.
      values.push_back(static_cast<double>(i + 1));
      for (const auto& d : draws) values.push_back(d[i]);
      // LogLike and LogPost are the same on every row. No expectation depends on them; they are
      // there to show that the tables leave out columns that are not parameters.
      values.push_back(-10);
      values.push_back(-12);
    }
    table.rowCount = static_cast<int64_t>(rows);
    table.columnCount = static_cast<int32_t>(names.size());
    table.chainCount = 1;
    // Set after the last push_back, since growth of `values` could move its buffer and leave this
    // pointer dangling.
    table.values = values.data();
    table.columnNames = pointers.data();
  }
};

// Returns the two columns of the file as two vectors of draws. A line without two numbers makes
// std::stod throw, which fails the calling test; a file that cannot be opened gives two empty
// chains.
std::vector<std::vector<double>> storedChains() {
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../procs/limdep/bayes_chain_reference.csv");
  std::vector<std::vector<double>> chains(2);
  std::string line;
  // Skips the header line, which std::stod could not convert.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::string a, b;
    std::getline(s, a, ',');
    std::getline(s, b, ',');
    chains[0].push_back(std::stod(a));
    chains[1].push_back(std::stod(b));
  }
  return chains;
}

// The default limits of -1e15 and 1e15 stand for no bound: the prior summary prints them as M and
// I, whereas limits such as 0.5 and 7 are printed as numbers. The hyperparameters are 0 and 1e6
// whatever the code.
PriorRecord prior(const std::string& name, int32_t code, double lower = -1e15,
                  double upper = 1e15) {
  // Zeroing the record leaves `fixed` at 0, so a prior counts as sampled unless a test says
  // otherwise. The name is copied without a terminator and its length travels in `nameLength`.
  PriorRecord p{};
  std::memcpy(p.name, name.data(), name.size());
  p.nameLength = static_cast<int32_t>(name.size());
  p.code = code;
  p.hyper1 = 0;
  p.hyper2 = 1e6;
  p.lower = lower;
  p.upper = upper;
  return p;
}

class BayesPosteriorPassTest : public ::testing::Test {
 protected:
  // Builds the chain from the pass to the test's vectors: sinks, output system, scope, host
  // vector, root and then the manager object, each step using what the earlier ones made. A failed
  // ASSERT here makes googletest skip the test body, though TearDown still runs.
  void SetUp() override {
    host::OutputSinks sinks;
    sinks.table = [this](host::ReportTable t) { tables.push_back(std::move(t)); };
    sinks.heading = [this](int32_t, const std::string& text) { headings.push_back(text); };
    system = std::make_unique<host::OutputSystem>(std::move(sinks));
    scope = std::make_unique<host::OutputSystem::Scope>(system.get());
    procs::procKeepHostVector(system->hostVector());
    ASSERT_EQ(hostOutputInit(&root, system->stepContext()), 0);
    procs::OutputRecords r;
    r.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "manager");
    // The null handle is a slot for the result: the create operation puts the new manager there,
    // and handleOf() reads it back after the dispatch.
    r.handle(kKeyNewObject, nullptr).integer(kKeyMessageGroup, 688);
    ASSERT_EQ(ucpDispatchObjectOp(root, nullptr, kOpCreate, r.size(), r.data()), 0);
    record.sink.manager = r.handleOf(kKeyNewObject);
    // Flattens a message to set/number followed by its arguments, each after a colon, so one
    // string comparison checks them all. Set 943, number 5915 with the arguments 300 and b becomes
    // "943/5915:300:b".
    record.sink.message = [this](int32_t set, int32_t number, const std::vector<std::string>& a) {
      std::string text = std::to_string(set) + "/" + std::to_string(number);
      for (const std::string& s : a) text += ":" + s;
      messages.push_back(text);
    };
    settings.aggregation = 0;
    for (double& v : settings.diagnosticReals) v = kRtMissing;
    // The record keeps the address of `settings`, not a copy, so a test may still change a setting
    // after SetUp and the run will see it.
    record.settings = &settings;
  }
  void TearDown() override {
    // The manager is released while the host vector is still installed and the output system still
    // exists; the members are destroyed only after TearDown returns.
    ucpReleaseObject(record.sink.manager);
    procs::procKeepHostVector(nullptr);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const host::ReportTable& t : tables) out.push_back(t.name);
    return out;
  }
  // Returns the first table of that name, as a reference into `tables` that ends when the vector
  // is cleared or grows. An absent name records a failure and yields an empty table, for which
  // cell() then reports the missing cell instead of reading past the end.
  const host::ReportTable& table(const std::string& name) const {
    for (const host::ReportTable& t : tables)
      if (t.name == name) return t;
    static const host::ReportTable none;
    ADD_FAILURE() << "no table " << name;
    return none;
  }
  // Requests the ten posterior tables but neither the prior nor the automatic summary. The order
  // of the assignments does not matter: `cov` is set before `corr`, yet Corr is written first.
  void everything() {
    PosteriorRequests& q = record.requests;
    q.postSummaries = q.postIntervals = q.cov = q.corr = q.geweke = q.mcse = true;
    q.autocorr = q.ess = q.heidelberger = q.raftery = true;
  }

  // Members are destroyed in reverse order, so `scope` goes before the `system` it was made from,
  // and both go before the vectors that the sinks write into.
  std::vector<host::ReportTable> tables;
  std::vector<std::string> headings, messages;
  std::unique_ptr<host::OutputSystem> system;
  std::unique_ptr<host::OutputSystem::Scope> scope;
  void* root = nullptr;
  BayesSettings settings{};
  PosteriorAnalysisRecord record;
};

// Converts the printed text of a cell back to a number, so comparisons see the rounding of the
// listing. A cell outside the table, or one such as "." that is not a number, records a failure
// and gives NAN, which also fails the caller's comparison.
double cell(const host::ReportTable& t, size_t row, size_t column) {
  if (row >= t.rows.size() || column >= t.rows[row].size()) {
    ADD_FAILURE() << t.name << " has no cell " << row << "," << column;
    return NAN;
  }
  try {
    return std::stod(t.rows[row][column]);
  } catch (...) {
    ADD_FAILURE() << t.name << " cell " << row << "," << column << ": " << t.rows[row][column];
    return NAN;
  }
}

TEST_F(BayesPosteriorPassTest, EveryTableInItsOrderWithRValues) {
  const auto chains = storedChains();
  Sample sample({"a", "b"}, chains);
  const std::vector<PriorRecord> priors = {prior("a", kPriorNormal), prior("b", kPriorNormal)};
  // The record stores addresses, so `sample` and `priors` have to outlive the run.
  record.sample = &sample.table;
  record.priors = priors.data();
  record.regularCount = 2;
  record.posteriorDrawCount = 5000;
  everything();
  EXPECT_EQ(ldvRunPosteriorAnalysis(record), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"PostSummaries", "PostIntervals", "Corr", "Cov",
                                               "MCSE", "AutoCorr", "Geweke", "Raftery",
                                               "Heidelberger", "ESS"}));
  EXPECT_EQ(headings, (std::vector<std::string>{"Posterior Diagnostics"}));
  const host::ReportTable& s = table("PostSummaries");
  EXPECT_EQ(s.columnNames, (Row{"Parameter", "N", "Mean", "StdDev", "P25", "P50", "P75"}));
  EXPECT_EQ(s.headers[4], "25%");
  EXPECT_EQ(s.columnTemplates, (Row{"", "", "", "", "Quantile", "Quantile", "Quantile"}));
  EXPECT_EQ(s.rows[0][0], "a");
  EXPECT_EQ(s.rows[0][1], "5000");
  EXPECT_NEAR(cell(s, 0, 2), 1.01662643286792, 1e-8);
  EXPECT_NEAR(cell(s, 1, 3), 1.33299118737517, 1e-8);
  const host::ReportTable& i = table("PostIntervals");
  EXPECT_EQ(i.columnNames,
            (Row{"Parameter", "Alpha", "CredibleLower", "CredibleUpper", "HPDLower", "HPDUpper"}));
  ASSERT_EQ(i.rows.size(), 2u);
  EXPECT_NEAR(cell(i, 0, 2), -2.219579456755, 1e-8);  // quantile type 2 at 0.025
  EXPECT_NEAR(cell(i, 0, 4), -2.14312491491, 1e-8);   // HPDinterval
  // R: cor(x), cov(x).
  const host::ReportTable& corr = table("Corr");
  EXPECT_EQ(corr.headers, (Row{"Parameter", "a", "b"}));
  EXPECT_NEAR(cell(corr, 1, 1), 0.0416271049276612, 1e-9);
  EXPECT_NEAR(cell(corr, 0, 1), 1, 1e-12);
  const host::ReportTable& cov = table("Cov");
  // Column 0 holds the row names.
  EXPECT_NEAR(cell(cov, 0, 1), 2.629103824874347, 1e-8);
  EXPECT_NEAR(cell(cov, 0, 2), 0.089971995830272, 1e-9);
  // The matrices agree with each other and with the summaries: the StdDev of b, 1.332991, squared
  // is 1.776866, and 0.089972 / sqrt(2.629104 * 1.776866) is the correlation 0.041627 checked
  // above.
  EXPECT_NEAR(cell(cov, 1, 2), 1.776865505619870, 1e-8);
  EXPECT_EQ(table("AutoCorr").columnNames, (Row{"Parameter", "Lag 1", "Lag 5", "Lag 10", "Lag 50"}));
  EXPECT_EQ(table("AutoCorr").columnTemplates, (Row{"", "Lag", "Lag", "Lag", "Lag"}));
  EXPECT_NEAR(cell(table("AutoCorr"), 0, 1), 0.792199657378443, 1e-8);
  EXPECT_EQ(table("ESS").columnNames, (Row{"Parameter", "ESS", "CorrTime", "Efficiency"}));
  // The tolerance is wider than for the other values because of the printed digits:
  // 653.442974082926 at ten significant digits is 653.4429741, already off by 1.7e-8.
  EXPECT_NEAR(cell(table("ESS"), 0, 1), 653.442974082926, 1e-6);
  EXPECT_EQ(table("Heidelberger").columnNames,
            (Row{"Parameter", "CVMStat", "CVMpValue", "StationarityTest", "Discarded",
                 "Halfwidth", "Mean", "RelHalfwidth", "HalfwidthTest"}));
  // The two chains fall on opposite sides of the stationarity test, so both values of the flag are
  // covered.
  EXPECT_EQ(table("Heidelberger").rows[0][3], "1");
  EXPECT_EQ(table("Heidelberger").rows[1][3], "0");
  EXPECT_EQ(table("Raftery").columnNames, (Row{"Parameter", "NBurn", "NTotal", "NMin", "DepFactor"}));
  EXPECT_EQ(table("Raftery").rows[0][2], "10295");
  EXPECT_EQ(table("Geweke").columnNames, (Row{"Parameter", "zScore", "pValue"}));
  EXPECT_EQ(table("MCSE").columnNames, (Row{"Parameter", "StdDev", "MCError", "Ratio"}));
  // The drifting chain has no negligible autocorrelation within 300 lags.
  EXPECT_NE(std::find(messages.begin(), messages.end(), "943/5915:300:b"), messages.end());
  // These two messages enclose the run; whatever the diagnostics report comes between them.
  EXPECT_EQ(messages.front(), "688/8007");
  EXPECT_EQ(messages.back(), "688/8008");
}

// A probit posterior sample that R's MCMCpack wrote (bayes_mcmcprobit_reference.R).
// The default requests (summaries and intervals, no diagnostics) print no empty Diagnostics
// heading.
TEST_F(BayesPosteriorPassTest, NoDiagnosticsNoDiagnosticsHeading) {
  const auto chains = storedChains();
  Sample sample({"a", "b"}, chains);
  const std::vector<PriorRecord> priors = {prior("a", kPriorNormal), prior("b", kPriorNormal)};
  record.sample = &sample.table;
  record.priors = priors.data();
  record.regularCount = 2;
  record.posteriorDrawCount = 5000;
  // The sample and priors are those of the full run above, so the absence of the heading follows
  // from the requests alone.
  record.requests.postSummaries = record.requests.postIntervals = true;
  EXPECT_EQ(ldvRunPosteriorAnalysis(record), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"PostSummaries", "PostIntervals"}));
  EXPECT_TRUE(headings.empty());
}

TEST_F(BayesPosteriorPassTest, ProbitSampleOfMcmcpackAgreesWithR) {
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../procs/limdep/bayes_mcmcprobit_chain.csv");
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> parameters = {"Intercept", "income",  "age",    "education",
                                               "youngkids", "oldkids", "foreign"};
  std::vector<std::vector<double>> draws(7);
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::string v;
    // Fields are assigned by position, so the columns of the file must stand in the order of
    // `parameters`.
    for (auto& d : draws) {
      std::getline(s, v, ',');
      d.push_back(std::stod(v));
    }
  }
  // Stops before any comparison when the file is absent or cut short.
  ASSERT_EQ(draws[0].size(), 3000u);
  Sample sample(parameters, draws);
  std::vector<PriorRecord> priors;
  for (const std::string& p : parameters) priors.push_back(prior(p, kPriorNormal));
  record.sample = &sample.table;
  record.priors = priors.data();
  record.regularCount = 7;
  record.posteriorDrawCount = 3000;
  record.requests.postSummaries = record.requests.postIntervals = true;
  record.requests.corr = record.requests.cov = record.requests.ess = true;
  ldvRunPosteriorAnalysis(record);
  const double mean[] = {6.4796061542133, -0.5134780674898, -0.312699723132998, 0.0213612082705046,
                         -0.788501121537674, -0.0117835257637513, 0.813267591108149};
  const double sd[] = {1.32799751542032, 0.126640718029396, 0.0529068804231015, 0.0177207990571626,
                       0.102355196170774, 0.0449095966353748, 0.120898977543302};
  const double p25[] = {5.55890923528, -0.60042652606, -0.348072295563, 0.00967131754816,
                        -0.856015312245, -0.0426333336076, 0.7350760278695};
  const double p75[] = {7.402049435585, -0.425726686794, -0.276017709088, 0.0326770188891,
                        -0.717681659554, 0.0190347250507, 0.8935168198655};
  const double hpdLower[] = {4.00516297681, -0.762199003223, -0.418813468932, -0.0125888071771,
                             -0.993689165834, -0.0975194708173, 0.577414838324};
  const double hpdUpper[] = {9.12527912968, -0.275463562632, -0.21274092806, 0.0568935904701,
                             -0.595011821523, 0.074776303178, 1.05025902767};
  // The last row of the matrix, foreign against each parameter, hence the closing 1. The last
  // entry of `cov7` is likewise the variance of foreign, 0.120899 squared.
  const double corr7[] = {-0.089286163900494, 0.0185309595352561, 0.0214851459350159,
                          0.409077243188176, -0.178473841440883, -0.0492794869053549, 1};
  const double cov7[] = {-0.0143352098474562, 0.000283722579702591, 0.000137427324226138,
                         0.000876417921142171, -0.00220854928083299, -0.000267564172388225,
                         0.0146165627710159};
  const double codaEss[] = {846.980816762389, 881.648488658449, 1134.55333704874, 1106.47194114565,
                            907.834632486224, 1230.64682195234, 1087.12204590459};
  // The listing shows nine decimals of a small value, ten significant digits of a larger one.
  const auto near = [](double a, double b) {
    const bool ok = std::fabs(a - b) <= 1e-9 * std::fabs(b) + 1e-9;
    if (!ok) ADD_FAILURE() << a << " against " << b;
    return ok;
  };
  const host::ReportTable& s = table("PostSummaries");
  const host::ReportTable& i = table("PostIntervals");
  for (size_t k = 0; k < 7; ++k) {
    SCOPED_TRACE(parameters[k]);
    EXPECT_TRUE(near(cell(s, k, 2), mean[k]));
    EXPECT_TRUE(near(cell(s, k, 3), sd[k]));
    EXPECT_TRUE(near(cell(s, k, 4), p25[k]));
    EXPECT_TRUE(near(cell(s, k, 6), p75[k]));
    EXPECT_TRUE(near(cell(i, k, 4), hpdLower[k]));
    EXPECT_TRUE(near(cell(i, k, 5), hpdUpper[k]));
    EXPECT_TRUE(near(cell(table("Corr"), 6, k + 1), corr7[k]));
    EXPECT_TRUE(near(cell(table("Cov"), 6, k + 1), cov7[k]));
    // coda's effective size takes an AR spectrum; ours sums the autocorrelations.
    EXPECT_NEAR(cell(table("ESS"), k, 1), codaEss[k], 0.25 * codaEss[k]);
  }
}

TEST_F(BayesPosteriorPassTest, RequestChecksAndDefaults) {
  std::vector<std::vector<double>> draws(1);
  for (int k = 0; k < 40; ++k) draws[0].push_back(std::sin(0.9 * k));
  Sample sample({"x"}, draws);
  // A request that is valid as it stands, so each case below fails only through its own change.
  PosteriorTableRequest base;
  base.sink = record.sink;
  base.sample = &sample.table;
  base.names = {"x"};
  base.postSummaries = true;
  struct Case {
    const char* what;
    std::function<void(PosteriorTableRequest&)> change;
    int32_t result;
  };
  // Codes 2 to 5 answer a request that lacks something essential, 61 to 64 an option value out of
  // range. The alpha and lag cases also switch on the table that uses the option. One bad entry
  // refuses the whole list: 0.5 is a valid percentile, but 1.5 beside it still gives 61.
  const Case cases[] = {
      {"no manager", [](PosteriorTableRequest& r) { r.sink.manager = nullptr; }, 2},
      {"no sample", [](PosteriorTableRequest& r) { r.sample = nullptr; }, 3},
      {"no parameters", [](PosteriorTableRequest& r) { r.names.clear(); }, 4},
      {"nothing asked", [](PosteriorTableRequest& r) { r.postSummaries = false; }, 5},
      {"percentile", [](PosteriorTableRequest& r) { r.percentiles = {0.5, 1.5}; }, 61},
      {"eqt alpha", [](PosteriorTableRequest& r) { r.postIntervals = true; r.eqtAlphas = {-0.1}; }, 62},
      {"hpd alpha", [](PosteriorTableRequest& r) { r.postIntervals = true; r.hpdAlphas = {2}; }, 63},
      {"lag", [](PosteriorTableRequest& r) { r.autocorr = true; r.lags = {1, -5}; }, 64},
      // A parameter the sample lacks is dropped; when it was the only one nothing is written.
      {"unknown name", [](PosteriorTableRequest& r) { r.names = {"y"}; }, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tables.clear();
    // A fresh copy for each case keeps one change from leaking into the next.
    PosteriorTableRequest r = base;
    c.change(r);
    EXPECT_EQ(bayWritePosteriorTables(r), c.result);
    EXPECT_TRUE(tables.empty());
  }
  // Defaults and ordering: percentiles as given are sorted, lags too, one alpha 0.05.
  PosteriorTableRequest r = base;
  r.names = {"y", "x"};
  r.percentiles = {0.975, 0.025, 0.5};
  r.postIntervals = true;
  r.autocorr = true;
  r.lags = {10, 1, 5};
  r.heidelberger = r.geweke = r.raftery = true;
  // The check edits the request in place: it drops y, sorts the lists and fills in the defaults.
  // The same object is then written, so a request that has been checked once must be accepted
  // again.
  EXPECT_EQ(bayCheckPosteriorOptions(r), 0);
  EXPECT_EQ(r.names, (std::vector<std::string>{"x"}));
  EXPECT_EQ(r.eqtAlphas, (std::vector<double>{0.05}));
  EXPECT_EQ(r.hwEpsilon, 0.1);
  EXPECT_EQ(r.gewekeLast, 0.5);
  EXPECT_EQ(r.rlProbability, 0.95);
  tables.clear();
  messages.clear();
  bayWritePosteriorTables(r);
  // Column names are the sorted fractions times 100 after a P: 0.025 becomes P2.5 and 0.5 becomes
  // P50.
  EXPECT_EQ(table("PostSummaries").columnNames,
            (Row{"Parameter", "N", "Mean", "StdDev", "P2.5", "P50", "P97.5"}));
  EXPECT_EQ(table("AutoCorr").columnNames, (Row{"Parameter", "Lag 1", "Lag 5", "Lag 10"}));
  EXPECT_EQ(table("PostIntervals").rows.size(), 1u);
  EXPECT_EQ(table("PostIntervals").rows[0][1], "0.05");
  // 40 draws are too few for the Raftery-Lewis run length: the footnote's case, message 5959.
  EXPECT_NE(std::find(messages.begin(), messages.end(), "943/5959:40:3746"), messages.end());
}

TEST_F(BayesPosteriorPassTest, IntervalRowsPairTheAlphaListsAndMissAnHpdPastTheEnd) {
  std::vector<std::vector<double>> draws(1);
  for (int k = 0; k < 40; ++k) draws[0].push_back(k);
  Sample sample({"x"}, draws);
  PosteriorTableRequest r;
  r.sink = record.sink;
  r.sample = &sample.table;
  r.names = {"x"};
  r.postIntervals = true;
  r.eqtAlphas = {0.2, 0.05};
  r.hpdAlphas = {0.05};
  EXPECT_EQ(bayWritePosteriorTables(r), 0);
  // Draws 0..39: equal-tail limits under definition 5 (R quantile type 2), HPD as coda gives
  // (HPDinterval: 0, 38); the second equal-tail alpha has no HPD partner.
  EXPECT_EQ(table("PostIntervals").rows,
            (std::vector<Row>{{"x", "0.05", "0.5", "38.5", "0", "38"},
                              {"x", "0.2", "3.5", "35.5", ".", "."}}));
}

TEST_F(BayesPosteriorPassTest, MissingDrawInTheMatrixPass) {
  std::vector<std::vector<double>> draws(2);
  for (int k = 0; k < 100; ++k) {
    draws[0].push_back(std::cos(0.3 * k));
    draws[1].push_back(k % 7);
  }
  // A single missing draw of v is enough to blank the whole correlation table, the entries of u
  // included, while the summaries drop just that draw and report N as 99.
  draws[1][2] = kRtMissing;
  Sample sample({"u", "v"}, draws);
  PosteriorTableRequest r;
  r.sink = record.sink;
  r.sample = &sample.table;
  r.names = {"u", "v"};
  r.corr = r.postSummaries = true;
  EXPECT_EQ(bayWritePosteriorTables(r), kPosteriorWarning);
  EXPECT_EQ(names(), (std::vector<std::string>{"PostSummaries", "Corr"}));
  // The row name is taken from the row itself, so only the two value cells are really compared.
  for (const Row& row : table("Corr").rows) EXPECT_EQ(row, (Row{row[0], ".", "."}));
  EXPECT_EQ(messages[0], "757/156:v:98");
  EXPECT_EQ(messages[1], "943/5110:v:1:99");
  EXPECT_EQ(table("PostSummaries").rows[1][1], "99");
}

TEST_F(BayesPosteriorPassTest, OneDrawAndAConstantParameterInTheMatrices) {
  // One observation: zero cross-products, so both matrices are zero.
  Sample one({"u", "v"}, {{1.5}, {2.5}});
  PosteriorTableRequest r;
  r.sink = record.sink;
  r.sample = &one.table;
  r.names = {"u", "v"};
  r.corr = r.cov = true;
  std::vector<double> corr, cov;
  // The matrix function is called directly here, so the test sets the column positions and the
  // observation count itself. Columns 1 and 2 are u and v, after Iteration at 0.
  r.columns = {1, 2};
  r.observations = 1;
  EXPECT_EQ(bayPosteriorMatrices(r, corr, cov), 0);
  // Only one triangle is stored, so two parameters give three entries: u with u, u with v, v with
  // v. A single observation yields zeros instead of a division by n - 1 = 0.
  EXPECT_EQ(corr, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(cov, (std::vector<double>{0, 0, 0}));
  // A constant parameter: its correlations and its diagonal are 0.
  Sample constant({"u", "v"}, {{1, 2, 4, 3}, {5, 5, 5, 5}});
  r.sample = &constant.table;
  r.observations = 4;
  // The vectors still hold the first result; three entries afterwards show that the call replaces
  // their contents and does not append.
  EXPECT_EQ(bayPosteriorMatrices(r, corr, cov), 0);
  EXPECT_EQ(corr, (std::vector<double>{1, 0, 0}));
  // The mean is 2.5 and the squared deviations 2.25, 0.25, 2.25 and 0.25 add up to 5, divided by n
  // - 1 = 3.
  EXPECT_NEAR(cov[0], 5.0 / 3, 1e-14);  // var(c(1, 2, 4, 3))
}

TEST_F(BayesPosteriorPassTest, FitPriorAndAutomaticSummaries) {
  const auto chains = storedChains();
  Sample sample({"a", "b"}, chains);
  std::vector<PriorRecord> priors = {prior("a", kPriorNormal), prior("Sigma", kPriorInverseGamma, 0),
                                     prior("b", kPriorGamma, 0.5, 7)};
  priors[1].fixed = 1;  // not sampled: in no table
  record.sample = &sample.table;
  record.priors = priors.data();
  // The two counts together cover the three entries of `priors`, the regular ones first and the
  // extra one after them. The fixed Sigma is included in the count although the sample has no such
  // column.
  record.regularCount = 2;
  record.extraCount = 1;
  record.posteriorDrawCount = 5000;
  settings.automaticMcmc = 1;
  settings.seventhSamplerFlag = 1;
  SamplerResultTable automatic;
  automatic.columns = {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10", "c11", "c12", "c13"};
  // Each value is its position plus one, so finding 13 in the last cell shows that no column was
  // lost or shifted.
  for (int k = 0; k < 13; ++k) automatic.values.push_back(k + 1);
  SamplerResultTable marginal;
  marginal.columns = {"LogML", "StdErr"};
  marginal.values = {-123.5, 0.25};
  record.autoMcmc = &automatic;
  record.marginalLikelihood = &marginal;
  record.requests.autoMcmcSummary = record.requests.priorSummaries = true;
  record.requests.postSummaries = true;
  settings.aggregation = 1;
  record.requests.geweke = true;  // aggregated chains: the diagnostics stay off
  EXPECT_EQ(ldvRunPosteriorAnalysis(record), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"AutoMcmcSummary", "LogMarginLike",
                                               "PriorSummaries", "PostSummaries"}));
  // The printed name is not the "c1" supplied in the input, so the table takes its column names
  // from its own definition.
  EXPECT_EQ(table("AutoMcmcSummary").columnNames[0], "Chain");
  EXPECT_EQ(table("AutoMcmcSummary").rows[0][12], "13");
  const host::ReportTable& p = table("PriorSummaries");
  EXPECT_EQ(p.columnNames, (Row{"Parameter", "Distribution", "Hyper1", "Hyper2", "Min", "Max"}));
  EXPECT_EQ(p.rows, (std::vector<Row>{{"a", "Normal", "0", "1000000", "M", "I"},
                                      {"b", "Gamma", "0", "1000000", "0.5", "7"}}));
  const host::ReportTable& s = table("PostSummaries");
  ASSERT_EQ(s.rows.size(), 2u);
  // Sigma lies between a and b in `priors`, so b in the second row shows that the fixed parameter
  // leaves no gap.
  EXPECT_EQ(s.rows[1][0], "b");
  // No posterior draws: only the automatic summary.
  tables.clear();
  // The sample table still holds its 5000 rows and the requests are unchanged, so it is this count
  // that turns off the other tables.
  record.posteriorDrawCount = 0;
  ldvRunPosteriorAnalysis(record);
  EXPECT_EQ(names(), (std::vector<std::string>{"AutoMcmcSummary"}));
}

}  // namespace
}  // namespace limdep
