// The fixtures of the specification reader tests: a host bound to the module, the XML support
// record set up over it, a pool for the parsed records (tracked, in TrackedReaderTest), and
// UTF-16 copies of test documents (readers take UTF-16 text, encoding 25, with its length in
// bytes).
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/platform/host.h"
#include "runtime/host_binding.h"
#include "spec/spec_records.h"
#include "spec/xml_support.h"
#include "support/tracking_pool.h"

namespace spec_test {

using TrackingPool = test_support::TrackingPool;

inline constexpr int32_t kUtf16 = 25;
inline constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);
// The ordinary missing value's bits, and the bits of a double to compare with them.
inline constexpr uint64_t kMissingBits = 0xFFFFD10000000000ull;
inline uint64_t bitsOf(double value) { return std::bit_cast<uint64_t>(value); }

// The label of a parsed record's header (empty when it has none).
inline std::u16string labelOf(const SpecHeader& header) {
  if (header.label == nullptr) return {};
  return std::u16string(header.label, static_cast<size_t>(header.labelLength));
}

// A reader of the common signature.
template <typename Record>
using ReaderOf = int32_t (*)(const XmlSupport*, HostPool*, int32_t, const void*, int64_t, Record**,
                             HostMessageSink*);

class SpecReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = host::Host::create();
    ASSERT_NE(host_, nullptr);
    previous_ = rtHost();
    rtBindHost(host_->services());
    ASSERT_EQ(specInitXml(&support_, nullptr), 0);
    HostServices* services = host_->services();
    const char zeros[24] = {};
    pool_ = services->createPool(services, zeros, nullptr, "spec-test");
    ASSERT_NE(pool_, nullptr);
    journal_ = services->createJournal(services, journalRecord_, nullptr, "spec-test");
    ASSERT_NE(journal_, nullptr);
    host::setJournalEcho(journal_, false);
  }
  void TearDown() override {
    journal_->release(journal_);
    pool_->release(pool_);
    specReleaseXml(&support_);
    rtBindHost(previous_);
  }

  // A document as the readers take it: UTF-16 text and its length in bytes.
  struct Document {
    std::u16string text;
    int64_t bytes() const { return static_cast<int64_t>(text.size() * 2); }
  };
  static Document document(std::string_view utf8) { return {host::toUtf16(std::string(utf8))}; }

  // What the readers reported through journal_ since the last call, oldest first.
  std::vector<host::JournalMessage> messages() { return host::takeJournalMessages(journal_); }

  std::unique_ptr<host::Host> host_;
  HostServices* previous_ = nullptr;
  XmlSupport support_{};
  HostPool* pool_ = nullptr;
  char journalRecord_[80] = {};
  HostMessageSink* journal_ = nullptr;  // the sink the reads report to
};

// Reader tests whose records come from a tracking pool: a block that a test leaves behind (a
// record not freed, a part its free operation missed) fails the test.
class TrackedReaderTest : public SpecReaderTest {
 protected:
  void SetUp() override {
    SpecReaderTest::SetUp();
    tracking_ = std::make_unique<TrackingPool>(pool_);
  }
  void TearDown() override {
    EXPECT_EQ(tracking_->live(), 0) << "a block was not given back";
    tracking_.reset();
    SpecReaderTest::TearDown();
  }

  // Reads a UTF-8 document with `reader` into *out from the tracking pool.
  template <typename Record>
  int32_t readWith(ReaderOf<Record> reader, std::string_view xml, Record** out) {
    const Document doc = document(xml);
    return reader(&support_, tracking_->pool(), kUtf16, doc.text.data(), doc.bytes(), out,
                  journal_);
  }
  // Reads a document that must be valid; the caller frees the record.
  template <typename Record>
  Record* mustReadWith(ReaderOf<Record> reader, std::string_view xml) {
    Record* record = nullptr;
    EXPECT_EQ(readWith(reader, xml, &record), 0) << xml;
    return record;
  }

  std::unique_ptr<TrackingPool> tracking_;
};

}  // namespace spec_test
