// The snapshot store of a model object: the entry layout in the file, reading entries back in
// order with their positions, no-entry answers, emptying for reuse, release deleting the file,
// services loaded once per extension, the failures with their statuses and reports, the
// object's lock, and readers sharing a store from several threads.
#include "framework/snapshots.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "framework_fixture.h"
#include "runtime/missing.h"

namespace framework_test {
namespace {

namespace fs = std::filesystem;

// -11 and -20 as host messages: 0x833FD001 + 2(n - 1).
constexpr uint32_t kNoServiceMessage = 0x833FD015u;
constexpr uint32_t kSnapshotFailedMessage = 0x833FD027u;

struct Texts {
  std::u16string first, second, third, fourth;
};

class SnapshotTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    folder_ = fs::temp_directory_path() /
              ("tidemark-snapshot-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    host_->setText(u"TEMP_DIR", host::toUtf16(folder_.string()));
  }
  void TearDown() override {
    for (ModelObject* object : objects_) moReleaseSnapshotStore(object);
    FrameworkTest::TearDown();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // A reporting model of a new extension over `host` (the real one by default).
  ModelObject* model(HostServices* host = nullptr) {
    if (extension_ == nullptr) {
      EXPECT_EQ(createExtension(host), 0);
    }
    CreateSettings settings{};
    settings.reportStatuses = 1;
    settings.sink = sink_;
    TestModel* created = createModel(&settings);
    if (created == nullptr) return nullptr;
    objects_.push_back(&created->base);
    return &created->base;
  }

  static int32_t write(ModelObject* object, const Texts& t, double value) {
    const char16_t* texts[4] = {t.first.data(), t.second.data(), t.third.data(), t.fourth.data()};
    const int32_t lengths[4] = {
        static_cast<int32_t>(t.first.size()), static_cast<int32_t>(t.second.size()),
        static_cast<int32_t>(t.third.size()), static_cast<int32_t>(t.fourth.size())};
    return moWriteSnapshot(object, texts, lengths, value);
  }

  // The texts of a result as strings.
  static Texts textsOf(const MoSnapshotResult& r) {
    auto text = [](const MoSnapshotText& t) {
      return std::u16string(t.units, static_cast<size_t>(t.length));
    };
    return {text(r.texts[0]), text(r.texts[1]), text(r.texts[2]), text(r.texts[3])};
  }

  static fs::path pathOf(ModelObject* object) {
    MoSnapshotStore* store = moState(object)->snapshots;
    return host::toUtf8(std::u16string_view(store->name, static_cast<size_t>(store->nameLength)));
  }

  int64_t filesInFolder() const {
    return std::distance(fs::directory_iterator(folder_), fs::directory_iterator());
  }

  // True when the sink holds the trace line under "vxnacelle" and then message `id`.
  bool reportedUnderSnapshots(uint32_t id) {
    const auto& m = sinkMessages();
    for (size_t i = 0; i + 1 < m.size(); ++i) {
      if (m[i].text.starts_with(u"vxtestengine: TRACE STATUS RETURN FROM: vxnacelle/line=") &&
          m[i + 1].status == reported(id))
        return true;
    }
    return false;
  }

  fs::path folder_;
  std::vector<ModelObject*> objects_;
};

// The texts of entry i in the thread test: "E" and the number.
std::u16string labelOf(int i) {
  std::u16string label(1, u'E');
  for (char digit : std::to_string(i)) label.push_back(static_cast<char16_t>(digit));
  return label;
}

bool isNoEntry(const MoSnapshotResult& r) {
  for (const MoSnapshotText& t : r.texts) {
    if (t.length != -1) return false;
  }
  return std::bit_cast<uint64_t>(r.value) == std::bit_cast<uint64_t>(kRtMissing);
}

TEST_F(SnapshotTest, ObjectReadsThroughWord31AndItsDestroyDeletesTheFile) {
  ModelObject* object = model();
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(moOpenSnapshot(object), 0);
  ASSERT_EQ(write(object, {u"LEVEL", u"A", u"B", u"C"}, 0.25), 0);
  const fs::path path = pathOf(object);
  ASSERT_TRUE(fs::exists(path));

  MoSnapshotResult result{};
  int64_t position = 0;
  ASSERT_EQ(object->operations->snapshot(object, &result, &position, 0), 0);
  EXPECT_EQ(textsOf(result).first, u"LEVEL");
  EXPECT_EQ(result.value, 0.25);
  EXPECT_EQ(position, 176);

  objects_.clear();  // destroyed here, not released by the fixture
  object->destroy(object, 0, 0, 0);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(SnapshotTest, EntryLiesInTheFileAsFourBlankPaddedTextsAndADouble) {
  ModelObject* o = model();
  ASSERT_EQ(moOpenSnapshot(o), 0);
  // The first text has 13 units: the 12-unit field keeps the first 12.
  ASSERT_EQ(write(o, {u"ABCDEFGHIJKLM", u"xy", u"", u"z z"}, 2.5), 0);

  std::ifstream in(pathOf(o), std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 176u);
  // UTF-16 little-endian units from the field's offset, blanks (0x20 0x00) after the text.
  auto field = [&](size_t offset, size_t width) {
    std::u16string units;
    for (size_t k = 0; k < width; ++k)
      units.push_back(
          static_cast<char16_t>(bytes[offset + 2 * k] | bytes[offset + 2 * k + 1] << 8));
    return units;
  };
  EXPECT_EQ(field(0, 12), u"ABCDEFGHIJKL");
  EXPECT_EQ(field(24, 8), u"xy      ");
  EXPECT_EQ(field(40, 32), std::u16string(32, u' '));
  EXPECT_EQ(field(104, 32), std::u16string(u"z z").append(29, u' '));
  // 2.5 = 1.25 * 2^1: sign 0, exponent 1024 (0x400), mantissa 0x4000000000000 ->
  // 0x4004000000000000, stored little-endian at byte 168.
  const std::array<unsigned char, 8> value{0, 0, 0, 0, 0, 0, 0x04, 0x40};
  EXPECT_TRUE(std::equal(value.begin(), value.end(), bytes.begin() + 168));
}

TEST_F(SnapshotTest, EntriesReadBackInOrderThenTheEndGivesNoEntry) {
  ModelObject* o = model();
  ASSERT_EQ(moOpenSnapshot(o), 0);
  const Texts written[3] = {{u"PARM", u"AR1", u"Autoregressive", u"lag 1"},
                            {u"A B ", u"", u"third text", u"x"},
                            {u"", u"MA", u"", u""}};
  const double values[3] = {0.75, -3.0, 1e300};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(write(o, written[i], values[i]), 0);

  // Trailing blanks are not part of a text ("A B " reads back as "A B").
  const Texts expected[3] = {written[0], {u"A B", u"", u"third text", u"x"}, written[2]};
  int64_t position = 0;
  for (int i = 0; i < 3; ++i) {
    MoSnapshotResult result{};  // null pointers: pointed into the object's copy
    ASSERT_EQ(moSnapshot(o, &result, &position, 0), 0);
    EXPECT_EQ(position, 176 * (i + 1));
    const Texts got = textsOf(result);
    EXPECT_EQ(got.first, expected[i].first) << i;
    EXPECT_EQ(got.second, expected[i].second) << i;
    EXPECT_EQ(got.third, expected[i].third) << i;
    EXPECT_EQ(got.fourth, expected[i].fourth) << i;
    EXPECT_EQ(result.value, values[i]);
  }
  MoSnapshotResult result{};
  EXPECT_EQ(moSnapshot(o, &result, &position, 0), 0);
  EXPECT_EQ(position, -1);
  EXPECT_TRUE(isNoEntry(result));

  // Reading at a position directly gives that entry.
  position = 352;
  ASSERT_EQ(moSnapshot(o, &result, &position, 0), 0);
  EXPECT_EQ(result.value, 1e300);
  EXPECT_EQ(position, 528);
}

TEST_F(SnapshotTest, GivenBuffersReceiveOnlyTheTextsUnits) {
  ModelObject* o = model();
  ASSERT_EQ(moOpenSnapshot(o), 0);
  ASSERT_EQ(write(o, {u"LEVEL", u"W", u"smoothing weight", u"alpha"}, 0.2), 0);
  std::u16string buffers[4] = {std::u16string(12, u'#'), std::u16string(8, u'#'),
                               std::u16string(32, u'#'), std::u16string(32, u'#')};
  MoSnapshotResult result{};
  for (int i = 0; i < 4; ++i) result.texts[i].units = buffers[i].data();
  int64_t position = 0;
  ASSERT_EQ(moSnapshot(o, &result, &position, 0), 0);
  EXPECT_EQ(result.texts[0].units, buffers[0].data());  // the caller's buffer is kept
  EXPECT_EQ(buffers[0], u"LEVEL#######");
  EXPECT_EQ(buffers[1], u"W#######");
  EXPECT_EQ(buffers[2], std::u16string(u"smoothing weight").append(16, u'#'));
  EXPECT_EQ(buffers[3], std::u16string(u"alpha").append(27, u'#'));
  EXPECT_EQ(result.texts[2].length, 16);
  EXPECT_EQ(result.value, 0.2);
}

TEST_F(SnapshotTest, NoStoreOrANegativePositionGiveNoEntryAndKeepThePosition) {
  ModelObject* o = model();
  // Without a store.
  MoSnapshotResult result{};
  int64_t position = 0;
  EXPECT_EQ(moSnapshot(o, &result, &position, 0), 0);
  EXPECT_TRUE(isNoEntry(result));
  EXPECT_EQ(position, 0);
  EXPECT_EQ(write(o, {u"A", u"B", u"C", u"D"}, 1.0), 0);  // nothing to write to

  // A fresh store: no entry at 0, and the position becomes -1.
  ASSERT_EQ(moOpenSnapshot(o), 0);
  result = MoSnapshotResult{};
  EXPECT_EQ(moSnapshot(o, &result, &position, 0), 0);
  EXPECT_TRUE(isNoEntry(result));
  EXPECT_EQ(position, -1);

  // A negative position reads nothing, even with entries there.
  ASSERT_EQ(write(o, {u"A", u"B", u"C", u"D"}, 1.0), 0);
  position = -176;
  result = MoSnapshotResult{};
  EXPECT_EQ(moSnapshot(o, &result, &position, 0), 0);
  EXPECT_TRUE(isNoEntry(result));
  EXPECT_EQ(position, -176);

  // Null records are refused.
  EXPECT_EQ(moSnapshot(o, nullptr, &position, 0), kMoBadArgument);
  EXPECT_EQ(moSnapshot(o, &result, nullptr, 0), kMoBadArgument);
  EXPECT_EQ(moWriteSnapshot(o, nullptr, nullptr, 0.0), kMoBadArgument);
}

TEST_F(SnapshotTest, CloseForReuseEmptiesTheFileAndWritesStartAgain) {
  ModelObject* o = model();
  ASSERT_EQ(moOpenSnapshot(o), 0);
  ASSERT_EQ(write(o, {u"OLD1", u"", u"", u""}, 1.0), 0);
  ASSERT_EQ(write(o, {u"OLD2", u"", u"", u""}, 2.0), 0);
  EXPECT_EQ(fs::file_size(pathOf(o)), 352u);

  EXPECT_EQ(moCloseSnapshot(o), 0);
  EXPECT_EQ(fs::file_size(pathOf(o)), 0u);
  MoSnapshotResult result{};
  int64_t position = 0;
  EXPECT_EQ(moSnapshot(o, &result, &position, 0), 0);
  EXPECT_EQ(position, -1);

  ASSERT_EQ(write(o, {u"NEW", u"", u"", u""}, 3.0), 0);
  position = 0;
  result = MoSnapshotResult{};
  ASSERT_EQ(moSnapshot(o, &result, &position, 0), 0);
  EXPECT_EQ(textsOf(result).first, u"NEW");
  EXPECT_EQ(position, 176);
  EXPECT_EQ(moSnapshot(o, &result, &position, 0), 0);
  EXPECT_EQ(position, -1);
}

TEST_F(SnapshotTest, OpenTwiceKeepsOneStoreAndReleaseDeletesTheFile) {
  ModelObject* o = model();
  EXPECT_EQ(moReleaseSnapshotStore(o), 0);  // nothing to release
  ASSERT_EQ(moOpenSnapshot(o), 0);
  MoSnapshotStore* first = moState(o)->snapshots;
  const fs::path firstPath = pathOf(o);
  EXPECT_EQ(moOpenSnapshot(o), 0);
  EXPECT_EQ(moState(o)->snapshots, first);
  EXPECT_EQ(filesInFolder(), 1);
  EXPECT_TRUE(fs::exists(firstPath));
  EXPECT_EQ(firstPath.parent_path(), folder_);

  EXPECT_EQ(moReleaseSnapshotStore(o), 0);
  EXPECT_EQ(moState(o)->snapshots, nullptr);
  EXPECT_FALSE(fs::exists(firstPath));
  EXPECT_EQ(filesInFolder(), 0);

  // On again: a new file, and no entry of the old one.
  ASSERT_EQ(moOpenSnapshot(o), 0);
  EXPECT_NE(pathOf(o), firstPath);
  EXPECT_EQ(filesInFolder(), 1);
  MoSnapshotResult result{};
  int64_t position = 0;
  EXPECT_EQ(moSnapshot(o, &result, &position, 0), 0);
  EXPECT_EQ(position, -1);
}

TEST_F(SnapshotTest, ServicesAreLoadedOncePerExtensionByTheirFullNames) {
  FaultHost fault(services_);
  ModelObject* a = model(fault.services());
  ModelObject* b = model(fault.services());
  ASSERT_EQ(moOpenSnapshot(a), 0);
  ASSERT_EQ(moOpenSnapshot(b), 0);
  EXPECT_EQ(fault.loadsOf(u"vxtallow"), 1);
  EXPECT_EQ(fault.loadsOf(u"vxbrant"), 1);
  EXPECT_NE(pathOf(a), pathOf(b));
  EXPECT_EQ(moExtFramework(extension_)->snapshotReady.value, 1);
}

TEST_F(SnapshotTest, MissingServiceGivesNoServiceAndALaterOpenLoadsOnlyWhatIsMissing) {
  FaultHost fault(services_);
  fault.failLoad = u"vxbrant";
  ModelObject* o = model(fault.services());
  EXPECT_EQ(moOpenSnapshot(o), kMoNoService);
  EXPECT_EQ(moState(o)->snapshots, nullptr);
  EXPECT_EQ(filesInFolder(), 0);
  EXPECT_TRUE(reportedUnderSnapshots(kNoServiceMessage));
  EXPECT_EQ(moExtFramework(extension_)->snapshotReady.value, 0);

  fault.failLoad.clear();
  ASSERT_EQ(moOpenSnapshot(o), 0);
  EXPECT_EQ(fault.loadsOf(u"vxtallow"), 1);
  EXPECT_EQ(fault.loadsOf(u"vxbrant"), 2);
}

TEST_F(SnapshotTest, NoTemporaryNameGivesNoServiceWithNothingLeft) {
  ModelObject* o = model();
  host_->setText(u"TEMP_DIR", host::toUtf16((folder_ / "no-such-folder").string()));
  EXPECT_EQ(moOpenSnapshot(o), kMoNoService);
  EXPECT_EQ(moState(o)->snapshots, nullptr);
  EXPECT_EQ(filesInFolder(), 0);
  EXPECT_TRUE(reportedUnderSnapshots(kNoServiceMessage));
}

TEST_F(SnapshotTest, FileThatCannotBeOpenedGivesNoServiceAndRemovesItsName) {
  ModelObject* o = model();
  ASSERT_EQ(moOpenSnapshot(o), 0);  // loads the services
  ASSERT_EQ(moReleaseSnapshotStore(o), 0);
  // A file service whose open always fails, in place of the real one for this open.
  EngineFrameworkData* fw = moExtFramework(extension_);
  FileService* real = fw->fileService;
  FileService refusing = *real;
  refusing.open = [](FileService*, const char16_t*, int64_t, const FileOpenSettings*, int64_t,
                     int64_t, const char*, int32_t* status, void*) -> FileHandle* {
    if (status != nullptr) *status = static_cast<int32_t>(kFileStatusFailed);
    return nullptr;
  };
  fw->fileService = &refusing;
  EXPECT_EQ(moOpenSnapshot(o), kMoNoService);
  fw->fileService = real;
  EXPECT_EQ(moState(o)->snapshots, nullptr);
  EXPECT_EQ(filesInFolder(), 0);  // the name's empty file is gone too
  EXPECT_TRUE(reportedUnderSnapshots(kNoServiceMessage));
}

// A file handle whose chosen word fails; the others do nothing and succeed.
struct FailingFile {
  FileHandle table{};
  int failWord = 0;
  static int32_t result(FileHandle* f, int word) {
    return reinterpret_cast<FailingFile*>(f)->failWord == word
               ? static_cast<int32_t>(kFileStatusFailed)
               : 0;
  }
  FailingFile() {
    table.read = [](FileHandle* f, void**, int64_t*, int64_t, int64_t, int32_t*) {
      return result(f, 16);
    };
    table.position = [](FileHandle* f, const int64_t*, int64_t, int64_t) { return result(f, 20); };
    table.seek = [](FileHandle* f, int64_t, int32_t) { return result(f, 24); };
    table.truncate = [](FileHandle* f) { return result(f, 25); };
    table.write = [](FileHandle* f, const void*, int64_t, int64_t, int64_t, int32_t*) {
      return result(f, 17);
    };
  }
};

TEST_F(SnapshotTest, FileFailuresGiveSnapshotFailedAndAreReported) {
  ModelObject* o = model();
  ASSERT_EQ(moOpenSnapshot(o), 0);
  MoSnapshotStore* store = moState(o)->snapshots;
  FileHandle* real = store->file;
  FailingFile failing;
  store->file = &failing.table;
  const struct {
    const char* operation;
    int failWord;
  } cases[] = {{"read", 24},  {"read", 16},  {"close", 24}, {"close", 20},
               {"close", 25}, {"write", 24}, {"write", 17}};
  for (const auto& c : cases) {
    failing.failWord = c.failWord;
    int32_t status = 0;
    if (std::string(c.operation) == "read") {
      MoSnapshotResult result{};
      int64_t position = 0;
      status = moSnapshot(o, &result, &position, 0);
      EXPECT_EQ(position, 0) << c.operation << " " << c.failWord;
    } else if (std::string(c.operation) == "close") {
      status = moCloseSnapshot(o);
    } else {
      status = write(o, {u"A", u"", u"", u""}, 0.0);
    }
    EXPECT_EQ(status, kMoSnapshotFailed) << c.operation << " " << c.failWord;
  }
  store->file = real;
  EXPECT_TRUE(reportedUnderSnapshots(kSnapshotFailedMessage));
  // Every case reported: a trace line and a message each.
  EXPECT_EQ(moState(o)->messageCounter, 2 * static_cast<int32_t>(std::size(cases)));
}

TEST_F(SnapshotTest, ReadingTakesTheObjectsLockSharedAndARefusalGivesLockRefused) {
  ModelObject* o = model();
  RecordingLock lock;
  moState(o)->lock = &lock.table;
  ASSERT_EQ(moOpenSnapshot(o), 0);
  MoSnapshotResult result{};
  int64_t position = 0;
  EXPECT_EQ(moSnapshot(o, &result, &position, 0), 0);
  ASSERT_EQ(lock.modes.size(), 1u);
  EXPECT_EQ(lock.modes[0], 0);  // shared
  EXPECT_EQ(lock.unlocks, 1);

  lock.refuse = true;
  position = 0;
  EXPECT_EQ(moSnapshot(o, &result, &position, 0), kMoLockRefused);
  EXPECT_EQ(position, 0);
  moState(o)->lock = nullptr;
}

TEST_F(SnapshotTest, ReadersOnSeveralThreadsEachGetWholeEntries) {
  ModelObject* o = model();
  ASSERT_EQ(moOpenSnapshot(o), 0);
  constexpr int kEntries = 20;
  for (int i = 0; i < kEntries; ++i) {
    const std::u16string label = labelOf(i);
    ASSERT_EQ(write(o, {label, label, label, label}, i), 0);
  }
  // Each reader walks the store many times with its own buffers; every entry it gets must be
  // the one at the position it asked for, all four texts and the value belonging together.
  std::atomic<int> mismatches{0};
  auto reader = [&] {
    for (int round = 0; round < 50; ++round) {
      int64_t position = 0;
      for (int i = 0; position >= 0; ++i) {
        std::u16string buffers[4] = {std::u16string(12, u' '), std::u16string(8, u' '),
                                     std::u16string(32, u' '), std::u16string(32, u' ')};
        MoSnapshotResult result{};
        for (int k = 0; k < 4; ++k) result.texts[k].units = buffers[k].data();
        if (moSnapshot(o, &result, &position, 0) != 0) {
          ++mismatches;
          return;
        }
        if (position < 0) break;
        const std::u16string label = labelOf(i);
        bool whole = result.value == i;
        for (int k = 0; k < 4; ++k)
          whole =
              whole && buffers[k].substr(0, static_cast<size_t>(result.texts[k].length)) == label;
        if (!whole) ++mismatches;
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(reader);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace framework_test
