// Tests of the item store `vxmarrow` (streams, images and their refusals) and of the host's
// store service of group 383 (stores as folders of a library, names kept inside the store).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/platform/host_impl.h"
#include "host/data/item_store_folders.h"
#include "host/data/item_image.h"
#include "host/procedure/proc_host.h"
#include "host/compiler/program_text.h"
#include "host_fixture.h"
#include "tidemark/host/host_store_abi.h"
#include "tidemark/host/vxmarrow_abi.h"

namespace {

namespace fs = std::filesystem;

// Drives the item store through its function tables and, with HostStoreTest further down, the
// store service that keeps its stores as folders on disk. The item tests write streams into an
// item, take its memory image and open that image again, or cut and patch an image to see it
// refused. The folder tests open a store, a directory in it and an entry in that, and close them
// from the inside out. Results are checked from a second side as well, by comparing image bytes or
// by looking at the files under a library's folder.
class ItemStoreTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The name goes in as a pointer and a length, and the 8 counts the characters of vxmarrow, so
    // the two must change together. The same holds for the literal names and lengths further down.
    items_ = static_cast<ItemStoreService*>(
        services_->loadExtension(services_, u"vxmarrow", 8, host_->consoleSink()));
    ASSERT_NE(items_, nullptr);
    pool_ = host::createPool("items");
  }
  void TearDown() override {
    // A failed assertion in SetUp still leads here, with items_ or pool_ null, so both are
    // checked. They are given back before the base fixture unbinds the host, the reverse of the
    // order in SetUp.
    if (items_ != nullptr) items_->release(items_);
    if (pool_ != nullptr) pool_->release(pool_);
    HostTest::TearDown();
  }
  ItemStoreItem* newItem() {
    // The start value is not 0, so the check below passes only if createItem has written a status.
    int32_t status = -5;
    ItemStoreItem* item =
        items_->createItem(items_, nullptr, u"SSMScByInfo", 11, kItemCreateMode, &status);
    EXPECT_EQ(status, 0);
    return item;
  }
  ItemStoreStream* stream(ItemStoreItem* item, const std::u16string& name, int32_t mode,
                          int32_t* status = nullptr) {
    // Gives the call a place to write its status when the caller did not ask for one.
    int32_t ignored = 0;
    return items_->openStream(items_, item, name.data(), static_cast<int64_t>(name.size()), mode,
                              status != nullptr ? status : &ignored);
  }
  // Copies the image into a vector and returns the block to pool_, the pool that was handed to
  // memoryImage. The caller can therefore close the item and go on using the bytes.
  std::vector<uint8_t> imageOf(ItemStoreItem* item) {
    int64_t length = 0;
    auto* bytes = static_cast<uint8_t*>(item->memoryImage(item, &length, pool_));
    std::vector<uint8_t> out(bytes, bytes + length);
    pool_->free(pool_, bytes);
    return out;
  }
  // Returns what openMemory gives: an open item, or null when the image is refused, with the
  // reason in the status.
  ItemStoreItem* reopen(const std::vector<uint8_t>& image, int32_t* status) {
    return items_->openMemory(items_, image.data(), static_cast<int64_t>(image.size()), u"MemStore",
                              8, 1, status);
  }

  ItemStoreService* items_ = nullptr;
  HostPool* pool_ = nullptr;
};

TEST_F(ItemStoreTest, StreamsComeBackFromTheImageUnchangedAndTheImageRepeats) {
  ItemStoreItem* item = newItem();
  ItemStoreStream* a = stream(item, u"ByScoreInfo_S", kStreamWrite);
  ItemStoreStream* b = stream(item, u"ByKey_S", kStreamWrite);
  const double values[3] = {1.5, -2.0, 1e300};
  ASSERT_EQ(a->write(a, values, sizeof values, nullptr), 0);
  ASSERT_EQ(b->write(b, "key", 3, nullptr), 0);
  a->close(a);
  b->close(b);
  // Both writers are closed before the image is taken, and the copy lets the first item be closed
  // before a second one is opened from it.
  const std::vector<uint8_t> image = imageOf(item);
  item->close(item);

  int32_t status = -5;
  ItemStoreItem* again = reopen(image, &status);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(status, 0);
  ItemStoreStream* r = stream(again, u"ByScoreInfo_S", kStreamRead);
  ASSERT_NE(r, nullptr);
  // Three doubles of 8 bytes each make 24.
  EXPECT_EQ(r->remaining(r), 24);
  double back[3] = {};
  // The type word carries the element type and a count. Three doubles describe exactly the 24
  // bytes asked for, so the read is accepted.
  const uint32_t doubles = itemTypeWord(kItemTypeDouble, 3);
  ASSERT_EQ(r->read(r, back, sizeof back, &doubles, nullptr), 0);
  EXPECT_EQ(std::memcmp(back, values, sizeof values), 0);
  EXPECT_EQ(r->remaining(r), 0);
  // Past the end nothing is read and the status says so.
  EXPECT_EQ(r->read(r, back, 8, nullptr, &status), static_cast<int32_t>(kItemStatusEndOfStream));
  r->close(r);
  EXPECT_EQ(imageOf(again), image);  // an image read back gives the same bytes again
  again->close(again);
}

TEST_F(ItemStoreTest, AReadMustFitItsTypeWordAndAStreamMustExist) {
  ItemStoreItem* item = newItem();
  ItemStoreStream* w = stream(item, u"S", kStreamWrite);
  ASSERT_EQ(w->write(w, "12345678", 8, nullptr), 0);
  w->close(w);
  int32_t status = 0;
  // Opening for reading does not create a stream: T was never written, so the result is null and
  // the status tells why.
  EXPECT_EQ(stream(item, u"T", kStreamRead, &status), nullptr);
  EXPECT_EQ(status, static_cast<int32_t>(kItemStatusNoStream));
  ItemStoreStream* r = stream(item, u"S", kStreamRead);
  char buffer[8];
  const uint32_t twoInts = itemTypeWord(kItemTypeInt32, 2);
  const uint32_t oneDouble = itemTypeWord(kItemTypeDouble, 1);
  // A count of 0 fixes no number of elements, but the length must still be whole ones: 6 bytes is
  // not a multiple of 8. With twoInts the count is fixed, so 4 bytes fall short of the 8 it calls
  // for.
  const uint32_t anyDoubles = itemTypeWord(kItemTypeDouble, 0);
  EXPECT_NE(r->read(r, buffer, 6, &anyDoubles, nullptr), 0);  // not a whole double
  EXPECT_NE(r->read(r, buffer, 4, &twoInts, nullptr), 0);     // fewer than the count
  // This read needs all 8 bytes of the stream, so it also shows that the two refused reads did not
  // move the position.
  EXPECT_EQ(r->read(r, buffer, 8, &oneDouble, nullptr), 0);
  r->close(r);
  // A stream written again replaces what it held.
  w = stream(item, u"S", kStreamWrite);
  // Closed without a write, the stream is left empty: the 8 bytes from before are gone, not kept
  // for want of new ones.
  w->close(w);
  r = stream(item, u"S", kStreamRead);
  EXPECT_EQ(r->remaining(r), 0);
  r->close(r);
  item->close(item);
}

// A reader that has read past where the stream ends once it is written again, shorter, under it
// is at the end: nothing more is read (not the bytes the longer stream held) and none remain.
TEST_F(ItemStoreTest, AReaderPastTheEndOfAStreamWrittenAgainUnderItReadsNothing) {
  ItemStoreItem* item = newItem();
  ItemStoreStream* w = stream(item, u"S", kStreamWrite);
  ASSERT_EQ(w->write(w, "abcdefgh", 8, nullptr), 0);
  w->close(w);
  ItemStoreStream* r = stream(item, u"S", kStreamRead);
  char buffer[8] = {};
  ASSERT_EQ(r->read(r, buffer, 6, nullptr, nullptr), 0);
  ItemStoreStream* again = stream(item, u"S", kStreamWrite);
  ASSERT_EQ(again->write(again, "xy", 2, nullptr), 0);
  // The reader stands at 6 while the stream now has 2 bytes. The plain difference would be -4, so
  // what remains has to be held at 0.
  EXPECT_EQ(r->remaining(r), 0);
  int32_t status = 0;
  // The marker makes a stray copy visible: the longer stream held 'g' at position 6, and that byte
  // would overwrite the '-'.
  std::memset(buffer, '-', sizeof buffer);
  EXPECT_EQ(r->read(r, buffer, 1, nullptr, &status), static_cast<int32_t>(kItemStatusEndOfStream));
  EXPECT_EQ(status, static_cast<int32_t>(kItemStatusEndOfStream));
  EXPECT_EQ(buffer[0], '-');
  // Even a read of no bytes reports the end here, because the position lies past it.
  EXPECT_EQ(r->read(r, buffer, 0, nullptr, nullptr), static_cast<int32_t>(kItemStatusEndOfStream));
  again->close(again);
  r->close(r);
  item->close(item);
}

TEST_F(ItemStoreTest, ImagesThatAreShortOrInconsistentAreRefusedWhole) {
  // The image is encoded directly, without an item, so the test knows its exact layout and can aim
  // at single bytes.
  const std::vector<uint8_t> good =
      host::encodeItemImage({{u"A", {1, 2, 3}}, {u"B", std::vector<uint8_t>(5, 9)}});
  // Every truncation is refused, and so is a byte more.
  for (size_t n = 0; n < good.size(); ++n) {
    int32_t status = 0;
    // The end is exclusive and n stops before the full size, so the cuts run from an empty image
    // to one that lacks its last byte.
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_EQ(reopen(cut, &status), nullptr) << n;
  }
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  int32_t status = 0;
  EXPECT_EQ(reopen(longer, &status), nullptr);
  EXPECT_EQ(status, static_cast<int32_t>(kItemStatusBadImage));

  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  // The offsets follow the layout of the image built above. The first stream starts at 12 with a
  // 2-byte name length and the 2 bytes of its name, so its 8-byte length starts at 16 and has its
  // top byte at 23. Its 3 bytes of data and the next name length put the second name at 12 + 2 + 2
  // + 8 + 3 + 2 = 29, where 'A' replaces 'B'. A change to the encoding has to be followed here.
  const Case cases[] = {
      {"magic", 0, 0x00},
      {"version", 4, 2},
      {"stream count far beyond the bytes", 11, 0x7f},
      {"name length zero", 12, 0},
      {"byte length beyond the bytes", 16 + 7, 0x40},
      {"second stream named like the first", 12 + 2 + 2 + 8 + 3 + 2, 'A'},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the damage to one byte, so a refusal cannot come from an
    // earlier patch.
    std::vector<uint8_t> bad = good;
    bad[c.offset] = c.value;
    std::vector<host::ItemStream> streams;
    EXPECT_FALSE(host::decodeItemImage(bad.data(), static_cast<int64_t>(bad.size()), streams))
        << c.what;
  }
  std::vector<host::ItemStream> streams;
  // The untouched image decodes, which ties the refusals above to the patched bytes and not to the
  // image as a whole.
  ASSERT_TRUE(host::decodeItemImage(good.data(), static_cast<int64_t>(good.size()), streams));
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[1].bytes, std::vector<uint8_t>(5, 9));
}

// A procedure step offers the service through its host vector, over the step's libraries.
TEST_F(ItemStoreTest, AStepReachesStoresOfItsLibrariesThroughTheHostVector) {
  host::Libraries libraries;
  const fs::path mine = libraries.workFolder() / "mine";
  fs::create_directories(mine);
  std::string message;
  ASSERT_TRUE(libraries.assign("MYLIB", mine, message)) << message;
  std::vector<host::Token> tokens;
  std::vector<host::ProgramMessage> errors;
  ASSERT_TRUE(host::tokenizeProgram("proc x; run;", tokens, errors));
  std::ostringstream log;
  // The step is given the addresses of the libraries and the log. Both are declared before it and
  // so are destroyed after it.
  host::ProcedureStep step(
      host::StepEnvironment{host::hostImplOf(services_), &libraries, nullptr, nullptr, &log, {}},
      host::splitProgram(tokens).at(0).tokens);
  HostVector* vector = step.table()->hostVector;
  // The count is checked before the vector is indexed: the group number is a valid index only
  // while it is below groupCount.
  ASSERT_GT(vector->groupCount, kSvcGroupStore);
  void* const* table = vector->groups[kSvcGroupStore];
  ASSERT_NE(table, nullptr);
  // The slots hold untyped pointers, so nothing but this cast ties a slot to its signature. A slot
  // number paired with the wrong function type would still compile.
  auto open = reinterpret_cast<HostStoreOpenFn>(table[kSvcSlotStoreOpen]);
  auto close = reinterpret_cast<HostStoreCloseFn>(table[kSvcSlotStoreClose]);
  void* store = nullptr;
  ASSERT_EQ(
      open(nullptr, &store, "MYLIB.SCORES", 12, 0, kHostStoreKindStore, kHostStoreModeWrite, 0), 0);
  close(store, 1);
  // The part before the dot picks the library and so the folder "mine"; the part after it becomes
  // SCORES.ssmstore. Closing with 1 leaves the folder in place, although the same value drops an
  // entry that was being written.
  EXPECT_TRUE(fs::is_directory(mine / "SCORES.ssmstore"));
  // A name without a dot goes to the work folder, even though MYLIB is assigned and has a store of
  // the same name.
  ASSERT_EQ(open(nullptr, &store, "SCORES", 6, 0, kHostStoreKindStore, kHostStoreModeWrite, 0), 0);
  close(store, 1);
  EXPECT_TRUE(fs::is_directory(libraries.workFolder() / "SCORES.ssmstore"));
}

// Reaches the same table without a host or a procedure step. The open call takes no libraries, so
// scope_ is given libraries_ and lives as long as the fixture, around all the calls a test makes.
class HostStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = host::hostStoreGroupTable();
    open_ = reinterpret_cast<HostStoreOpenFn>(table_[kSvcSlotStoreOpen]);
    close_ = reinterpret_cast<HostStoreCloseFn>(table_[kSvcSlotStoreClose]);
    write_ = reinterpret_cast<HostStoreWriteEntryFn>(table_[kSvcSlotStoreWriteEntry]);
    read_ = reinterpret_cast<HostStoreReadEntryFn>(table_[kSvcSlotStoreReadEntry]);
  }
  // Passes the name with its explicit size, so an empty name arrives as length 0. A null parent is
  // used for stores; directories and entries take the handle of what holds them.
  int32_t open(void* parent, void** handle, const std::string& name, int32_t kind, int32_t mode) {
    return open_(parent, handle, name.data(), static_cast<int32_t>(name.size()), 0, kind, mode, 0);
  }

  host::Libraries libraries_;
  // Takes the address of libraries_, so it has to stay declared after it: members are destroyed in
  // reverse order, and the scope then ends first.
  host::HostStoreScope scope_{&libraries_};
  void* const* table_ = nullptr;
  HostStoreOpenFn open_ = nullptr;
  HostStoreCloseFn close_ = nullptr;
  HostStoreWriteEntryFn write_ = nullptr;
  HostStoreReadEntryFn read_ = nullptr;
};

TEST_F(HostStoreTest, EntriesAreFilesOfTheStoreFolderAndTakeTheirBytesOnlyWhenCommitted) {
  void* store = nullptr;
  ASSERT_EQ(open(nullptr, &store, "SCORES", kHostStoreKindStore, kHostStoreModeWrite), 0);
  void* directory = nullptr;
  ASSERT_EQ(open(store, &directory, "SSMBySc-42", kHostStoreKindDirectory, kHostStoreModeWrite), 0);
  void* entry = nullptr;
  ASSERT_EQ(open(directory, &entry, "ByVXEIS", kHostStoreKindEntry, kHostStoreModeWrite), 0);
  ASSERT_EQ(write_(entry, "*b", 4, "abcd"), 0);
  // The 0 commits the entry, and the file appears under its name with the 4 bytes written. The
  // next entry is closed with 1 and leaves no file.
  ASSERT_EQ(close_(entry, 0), 0);
  ASSERT_EQ(open(directory, &entry, "Dropped", kHostStoreKindEntry, kHostStoreModeWrite), 0);
  ASSERT_EQ(write_(entry, "*b", 2, "xy"), 0);
  ASSERT_EQ(close_(entry, 1), 0);  // not committed: nothing of it is left
  const fs::path folder = libraries_.workFolder() / "SCORES.ssmstore" / "SSMBySc-42";
  EXPECT_TRUE(fs::is_regular_file(folder / "ByVXEIS"));
  EXPECT_FALSE(fs::exists(folder / "Dropped"));
  EXPECT_EQ(fs::file_size(folder / "ByVXEIS"), 4u);

  ASSERT_EQ(open(directory, &entry, "ByVXEIS", kHostStoreKindEntry, kHostStoreModeRead), 0);
  int64_t size = 0;
  // "i" asks for the size and does not use up any bytes: the "*b" read that follows still gets all
  // 4 from the start.
  ASSERT_EQ(read_(entry, "i", &size, nullptr), 0);
  EXPECT_EQ(size, 4);
  char back[4];
  ASSERT_EQ(read_(entry, "*b", &size, back), 0);
  EXPECT_EQ(std::string(back, 4), "abcd");
  size = 5;
  EXPECT_NE(read_(entry, "*b", &size, back), 0);  // more than the entry holds
  close_(entry, 0);
  void* missing = nullptr;
  EXPECT_EQ(open(directory, &missing, "Other", kHostStoreKindEntry, kHostStoreModeRead),
            static_cast<int32_t>(kHostStoreNotFound));
  EXPECT_EQ(missing, nullptr);
  close_(directory, 1);
  close_(store, 1);

  // Opened again for writing, the store starts empty.
  ASSERT_EQ(open(nullptr, &store, "SCORES", kHostStoreKindStore, kHostStoreModeWrite), 0);
  // The old directory is gone as soon as the store is opened for writing, before anything new is
  // put into it.
  EXPECT_FALSE(fs::exists(folder));
  close_(store, 1);
}

// A store opened for update must exist and keeps what it holds; its entries can be read and
// rewritten, a new directory made. A read store takes no writes.
TEST_F(HostStoreTest, AnUpdatedStoreKeepsItsEntriesAndTakesNewOnes) {
  void* store = nullptr;
  // Asked before the store is first written, because update does not create one: it reports not
  // found, where write mode makes the folder.
  EXPECT_EQ(open(nullptr, &store, "KEPT", kHostStoreKindStore, kHostStoreModeUpdate),
            static_cast<int32_t>(kHostStoreNotFound));
  ASSERT_EQ(open(nullptr, &store, "KEPT", kHostStoreKindStore, kHostStoreModeWrite), 0);
  void* directory = nullptr;
  void* entry = nullptr;
  ASSERT_EQ(open(store, &directory, "D1", kHostStoreKindDirectory, kHostStoreModeWrite), 0);
  ASSERT_EQ(open(directory, &entry, "E", kHostStoreKindEntry, kHostStoreModeWrite), 0);
  ASSERT_EQ(write_(entry, "*b", 3, "old"), 0);
  ASSERT_EQ(close_(entry, 0), 0);
  close_(directory, 1);
  close_(store, 1);

  ASSERT_EQ(open(nullptr, &store, "KEPT", kHostStoreKindStore, kHostStoreModeUpdate), 0);
  // Write mode empties a store but not a directory. D1 is opened for writing here, and E can still
  // be read with its 3 bytes.
  ASSERT_EQ(open(store, &directory, "D1", kHostStoreKindDirectory, kHostStoreModeWrite), 0);
  ASSERT_EQ(open(directory, &entry, "E", kHostStoreKindEntry, kHostStoreModeRead), 0);
  int64_t size = 0;
  ASSERT_EQ(read_(entry, "i", &size, nullptr), 0);
  EXPECT_EQ(size, 3);  // nothing was emptied
  close_(entry, 0);
  ASSERT_EQ(open(directory, &entry, "E", kHostStoreKindEntry, kHostStoreModeWrite), 0);
  ASSERT_EQ(write_(entry, "*b", 5, "newer"), 0);
  ASSERT_EQ(close_(entry, 0), 0);
  close_(directory, 1);
  ASSERT_EQ(open(store, &directory, "D2", kHostStoreKindDirectory, kHostStoreModeWrite), 0);
  close_(directory, 1);
  close_(store, 1);
  const fs::path folder = libraries_.workFolder() / "KEPT.ssmstore";
  // The rewrite replaced the entry: "newer" gives 5 bytes, where adding it to "old" would have
  // given 8.
  EXPECT_EQ(fs::file_size(folder / "D1" / "E"), 5u);
  EXPECT_TRUE(fs::is_directory(folder / "D2"));

  ASSERT_EQ(open(nullptr, &store, "KEPT", kHostStoreKindStore, kHostStoreModeRead), 0);
  // The mode of the store limits what is opened inside it, so a directory cannot be made for
  // writing in a store that was opened for reading.
  EXPECT_NE(open(store, &directory, "D3", kHostStoreKindDirectory, kHostStoreModeWrite), 0);
  close_(store, 1);
  // Update is a mode of stores only.
  ASSERT_EQ(open(nullptr, &store, "KEPT", kHostStoreKindStore, kHostStoreModeUpdate), 0);
  EXPECT_NE(open(store, &directory, "D1", kHostStoreKindDirectory, kHostStoreModeUpdate), 0);
  close_(store, 1);
}

// A store's folder is found by the store folders alone: a data set file of the same name in
// another spelling (a step's OUT= data set work.fit beside the store WORK.FIT) does not move the
// store, so that a store written before the data set existed is read back after it. An older
// store in another spelling is still found, and written into, under that spelling.
TEST_F(HostStoreTest, ADataSetOfTheSameNameDoesNotMoveTheStore) {
  const fs::path work = libraries_.workFolder();
  // The assertions return from this lambda alone. After a failure here the test is marked as
  // failed, but its body goes on with the next line.
  const auto writeEntry = [&](const std::string& storeName, const char* bytes) {
    void* store = nullptr;
    void* directory = nullptr;
    void* entry = nullptr;
    ASSERT_EQ(open(nullptr, &store, storeName, kHostStoreKindStore, kHostStoreModeWrite), 0);
    ASSERT_EQ(open(store, &directory, "D", kHostStoreKindDirectory, kHostStoreModeWrite), 0);
    ASSERT_EQ(open(directory, &entry, "E", kHostStoreKindEntry, kHostStoreModeWrite), 0);
    ASSERT_EQ(write_(entry, "*b", 3, bytes), 0);
    ASSERT_EQ(close_(entry, 0), 0);
    close_(directory, 1);
    close_(store, 1);
  };
  // Returns text instead of asserting, since a fatal assertion needs a function that returns void.
  // "not found" means the store did not open; an empty string means the directory, the entry or
  // the read failed.
  const auto readEntry = [&](const std::string& storeName) {
    void* store = nullptr;
    void* directory = nullptr;
    void* entry = nullptr;
    std::string text;
    if (open(nullptr, &store, storeName, kHostStoreKindStore, kHostStoreModeRead) != 0)
      return std::string("not found");
    if (open(store, &directory, "D", kHostStoreKindDirectory, kHostStoreModeRead) == 0) {
      if (open(directory, &entry, "E", kHostStoreKindEntry, kHostStoreModeRead) == 0) {
        char back[3];
        int64_t size = 3;
        if (read_(entry, "*b", &size, back) == 0) text.assign(back, 3);
        close_(entry, 0);
      }
      close_(directory, 1);
    }
    close_(store, 1);
    return text;
  };
  writeEntry("FIT", "one");
  // The unnamed stream is destroyed at the end of this statement, so the file is written and
  // closed before the store is looked up again.
  std::ofstream(work / "fit.csv") << "x\n1\n";  // the data set work.fit, written after
  EXPECT_EQ(readEntry("FIT"), "one");
  writeEntry("FIT", "two");  // and written again beside it
  EXPECT_EQ(readEntry("FIT"), "two");
  EXPECT_TRUE(fs::is_directory(work / "FIT.ssmstore"));
  EXPECT_FALSE(fs::exists(work / "fit.ssmstore"));

  // A store kept in lower case (as a data set's spelling once placed it) is read and rewritten
  // where it is, not beside it under a second name.
  fs::create_directories(work / "old.ssmstore");
  // OLD is matched to old.ssmstore without regard to case, and the spelling found on disk is kept.
  // Write mode therefore empties and fills that folder.
  writeEntry("OLD", "new");
  EXPECT_TRUE(fs::is_regular_file(work / "old.ssmstore" / "D" / "E"));
  EXPECT_FALSE(fs::exists(work / "OLD.ssmstore"));
  EXPECT_EQ(readEntry("OLD"), "new");
}

TEST_F(HostStoreTest, NamesThatCouldLeaveTheStoreAreRefused) {
  // The names fail for different reasons: "../X" and "X/Y" hold path separators, NOLIB is not an
  // assigned library, "A.B.C" has one part too many, and "1X" starts with a digit.
  const std::string refusedStores[] = {"../X", "NOLIB.X", "A.B.C", "", "X/Y", "1X"};
  for (const std::string& name : refusedStores) {
    void* handle = nullptr;
    EXPECT_NE(open(nullptr, &handle, name, kHostStoreKindStore, kHostStoreModeWrite), 0) << name;
    EXPECT_EQ(handle, nullptr);
  }
  void* store = nullptr;
  ASSERT_EQ(open(nullptr, &store, "S", kHostStoreKindStore, kHostStoreModeWrite), 0);
  // Names inside a store follow their own rule. A hyphen is refused in front, as in "-1", but
  // accepted further on, as in "SSMBySc-42" above. Both kinds of slash are refused, and 33 letters
  // are too long.
  const std::string refusedNames[] = {
      "..", ".", "a/b", "-1", "a.b", "", "a\\b", "\x01", std::string(33, 'a'), "a b"};
  for (const std::string& name : refusedNames) {
    void* handle = nullptr;
    EXPECT_NE(open(store, &handle, name, kHostStoreKindDirectory, kHostStoreModeWrite), 0) << name;
    EXPECT_EQ(handle, nullptr);
  }
  // An entry belongs in a directory, a directory in a store.
  void* handle = nullptr;
  EXPECT_NE(open(store, &handle, "E", kHostStoreKindEntry, kHostStoreModeWrite), 0);
  EXPECT_NE(open(nullptr, &handle, "D", kHostStoreKindDirectory, kHostStoreModeWrite), 0);
  close_(store, 1);
  // A store opened for reading must exist and cannot be written into.
  EXPECT_EQ(open(nullptr, &store, "NEVER", kHostStoreKindStore, kHostStoreModeRead),
            static_cast<int32_t>(kHostStoreNotFound));
  // S is there although nothing was ever stored in it: opening it for writing above was enough to
  // make its folder.
  ASSERT_EQ(open(nullptr, &store, "S", kHostStoreKindStore, kHostStoreModeRead), 0);
  EXPECT_NE(open(store, &handle, "D", kHostStoreKindDirectory, kHostStoreModeWrite), 0);
  close_(store, 1);
}

TEST_F(HostStoreTest, ALinkInPlaceOfADirectoryIsNotFollowed) {
  void* store = nullptr;
  ASSERT_EQ(open(nullptr, &store, "S", kHostStoreKindStore, kHostStoreModeWrite), 0);
  const fs::path outside = libraries_.workFolder() / "outside";
  fs::create_directories(outside);
  // The link leads to a real directory and L is a valid name, so a refusal can come only from its
  // being a link, not from a missing target.
  fs::create_directory_symlink(outside, libraries_.workFolder() / "S.ssmstore" / "L");
  void* handle = nullptr;
  EXPECT_NE(open(store, &handle, "L", kHostStoreKindDirectory, kHostStoreModeWrite), 0);
  EXPECT_NE(open(store, &handle, "L", kHostStoreKindDirectory, kHostStoreModeRead), 0);
  close_(store, 1);
}

}  // namespace
