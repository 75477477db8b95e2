// The vxbrindle module through the host's loader and its binary interface: the extension
// header and its factory, the score object's operation table (load, bind, compute, the output
// hand-over, symbols, options and their statuses), and destroying the extension while score
// objects are alive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/missing.h"
#include "score/score_evaluator.h"
#include "score/score_object_abi.h"
#include "score_documents.h"
#include "score_fixture.h"
#include "tidemark/host/service_loading.h"

namespace {

constexpr double M = kRtMissing;

class VxbrindleTest : public ScoreTest {
 protected:
  void SetUp() override {
    ScoreTest::SetUp();
    header_ = hostLoadService<ExtensionHeader>(services_, u"vxbrindle", nullptr);
    ASSERT_NE(header_, nullptr);
    ASSERT_STREQ(header_->name, "VXBRINDLE");
    block_ = static_cast<ScoreInterfaceBlock*>(header_->interfaceBlock);
    ASSERT_NE(block_, nullptr);
  }
  void TearDown() override {
    if (header_ != nullptr) header_->destroy(header_);
    ScoreTest::TearDown();
  }
  ScoreObject* create(double alpha = M, int64_t lead = 3) {
    ScoreSettings settings{};
    settings.name = u"A_NAME_OF_EXACTLY_THIRTY_TWO_CHS";
    settings.nameLength = 32;
    settings.alpha = alpha;
    settings.lead = lead;
    settings.encoding = kEncodingUtf16;
    return block_->create(header_, &settings, nullptr);
  }
  int32_t load(ScoreObject* o, const std::u16string& text) {
    return o->operations->loadDocument(o, text.data(), static_cast<int64_t>(text.size()) * 2);
  }
  ExtensionHeader* header_ = nullptr;
  ScoreInterfaceBlock* block_ = nullptr;
};

TEST_F(VxbrindleTest, ScoresThroughTheOperationTable) {
  ScoreObject* o = create();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->magic, kScoreObjectMagic);
  ScoreOperations& ops = *o->operations;
  EXPECT_DOUBLE_EQ(o->operations->settings->alpha, 0.05);  // missing at creation: 0.05

  // An item-store document whose ARIMA model (y = 1 + 2 x, sigma2 4) takes the input as a
  // control variable.
  ArimaScoreState state{};
  ResponseState response{};
  double one[] = {1.0}, two[] = {2.0};
  response.arPolynomial = response.maPolynomial = one;
  response.errorVariance = 4.0;
  response.mu = 1.0;
  InputState input{};
  input.numPolynomial = two;
  input.denPolynomial = one;
  state.response = &response;
  state.inputCount = 1;
  state.inputs = &input;
  score_test::ItemStoreDocument d;
  d.actLead = 3;
  d.times = {10, 20, 30};
  d.controls = {{"x", {1, 2, 3}}};
  d.groups = {{"SCORE_1", score_test::arimaxText(state, 3, {{"x"}, {}}), '7'}};
  ASSERT_EQ(load(o, score_test::itemStoreText(d)), 0);
  EXPECT_EQ(ops.info->storedHorizon, 3);
  EXPECT_EQ(ops.info->firstTime, 10.0);
  EXPECT_EQ(load(o, score_test::itemStoreText(d)), scStatus(kScoreWrongState));

  // Outputs before any compute: nothing, and success.
  ScoreOutputArray out{0, 0, nullptr};
  EXPECT_EQ(ops.getOutput(o, kScorePredicted, &out), 0);
  EXPECT_EQ(out.count, 0);

  const double x[] = {5, 6, 7, 8};
  ASSERT_EQ(ops.bindInput(o, u"X", 1, 4, x), 0);  // three fit
  int32_t found = 0;
  ASSERT_EQ(ops.hasSymbol(o, u"x", 1, &found), 0);
  EXPECT_EQ(found, 1);
  void* cursor = nullptr;
  NamePathItem name{};
  ASSERT_EQ(ops.nextSymbol(o, &cursor, &name), 0);
  EXPECT_EQ(std::u16string(name.units, name.length), u"x");
  ASSERT_EQ(ops.nextSymbol(o, &cursor, &name), 0);
  EXPECT_EQ(name.length, 0);

  ASSERT_EQ(ops.compute(o, kScorePredicted | kScoreLower), 0);
  out = {0, 0, nullptr};  // no array: the object's own is handed out
  ASSERT_EQ(ops.getOutput(o, kScorePredicted, &out), 0);
  ASSERT_EQ(out.count, 3);
  EXPECT_EQ(std::vector<double>(out.values, out.values + 3), (std::vector<double>{11, 13, 15}));
  double two_values[2] = {0, 0};
  out = {2, 0, two_values};  // an array of two: two copied
  ASSERT_EQ(ops.getOutput(o, kScoreLower, &out), 0);
  EXPECT_EQ(out.count, 2);
  EXPECT_NEAR(two_values[0], 11 - 1.959963984540054 * 2, 1e-12);  // qnorm(0.975) (R)
  out = {0, 0, nullptr};
  ASSERT_EQ(ops.getOutput(o, kScoreStandardError, &out), 0);  // not requested
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(ops.getOutput(o, 3, &out), scStatus(kScoreBadArgument));
  EXPECT_EQ(ops.getOutput(o, 16, &out), scStatus(kScoreBadArgument));

  // Options and their statuses.
  const double badAlpha = 1.5;
  EXPECT_EQ(ops.setOption(o, kScoreOptionAlpha, &badAlpha), scStatus(kScoreBadArgument));
  double alpha = 0;
  int64_t size = 0;
  ASSERT_EQ(ops.getOption(o, kScoreOptionAlpha, &alpha, &size), 0);
  EXPECT_EQ(alpha, 0.05);
  EXPECT_EQ(size, 8);
  const int64_t zeroLead = 0;
  EXPECT_EQ(ops.setOption(o, kScoreOptionLead, &zeroLead), scStatus(kScoreBadArgument));
  EXPECT_EQ(ops.setOption(o, 9, &alpha), scStatus(kScoreBadOption));
  EXPECT_EQ(ops.getOption(o, kScoreOptionFirstTime, &alpha, &size), scStatus(kScoreBadOption));
  const double start = 15;
  ASSERT_EQ(ops.setOption(o, kScoreOptionFirstTime, &start), 0);
  EXPECT_EQ(ops.info->startIndex, 1);
  EXPECT_EQ(ops.info->firstTime, 20.0);
  // A UTF-16 text of an odd byte length.
  ASSERT_EQ(ops.reset(o), 0);
  EXPECT_EQ(ops.loadDocument(o, u"<ESMScore/>", 3), scStatus(kScoreBadArgument));
  o->destroy(o);
}

TEST_F(VxbrindleTest, TextInAnotherEncodingIsTranscoded) {
  ScoreSettings settings{};
  settings.alpha = M;
  settings.lead = 2;
  settings.encoding = kEncodingUtf8;
  ScoreObject* o = block_->create(header_, &settings, nullptr);
  ASSERT_NE(o, nullptr);
  const std::string text = score_test::storedText({4.5, 5.5}, {1, 1}, {}, "IDMScore");
  ASSERT_EQ(o->operations->loadDocument(o, text.data(), static_cast<int64_t>(text.size())), 0);
  ASSERT_EQ(o->operations->compute(o, kScorePredicted), 0);
  ScoreOutputArray out{0, 0, nullptr};
  ASSERT_EQ(o->operations->getOutput(o, kScorePredicted, &out), 0);
  ASSERT_EQ(out.count, 2);
  EXPECT_EQ(out.values[1], 5.5);
  o->destroy(o);
}

TEST_F(VxbrindleTest, DestroyingTheExtensionDestroysLiveObjects) {
  // Under the leak checker of the sanitizer build, an object left behind would be reported.
  ASSERT_NE(create(), nullptr);
  ScoreObject* second = create(0.1);
  ASSERT_NE(second, nullptr);
  EXPECT_DOUBLE_EQ(second->operations->settings->alpha, 0.1);
  ASSERT_EQ(load(second, score_test::utf16(score_test::storedText({1, 2, 3}, {1, 1, 1}))), 0);
  EXPECT_EQ(header_->destroy(header_), 0);
  header_ = nullptr;
}

}  // namespace
