// The message service `vxelder2`: formatter objects and the substitution of a numbered
// message's arguments, with the catalogue's own formats as the source of the expected texts.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "host_fixture.h"
#include "tidemark/host/service_loading.h"
#include "tidemark/host/vxelder2_abi.h"

namespace {

class MessageFormatterTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    service_ = hostLoadService<MessageService>(services_, kHostMessageService, nullptr);
    ASSERT_NE(service_, nullptr);
    const MessageFormatterAttributes record{0, 5};
    formatter_ = service_->createFormatter(service_, &record, nullptr, 1, 0, 0);
    ASSERT_NE(formatter_, nullptr);
  }
  void TearDown() override {
    if (formatter_ != nullptr) formatter_->release(formatter_);
    if (service_ != nullptr) service_->release(service_);
    HostTest::TearDown();
  }
  int32_t format(uint32_t number, int64_t capacity, ...) {
    va_list args;
    va_start(args, capacity);
    buffer_.assign(static_cast<size_t>(capacity > 0 ? capacity : 1), u'#');
    length_ = -1;
    const int32_t status =
        formatter_->formatByNumber(formatter_, nullptr, static_cast<int32_t>(number),
                                   buffer_.data(), capacity, &length_, args);
    va_end(args);
    return status;
  }
  std::u16string text() const { return std::u16string(buffer_.c_str()); }

  MessageService* service_ = nullptr;
  MessageFormatter* formatter_ = nullptr;
  std::u16string buffer_;
  int64_t length_ = 0;
};

TEST_F(MessageFormatterTest, ServiceHeaderAndFormatterArguments) {
  EXPECT_EQ(service_->magic, kExtensionMagic);
  EXPECT_STREQ(service_->name, "vxelder2");
  EXPECT_EQ(formatter_->formatContext(formatter_), 5);
  const MessageFormatterAttributes record{};
  EXPECT_EQ(service_->createFormatter(service_, nullptr, nullptr, 1, 0, 0), nullptr);
  EXPECT_EQ(service_->createFormatter(service_, &record, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(service_->createFormatter(service_, &record, nullptr, 1, 1, 0), nullptr);
}

// "The ARIMA engine reported code %d for %.*s." and "The seed %.17g is ignored: method %s
// takes no seed." (host catalogue): an integer, a counted text, a double and a whole text.
TEST_F(MessageFormatterTest, SubstitutesIntegersTextsAndDoubles) {
  ASSERT_EQ(format(0x833FF001u, 200, 42, 5, u"SALES and more"), 0);
  EXPECT_EQ(text(), u"The ARIMA engine reported code 42 for SALES.");
  EXPECT_EQ(length_, 44);
  ASSERT_EQ(format(0x8C7FE817u, 200, 0.1, u"QUASI"), 0);
  EXPECT_EQ(text(), u"The seed 0.10000000000000001 is ignored: method QUASI takes no seed.");
  // A number the catalogue lacks is named by its identifier.
  ASSERT_EQ(format(0x80000001u, 200), 0);
  EXPECT_EQ(text(), u"Message 0x80000001");
}

TEST_F(MessageFormatterTest, ATextTooLongIsCutToTheBuffer) {
  EXPECT_EQ(format(0x833FF001u, 11, -7, 3, u"ABC"), static_cast<int32_t>(kMessageTextCut));
  EXPECT_EQ(text(), u"The ARIMA ");
  EXPECT_EQ(length_, 42);  // what the whole text needs
  EXPECT_EQ(format(0x833FF001u, 0, 1, 1, u"A"), static_cast<int32_t>(kHostStatusInvalid));
}

}  // namespace
