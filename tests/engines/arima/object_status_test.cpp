// How the ARIMA model object maps the library's codes: the object status of each code, the host
// message and severity it is reported with, and the reported texts naming the series.
#include "engines/arima/object_status.h"

#include <gtest/gtest.h>

#include <string>

#include "engines/arima/arima_status.h"
#include "engines/arima/preliminary_estimates.h"
#include "host/platform/host.h"
#include "host/host_fixture.h"

namespace {

TEST(ArimaObjectStatus, EveryCodeHasItsStatusMessageAndSeverity) {
  struct Case {
    int32_t code;
    int32_t status;
    uint32_t message;
    int32_t severity;
  };
  const Case cases[] = {
      {kArmStatusOk, 0, kArmMessageGeneral, 4},
      {kArmCodeUnstable, 2, 0x833FF002u, 3},
      {kArmCodeSingular, 2, 0x833FF003u, 3},
      {kArmCodeDampingLimit, -9, 0x833FF004u, 3},
      {kArmCodeNoConvergence, -9, 0x833FF005u, 3},
      {kArmStatusNoMemory, -1, 0x833FF006u, 4},
      {kArmCodeFixedIncomplete, -9, kArmMessageGeneral, 4},
      {kArmStatusTooFewObservations, -9, 0x833FF009u, 4},
      {kArmStatusConstantSeries, -9, 0x833FF00Au, 4},
      {kArmStatusTransformFailed, -9, 0x833FF00Eu, 4},
      {kArmStatusStartValuesFailed, -9, 0x833FF00Fu, 4},
      // A failed fit and inputs that do not overlap the series are errors, each with its own
      // message.
      {kArmStatusFilterFailed, -9, 0x833FF010u, 4},
      {kArmStatusInputNoOverlap, -9, kArmMessageInputNoOverlap, 4},
      {kArmStatusInputFilterFailed, -9, 0x833FF012u, 4},
      {9999, -9, kArmMessageGeneral, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(armStatusToObject(c.code), c.status);
    if (c.code != kArmStatusOk) {
      EXPECT_EQ(armCodeMessage(c.code), c.message);
      EXPECT_EQ(armCodeSeverity(c.code), c.severity);
    }
  }
  EXPECT_NE(kArmMessageInputNoOverlap, kArmMessageNoMemory);
}

class ArimaStatusReportTest : public HostTest {};

TEST_F(ArimaStatusReportTest, ReportsNameTheSeriesAndTheGeneralMessageTheCode) {
  const uint8_t record[80] = {};
  HostMessageSink* sink = services_->createJournal(services_, record, nullptr, "arima-status");
  EXPECT_EQ(armReportStatus(sink, kArmStatusOk, u"SALES", 5), 0);
  EXPECT_EQ(armReportStatus(sink, kArmStatusInputNoOverlap, u"SALES", 5), 1);
  EXPECT_EQ(armReportStatus(sink, kArmCodeFixedIncomplete, u"SALES_tail", 5), 1);
  const std::vector<host::JournalMessage>& messages = *host::journalMessages(sink);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].status, static_cast<int32_t>(kArmMessageInputNoOverlap));
  EXPECT_EQ(messages[0].level, 4);
  EXPECT_NE(messages[0].text.find(u"SALES does not overlap"), std::u16string::npos);
  EXPECT_EQ(messages[1].text, u"The ARIMA engine reported code 1102 for SALES.");
  sink->release(sink);
}

}  // namespace
