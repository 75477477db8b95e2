// Tests of the filter workspace and of the statuses the passes give for bad input: store sizes
// in memory and on file, refusals of sizes that overflow or cannot be had, a temporary file that
// cannot be made, file failures during a pass (through a stand-in `vxbrant`), records that
// disagree, a smoother asked for what was not kept; and the component outputs.
#include "statespace/filter_workspace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "statespace/smoother.h"
#include "statespace/test_models.h"
#include "tidemark/host/file_abi.h"

namespace {

namespace fs = std::filesystem;
using ssntest::FilterHarness;
using ssntest::RunOptions;

// A stand-in for `vxbrant`: files kept in memory, with failures on demand.
struct MemoryFiles {
  FileService table{};  // first: the table pointer is the service
  std::vector<unsigned char> bytes;
  bool failWrite = false;
  bool failRead = false;
  int opened = 0;
};
// A plain pointer to an object in the test's body, without ownership. It has to be set before the
// factory runs, and the callbacks that use the contents read it on each call.
MemoryFiles* gFiles = nullptr;  // the sibling factory has no context of its own

// The callbacks cast a FileHandle* back to MemoryFile*, so the table must stay the first member.
// Handles share the contents in gFiles and own no more than their position.
struct MemoryFile {
  FileHandle table{};
  int64_t position = 0;
};

// Frees what memoryOpen allocated. The contents stay in gFiles->bytes, so a test can still inspect
// them.
int32_t memoryClose(FileHandle* file) {
  delete reinterpret_cast<MemoryFile*>(file);
  return 0;
}
// Positions arrive counted from 1 and are kept as offsets from 0: position 1 becomes offset 0.
// There is no range check; a write past the end grows the contents, a read there finds nothing.
int32_t memoryPosition(FileHandle* file, const int64_t* position, int64_t, int64_t) {
  reinterpret_cast<MemoryFile*>(file)->position = *position - 1;
  return 0;
}
int32_t memoryWrite(FileHandle* file, const void* buffer, int64_t bytes, int64_t, int64_t,
                    int32_t*) {
  // Leaves before the contents or the position change, so a refused write keeps what earlier
  // writes stored.
  if (gFiles->failWrite) return static_cast<int32_t>(kFileStatusFailed);
  auto* f = reinterpret_cast<MemoryFile*>(file);
  // Grows the contents but does not shrink them: 24 bytes at offset 24 need a size of 48, and a
  // gap before the offset is filled with zeros. The copy takes data() after this, because resizing
  // may move the storage.
  if (gFiles->bytes.size() < static_cast<size_t>(f->position + bytes))
    gFiles->bytes.resize(static_cast<size_t>(f->position + bytes));
  std::memcpy(gFiles->bytes.data() + f->position, buffer, static_cast<size_t>(bytes));
  f->position += bytes;
  return 0;
}
int32_t memoryRead(FileHandle* file, void** buffer, int64_t* bytes, int64_t, int64_t, int32_t*) {
  if (gFiles->failRead) return static_cast<int32_t>(kFileStatusFailed);
  auto* f = reinterpret_cast<MemoryFile*>(file);
  // Negative when the position lies past the end; the clamp below turns that into a count of 0.
  const int64_t available = static_cast<int64_t>(gFiles->bytes.size()) - f->position;
  const int64_t count = std::min(*bytes, std::max<int64_t>(available, 0));
  std::memcpy(*buffer, gFiles->bytes.data() + f->position, static_cast<size_t>(count));
  f->position += count;
  // Compared before *bytes is overwritten with the count. With 100 bytes stored, offset 80 and 48
  // asked for, 20 are copied, *bytes becomes 20 and the status is end of file.
  const bool complete = count == *bytes;
  *bytes = count;
  return complete ? 0 : static_cast<int32_t>(kFileStatusEndOfFile);
}
// Removes the name from disk, so the folder looks empty while the store is open, as with a real
// file store. The result of unlink is ignored, so a name without a file is no failure. The caller
// owns the returned handle and gives it back through its close entry.
FileHandle* memoryOpen(FileService*, const char16_t* name, int64_t length, const FileOpenSettings*,
                       int64_t, int64_t, const char*, int32_t*, void*) {
  ::unlink(host::toUtf8(std::u16string_view(name, static_cast<size_t>(length))).c_str());
  ++gFiles->opened;
  auto* f = new MemoryFile{};
  f->table.close = memoryClose;
  f->table.position = memoryPosition;
  f->table.write = memoryWrite;
  f->table.read = memoryRead;
  return &f->table;
}
// Nothing to free: the service is a member of an object that the test itself owns.
void memoryRelease(FileService*) {}
void* memoryFilesFactory(HostServices*, HostMessageSink*) { return &gFiles->table; }

class FilterWorkspaceTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("tidemark-ws-test-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    host_->setText(u"TEMP_DIR", host::toUtf16(folder_.string()));
    const char zeros[24] = {};
    pool_ = services_->createPool(services_, zeros, nullptr, "workspace-test");
  }
  void TearDown() override {
    pool_->release(pool_);
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    // The object it pointed to ended with the test's body; a later test must not find the old
    // address.
    gFiles = nullptr;
    HostTest::TearDown();
  }
  // A default-constructed iterator is the end iterator, so the two are equal at once just when the
  // folder has no entry.
  bool folderEmpty() const { return fs::directory_iterator(folder_) == fs::directory_iterator(); }

  fs::path folder_;
  HostPool* pool_ = nullptr;
};

TEST_F(FilterWorkspaceTest, StoreSizesFollowTheMode) {
  FilterObsLayout layout{};
  layout.n = 1000;
  layout.constantCount = 2;
  struct Case {
    int32_t mode, file, block;
    int64_t records;
    int32_t fileStore;
  };
  // Modes 2 and 3 keep n + 2 = 1002 records in memory. On file the buffer holds the block plus 2:
  // 52 for a block of 50, and 3 for a block of 0, which counts as 1. Modes 0 and 1 keep 4 records,
  // and mode 1 ignores the request for a file.
  const Case cases[] = {{0, 0, 0, 4, 0},    {1, 1, 0, 4, 0}, {2, 0, 0, 1002, 0},
                        {3, 0, 0, 1002, 0}, {2, 1, 0, 3, 1}, {3, 1, 50, 52, 1}};
  for (const Case& c : cases) {
    FilterWorkspace* w = nullptr;
    ASSERT_EQ(ssnAllocFilterWorkspace(pool_, &layout, 13, 13, c.mode, c.file, c.block, &w), kSsnOk);
    EXPECT_EQ(w->storeRecords, c.records) << c.mode;
    EXPECT_EQ(w->fileStore, c.fileStore) << c.mode;
    // For 13 states and 13 diffuse effects: the state (13), its packed covariance (13 * 14 / 2 =
    // 91) and a 13 by 13 matrix, 273 doubles in all. Mode 3 adds 338 and reaches 611.
    const int64_t record = 13 + 91 + 169 + (c.mode == 3 ? 13 * 26 : 0);
    EXPECT_EQ(w->recordSize, record);
    EXPECT_TRUE(folderEmpty());  // a file store's name is gone as soon as it is open
    EXPECT_EQ(ssnCloseRunStore(w), 0);
    EXPECT_EQ(w->file, nullptr);
    // A second close finds no file and still succeeds, so cleanup code may call it without asking
    // first.
    EXPECT_EQ(ssnCloseRunStore(w), 0);
  }
}

TEST_F(FilterWorkspaceTest, RefusedSizesAndSettings) {
  FilterObsLayout small{};
  small.n = 10;
  small.constantCount = 1;
  FilterObsLayout huge{};
  huge.n = INT32_MAX;
  huge.constantCount = 1;
  FilterObsLayout negative{};
  negative.n = -1;
  struct Case {
    const char* what;
    const FilterObsLayout* layout;
    int32_t a, b, mode, file, block;
    int32_t status;
  };
  // In the first case the packed triangle alone has about 2.3e18 doubles, whose size in bytes
  // exceeds a signed 64-bit integer. The file buffer would take 45450 * 6002 * 8 = 2182327200
  // bytes, against a limit of 2147483648.
  const Case cases[] = {
      {"record size overflows", &small, INT32_MAX, 0, 0, 0, 0, kSsnNoBuffer},
      {"sample too large", &huge, 1 << 20, 4, 1, 0, 0, kSsnNoBuffer},
      // 300 states: 45450 doubles a record, 6002 records are more than 2^31 bytes.
      {"file buffer of 2 GB", &small, 300, 0, 2, 1, 6000, kSsnNoBuffer},
      {"mode 4", &small, 1, 1, 4, 0, 0, kSsnInconsistent},
      {"negative n", &negative, 1, 1, 0, 0, 0, kSsnInconsistent},
      {"negative b", &small, 1, -1, 0, 0, 0, kSsnInconsistent},
      {"no layout", nullptr, 1, 1, 0, 0, 0, kSsnInconsistent},
  };
  for (const Case& c : cases) {
    // Starts as a non-null value that is not dereferenced, so the null check below proves that a
    // refusal writes the output.
    FilterWorkspace* w = reinterpret_cast<FilterWorkspace*>(1);
    EXPECT_EQ(ssnAllocFilterWorkspace(pool_, c.layout, c.a, c.b, c.mode, c.file, c.block, &w),
              c.status)
        << c.what;
    EXPECT_EQ(w, nullptr) << c.what;
  }
  EXPECT_TRUE(folderEmpty());

  // A temporary file that cannot be made.
  host_->setText(u"TEMP_DIR", host::toUtf16((folder_ / "missing").string()));
  FilterWorkspace* w = nullptr;
  EXPECT_EQ(ssnAllocFilterWorkspace(pool_, &small, 2, 2, 2, 1, 4, &w), kSsnStoreFailed);
  EXPECT_EQ(w, nullptr);
}

// The store goes through the file service's operations only; a failed write ends the forward
// pass with 14, a failed read the smoother.
TEST_F(FilterWorkspaceTest, FileFailuresDuringPasses) {
  // Declared before the harnesses and so destroyed after them: a handle closed by a harness still
  // finds its service. The service must also be registered before the first harness, whose
  // allocation already opens the file.
  MemoryFiles files;
  files.table.release = memoryRelease;
  files.table.open = memoryOpen;
  gFiles = &files;
  host_->registerSibling("vxbrant", memoryFilesFactory);
  const std::vector<double> y = ssntest::readSeries("nile.csv", false);
  RunOptions options;
  options.fileStore = 1;
  // Far fewer than the 100 observations, so the buffer cannot hold the whole pass and the smoother
  // has to read the file.
  options.blockCount = 8;
  FilterHarness run(services_, ssntest::localLevel(15099.0, 1469.1), y, options);
  FilterHarness reference(services_, ssntest::localLevel(15099.0, 1469.1), y, RunOptions{});
  ASSERT_EQ(run.allocStatus(), kSsnOk);
  EXPECT_EQ(files.opened, 1);
  EXPECT_TRUE(folderEmpty());
  ASSERT_EQ(run.filter(), kSsnOk);
  // One state and one diffuse effect make a record of 1 + 1 + 1 doubles, so 100 observations leave
  // 2400 bytes.
  EXPECT_EQ(files.bytes.size(), 100u * 3 * sizeof(double));
  ASSERT_EQ(run.smooth(), kSsnOk);
  ASSERT_EQ(reference.filter(), kSsnOk);
  ASSERT_EQ(reference.smooth(), kSsnOk);
  // Exact equality, since the file must give back the very bits that the store in memory holds.
  for (size_t t = 0; t < y.size(); ++t) EXPECT_EQ(run.smoothedX[t], reference.smoothedX[t]);

  files.failRead = true;
  EXPECT_EQ(run.smooth(), kSsnStoreFailed);
  files.failRead = false;
  files.failWrite = true;
  EXPECT_EQ(run.filter(), kSsnStoreFailed);
  // The bytes of the earlier good pass are still there and reads work again, so this status comes
  // from the failed pass being noted, not from the file.
  EXPECT_EQ(run.smooth(), kSsnNothingStored);  // the failed pass left nothing to smooth
}

// Each setting is put back before the next one is spoiled, so every refusal has a single cause.
// The good pass at the end of the block shows that refusals leave the harness usable.
TEST_F(FilterWorkspaceTest, RecordsThatDisagree) {
  const std::vector<double> y = ssntest::readSeries("nile.csv", false);
  {
    FilterHarness run(services_, ssntest::localLevel(15099.0, 1469.1), y, RunOptions{});
    EXPECT_EQ(run.smooth(), kSsnNothingStored);  // no forward pass yet
    run.system.diffuseCount = 2;
    EXPECT_EQ(run.filter(), kSsnInconsistent);
    run.system.diffuseCount = 1;
    run.data.diffuseCount = 0;
    EXPECT_EQ(run.filter(), kSsnInconsistent);
    run.data.diffuseCount = 1;
    run.run.lagOneProducts = 1;  // needs a mode-3 workspace
    EXPECT_EQ(run.filter(), kSsnInconsistent);
    run.run.lagOneProducts = 0;
    run.run.gradientRun = 1;  // needs a model state
    EXPECT_EQ(run.filter(), kSsnInconsistent);
    run.run.gradientRun = 0;
    run.layout.n = 50;  // not the layout the workspace was made for
    EXPECT_EQ(run.filter(), kSsnInconsistent);
    run.layout.n = 100;
    EXPECT_EQ(run.filter(), kSsnOk);
  }
  for (int32_t mode : {kWorkspaceLikelihood, kWorkspaceObservations}) {
    RunOptions options;
    options.mode = mode;
    FilterHarness run(services_, ssntest::localLevel(15099.0, 1469.1), y, options);
    ASSERT_EQ(run.filter(), kSsnOk);
    run.run.smoothedState = 1;
    EXPECT_EQ(run.smooth(), kSsnNothingStored) << mode;
    run.run.smoothedState = 0;
    // The observations mode keeps enough to smooth the noise but not the states; the likelihood
    // mode keeps enough for neither.
    EXPECT_EQ(run.smooth(), mode == kWorkspaceLikelihood ? kSsnNothingStored : kSsnOk);
    if (mode == kWorkspaceObservations) {
      EXPECT_NEAR(run.noise[0][0], 8.3316808732, 1e-8);
    }
  }
}

TEST_F(FilterWorkspaceTest, ElementRecordsAreDisjointSlices) {
  ElementFilterRecord* records = nullptr;
  // The pointer differences below are the slice lengths. With 3 states, dP is a packed triangle of
  // 3 * 4 / 2 = 6. An element takes 43 doubles, and the next one starts right after the 4 of
  // dSecondRows.
  ASSERT_EQ(ssnAllocRunRecords(pool_, 3, 2, 2, 1, 4, &records), kSsnOk);
  for (int j = 0; j < 4; ++j) {
    const ElementFilterRecord& e = records[j];
    EXPECT_EQ(e.dP - e.dx, 3);
    EXPECT_EQ(e.dK - e.dP, 6);
    EXPECT_EQ(e.dE - e.dK, 6);
    EXPECT_EQ(e.dA - e.dE, 4);
    EXPECT_EQ(e.dS - e.dA, 6);
    EXPECT_EQ(e.ds - e.dS, 3);
    EXPECT_EQ(e.dS2 - e.ds, 2);
    EXPECT_EQ(e.dA2 - e.dS2, 3);
    EXPECT_EQ(e.dSecondRows - e.dA2, 6);
    if (j > 0) {
      EXPECT_EQ(e.dx - records[j - 1].dSecondRows, 4);
    }
    EXPECT_EQ(e.secondAugmentation, 1);
  }
  // records still holds the pointer from the good call, so the null check shows that the refusal
  // clears it.
  EXPECT_EQ(ssnAllocRunRecords(pool_, -1, 0, 0, 0, 1, &records), kSsnInconsistent);
  EXPECT_EQ(records, nullptr);
}

// A still-diffuse record x = (1, 2), P = [[2, .5], [.5, 1]], A = (1, 0)', beta-hat 3 with
// variance 4 collapses to x' = (4, 2), P' = [[6, .5], [.5, 1]], C = (4, 0)'. The components
// G = [[1, 1], [1, 0]], G_beta = (0.5, 0)', offsets (10, 20), added variances (1, 2) have by
// hand the means (17.5, 24) and the covariance [[14, 8.5], [8.5, 8]].
TEST_F(FilterWorkspaceTest, ComponentOutputs) {
  const double x[] = {1, 2}, P[] = {2, 0.5, 1}, A[] = {1, 0}, beta[] = {3}, Pb[] = {4};
  const double G[] = {1, 1, 1, 0}, Gb[] = {0.5, 0}, offset[] = {10, 20}, added[] = {1, 2};
  FilterComponent component{2, 1, 2, 0, G, Gb, offset, 1, added};
  double cross[2], work1[8], work2[8], output[5];
  ssnStepOutputs(&component, x, P, A, beta, Pb, cross, 1, work1, work2, output);
  // First mean: 4 + 2 + 0.5 * 3 + 10 = 17.5. First variance: 8 from P', 0.5 * 0.5 * 4 = 1 from
  // beta-hat, 2 * 4 * 0.5 = 4 from the cross covariance C, and 1 added, 14 in all. The covariance
  // is 6.5 + 4 * 0.5 = 8.5.
  const double expected[] = {17.5, 24, 14, 8.5, 8};
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(output[i], expected[i]) << i;
  EXPECT_DOUBLE_EQ(cross[0], 4);
  // Without the covariance the output is two means and two variances, so the second variance moves
  // from index 4 to index 3.
  component.variancesOnly = 1;
  ssnStepOutputs(&component, x, P, A, beta, Pb, cross, 1, work1, work2, output);
  EXPECT_DOUBLE_EQ(output[2], 14);
  EXPECT_DOUBLE_EQ(output[3], 8);

  // M is stored by rows, so row * M = (0, -1e-7): negligible at 1e-6, not at 1e-8.
  const double row[] = {1, -1}, M[] = {1, 2, 1, 2.0000001};
  double work[2];
  EXPECT_EQ(ssnIsNegligible(row, M, 2, 2, 1e-6, work), 1);
  EXPECT_EQ(ssnIsNegligible(row, M, 2, 2, 1e-8, work), 0);

  // (A + P R) M for k = 2, m = 1: A = (1, 2)', R = (1, 1)', P = [[2, 1], [1, 3]], M = 2.
  const double Ak[] = {1, 2}, R[] = {1, 1}, Pk[] = {2, 1, 3}, Mk[] = {2};
  double out[2], scratch[2];
  // With the flag at 1, A + P R = (1 + 3, 2 + 4) = (4, 6), doubled by M to (8, 12). At 0 the P R
  // term drops out and A M = (2, 4) remains.
  ssnPredictProduct(2, 1, 1, Ak, R, Pk, Mk, out, scratch);
  EXPECT_DOUBLE_EQ(out[0], 8);
  EXPECT_DOUBLE_EQ(out[1], 12);
  ssnPredictProduct(2, 1, 0, Ak, R, Pk, Mk, out, scratch);
  EXPECT_DOUBLE_EQ(out[1], 4);
}

}  // namespace
