// Tests of the score documents: the element texts (stored forecasts, the ARIMA recursion state,
// the model code) and whole documents written by a session for its chosen model: well-formed
// XML that the spec service classes as a score document, read back through an XMLIS reader,
// doubles that come back with the same bits, escaped names, and the sink's failures.
// Numbers written with 17 significant digits are python3's "%.17g" % x.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "manager/manager_extension.h"
#include "manager/score_sink.h"
#include "manager/score_texts.h"
#include "manager/ucm_score.h"
#include "manager_run_fixture.h"
#include "runtime/missing.h"
#include "runtime/text_buffer.h"
#include "score/item_store.h"
#include "spec/spec_node.h"
#include "spec/spec_records.h"
#include "spec/spec_service.h"
#include "spec/xml_support.h"
#include "support/example_data.h"
#include "tidemark/host/container_abi.h"
#include "tidemark/host/service_loading.h"
#include "xmlis_reader.h"

namespace {

using xmlis_test::Element;

// Fixture for tests that call the element writers directly. The writers allocate their text from
// pool_, and take copies it and gives it back to the same pool, so a test handles ordinary strings
// and frees nothing itself.
class ScoreTextTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const unsigned char record[24] = {};
    pool_ = services_->createPool(services_, record, nullptr, nullptr);
  }
  // The pool was made by the base fixture's services_, so it is released before the base is torn
  // down, in the reverse of the order in SetUp.
  void TearDown() override {
    pool_->release(pool_);
    HostTest::TearDown();
  }
  // The text of a writer's call (made first: the arguments' order of evaluation is not fixed).
  template <typename Call>
  std::u16string take(Call call) {
    char16_t* text = nullptr;
    int64_t length = 0;
    EXPECT_EQ(call(&text, &length), 0);
    if (text == nullptr) return u"<none>";
    std::u16string out(text, static_cast<size_t>(length));
    pool_->free(pool_, text);
    return out;
  }
  HostPool* pool_ = nullptr;
};

// The first seven arguments fill one character each, though not by one common rule. In the fifth
// case 35 gives Z but 36 gives 0. The third argument has its own mapping: 22 gives K, where base
// 36 would give M, and 18 gives 0. The fifth argument swaps 1 and 2. The ninth and tenth take two
// base-36 digits each: 37 is 1 x 36 + 1, so "11", 1295 is 35 x 36 + 35, so "ZZ", and 1296 no
// longer fits and gives "00". Six zeros complete the 18 characters.
TEST_F(ScoreTextTest, ModelCodes) {
  struct Case {
    std::array<int32_t, 10> args;
    const char* code;
  } cases[] = {
      {{1, 0, 7, 3, 2, 2, 2, 0, 0, 0}, "107011100000000000"},   // an ARIMA score
      {{1, 0, 28, 3, 2, 2, 2, 0, 0, 0}, "10Q011100000000000"},  // the whole document
      {{1, 0, 22, 3, 2, 2, 2, 0, 0, 0}, "10K011100000000000"},  // UCM
      {{1, 0, 26, 3, 2, 2, 2, 0, 0, 0}, "10O011100000000000"},  // combination
      {{35, 36, 18, 4, 1, 0, 2, 9, 37, 1296}, "Z00320161100000000"},
      {{0, 1, 10, 1, 1, 1, 1, 5, 1295, 0}, "01A12225ZZ00000000"},
  };
  for (const Case& c : cases) {
    // Exactly 18 characters with no room for a terminator, so the string below is built with an
    // explicit length.
    char code[18];
    const auto& a = c.args;
    moModelCode({a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]}, code);
    EXPECT_EQ(std::string(code, 18), c.code);
  }
}

TEST_F(ScoreTextTest, StoredForecastsHoldWhatIsGivenWithSeventeenDigits) {
  char16_t* text = nullptr;
  int64_t length = 0;
  const double predicted[] = {0.1, 123456.789, -2.5e-300};
  const double upper[] = {1.0, kRtMissing, 3.0};
  MgrStoredForecasts in;
  // Standard errors and lower limits are not set, and the text has no elements for them: an absent
  // array is skipped, while a missing value inside a given array is written as ".". Trailing zeros
  // are dropped, so 1.0 becomes "1" while 0.1 shows all of its 17 digits.
  in.count = 3;
  in.predicted = predicted;
  in.upper = upper;
  EXPECT_EQ(take([&](char16_t** t, int64_t* n) { return mgrWriteEsmScore(pool_, in, t, n); }),
            u"<ESMScore lead=\"3\" version=\"1.0\">\n"
            // python3: "%.17g" % 0.1, "%.17g" % 123456.789, "%.17g" % -2.5e-300
            u"<Predicted index=\"0\" value=\"0.10000000000000001\"/>\n"
            u"<Predicted index=\"1\" value=\"123456.789\"/>\n"
            u"<Predicted index=\"2\" value=\"-2.5e-300\"/>\n"
            u"<UpperCL index=\"0\" value=\"1\"/>\n"
            u"<UpperCL index=\"1\" value=\".\"/>\n"
            u"<UpperCL index=\"2\" value=\"3\"/>\n"
            u"</ESMScore>\n");
  // Count 0 with every array: the tags alone; the other element names; a bad element type.
  in.count = 0;
  in.standardErrors = in.lower = predicted;
  in.elementType = kScoreElementIdm;
  EXPECT_EQ(take([&](char16_t** t, int64_t* n) { return mgrWriteEsmScore(pool_, in, t, n); }),
            u"<IDMScore lead=\"0\" version=\"1.0\">\n</IDMScore>\n");
  // An element type outside the known ones is refused, and the caller is left with a null text and
  // length 0, so there is nothing to give back to the pool.
  in.elementType = 3;
  EXPECT_EQ(mgrWriteEsmScore(pool_, in, &text, &length), kScoreBadElement);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(length, 0);
}

TEST_F(ScoreTextTest, ArimaxScoreWritesTheStateAndEscapesSymbols) {
  double ar[] = {1.0, -0.5};
  double ma[] = {1.0};
  double noise[] = {0.25, -0.125};
  double state[] = {1.5, 2.5};
  // Stored row by row: element (0,0) is 1, (1,0) is 0.5 and (1,1) is 2. An order of 2 therefore
  // needs 2 x 3 / 2 = 3 values, which appear in full as LastStateCov, while LastStateV stops after
  // the first two.
  double covariance[] = {1.0, 0.5, 2.0};  // packed lower triangle of a 2 x 2 matrix
  int32_t lags[] = {12};
  ResponseState response{};
  // The members are the transform's code, its parameter and its option. Code 1 is written as LOG
  // and option 2 as MEAN; the inputs' zeros further down give NONE for both. The missing parameter
  // becomes ".".
  response.transform = {1, kRtMissing, 2};
  response.differencingLags = lags;
  response.differencingLagCount = 1;
  response.arPolynomial = ar;
  // A polynomial of degree d holds d + 1 coefficients, the constant term included, so degree 1
  // reads two values from ar and degree 0 reads one from ma. That leaves -1 as the mark for no
  // polynomial at all.
  response.arMaxDegree = 1;
  response.maPolynomial = ma;
  response.maMaxDegree = 0;
  response.errorVariance = 0.75;
  response.noise = noise;
  response.numNoise = 2;
  response.order = 2;
  response.lastState = state;
  response.lastStateV = covariance;
  response.steady = 1;
  double numerator[] = {3.0};
  InputState input{};
  input.transform = {0, kRtMissing, 0};
  input.backshift = 2;
  input.numPolynomial = numerator;
  input.numMaxDegree = 0;
  input.denMaxDegree = -1;  // no denominator: no element
  // In order: the response, the number of inputs, the inputs and the method, where 1 is written as
  // ML. The inputs are attached on a later line, once their array exists.
  ArimaScoreState s{&response, 2, nullptr, 1};
  InputState inputs[2] = {input, input};
  s.inputs = inputs;
  // The series hold history before the forecasts. With first = 2 and lead = 2 the writer must take
  // positions 2 and 3, that is 7.5 and 8.5, and number them again from 0; a 9 in the text would
  // mean that it started at the beginning of the array.
  const double future0[] = {9, 9, 7.5, 8.5};
  const double* series[] = {future0, future0};
  const int32_t flags[] = {1, 0};  // the second input's values go elsewhere
  // The dependent variable's name comes first, so input i has the name at i + 1. The middle name
  // contains the four characters that must be escaped inside a quoted attribute: &, <, > and the
  // double quote.
  const std::u16string_view symbols[] = {u"y", u"a&b<\"c\">", u"x2"};
  MgrArimaxScoreInput in;
  in.state = &s;
  in.inputSeries = series;
  in.inputFlags = flags;
  in.first = 2;
  in.lead = 2;
  in.symbols = symbols;
  char16_t* text = nullptr;
  int64_t length = 0;
  const std::u16string got =
      take([&](char16_t** t, int64_t* n) { return mgrWriteArimaxScore(pool_, in, t, n); });
  // Both inputs are copies of one state, so their expected texts differ only in the index. The #
  // holds its place, and indexed puts the digit into a copy, leaving this text unchanged for the
  // next call.
  const std::u16string inputState =
      u"<InputState Index=\"#\" Center=\"0\" Backshift=\"2\">\n"
      u"<Transformation transform=\"NONE\" parameter=\".\" option=\"NONE\"/>\n"
      u"<NumPolynomial MaxDegree=\"0\">\n<Coefficient Index=\"0\" Value=\"3\"/>\n"
      u"</NumPolynomial>\n</InputState>\n";
  auto indexed = [&](char16_t i) {
    std::u16string t = inputState;
    t[t.find(u'#')] = i;
    return t;
  };
  EXPECT_EQ(got,
            u"<ARIMAXScore Method=\"ML\" NumInputs=\"2\" lead=\"2\" version=\"1.0\">\n"
            u"<ResponseState Center=\"0\" ErrorVariance=\"0.75\" Mu=\"0\" Steady=\"1\" "
            u"Kalman=\"0\">\n"
            u"<Transformation transform=\"LOG\" parameter=\".\" option=\"MEAN\"/>\n"
            u"<DifferenceList Number=\"1\">\n<Difference Index=\"0\" Value=\"12\"/>\n"
            u"</DifferenceList>\n"
            u"<ARPolynomial MaxDegree=\"1\">\n<Coefficient Index=\"0\" Value=\"1\"/>\n"
            u"<Coefficient Index=\"1\" Value=\"-0.5\"/>\n</ARPolynomial>\n"
            u"<MAPolynomial MaxDegree=\"0\">\n<Coefficient Index=\"0\" Value=\"1\"/>\n"
            u"</MAPolynomial>\n"
            u"<Noise NumNoise=\"2\">\n<Coefficient Index=\"0\" Value=\"0.25\"/>\n"
            u"<Coefficient Index=\"1\" Value=\"-0.125\"/>\n</Noise>\n"
            u"<State Order=\"2\">\n<LastState Index=\"0\" Value=\"1.5\"/>\n"
            u"<LastState Index=\"1\" Value=\"2.5\"/>\n"
            // LastStateV as every reader takes it (order values), then the whole triangle.
            u"<LastStateV Index=\"0\" Value=\"1\"/>\n<LastStateV Index=\"1\" Value=\"0.5\"/>\n"
            u"<LastStateCov Index=\"0\" Value=\"1\"/>\n"
            u"<LastStateCov Index=\"1\" Value=\"0.5\"/>\n"
            u"<LastStateCov Index=\"2\" Value=\"2\"/>\n</State>\n"
            u"</ResponseState>\n" +
                indexed(u'0') + indexed(u'1') +
                u"<FutureInput numInputs=\"2\" lead=\"2\">\n"
                u"<InputSymbol TF=\"0\" symbol=\"a&amp;b&lt;&quot;c&quot;&gt;\"/>\n"
                u"<InputSymbol TF=\"1\" symbol=\"x2\"/>\n"
                u"<FutureValue TF=\"0\" index=\"0\" value=\"7.5\"/>\n"
                u"<FutureValue TF=\"0\" index=\"1\" value=\"8.5\"/>\n"
                u"</FutureInput>\n</ARIMAXScore>\n");
  // Without a response state only the inputs; a method outside 0..2 writes nothing.
  s.response = nullptr;
  // With no inputs the FutureInput element disappears as well, although in still holds series,
  // flags and names: the count in the state decides. The root keeps its lead of 2.
  s.inputCount = 0;
  EXPECT_EQ(take([&](char16_t** t, int64_t* n) { return mgrWriteArimaxScore(pool_, in, t, n); }),
            u"<ARIMAXScore Method=\"ML\" NumInputs=\"0\" lead=\"2\" version=\"1.0\">\n"
            u"</ARIMAXScore>\n");
  s.method = 3;
  EXPECT_EQ(mgrWriteArimaxScore(pool_, in, &text, &length), kScoreBadMethod);
  EXPECT_EQ(text, nullptr);
}

// ---- Whole documents written by a session ----

using manager_test::Capture;
// Each test first runs a series through run or runList, which leaves the session in session_, and
// then writes through the shared sink into a Capture of its own.
class ScoreDocumentTest : public manager_test::ManagerRunTest {};

TEST_F(ScoreDocumentTest, SmoothingModelDocumentReadsBack) {
  const std::vector<double> y = series(30);
  MgrSession* s = run("simple", y);
  Capture capture;
  ASSERT_EQ(write(capture), 0);
  ASSERT_EQ(capture.calls, 1);
  // The code handed to the sink describes the whole document and has Q in its third place. The
  // code stored inside it as XDESCR describes the element: 9 in that place for this smoothing
  // model, 7 for the ARIMA model below.
  EXPECT_EQ(capture.code, "10Q011100000000000");
  EXPECT_EQ(kind(capture.text), kSpecKindStoredServiceScore);
  const auto doc = xmlis_test::parse(capture.text);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->tag, "XMLIS");
  EXPECT_EQ(doc->attributes.at("content"), "ZOLMScore");
  EXPECT_EQ(doc->attributes.at("source"), "ZEBENGINE");
  EXPECT_EQ(doc->attributes.at("semantic"), "ESMScore");
  EXPECT_EQ(doc->itemNames(),
            (std::vector<std::string>{"modelInfo", "SCORE_1", "ncontrol", "rootScore"}));
  EXPECT_EQ(std::stoi(doc->at("modelInfo/actLead")->value()->text), 3);
  EXPECT_EQ(std::stoi(doc->at("modelInfo/LEAD=")->value()->text), 3);
  // The reader returns an item's text as it stands, so a string value still has its leading blank
  // and its quotes. The numbers go through stoi, which skips leading blanks.
  EXPECT_EQ(doc->at("modelInfo/INTERVAL=")->value()->text, " \"MONTH\"");
  // Months after 1960-01-01: position 30 is 1962-07-01 (day 912), then 943 and 974.
  std::istringstream times(doc->at("modelInfo/timeValues")->value()->text);
  std::vector<double> t{std::istream_iterator<double>(times), {}};
  // By hand: 366 days for 1960, 365 for 1961 and 181 for January to June 1962 make 912. July and
  // August have 31 days each, which gives 943 and 974.
  EXPECT_EQ(t, (std::vector<double>{912, 943, 974}));
  EXPECT_EQ(std::stoi(doc->at("ncontrol")->value()->text), 0);
  EXPECT_EQ(doc->at("rootScore")->value()->text, " \"SCORE_1\"");
  // XDESCR spells its code as decimal character codes separated by blanks, and codeText turns them
  // back into characters: "49 48 57" becomes "109".
  EXPECT_EQ(codeText(*doc->at("SCORE_1/XDESCR")->value()), "109011100000000000");
  // The element inside: the stored forecasts with the same bits as the session's series.
  const auto element = xmlis_test::parse(doc->at("SCORE_1/XML")->value()->text);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->tag, "ESMScore");
  // 30 observations and 3 forecasts make 33 positions. The element numbers its forecasts from 0,
  // so its index i belongs to position 30 + i here, and the last lower limit is at position 32.
  std::vector<double> predicted(33), lower(33);
  int64_t first = 0, count = 0;
  ASSERT_EQ(s->block->getSeriesArrays(s, 33, nullptr, predicted.data(), nullptr, lower.data(),
                                      nullptr, nullptr, &first, &count),
            0);
  const auto lines = element->all("Predicted");
  ASSERT_EQ(lines.size(), 3u);
  // Bits are compared instead of using a tolerance, because 17 significant digits are enough to
  // bring back the same double; a writer with fewer digits would fail here.
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(std::bit_cast<uint64_t>(std::stod(lines[i]->attributes.at("value"))),
              std::bit_cast<uint64_t>(predicted[30 + i]));
  EXPECT_EQ(std::stod(element->all("LowerCL")[2]->attributes.at("value")), lower[32]);
  // The document is written once per run; the session names it.
  EXPECT_EQ(write(capture), 0);
  EXPECT_EQ(capture.calls, 1);
  char16_t name[32];
  // Length is read as the buffer's capacity before it returns the name's length. Zero stands for
  // the 32 units of a name field, so the buffer must be at least that large.
  int32_t length = 0;
  ASSERT_EQ(s->block->getModelName(s, name, &length), 0);
  EXPECT_EQ(std::u16string(name, static_cast<size_t>(length)), u"y");
}

TEST_F(ScoreDocumentTest, ArimaModelDocumentHoldsItsState) {
  run("ar1", series(40));
  Capture capture;
  ASSERT_EQ(write(capture), 0);
  const auto doc = xmlis_test::parse(capture.text);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->attributes.at("semantic"), "ARIMAXScore");
  EXPECT_EQ(codeText(*doc->at("SCORE_1/XDESCR")->value()), "107011100000000000");
  const auto element = xmlis_test::parse(doc->at("SCORE_1/XML")->value()->text);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->tag, "ARIMAXScore");
  EXPECT_EQ(element->attributes.at("NumInputs"), "0");
  const auto response = element->all("ResponseState");
  ASSERT_EQ(response.size(), 1u);
  ASSERT_EQ(response[0]->all("ARPolynomial").size(), 1u);
  // An AR polynomial of degree 1 has two coefficients, the constant term and the one for lag 1.
  EXPECT_EQ(response[0]->all("ARPolynomial")[0]->all("Coefficient").size(), 2u);
}

// A chosen UCM's document holds the engine's final state: the local level model of the Nile
// flows with both variances fixed has a one-element state, its filtered level and variance
// after the last year. Reference (statsmodels 0.14, exact diffuse initialisation):
//   m = sm.tsa.UnobservedComponents(nile, level="llevel")
//   r = m.filter([15099, 1469.1])
//   r.filtered_state[0, -1], r.filtered_state_cov[0, 0, -1]
//   -> 798.370292608, 4032.15794181
// The values are written with at least 17 significant digits, so the item store reads back the same
// doubles the text holds.
TEST_F(ScoreDocumentTest, UcmModelDocumentHoldsItsFinalState) {
  // The key must be upper case: serve converts the requested name to upper case before it looks in
  // documents_, so the list may say "nile" but an entry stored as "nile" would not be found.
  documents_["NILE"] = {'H', host::toUtf16(R"(<UCMSpec version="1"><Dependent symbol="flow"/>
      <Irregular initialVariance="15099" fixedVariance="1"/>
      <Level initialVariance="1469.1" fixedVariance="1"/></UCMSpec>)")};
  run("nile", test_support::exampleSeries("nile.csv"));
  Capture capture;
  ASSERT_EQ(write(capture), 0);
  const auto doc = xmlis_test::parse(capture.text);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->attributes.at("semantic"), "UCMScore");
  const std::string inner = doc->at("SCORE_1/XML")->value()->text;
  const auto element = xmlis_test::parse(inner);
  ASSERT_NE(element, nullptr);
  const std::string written =
      element->at("ucmScoreStorage/ucmScoreInfo/finalStateInfo")->value()->text;

  XmlSupport support{};
  ASSERT_EQ(specInitXml(&support, nullptr), 0);
  std::unique_ptr<ItemStore> store;
  ASSERT_EQ(ItemStore::open(&support, host::toUtf16(inner), store), 0);
  const StoredItem* v = nullptr;
  const std::u16string_view path[] = {u"ucmScoreStorage", u"ucmScoreInfo"};
  // The store is moved into the ucmScoreInfo group, two levels down, and the lookups that follow
  // use bare names within it.
  ASSERT_EQ(store->select(0, 2, path), 0);
  auto integer = [&](std::u16string_view name) {
    // A lookup that fails gives -1, which none of the expectations below accepts, so a missing
    // item shows up as a failure and not as a plausible 0.
    return store->find(name, &v) == 0 && v != nullptr ? v->integer : -1;
  };
  EXPECT_EQ(integer(u"m"), 1);
  EXPECT_EQ(integer(u"d"), 0);
  EXPECT_EQ(integer(u"checkEst"), 0);
  EXPECT_EQ(integer(u"lastTimeIndex"), 100);
  // A state of m elements takes m places and its packed triangle m(m + 1) / 2. Here that is 1 + 1
  // = 2; the two-element state in the last test of this file needs 2 + 3 = 5.
  EXPECT_EQ(integer(u"stateInfoL"), 2);  // the state and its one-element covariance triangle
  ASSERT_EQ(store->find(u"finalStateInfo", &v), 0);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->type, kItemRealArray);
  ASSERT_EQ(v->count, 2);
  // The reference values are quoted to twelve digits, so they can be matched only within a
  // tolerance. The exact comparison is made further down, between the written text and the values
  // the store read from it.
  EXPECT_NEAR(v->reals[0], 798.370292608, 1e-6);
  EXPECT_NEAR(v->reals[1], 4032.15794181, 1e-5);
  // Each token carries at least 17 significant digits and is the double read back.
  std::istringstream tokens(written);
  std::string token;
  for (int32_t k = 0; tokens >> token; ++k) {
    // Keeps k within the two values that v->reals is known to hold before it is used as an index
    // below.
    ASSERT_LT(k, 2);
    // Counts significant digits: the exponent is cut off, and the sign, the point and leading
    // zeros are passed over. "0.0125e3" would count as 3 digits, while zeros after the first
    // nonzero digit do count.
    std::string digits;
    for (char c : token.substr(0, token.find_first_of("eE")))
      if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
    EXPECT_GE(digits.size(), 17u) << token;
    EXPECT_EQ(std::bit_cast<uint64_t>(std::stod(token)), std::bit_cast<uint64_t>(v->reals[k]));
  }
  // The store was opened on this support record, so it is closed first. Left to the end of the
  // scope, it would be destroyed after the record had been released.
  store.reset();
  specReleaseXml(&support);
}

// The log driver deaths model with the seat-belt law as its input: the element names the
// input and carries the law's values over the three forecast months (1985: the law in force,
// 1 in the data set's rows without deaths).
TEST_F(ScoreDocumentTest, ArimaxDocumentHoldsItsInputsNameAndFutureValues) {
  const std::string root = std::string(TM_TEST_DATA_DIR) + "/../../examples/";
  std::ifstream specFile(root + "specs/driver_deaths_law.xml");
  const std::string specText{std::istreambuf_iterator<char>(specFile), {}};
  // An unreadable file gives an empty string and no error, so the test stops here instead of
  // failing later with a less obvious message.
  ASSERT_FALSE(specText.empty());
  documents_["DRIVER_DEATHS_LAW"] = {'D', host::toUtf16(specText)};
  const std::vector<double> deaths = test_support::exampleColumn("ukdriverdeaths.csv", 1);
  const std::vector<double> law = test_support::exampleColumn("ukdriverdeaths.csv", 2);
  ASSERT_EQ(deaths.size(), 192u);
  // The input runs 12 months past the 192 values of the dependent series. The three forecasts need
  // positions 192 to 194, so the input must reach beyond the end of the deaths.
  ASSERT_EQ(law.size(), 204u);
  struct Store {
    // The callback context is the address of this very object, from which find reaches law. A copy
    // of the object would still point at the first one, so it is used in place and must outlive
    // the run.
    MgrSeriesStore store{this, find, nullptr};
    const std::vector<double>* law;
    static int32_t find(void* context, const char16_t* name, int32_t length, const double** values,
                        int64_t* count) {
      // A nonzero return says that the store has no such series; the outputs are then left as they
      // were.
      if (std::u16string_view(name, static_cast<size_t>(length)) != u"law") return 1;
      const auto* self = static_cast<Store*>(context);
      *values = self->law->data();
      *count = static_cast<int64_t>(self->law->size());
      return 0;
    }
  } store;
  // The pointer has no initial value and find follows it, so it must be set before the session
  // runs.
  store.law = &law;
  runList(R"(<ModelSelection><ModelSpec file="driver_deaths_law"/></ModelSelection>)", deaths,
          &store.store, 12);
  // Unlike run, runList only records the status, so each test that calls it has to check it.
  ASSERT_EQ(runStatus_, 0);
  Capture capture;
  ASSERT_EQ(write(capture), 0);
  const auto doc = xmlis_test::parse(capture.text);
  ASSERT_NE(doc, nullptr);
  const auto element = xmlis_test::parse(doc->at("SCORE_1/XML")->value()->text);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->attributes.at("NumInputs"), "1");
  const auto future = element->all("FutureInput");
  ASSERT_EQ(future.size(), 1u);
  EXPECT_EQ(future[0]->attributes.at("lead"), "3");
  const auto symbols = future[0]->all("InputSymbol");
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_EQ(symbols[0]->attributes.at("symbol"), "law");
  const auto values = future[0]->all("FutureValue");
  ASSERT_EQ(values.size(), 3u);
  for (size_t l = 0; l < 3; ++l) {
    EXPECT_EQ(values[l]->attributes.at("TF"), "0");
    EXPECT_EQ(values[l]->attributes.at("index"), std::to_string(l));
    EXPECT_EQ(std::stod(values[l]->attributes.at("value")), law[192 + l]);
  }
  // No control variables: the store gives no series that role.
  EXPECT_EQ(std::stoi(doc->at("ncontrol")->value()->text), 0);
}

TEST_F(ScoreDocumentTest, SinkFailuresWriteNothingAndALaterAttemptWritesEveryModel) {
  run("simple", series(30));
  Capture capture;
  // nameScore copies at most 32 units but reports the full length of 33. The session has to refuse
  // on the reported length, and it does so before the document reaches the sink, hence no calls.
  capture.name = u"a_name_of_thirty_three_characters";  // 33 units
  EXPECT_EQ(write(capture), -9);
  EXPECT_EQ(capture.calls, 0);
  capture.name = u"";
  EXPECT_EQ(write(capture), -9);
  capture.name = u"y";
  // storeScore counts the call before it returns this status, so one call is seen although nothing
  // is kept. The caller gets -9 and not the sink's own 7.
  capture.storeStatus = 7;
  EXPECT_EQ(write(capture), -9);
  EXPECT_EQ(capture.calls, 1);
  char16_t name[32];
  // A nonzero start shows that the call really sets the length: it comes back as 0, because a
  // failed write gives the session no model name.
  int32_t length = 5;
  ASSERT_EQ(session_->block->getModelName(session_, name, &length), 0);
  EXPECT_EQ(length, 0);
  capture.storeStatus = 0;
  // After a successful write a second one does not call the sink again; after a failed one it
  // does, so the same session can still deliver its document.
  ASSERT_EQ(write(capture), 0);
  const auto doc = xmlis_test::parse(capture.text);
  ASSERT_NE(doc, nullptr);
  EXPECT_NE(doc->at("SCORE_1/XML"), nullptr);  // the model scored again, under the first name
}

TEST_F(ScoreDocumentTest, TheModelNameIsCopiedOnlyIntoABufferThatHoldsIt) {
  run("simple", series(30));
  Capture capture;
  capture.name = u"sales_east";  // 10 units
  ASSERT_EQ(write(capture), 0);
  // The capacity goes in through *length (0: a name field's 32 units); a name that does not fit
  // is not copied, and its length comes back with -3. Units past the capacity stay untouched.
  struct Case {
    int32_t capacity, status;
    bool copied;
  };
  for (const Case c : {Case{9, kMgrBadArgument, false}, Case{1, kMgrBadArgument, false},
                       Case{10, 0, true}, Case{11, 0, true}, Case{0, 0, true}, Case{-4, 0, true}}) {
    // The buffer is longer than any capacity tried and filled with a marker, so a unit written too
    // far would show. A copied name gets no terminator: the eleventh unit is still the marker, and
    // callers must use the returned length.
    std::u16string buffer(40, u'#');
    int32_t length = c.capacity;
    EXPECT_EQ(session_->block->getModelName(session_, buffer.data(), &length), c.status)
        << c.capacity;
    EXPECT_EQ(length, 10) << c.capacity;
    EXPECT_EQ(buffer,
              c.copied ? u"sales_east" + std::u16string(30, u'#') : std::u16string(40, u'#'))
        << c.capacity;
  }
}

}  // namespace

// ---- The UCMScore document ----

class UcmScoreTest : public ScoreTextTest {
 protected:
  // The base must run first, because it provides services_, from which the container service is
  // loaded. TearDown goes the other way and releases the service while its host is still there.
  void SetUp() override {
    ScoreTextTest::SetUp();
    containers_ = hostLoadService<void>(services_, kHostContainerService, nullptr);
  }
  void TearDown() override {
    static_cast<ContainerService*>(containers_)
        ->release(static_cast<ContainerService*>(containers_));
    ScoreTextTest::TearDown();
  }
  // take frees the text into pool_, so an input passed here must name that same pool.
  std::unique_ptr<Element> write(const MgrUcmScoreInput& in) {
    const std::u16string text =
        take([&](char16_t** t, int64_t* n) { return mgrWriteUcmScore(in, t, n); });
    return xmlis_test::parse(text);
  }
  void* containers_ = nullptr;
};

TEST_F(UcmScoreTest, DescriptionStateAndInputsReadBack) {
  int32_t arLags[] = {1};
  double arCoefficients[] = {0.4};
  UcmScoreFactor ar{1, 0, arLags, arCoefficients};
  UcmScoreSeason season{};
  season.variance = 0.5;
  season.slength = 12;
  season.type = 1;
  season.sindex = 1;
  UcmScoreTransform transforms[2] = {{1, 2, kRtMissing}, {0, 0, kRtMissing}};
  UcmXDif dif{-1, -2, nullptr};  // negative counts are written as 0
  UcmScoreInput input{};
  input.variance = kRtMissing;
  UcmScoreComponents u{};
  u.nindep = 1;
  u.inputs = &input;
  u.irregPresent = 1;
  u.irregular.variance = 0.25;
  u.irregular.narfact = 1;
  u.irregular.arPoly = &ar;
  u.levelPresent = 1;
  u.level.variance = 0.125;
  u.nseason = 1;
  u.seasons = &season;
  // Two state elements and no augmentation: the state, then its packed covariance.
  double block[] = {1.5, -0.1 / 3, 1.0, 0.5, 2.0};
  double past[] = {7, 8};
  double* pastInputs[] = {past};
  int32_t pastLengths[] = {2};
  UcmScoreRecord snapshot{};
  snapshot.size = sizeof snapshot;
  snapshot.components = &u;
  snapshot.stateElements = 2;
  snapshot.stateBlockLength = 5;
  snapshot.stateBlock = block;
  snapshot.transforms = transforms;
  snapshot.differencing = &dif;
  snapshot.inputCount = 1;
  snapshot.tails = pastInputs;
  snapshot.tailLengths = pastLengths;
  const double future[] = {0, 0, 5, 6};
  const double* series[] = {future};
  const int32_t flags[] = {1};
  const std::u16string_view symbols[] = {u"y", u"x<1>"};
  MgrUcmScoreInput in;
  in.containerService = containers_;
  in.pool = pool_;
  in.dependentName = u"y";
  in.modelName = u"bsm";
  // The sequence ]]> may not stand bare in XML text and would end a CDATA section early, so the
  // label tests that it survives. It reads back inside added quotes, with its own quotes not
  // doubled.
  in.modelLabel = u"a ]]> b & \"c\"";
  in.symbols = symbols;
  in.inputCount = 1;
  in.inputFlags = flags;
  in.inputSeries = series;
  in.first = 2;
  in.lead = 2;
  in.score = &snapshot;
  in.lastTimeIndex = 41;
  const auto doc = write(in);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->attributes.at("content"), "UCMScore");
  EXPECT_EQ(doc->itemNames(), (std::vector<std::string>{"modelInfo", "DSInfo", "futureXData",
                                                        "postAdjustData", "ucmScoreStorage"}));
  EXPECT_EQ(doc->at("modelInfo/modelLabel")->value()->text, " \"a ]]> b & \"c\"\"");
  // In a list of names each one is quoted and followed by a blank, and there is no blank in front,
  // unlike a single string value. The angle brackets come back unescaped.
  EXPECT_EQ(doc->at("DSInfo/symbols")->value()->text, "\"y\" \"x<1>\" ");
  EXPECT_EQ(doc->at("futureXData/x0")->value()->attributes.at("n"), "2");
  EXPECT_EQ(std::stoi(doc->at("postAdjustData/postLength")->value()->text), 0);
  const Element* storageItem = doc->at("ucmScoreStorage");
  // Every group is left: vTrans, difLag and pastXData follow uv_ucm, and the level follows the
  // irregular's group at the description's level.
  EXPECT_EQ(storageItem->itemNames(), (std::vector<std::string>{"nindep", "ucmScoreInfo", "uv_ucm",
                                                                "vTrans", "difLag", "pastXData"}));
  const Element* description = storageItem->at("uv_ucm");
  EXPECT_NE(description->at("levelPresent"), nullptr);
  EXPECT_NE(description->at("Level/variance"), nullptr);
  EXPECT_EQ(description->at("Irregular/levelPresent"), nullptr);
  EXPECT_EQ(description->itemNames().back(), "checkSTBreak");
  EXPECT_EQ(std::stod(description->at("Irregular/arPoly/F0/vptr")->value()->text), 0.4);
  EXPECT_EQ(std::stoi(description->at("Season/S0/slength")->value()->text), 12);
  // The final-state block with its bits; without augmentation there is no d-by-d block.
  std::istringstream values(storageItem->at("ucmScoreInfo/finalStateInfo")->value()->text);
  std::vector<double> got{std::istream_iterator<double>(values), {}};
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(std::bit_cast<uint64_t>(got[1]), std::bit_cast<uint64_t>(block[1]));
  EXPECT_EQ(std::stoi(storageItem->at("ucmScoreInfo/stateInfoL")->value()->text), 5);
  EXPECT_EQ(std::stoi(storageItem->at("ucmScoreInfo/m")->value()->text), 2);
  EXPECT_EQ(std::stoi(storageItem->at("ucmScoreInfo/checkEst")->value()->text), 0);
  EXPECT_EQ(std::stoi(storageItem->at("ucmScoreInfo/lastTimeIndex")->value()->text), 41);
  EXPECT_EQ(std::stoi(storageItem->at("vTrans/yxTrans0/trnscode")->value()->text), 1);
  EXPECT_EQ(std::stoi(storageItem->at("difLag/XDif0/ndif")->value()->text), 0);
  EXPECT_EQ(storageItem->at("difLag/XDif0/difList"), nullptr);
  EXPECT_EQ(storageItem->at("pastXData/X0/pastXData")->value()->attributes.at("n"), "2");

  // Without inputs: one symbol, no useInput, no difLag, an empty xlengths; without a snapshot -3.
  in.inputCount = 0;
  in.inputFlags = nullptr;
  // The snapshot points at u, so these changes reach the next document without rebuilding it.
  u.nindep = 0;
  u.irregPresent = 0;
  const auto plain = write(in);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(std::stoi(plain->at("DSInfo/nSymbols")->value()->text), 1);
  EXPECT_EQ(plain->at("DSInfo/useInput"), nullptr);
  EXPECT_EQ(plain->at("futureXData")->itemNames(), std::vector<std::string>{"lead"});
  EXPECT_EQ(plain->at("ucmScoreStorage/difLag"), nullptr);
  EXPECT_EQ(plain->at("ucmScoreStorage/pastXData/xlengths")->value()->attributes.at("n"), "0");
  // Without a snapshot there is no state to write. The call returns its error with text null, so
  // nothing has to be freed.
  in.score = nullptr;
  char16_t* text = nullptr;
  int64_t length = 0;
  EXPECT_EQ(mgrWriteUcmScore(in, &text, &length), -3);
  EXPECT_EQ(text, nullptr);
}
