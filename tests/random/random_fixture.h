// A host bound as the module's host (settings and the error sink the random library reads) and
// helpers that make zero-filled streams the way the library's users do.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/platform/host.h"
#include "random/stream.h"
#include "random/stream_ops.h"
#include "runtime/host_binding.h"

class RandomHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = host::Host::create({.moduleDir = {}, .readEnvironment = false});
    rtBindHost(host_->services());
  }
  void TearDown() override { rtBindHost(nullptr); }

  // Messages the library reported (statuses with their severity), from index `from` on.
  std::vector<host::JournalMessage> reports(size_t from = 0) const {
    std::vector<host::JournalMessage> out;
    const auto* all = host::journalMessages(host_->consoleSink());
    for (size_t i = from; all != nullptr && i < all->size(); ++i)
      if ((*all)[i].status != 0) out.push_back((*all)[i]);
    return out;
  }
  size_t journalSize() const { return host::journalMessages(host_->consoleSink())->size(); }
  bool reported(uint32_t id, size_t from = 0) const {
    for (const auto& m : reports(from))
      if (static_cast<uint32_t>(m.status) == id) return true;
    return false;
  }
  void showAllMessages() { host_->setText(u"OSENV.QOR_RNG_MESSAGES", u"ALL"); }

  std::unique_ptr<host::Host> host_;
};

// A zero-filled stream with the method name, seed value and stream value given.
inline std::unique_ptr<RandomStream> makeStream(const char* method, double seedValue,
                                                double streamValue = 0) {
  auto stream = std::make_unique<RandomStream>();
  std::memset(stream.get(), 0, sizeof(RandomStream));
  rngPrepareStream(stream.get());
  stream->requestedMethod = method;
  stream->seedValue = seedValue;
  stream->streamValue = streamValue;
  return stream;
}
