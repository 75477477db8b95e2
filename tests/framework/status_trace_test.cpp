// Status reporting of model objects: the message identifier of each status, the trace line and
// host message written per status while reporting is on, silence while it is off, the
// extension-level form, the caller's word 30 with and without the object's name, and the
// message counter.
#include "framework/status_trace.h"

#include <gtest/gtest.h>

#include <string>

#include "framework_fixture.h"

namespace framework_test {
namespace {

// The cases sit on both edges of the two ranges: -20 and 5 are the last statuses with an
// identifier, -21 and 6 the first without one. -20 gives 0x833FD001 + 38 = 0x833FD027 and 5 gives
// 0x833FD1F5 + 8 = 0x833FD1FD. The step of two leaves a free number after each identifier, which
// word 30 uses for the form that names the object.
TEST(StatusMessageId, FollowsTheErrorAndWarningSeries) {
  // Error -n is 0x833FD001 + 2(n-1), warning n is 0x833FD1F5 + 2(n-1); others have none.
  const struct {
    int32_t status;
    uint32_t id;
  } cases[] = {{-1, 0x833FD001u},
               {-2, 0x833FD003u},
               {-16, 0x833FD01Fu},
               {-20, 0x833FD027u},
               {1, 0x833FD1F5u},
               {5, 0x833FD1FDu},
               {0, 0},
               {-21, 0},
               {6, 0}};
  for (const auto& c : cases) EXPECT_EQ(moStatusMessageId(c.status), c.id) << c.status;
}

class StatusTraceTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    // A fatal failure here keeps the test body from running, so the tests can use extension_
    // without checking it.
    ASSERT_EQ(createExtension(), 0);
  }
  // An object reporting (or not) to the test's sink.
  ModelObject* object(bool reporting) {
    // The sink is set in both cases, so a silent object is silent because of reportStatuses and
    // not for want of a place to write.
    CreateSettings settings{};
    settings.reportStatuses = reporting ? 1 : 0;
    settings.sink = sink_;
    TestModel* model = createModel(&settings);
    return model != nullptr ? &model->base : nullptr;
  }
  // Writes the name straight into the private state. It is a counted name: no terminator is added,
  // and nothing here checks that the text fits state->name, so keep test names short.
  void name(ModelObject* o, std::u16string_view text) {
    ModelPrivateState* state = moState(o);
    text.copy(state->name, text.size());
    state->nameLength = static_cast<int32_t>(text.size());
  }
};

TEST_F(StatusTraceTest, ErrorWritesTraceLineAndItsMessageAndCountsTwo) {
  ModelObject* o = object(true);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(moTraceStatus(o, -3, "vxpinion", 42), -3);
  const auto& m = sinkMessages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].level, 2);
  // The trace line carries no identifier; the identifier of the status goes with the second
  // message.
  EXPECT_EQ(m[0].status, 0);
  EXPECT_EQ(m[0].text, u"vxtestengine: TRACE STATUS RETURN FROM: vxpinion/line=42");
  EXPECT_EQ(m[1].level, 4);  // error severity
  EXPECT_EQ(m[1].status, reported(0x833FD005u));
  // The counter goes up by two per call on a reporting object. It matches the two messages here,
  // but status 0 adds two as well without writing, so it is not a count of messages written.
  EXPECT_EQ(moState(o)->messageCounter, 2);
}

TEST_F(StatusTraceTest, WarningIsReportedWithWarningSeverity) {
  ModelObject* o = object(true);
  EXPECT_EQ(moTraceStatus(o, 2, "vxosier", 7), 2);
  const auto& m = sinkMessages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].text, u"vxtestengine: TRACE STATUS RETURN FROM: vxosier/line=7");
  EXPECT_EQ(m[1].level, 3);
  EXPECT_EQ(m[1].status, reported(0x833FD1F7u));
}

TEST_F(StatusTraceTest, StatusZeroWritesNothingButCounts) {
  ModelObject* o = object(true);
  EXPECT_EQ(moTraceStatus(o, 0, "vxpinion", 1), 0);
  EXPECT_TRUE(sinkMessages().empty());
  EXPECT_EQ(moState(o)->messageCounter, 2);
}

TEST_F(StatusTraceTest, UnknownStatusWritesTraceLineAndUnknownText) {
  ModelObject* o = object(true);
  EXPECT_EQ(moTraceStatus(o, -21, "vxpinion", 9), -21);
  const auto& m = sinkMessages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].level, 2);
  EXPECT_EQ(m[1].level, 4);
  // A status outside both series has no identifier, so the host gets 0 and the number appears in
  // the text instead. The severity still follows the sign: -21 is reported at level 4.
  EXPECT_EQ(m[1].status, 0);
  EXPECT_EQ(m[1].text, u"Unknown QMO error status=-21");
}

TEST_F(StatusTraceTest, SilentObjectReturnsEveryStatusWithoutWritingOrCounting) {
  ModelObject* o = object(false);
  for (int32_t status : {-1, -16, 3, 0, -21}) EXPECT_EQ(moTraceStatus(o, status, "x", 1), status);
  EXPECT_TRUE(sinkMessages().empty());
  EXPECT_EQ(moState(o)->messageCounter, 0);
}

TEST_F(StatusTraceTest, ExtensionLevelReportsOnlyWithReportingSettingsAndSink) {
  // The caller's settings take the place of an object here, and three things each keep the call
  // silent: null settings, reportStatuses at 0, and status 0. The status comes back unchanged in
  // every case.
  CreateSettings settings{};
  settings.sink = sink_;
  EXPECT_EQ(moTraceStatusExt(extension_, nullptr, -1, "vxpinion", 5), -1);
  EXPECT_EQ(moTraceStatusExt(extension_, &settings, -1, "vxpinion", 5), -1);  // not reporting
  EXPECT_TRUE(sinkMessages().empty());
  settings.reportStatuses = 1;
  EXPECT_EQ(moTraceStatusExt(extension_, &settings, 0, "vxpinion", 5), 0);
  EXPECT_TRUE(sinkMessages().empty());
  EXPECT_EQ(moTraceStatusExt(extension_, &settings, -11, "vxpinion", 5), -11);
  const auto& m = sinkMessages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].text, u"vxtestengine: TRACE STATUS RETURN FROM: vxpinion/line=5");
  // -11 gives 0x833FD001 + 20 = 0x833FD015.
  EXPECT_EQ(m[1].status, reported(0x833FD015u));
}

// Word 30 reports whatever the reporting setting, names the object when it has a name, never
// names -16, and does not count.
TEST_F(StatusTraceTest, StatusMessageNamesTheObjectWhenItHasAName) {
  ModelObject* o = object(false);
  ASSERT_EQ(o->operations->statusMessage, moStatusMessage);
  // Word 30 returns 0 whatever status it reports, unlike moTraceStatus, which hands the status
  // back.
  EXPECT_EQ(o->operations->statusMessage(o, -3), 0);
  // The name is set between two reports of -3, so the first message has the plain identifier
  // 0x833FD005 and the second the next number, 0x833FD006, with the name in its text.
  name(o, u"SALES");
  EXPECT_EQ(o->operations->statusMessage(o, -3), 0);
  EXPECT_EQ(o->operations->statusMessage(o, 5), 0);
  EXPECT_EQ(o->operations->statusMessage(o, -16), 0);
  EXPECT_EQ(o->operations->statusMessage(o, 0), 0);
  EXPECT_EQ(o->operations->statusMessage(o, 6), 0);
  const auto& m = sinkMessages();
  // Six calls give five messages, because status 0 writes nothing.
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[0].status, reported(0x833FD005u));
  EXPECT_EQ(m[1].status, reported(0x833FD006u));
  EXPECT_NE(m[1].text.find(u"SALES"), std::u16string::npos) << host::toUtf8(m[1].text);
  EXPECT_EQ(m[1].level, 4);
  // Warning 5 is 0x833FD1F5 + 8 = 0x833FD1FD, plus one for the named form.
  EXPECT_EQ(m[2].status, reported(0x833FD1FEu));
  EXPECT_EQ(m[2].level, 3);
  // The object still has its name, yet -16 keeps the plain 0x833FD001 + 30 = 0x833FD01F with no
  // one added.
  EXPECT_EQ(m[3].status, reported(0x833FD01Fu));
  EXPECT_EQ(m[4].text, u"Unknown QMO error status=6");
  EXPECT_EQ(moState(o)->messageCounter, 0);
}

TEST_F(StatusTraceTest, TrapStatusUsesItsPlainMessageWithoutAName) {
  ModelObject* o = object(true);
  EXPECT_EQ(moStatusMessage(o, -16), 0);
  ASSERT_EQ(sinkMessages().size(), 1u);
  EXPECT_EQ(sinkMessages()[0].status, reported(0x833FD01Fu));
}

TEST_F(StatusTraceTest, TakingTheCounterGivesItAndSetsItToZero) {
  ModelObject* o = object(true);
  moTraceStatus(o, -1, "vxpinion", 1);
  moTraceStatus(o, 0, "vxpinion", 2);
  moTraceStatus(o, 4, "vxpinion", 3);
  // Three calls at two each give 6, the one with status 0 included. The second take finds 0
  // because the first one cleared the counter.
  EXPECT_EQ(moTakeMessageCounter(o), 6);
  EXPECT_EQ(moTakeMessageCounter(o), 0);
}

}  // namespace
}  // namespace framework_test
