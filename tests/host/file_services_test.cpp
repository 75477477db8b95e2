// Tests of the utility service `vxtallow` and the input/output service `vxbrant`, loaded the way
// modules load them (host word 9): temporary names, temporary files that leave nothing behind,
// positioned reads and writes, the end-of-file status, and the refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host_fixture.h"
#include "tidemark/host/file_abi.h"

namespace {

namespace fs = std::filesystem;

// Every test runs against a scratch folder of its own, which SetUp creates and hands to the host
// as TEMP_DIR before it loads both services. The utility service creates a file there and returns
// its name. The file service opens that name and gives back a handle, whose own functions do the
// reading, writing and positioning. Tests that change TEMP_DIR must set it back before they ask
// for another name. Counting the entries left in the folder shows whether a call left a file
// behind.
class FileServicesTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The process id keeps test processes running at the same time apart. Tests within one process
    // reuse the same path, so TearDown has to empty it or the next test's file counts would start
    // above zero.
    folder_ = fs::temp_directory_path() / ("tidemark-file-test-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    host_->setText(u"TEMP_DIR", host::toUtf16(folder_.string()));
    utility_ = static_cast<UtilityService*>(
        services_->loadExtension(services_, u"vxtallow", 8, host_->consoleSink()));
    files_ = static_cast<FileService*>(
        services_->loadExtension(services_, u"vxbrant", 7, host_->consoleSink()));
    ASSERT_NE(utility_, nullptr);
    ASSERT_NE(files_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when an ASSERT in SetUp has failed, so either service may still be null
    // here.
    if (utility_ != nullptr) utility_->release(utility_);
    if (files_ != nullptr) files_->release(files_);
    std::error_code ignored;
    // The overload taking an error code reports a failed cleanup there instead of throwing out of
    // TearDown.
    fs::remove_all(folder_, ignored);
    HostTest::TearDown();
  }

  int64_t filesInFolder() const {
    return std::distance(fs::directory_iterator(folder_), fs::directory_iterator());
  }

  // A new temporary name; fails the test when none is given.
  std::u16string temporaryName() {
    char16_t buffer[256];
    // Goes in as the buffer's capacity in UTF-16 units and comes back as the length of the name.
    int64_t length = 256;
    EXPECT_EQ(utility_->temporaryFileName(utility_, 0, 0, -1, buffer, &length, 0), 0);
    return std::u16string(buffer, static_cast<size_t>(length));
  }

  FileHandle* openTemporary(const std::u16string& name) {
    FileOpenSettings settings{};
    settings.access = kFileAccessReadWrite;
    // The name normally comes from temporaryName(), so the file already exists when it is opened
    // here.
    settings.create = 1;
    settings.temporary = 1;
    // Starts at a value that is not success, so the check below passes only if open stored 0.
    int32_t status = -1;
    FileHandle* file = files_->open(files_, name.data(), static_cast<int64_t>(name.size()),
                                    &settings, 0, 0, "UTILITY", &status, nullptr);
    EXPECT_EQ(status, 0);
    return file;
  }

  fs::path folder_;
  UtilityService* utility_ = nullptr;
  FileService* files_ = nullptr;
};

TEST_F(FileServicesTest, ServicesCarryTheExtensionHeaderWords) {
  EXPECT_EQ(utility_->magic, kExtensionMagic);
  EXPECT_STREQ(utility_->name, "vxtallow");
  EXPECT_EQ(files_->magic, kExtensionMagic);
  EXPECT_STREQ(files_->name, "vxbrant");
  uint64_t major = 0, minor = 0, level = 0;
  EXPECT_EQ(files_->interfaceVersion(nullptr, &major, &minor, &level), 0);
  EXPECT_EQ(major, 1u);
}

TEST_F(FileServicesTest, TemporaryNameIsAPrivateNewFileInTheConfiguredFolder) {
  const std::u16string name = temporaryName();
  const fs::path path = host::toUtf8(name);
  EXPECT_EQ(path.parent_path(), folder_);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 0);
  EXPECT_NE(temporaryName(), name);
}

TEST_F(FileServicesTest, TemporaryFileLosesItsNameAtOnceAndKeepsItsData) {
  const std::u16string name = temporaryName();
  FileHandle* file = openTemporary(name);
  ASSERT_NE(file, nullptr);
  // The directory entry is already gone while the handle is open; the writes and reads below work
  // through the handle alone.
  EXPECT_EQ(filesInFolder(), 0);

  const double written[4] = {1.5, -2.0, 3.25, 1e300};
  int32_t status = -1;
  ASSERT_EQ(file->write(file, written, sizeof written, 0, 0, &status), 0);
  EXPECT_EQ(status, 0);

  // 1-based positions: byte 9 is the second double.
  const int64_t second = 9;
  ASSERT_EQ(file->position(file, &second, 0, 0), 0);
  double read[2] = {};
  void* target = read;
  int64_t bytes = sizeof read;
  // Sixteen bytes from offset 8 cover the second and third doubles and leave the position at 24 of
  // 32.
  ASSERT_EQ(file->read(file, &target, &bytes, 0, 0, &status), 0);
  EXPECT_EQ(bytes, 16);
  EXPECT_EQ(read[0], -2.0);
  EXPECT_EQ(read[1], 3.25);

  // A read across the end gives what is there and the end-of-file status.
  double tail[4] = {};
  target = tail;
  bytes = sizeof tail;
  // 32 bytes are asked for but only 24 to 31 remain, so the count comes back as 8 and just the
  // fourth double arrives.
  EXPECT_EQ(static_cast<uint32_t>(file->read(file, &target, &bytes, 0, 0, &status)),
            kFileStatusEndOfFile);
  EXPECT_EQ(bytes, 8);
  EXPECT_EQ(tail[0], 1e300);

  int64_t at = -1;
  // Unlike position, seek takes a 0-based offset: 16 lies just after the second double. Truncating
  // there cuts the file from 32 bytes to 16, which the seek from the end (origin 2) then confirms.
  ASSERT_EQ(file->seek(file, 16, 0), 0);
  ASSERT_EQ(file->tell(file, &at), 0);
  EXPECT_EQ(at, 16);
  ASSERT_EQ(file->truncate(file), 0);
  ASSERT_EQ(file->seek(file, 0, 2), 0);
  ASSERT_EQ(file->tell(file, &at), 0);
  EXPECT_EQ(at, 16);
  EXPECT_EQ(file->close(file), 0);
}

TEST_F(FileServicesTest, RefusalsGiveStatuses) {
  // An unwritable folder: no name.
  host_->setText(u"TEMP_DIR", host::toUtf16((folder_ / "missing").string()));
  char16_t buffer[256];
  int64_t length = 256;
  EXPECT_EQ(
      static_cast<uint32_t>(utility_->temporaryFileName(utility_, 0, 0, -1, buffer, &length, 0)),
      kFileStatusFailed);

  // A buffer too small for the name: refused, and no file is left behind.
  host_->setText(u"TEMP_DIR", host::toUtf16(folder_.string()));
  // Four units cannot hold even the folder's part of the path.
  length = 4;
  EXPECT_EQ(
      static_cast<uint32_t>(utility_->temporaryFileName(utility_, 0, 0, -1, buffer, &length, 0)),
      kHostStatusBufferTooSmall);
  EXPECT_EQ(filesInFolder(), 0);

  // Opening a missing file without create, an empty name, a bad access mode.
  const std::u16string missing = host::toUtf16((folder_ / "none").string());
  // Starts as success, so the failure code must have been stored by open.
  int32_t status = 0;
  EXPECT_EQ(files_->open(files_, missing.data(), static_cast<int64_t>(missing.size()), nullptr, 0,
                         0, nullptr, &status, nullptr),
            nullptr);
  EXPECT_EQ(static_cast<uint32_t>(status), kFileStatusFailed);
  // The pointer is valid; the length of 0 alone makes the name empty.
  EXPECT_EQ(files_->open(files_, missing.data(), 0, nullptr, 0, 0, nullptr, &status, nullptr),
            nullptr);
  EXPECT_EQ(static_cast<uint32_t>(status), kHostStatusInvalid);
  FileOpenSettings settings{};
  settings.access = 7;
  EXPECT_EQ(files_->open(files_, missing.data(), static_cast<int64_t>(missing.size()), &settings, 0,
                         0, nullptr, &status, nullptr),
            nullptr);
  EXPECT_EQ(static_cast<uint32_t>(status), kHostStatusInvalid);
  EXPECT_EQ(static_cast<uint32_t>(
                files_->remove(files_, missing.data(), static_cast<int64_t>(missing.size()), 0, 0)),
            kFileStatusFailed);

  // A temporary open refuses a symbolic link in place of the file.
  const std::u16string name = temporaryName();
  const fs::path path = host::toUtf8(name);
  // temporaryName() has created a regular file here, and create_symlink fails on a path that
  // exists.
  fs::remove(path);
  fs::create_symlink(folder_ / "elsewhere", path);
  settings = FileOpenSettings{};
  settings.access = kFileAccessReadWrite;
  settings.create = 1;
  settings.temporary = 1;
  status = 0;
  EXPECT_EQ(files_->open(files_, name.data(), static_cast<int64_t>(name.size()), &settings, 0, 0,
                         "UTILITY", &status, nullptr),
            nullptr);
  EXPECT_EQ(static_cast<uint32_t>(status), kFileStatusFailed);
  // The link's target never existed, so finding it now would mean that open had followed the link
  // and created it.
  EXPECT_FALSE(fs::exists(folder_ / "elsewhere"));

  // Position 0 is not a 1-based position.
  FileHandle* file = openTemporary(temporaryName());
  ASSERT_NE(file, nullptr);
  const int64_t zero = 0;
  EXPECT_EQ(static_cast<uint32_t>(file->position(file, &zero, 0, 0)), kHostStatusInvalid);
  EXPECT_EQ(static_cast<uint32_t>(file->seek(file, 0, 9)), kHostStatusInvalid);
  // The refused calls leave the handle usable: it still closes with success.
  EXPECT_EQ(file->close(file), 0);
}

TEST_F(FileServicesTest, NamedFileSurvivesCloseUntilRemoved) {
  const std::u16string name = temporaryName();
  FileOpenSettings settings{};
  // Neither create nor temporary is set: the file exists already, and it keeps its name after the
  // open.
  settings.access = kFileAccessWrite;
  int32_t status = -1;
  FileHandle* file = files_->open(files_, name.data(), static_cast<int64_t>(name.size()), &settings,
                                  0, 0, "QMOSnap", &status, nullptr);
  ASSERT_NE(file, nullptr);
  const char text[] = "entry";
  // Five bytes leave out the terminating null, hence the size of 5 below. The status pointer may
  // be null.
  ASSERT_EQ(file->write(file, text, 5, 0, 0, nullptr), 0);
  ASSERT_EQ(file->close(file), 0);
  EXPECT_EQ(fs::file_size(host::toUtf8(name)), 5u);
  EXPECT_EQ(files_->remove(files_, name.data(), static_cast<int64_t>(name.size()), 0, 0), 0);
  EXPECT_EQ(filesInFolder(), 0);
}

}  // namespace
