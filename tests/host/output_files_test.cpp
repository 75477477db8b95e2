// The check that no output replaces an input or another output: identity through symbolic and
// hard links, files that do not exist yet (never an input; one file for two outputs when their
// paths meet, also through a linked folder), and the console's count of the ERROR lines it
// echoed, by which the command fails whatever its verb's own outcome.
#include "host/output/output_file_clashes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "host/platform/host_impl.h"
#include "host_fixture.h"

namespace {

namespace fs = std::filesystem;

class OutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("tidemark-output-files-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_ / "real");
    std::ofstream(folder_ / "real" / "data.csv") << "x\n1\n";
    fs::create_symlink(folder_ / "real", folder_ / "linked");
    fs::create_hard_link(folder_ / "real" / "data.csv", folder_ / "hard.csv");
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(OutputFilesTest, AnInputIsFoundUnderEverySpelling) {
  const host::NamedFile inputs[] = {{"the data set", folder_ / "real" / "data.csv"}};
  for (const fs::path& spelling : {folder_ / "linked" / "data.csv", folder_ / "hard.csv",
                                   folder_ / "real" / ".." / "real" / "data.csv"}) {
    const host::NamedFile outputs[] = {{"--out", spelling}};
    EXPECT_EQ(host::overwriteRefusal(inputs, outputs),
              "--out names the same file as the data set (" + inputs[0].path.string() +
                  "), which would be overwritten; give --out another file")
        << spelling;
  }
  // Another file of the folder, a file not made yet and an option not given are no clash.
  const host::NamedFile others[] = {{"--out", folder_ / "real" / "out.csv"},
                                    {"--outest", folder_ / "new.csv"},
                                    {"--outstat", ""}};
  EXPECT_EQ(host::overwriteRefusal(inputs, others), "");
  // An input that does not exist cannot be replaced: the output may take its name.
  const host::NamedFile missing[] = {{"the data set", folder_ / "new.csv"}};
  EXPECT_EQ(host::overwriteRefusal(missing, others), "");
}

TEST_F(OutputFilesTest, TwoOutputsOfOneFileAreRefusedWhetherOrNotItExists) {
  // Not made yet: the paths meet once the linked folder and the dots are resolved.
  const host::NamedFile fresh[] = {{"--out", folder_ / "real" / "new.csv"},
                                   {"--outstat", folder_ / "other.csv"},
                                   {"--outest", folder_ / "linked" / "." / "new.csv"}};
  EXPECT_EQ(host::overwriteRefusal({}, fresh),
            "--outest names the same file as --out (" + fresh[2].path.string() +
                "); give --outest another file, so that each output has a file of its own");
  // Made before: one inode under two names.
  const host::NamedFile existing[] = {{"the output data set A", folder_ / "hard.csv", "rename it"},
                                      {"the output data set B", folder_ / "real" / "data.csv",
                                       "name another data set for the output"}};
  EXPECT_EQ(host::overwriteRefusal({}, existing),
            "the output data set B names the same file as the output data set A (" +
                existing[1].path.string() +
                "); name another data set for the output, so that each output has a file of "
                "its own");
}

// A folder to be made, or written into, is refused for the nearest folder that exists above it:
// a file there, not the folders still to be made; and the check makes nothing.
TEST_F(OutputFilesTest, AFolderToBeMadeIsRefusedForTheNearestOneThatExists) {
  const std::string file = (folder_ / "real" / "data.csv").string();
  struct Case {
    fs::path folder;
    std::string refusal;
  };
  const Case cases[] = {
      {folder_ / "real" / "data.csv" / "tables",
       "the folder " + file + "/tables of --tables cannot be made: " + file +
           " is a file, not a folder"},
      {folder_ / "real" / "data.csv" / "a" / "b",
       "the folder " + file + "/a/b of --tables cannot be made: " + file +
           " is a file, not a folder"},
      {folder_ / "new" / "deeper", ""},  // both are made
      {folder_ / "linked", ""},          // a folder through a link
      {"", ""},                          // no folder asked for
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::unwritableFolderRefusal({"--tables", c.folder}), c.refusal) << c.folder;
    EXPECT_EQ(fs::exists(folder_ / "new"), false) << c.folder;
  }
}

// Each output in turn; the first that cannot be written is named by its role, and nothing is
// created or truncated on the way.
TEST_F(OutputFilesTest, TheFirstOutputThatCannotBeWrittenIsRefused) {
  const fs::path data = folder_ / "real" / "data.csv";
  const host::NamedFile outputs[] = {{"the file", data},
                                     {"the file", ""},
                                     {"the HTML report", folder_ / "none" / "r.html"},
                                     {"the file", folder_ / "real"}};
  EXPECT_EQ(host::unwritableRefusal(outputs),
            "the HTML report " + outputs[2].path.string() + " cannot be written: the folder " +
                (folder_ / "none").string() +
                " does not exist; make it first, or name a file in a folder that exists");
  EXPECT_EQ(host::unwritableRefusal(std::span(outputs, 2)), "");
  std::ifstream in(data);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "x\n1\n");
  EXPECT_FALSE(fs::exists(folder_ / "none"));
}

// The console journal counts the ERROR lines it shows; warnings and notes do not count.
TEST_F(HostTest, TheConsoleCountsTheErrorsItEchoed) {
  HostMessageSink* console = host_->consoleSink();
  const int64_t before = host::journalErrorsEchoed(console);
  host::sinkPrint(console, 3, u"a warning");
  host::sinkPrint(console, 2, u"a note");
  EXPECT_EQ(host::journalErrorsEchoed(console), before);
  host::sinkPrint(console, 4, u"an error");
  EXPECT_EQ(host::journalErrorsEchoed(console), before + 1);
}

}  // namespace
