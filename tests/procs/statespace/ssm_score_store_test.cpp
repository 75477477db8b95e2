// The scoring store: BY groups found by their key (hash for the directory, the key itself
// compared by value), the one-at-a-time hash, directory names, missing groups, the model
// record, and a store written, read and written again that is byte for byte the same.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ssm_score_store_fixture.h"

namespace {

namespace fs = std::filesystem;
using ssm::SspByValue;

std::vector<uint8_t> fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

SspByValue textValue(const char* text) {
  SspByValue v{};
  v.text = text;
  v.textLength = static_cast<int32_t>(std::strlen(text));
  return v;
}
SspByValue numberValue(double x) {
  SspByValue v{};
  v.number = x;
  return v;
}

// Reference values of Jenkins' one-at-a-time hash, from a direct transcription in Python:
//   def oaat(b):
//     h = 0
//     for x in b: h = (h + x) & M; h = (h + (h << 10)) & M; h ^= h >> 6
//     h = (h + (h << 3)) & M; h ^= h >> 11; return (h + (h << 15)) & M     # M = 2**32 - 1
// oaat(b"a") = 0xca2e9442 (also the value published with the hash), oaat(b"") = 0,
// oaat(b"The quick brown fox jumps over the lazy dog") = 0x519e91f5,
// oaat(struct.pack("<d", 1.0)) = 0xe5813459, oaat(b"abc") = 0xed131f5b.
TEST(ByKeyHashTest, TheOneAtATimeHashOfKnownKeys) {
  const SspByValue a = textValue("a");
  EXPECT_EQ(ssm::sspByKeyHash(&a, 1), 0xca2e9442u);
  EXPECT_EQ(ssm::sspByKeyHash(nullptr, 0), 0u);
  const SspByValue fox = textValue("The quick brown fox jumps over the lazy dog");
  EXPECT_EQ(ssm::sspByKeyHash(&fox, 1), 0x519e91f5u);
  // A numeric value, and a character value of blanks only, take the 8 bytes of the number.
  const SspByValue one = numberValue(1.0);
  EXPECT_EQ(ssm::sspByKeyHash(&one, 1), 0xe5813459u);
  SspByValue blanks = numberValue(1.0);
  blanks.text = "   ";
  blanks.textLength = 0;
  EXPECT_EQ(ssm::sspByKeyHash(&blanks, 1), 0xe5813459u);
  // The hash runs over the concatenated pieces.
  const SspByValue pieces[] = {textValue("ab"), textValue("c")};
  EXPECT_EQ(ssm::sspByKeyHash(pieces, 2), 0xed131f5bu);
}

TEST(ByKeyHashTest, DirectoryNamesCarryTheHashAsASignedNumber) {
  EXPECT_EQ(ssm::sspByDirectoryName(0), "SSMBySc0");
  EXPECT_EQ(ssm::sspByDirectoryName(0xca2e9442u), "SSMBySc-902917054");
  EXPECT_EQ(ssm::sspByDirectoryName(0x519e91f5u), "SSMBySc1369346549");
}

TEST(ByKeyHashTest, KeysDifferWhereOneValueEndsAndWhereAValueIsANumber) {
  const SspByValue ab_c[] = {textValue("ab"), textValue("c")};
  const SspByValue a_bc[] = {textValue("a"), textValue("bc")};
  EXPECT_EQ(ssm::sspByKeyHash(ab_c, 2), ssm::sspByKeyHash(a_bc, 2));
  EXPECT_NE(ssm::sspByKey(ab_c, 2), ssm::sspByKey(a_bc, 2));
  double x = 0;
  std::memcpy(&x, "12345678", 8);
  const SspByValue number = numberValue(x);
  const SspByValue text = textValue("12345678");
  EXPECT_EQ(ssm::sspByKeyHash(&number, 1), ssm::sspByKeyHash(&text, 1));
  EXPECT_NE(ssm::sspByKey(&number, 1), ssm::sspByKey(&text, 1));
}

class ScoringStoreTest : public ScoreStoreTest {
 protected:
  ssm::SspScoreRun runFor(ssm::SspByScoreHeader* header, const ssm::SspByScoreLimits& limits) {
    ssm::SspScoreRun run;
    run.pool = pool_;
    run.byHeader = header;
    run.limits = limits;
    return run;
  }
  fs::path storeFolder(const std::string& member) const {
    return libraries_.workFolder() / (member + ".ssmstore");
  }
};

TEST_F(ScoringStoreTest, AStepWithoutByVariablesKeepsItsGroupUnderHashZero) {
  Group g;
  fill(g, "North", 1951.0);
  g.header.byValueCount = 0;
  g.header.byValues = nullptr;
  ssm::SspScoreStore out = openStore("NOBY", kHostStoreModeWrite);
  ssm::SspByScoreLimits limits = limitsOf(g.header);
  ASSERT_EQ(ssm::sspStoreByInfo(out, items_, runFor(&g.header, limits)), 0);
  ssm::sspCloseStore(out, 0);
  EXPECT_TRUE(fs::is_regular_file(storeFolder("NOBY") / "SSMBySc0" / "ByVXEIS"));

  ssm::SspScoreStore in = openStore("NOBY", kHostStoreModeRead);
  ssm::SspByScoreHeader back{};
  ASSERT_EQ(ssm::sspLoadByInfo(in, items_, runFor(&back, limits), nullptr, 0), 0);
  EXPECT_EQ(back.rowCount, 4);
  EXPECT_EQ(ssm::sspCloseStore(in, 17), 17);
  EXPECT_EQ(in.handle, nullptr);
}

TEST_F(ScoringStoreTest, GroupsWhoseKeysHashAlikeKeepEntriesOfTheirOwn) {
  Group first, second;
  fill(first, "ab", 1.0);
  fill(second, "a", 2.0);
  // ("ab", "c") and ("a", "bc") make the same bytes for the hash.
  first.values[1] = textValue("c");
  second.values[1] = textValue("bc");
  ssm::SspByScoreLimits limits = limitsOf(first.header);
  ssm::SspScoreStore out = openStore("PAIRS", kHostStoreModeWrite);
  ASSERT_EQ(ssm::sspStoreByInfo(out, items_, runFor(&first.header, limits)), 0);
  ASSERT_EQ(ssm::sspStoreByInfo(out, items_, runFor(&second.header, limits)), 0);
  // Storing a group again replaces its own entry.
  ASSERT_EQ(ssm::sspStoreByInfo(out, items_, runFor(&first.header, limits)), 0);
  ssm::sspCloseStore(out, 0);
  const fs::path directory =
      storeFolder("PAIRS") / ssm::sspByDirectoryName(ssm::sspByKeyHash(first.values.data(), 2));
  EXPECT_TRUE(fs::exists(directory / "ByVXEIS"));
  EXPECT_TRUE(fs::exists(directory / "ByVXEIS-2"));
  EXPECT_FALSE(fs::exists(directory / "ByVXEIS-3"));

  ssm::SspScoreStore in = openStore("PAIRS", kHostStoreModeRead);
  for (Group* g : {&second, &first}) {
    ssm::SspByScoreHeader back{};
    ASSERT_EQ(ssm::sspLoadByInfo(in, items_, runFor(&back, limits), g->values.data(), 2), 0);
    EXPECT_EQ(back.rows[0], g->rows[0]);
  }
  // A damaged first entry hides neither the group behind it nor its own failure.
  std::ofstream(directory / "ByVXEIS", std::ios::trunc) << "damaged";
  ssm::SspByScoreHeader back{};
  ASSERT_EQ(ssm::sspLoadByInfo(in, items_, runFor(&back, limits), second.values.data(), 2), 0);
  EXPECT_EQ(back.rows[0], second.rows[0]);
  EXPECT_EQ(ssm::sspLoadByInfo(in, items_, runFor(&back, limits), first.values.data(), 2),
            ssm::kSspStoreImageFailed);
  ssm::sspCloseStore(in, 0);
}

TEST_F(ScoringStoreTest, AMissingGroupFailsAloneAndClearsTheHeader) {
  Group north, south;
  fill(north, "North", 1951.0);
  fill(south, "South", 1951.0);
  ssm::SspByScoreLimits limits = limitsOf(north.header);
  ssm::SspScoreStore out = openStore("ONE", kHostStoreModeWrite);
  ASSERT_EQ(ssm::sspStoreByInfo(out, items_, runFor(&north.header, limits)), 0);
  ssm::sspCloseStore(out, 0);

  ssm::SspScoreStore in = openStore("ONE", kHostStoreModeRead);
  ssm::SspByScoreHeader header{};
  ASSERT_EQ(ssm::sspLoadByInfo(in, items_, runFor(&header, limits), north.values.data(), 2), 0);
  EXPECT_EQ(header.rowCount, 4);
  // The next group has no directory: it fails, and nothing of the previous group stays.
  EXPECT_NE(ssm::sspLoadByInfo(in, items_, runFor(&header, limits), south.values.data(), 2), 0);
  EXPECT_EQ(header.rowCount, 0);
  EXPECT_EQ(header.rows, nullptr);
  EXPECT_NE(in.handle, nullptr);
  // A group whose hash has a directory but whose key has no entry fails the same way.
  const fs::path directory =
      storeFolder("ONE") / ssm::sspByDirectoryName(ssm::sspByKeyHash(south.values.data(), 2));
  fs::create_directory(directory);
  EXPECT_EQ(ssm::sspLoadByInfo(in, items_, runFor(&header, limits), south.values.data(), 2),
            ssm::kSspStoreGroupMissing);
  EXPECT_EQ(header.rowCount, 0);
  // The store stays open for the groups after it.
  ASSERT_EQ(ssm::sspLoadByInfo(in, items_, runFor(&header, limits), north.values.data(), 2), 0);
  EXPECT_EQ(header.rowCount, 4);
  ssm::sspCloseStore(in, 0);
}

TEST_F(ScoringStoreTest, AStoreWrittenReadAndWrittenAgainIsByteForByteTheSame) {
  Group north, south;
  fill(north, "North", 1951.0);
  fill(south, "South", 1952.0, 2);
  south.header.filter.augmentedCount = 2;
  ssm::SspByScoreLimits limits = limitsOf(north.header);
  limits.augmentedCount = -1;
  ssm::SspScoreStore out = openStore("FIRST", kHostStoreModeWrite);
  for (Group* g : {&north, &south})
    ASSERT_EQ(ssm::sspStoreByInfo(out, items_, runFor(&g->header, limits)), 0);
  ssm::sspCloseStore(out, 0);

  ssm::SspScoreStore in = openStore("FIRST", kHostStoreModeRead);
  ssm::SspScoreStore again = openStore("SECOND", kHostStoreModeWrite);
  for (Group* g : {&north, &south}) {
    ssm::SspByScoreHeader back{};
    ASSERT_EQ(ssm::sspLoadByInfo(in, items_, runFor(&back, limits), g->values.data(), 2), 0);
    ASSERT_EQ(ssm::sspStoreByInfo(again, items_, runFor(&back, limits)), 0);
  }
  ssm::sspCloseStore(in, 0);
  ssm::sspCloseStore(again, 0);
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(storeFolder("FIRST"))) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), storeFolder("FIRST"));
    EXPECT_EQ(fileBytes(entry.path()), fileBytes(storeFolder("SECOND") / relative)) << relative;
    ++files;
  }
  EXPECT_EQ(files, 2);
}

// A model record through the run model's own stream routines (here a stand-in that writes and
// reads one word).
struct FakeModel {
  int32_t word = 0;
  static int32_t write(void* model, ItemStoreService* items, ItemStoreItem* item) {
    int32_t status = 0;
    ItemStoreStream* s = items->openStream(items, item, u"ModelInfo_S", 11, kStreamWrite, &status);
    if (s == nullptr) return -1;
    status = s->write(s, &static_cast<FakeModel*>(model)->word, 4, nullptr);
    s->close(s);
    return status;
  }
  static int32_t read(void* model, ItemStoreService* items, ItemStoreItem* item) {
    int32_t status = 0;
    ItemStoreStream* s = items->openStream(items, item, u"ModelInfo_S", 11, kStreamRead, &status);
    if (s == nullptr) return -1;
    const uint32_t word = itemTypeWord(kItemTypeInt32, 1);
    status = s->read(s, &static_cast<FakeModel*>(model)->word, 4, &word, nullptr);
    s->close(s);
    return status;
  }
};

TEST_F(ScoringStoreTest, TheModelRecordComesBackAndAStoreWithoutOneClosesWithStatusOne) {
  FakeModel written{1234}, read{};
  ssm::SspScoreRun run = runFor(nullptr, {});
  run.writeModelInfo = FakeModel::write;
  run.readModelInfo = FakeModel::read;
  run.model = &written;
  ssm::SspScoreStore out = openStore("MODEL", kHostStoreModeWrite);
  ASSERT_EQ(ssm::sspStoreModelInfo(out, items_, run), 0);
  ssm::sspCloseStore(out, 0);
  EXPECT_TRUE(fs::is_regular_file(storeFolder("MODEL") / "SSMScModInfo" / "ModInfo"));
  ssm::SspScoreStore in = openStore("MODEL", kHostStoreModeRead);
  run.model = &read;
  ASSERT_EQ(ssm::sspLoadModelInfo(in, items_, run), 0);
  EXPECT_EQ(read.word, 1234);
  ssm::sspCloseStore(in, 0);

  // An empty entry: nothing stored, and the step has no store after it.
  std::ofstream(storeFolder("MODEL") / "SSMScModInfo" / "ModInfo", std::ios::trunc).close();
  in = openStore("MODEL", kHostStoreModeRead);
  EXPECT_EQ(ssm::sspLoadModelInfo(in, items_, run), ssm::kSspStoreNothingStored);
  EXPECT_EQ(in.handle, nullptr);
  // An entry that is not an item image fails the read.
  std::ofstream(storeFolder("MODEL") / "SSMScModInfo" / "ModInfo") << "not an image";
  in = openStore("MODEL", kHostStoreModeRead);
  EXPECT_EQ(ssm::sspLoadModelInfo(in, items_, run), ssm::kSspStoreImageFailed);
  ssm::sspCloseStore(in, 0);
  // Without a store nothing happens.
  ssm::SspScoreStore none;
  EXPECT_EQ(ssm::sspLoadModelInfo(none, items_, run), 0);
  EXPECT_EQ(ssm::sspStoreByInfo(none, items_, run), 0);
}

}  // namespace

namespace {

// An item that keeps its content in a file: no memory image, only the path of the file.
struct FileBackedItem {
  ItemStoreItem table{};
  std::u16string path;
  bool closed = false;
  static void* noImage(ItemStoreItem*, int64_t*, HostPool*) { return nullptr; }
  static int32_t backingFile(ItemStoreItem* item, char16_t* buffer, int64_t* length) {
    auto* self = reinterpret_cast<FileBackedItem*>(item);
    if (static_cast<int64_t>(self->path.size()) > *length) return -1;
    std::copy(self->path.begin(), self->path.end(), buffer);
    *length = static_cast<int64_t>(self->path.size());
    return 0;
  }
  static int32_t close(ItemStoreItem* item) {
    reinterpret_cast<FileBackedItem*>(item)->closed = true;
    return 0;
  }
  FileBackedItem() {
    table.memoryImage = noImage;
    table.backingFile = backingFile;
    table.close = close;
  }
};

TEST_F(ScoringStoreTest, AFileBackedItemGivesTheSameImageAsAMemoryItem) {
  Group g;
  fill(g, "North", 1951.0);
  const std::vector<uint8_t> image = imageOf(g.header);
  const fs::path file = libraries_.workFolder() / "item.bin";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  FileBackedItem item;
  for (char c : file.string()) item.path.push_back(static_cast<char16_t>(c));
  uint8_t* bytes = nullptr;
  int64_t length = 0;
  ASSERT_EQ(ssm::sspItemBytes(storeHost_, pool_, &item.table, &bytes, &length), 0);
  EXPECT_TRUE(item.closed);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), image);
  pool_->free(pool_, bytes);
  // A file that has gone: the image fails.
  fs::remove(file);
  FileBackedItem gone;
  gone.path = item.path;
  EXPECT_EQ(ssm::sspItemBytes(storeHost_, pool_, &gone.table, &bytes, &length),
            ssm::kSspStoreImageFailed);
  EXPECT_TRUE(gone.closed);
}

}  // namespace
