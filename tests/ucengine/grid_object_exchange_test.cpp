// Utility files and the exchange of named objects, in one process over a loopback service
// (what one side sends, the other receives): objects come back by name and position with
// their bytes, an empty object included; a writer that fails still tells its peer (a negative
// length, refused); a memory store never reads past its bytes; a utility file is read back
// whole into a zero-padded buffer and removed on request; a utility service without a folder
// is reported.
#include "ucengine/grid_object_exchange.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "host/platform/host.h"
#include "host/host_fixture.h"
#include "ucengine/grid_utility_file.h"

namespace {

std::deque<uint8_t> wire;

GridServiceTable loopback() {
  static int32_t handles[16];
  GridServiceTable t{};
  for (int i = 0; i < 7; ++i) t.types[i] = &handles[i];
  t.communicator = &handles[7];
  t.peerSend = [](GridPeer*, const void* buffer, int64_t length, int64_t* sent) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    wire.insert(wire.end(), bytes, bytes + length);
    *sent = length;
    return 0;
  };
  t.peerReceive = [](GridPeer*, void* buffer, int64_t length) {
    if (int64_t(wire.size()) < length) return 15;
    std::copy(wire.begin(), wire.begin() + length, static_cast<uint8_t*>(buffer));
    wire.erase(wire.begin(), wire.begin() + length);
    return 0;
  };
  // The master's process goes through the typed point-to-point operations.
  t.send = [](const void* buffer, int32_t count, void*, int32_t, int32_t, void*) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    wire.insert(wire.end(), bytes, bytes + count);
    return 0;
  };
  t.receive = [](void* buffer, int32_t count, void*, int32_t, int32_t, void*, void*) {
    if (int64_t(wire.size()) < count) return 15;
    std::copy(wire.begin(), wire.begin() + count, static_cast<uint8_t*>(buffer));
    wire.erase(wire.begin(), wire.begin() + count);
    return 0;
  };
  // Collectives of a single process: the root's buffer is everyone's, a reduction its input.
  t.rank = [](void*, int32_t* rank) {
    *rank = 0;
    return 0;
  };
  t.size = [](void*, int32_t* size) {
    *size = 1;
    return 0;
  };
  t.broadcast = [](void*, int32_t, void*, int32_t, void*) { return 0; };
  t.reduceAll = [](const void* send, void* receive, int32_t count, void*, void*, void*) {
    std::memcpy(receive, send, sizeof(int32_t) * size_t(count));
    return 0;
  };
  return t;
}
GridServiceTable service = loopback();

class GridObjectExchangeTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    wire.clear();
    uvcBindGridService(nullptr);
    uvcBindGridService(&service);
    const char zeros[24] = {};
    pool_ = services_->createPool(services_, zeros, nullptr, "exchange");
    ASSERT_NE(pool_, nullptr);
    node_.role = kUvcRoleNode;
    node_.communicator = &peer_;
    node_.pool = pool_;
    master_ = node_;
    master_.role = kUvcRoleMaster;
  }
  void TearDown() override {
    uvcBindGridService(nullptr);
    if (pool_ != nullptr) pool_->release(pool_);
    HostTest::TearDown();
  }
  HostPool* pool_ = nullptr;
  GridPeer peer_{&peer_, 0, 3};
  UvcNodeRecord node_{};
  UvcNodeRecord master_{};
};

int32_t writeThree(void*, void* store) {
  auto* objects = static_cast<TaskRunnerStore*>(store);
  const double sums[3] = {1.5, -2.25, 1e300};
  int32_t status = objects->put(objects, "PELT_BOOTVAR", sums, sizeof sums);
  if (status == 0) status = objects->put(objects, "EMPTY", nullptr, 0);
  if (status == 0) status = objects->put(objects, "PELT_BOOTVAR", "abc", 3);
  return status;
}

int32_t readThree(void* user, void* store) {
  auto* objects = static_cast<TaskRunnerStore*>(store);
  auto* seen = static_cast<std::vector<std::string>*>(user);
  for (const char* name : {"PELT_BOOTVAR", "EMPTY"}) {
    for (int32_t i = 0;; ++i) {
      int64_t length = -1;
      const void* bytes = objects->get(objects, name, i, &length);
      if (bytes == nullptr) break;
      seen->push_back(std::string(name) + ":" +
                      std::string(static_cast<const char*>(bytes), size_t(length)));
    }
  }
  return 0;
}

int32_t failingWriter(void* user, void* store) {
  writeThree(user, store);
  return 77;
}

TEST_F(GridObjectExchangeTest, ObjectsArriveByNameAndPositionFromANodeAndFromTheMaster) {
  const double sums[3] = {1.5, -2.25, 1e300};
  const std::vector<std::string> expected = {
      "PELT_BOOTVAR:" + std::string(reinterpret_cast<const char*>(sums), sizeof sums),
      "PELT_BOOTVAR:abc", "EMPTY:"};
  for (UvcNodeRecord* sender : {&node_, &master_}) {
    ASSERT_EQ(uvcSendObjects(sender, nullptr, writeThree), 0);
    // The wire holds the 8-byte length and then every object's 16-byte head, name and bytes,
    // each padded to a multiple of 8.
    const int64_t objects = (16 + 16 + 24) + (16 + 8 + 0) + (16 + 16 + 8);
    ASSERT_EQ(int64_t(wire.size()), 8 + objects);
    std::vector<std::string> seen;
    ASSERT_EQ(uvcReceiveObjects(sender, &seen, readThree), 0);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(wire.empty());
  }
}

TEST_F(GridObjectExchangeTest, AFailedWriterStillTellsItsPeerAndAShortWireIsAFailedExchange) {
  EXPECT_EQ(uvcSendObjects(&node_, nullptr, failingWriter), 77);
  std::vector<std::string> seen;
  EXPECT_EQ(uvcReceiveObjects(&node_, &seen, readThree), kUvcObjectNegativeLength);
  EXPECT_TRUE(seen.empty());
  // Nothing on the wire: the record's exchange fails (the service's own is negative).
  host::takeJournalMessages(host_->consoleSink());
  EXPECT_EQ(uvcReceiveObjects(&node_, &seen, readThree), kUvcObjectExchangeFailed);
  EXPECT_EQ(uvcReceiveObjects(&master_, &seen, readThree), -kUvcObjectExchangeFailed);
  EXPECT_EQ(host::takeJournalMessages(host_->consoleSink()).size(), 2u);
  // A length but fewer bytes than it promises.
  const int64_t promised = 40;
  const auto* head = reinterpret_cast<const uint8_t*>(&promised);
  wire.assign(head, head + 8);
  wire.insert(wire.end(), 10, 0);
  EXPECT_EQ(uvcReceiveObjects(&node_, &seen, readThree), kUvcObjectExchangeFailed);
}

TEST_F(GridObjectExchangeTest, AMemoryStoreNeverReadsPastItsBytes) {
  // One object "AB" of 4 bytes (its name padded to 8, its bytes to 8): a cut into its head,
  // name or bytes finds nothing; without its trailing padding it is found, 8-byte aligned.
  std::vector<uint8_t> bytes = {2,   0,   0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
                                'A', 'B', 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0};
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    std::vector<uint8_t> copy(bytes.begin(), bytes.begin() + cut);
    UvcMemoryStore store{};
    uvcMemoryStoreInit(store, copy.data(), int64_t(copy.size()));
    int64_t length = -1;
    const void* found = store.table.get(&store.table, "AB", 0, &length);
    EXPECT_EQ(found != nullptr, cut >= 28) << cut;
    EXPECT_EQ(length, cut >= 28 ? 4 : 0);
    if (found != nullptr) {
      EXPECT_EQ(found, copy.data() + 24);
    }
  }
  // A length that claims more than there is.
  bytes[8] = 200;
  UvcMemoryStore store{};
  uvcMemoryStoreInit(store, bytes.data(), int64_t(bytes.size()));
  EXPECT_EQ(store.table.get(&store.table, "AB", 0, nullptr), nullptr);
  EXPECT_NE(store.table.put(&store.table, "AB", "x", 1), 0);
}

TEST_F(GridObjectExchangeTest, AUtilityFileIsReadBackWholeZeroPaddedAndRemovedOnRequest) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tm-utility-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::u16string name = host::toUtf16((folder / "named.bin").string());
  for (int32_t remove : {0, 1}) {
    UvcUtilityFile* file = nullptr;
    ASSERT_EQ(
        uvcOpenUtilityFile(&node_, name.c_str(), int64_t(name.size()), kUvcUtilityWriteMode, &file),
        0);
    ASSERT_NE(file, nullptr);
    const char text[] = "thirteen byte";  // 13 bytes: padded to 16, then 8 more
    ASSERT_EQ(uvcWriteUtilityFile(file, text, 13), 0);
    uint8_t* bytes = nullptr;
    int64_t length = 0;
    ASSERT_EQ(uvcReadUtilityFile(&node_, file, &bytes, &length, remove), 0);
    ASSERT_EQ(length, 13);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 13), "thirteen byte");
    for (int i = 13; i < 24; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(std::filesystem::exists(folder / "named.bin"), remove == 0);
    uvcCloseUtilityFile(file);
  }
  // No output slot: nothing done.
  EXPECT_EQ(uvcOpenUtilityFile(&node_, nullptr, 0, kUvcUtilityWriteMode, nullptr), 0);
  // A temporary folder that does not exist: no utility file path, said in the log.
  const std::u16string missing = host::toUtf16((folder / "absent").string());
  host_->setText(u"TEMP_DIR", missing);
  host::takeJournalMessages(host_->consoleSink());
  UvcUtilityFile* file = nullptr;
  EXPECT_EQ(uvcOpenUtilityFile(&node_, nullptr, 0, kUvcUtilityWriteMode, &file), kUvcUtilityNoPath);
  EXPECT_EQ(file, nullptr);
  const auto logged = host::takeJournalMessages(host_->consoleSink());
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(host::toUtf8(logged[0].text), "Cannot get utility file path");
  // Objects that cannot be written for want of a utility file: the peer is still told.
  EXPECT_EQ(uvcSendObjects(&node_, nullptr, writeThree), kUvcUtilityNoPath);
  EXPECT_EQ(wire.size(), 8u);
  std::filesystem::remove_all(folder);
}

// A node request whose writer sends objects that come back, over the loopback, to its reader;
// the result callback runs between the work and the status agreement, and only after work
// that succeeded.
struct NodeCall {
  int32_t work = 0;
  int32_t result = 0;
  int32_t callbacks = 0;
  void* seenRecordUser = nullptr;
  void* seenRequestUser = nullptr;
  void* seenObject = nullptr;
  std::vector<std::string> read;
};
NodeCall call;
int32_t callWork(void*) { return call.work; }
int32_t callResult(void* recordUser, void* requestUser, void* object) {
  ++call.callbacks;
  call.seenRecordUser = recordUser;
  call.seenRequestUser = requestUser;
  call.seenObject = object;
  return call.result;
}
int32_t callReader(void*, void* store) { return readThree(&call.read, store); }

TEST_F(GridObjectExchangeTest, ANodeRequestSendsItsObjectsCallsItsResultAndReceives) {
  static int recordUser = 0, requestUser = 0, object = 0;
  node_.user = &recordUser;
  TaskRunnerRequest request{};
  request.kind = kTaskRunnerRunAndCollect;
  request.nodeWork = callWork;
  request.writeObjects = writeThree;
  request.readResult = callReader;
  request.resultCallback = callResult;
  request.resultUser = &requestUser;
  request.resultObject = &object;
  const struct {
    int32_t flag, work, result, expected, callbacks;
    bool received;
  } cases[] = {
      {1, 0, 0, 0, 1, true},    // work, result callback, agreement, objects back
      {1, 0, 9, 9, 1, false},   // the result callback's failure ends the request
      {1, 6, 0, 6, 0, false},   // failed work: no callback, the peer is told (length -1)
      {0, 0, 9, 0, 0, true},    // without the flag the job agrees and receives by itself
      {0, 6, 0, 6, 0, false},
  };
  for (const auto& c : cases) {
    wire.clear();
    call = NodeCall{};
    call.work = c.work;
    call.result = c.result;
    request.resultFlag = c.flag;
    EXPECT_EQ(uvcRunNodeRequest(&node_, &request), c.expected) << c.flag << c.work << c.result;
    EXPECT_EQ(node_.status, c.flag != 0 ? c.work : c.expected);
    EXPECT_EQ(call.callbacks, c.callbacks);
    if (c.callbacks != 0) {
      EXPECT_EQ(call.seenRecordUser, &recordUser);
      EXPECT_EQ(call.seenRequestUser, &requestUser);
      EXPECT_EQ(call.seenObject, &object);
    }
    EXPECT_EQ(call.read.size(), c.received ? 3u : 0u) << c.flag << c.work << c.result;
    if (c.work != 0) {
      // What the failed node put on the wire reads as a refused length, not as objects.
      std::vector<std::string> seen;
      EXPECT_EQ(uvcReceiveObjects(&node_, &seen, readThree), kUvcObjectNegativeLength);
    }
    if (c.result == 0 || c.flag == 0) {
      EXPECT_TRUE(wire.empty());
    }
  }
}

}  // namespace
