// Library folders: names are identifiers, and a data set name resolves to a file inside its
// library's folder, never outside it.
#include "host/data/library_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(Libraries, NamesAreIdentifiersAndMembersStayInsideTheirFolder) {
  host::Libraries libraries;
  const std::filesystem::path folder = libraries.workFolder() / "lib";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "affairs.csv") << "x\n1\n";
  // This file sits beside the library's folder and really exists, so when "ex.../outside" is
  // refused below, a missing file cannot be the reason.
  std::ofstream(libraries.workFolder() / "outside.csv") << "x\n1\n";
  std::string message;
  for (const char* bad : {"", "1ex", "e-x", "../ex", "a_name_of_thirty_three_characters"}) {
    EXPECT_FALSE(libraries.assign(bad, folder, message)) << bad;
    EXPECT_NE(message.find("is not a name"), std::string::npos) << bad;
  }
  // Well-formed name and existing folder: the refusal can only be about "work" itself.
  EXPECT_FALSE(libraries.assign("work", folder, message));
  // Here the name is fine and the folder is absent; the failed attempt must not stop "ex" from
  // being assigned next.
  EXPECT_FALSE(libraries.assign("ex", folder / "missing", message));
  ASSERT_TRUE(libraries.assign("ex", folder, message)) << message;

  std::filesystem::path file;
  ASSERT_TRUE(libraries.memberFile("EX.AFFAIRS", false, file, message)) << message;
  EXPECT_EQ(file, folder / "affairs.csv");  // found in its lower-case spelling
  // Split at its first dot, "ex.../outside" asks library ex for "../outside", one level above lib.
  for (const char* bad : {"ex.../outside", "ex.a/b", "ex.x.y", "ex.", ".affairs", "ex.1a",
                          "../outside", "ex.lib/affairs"}) {
    EXPECT_FALSE(libraries.memberFile(bad, false, file, message)) << bad;
    EXPECT_FALSE(libraries.memberFile(bad, true, file, message)) << bad;
  }
  // Both parts are valid identifiers, so the lookup of the library itself has to fail.
  EXPECT_FALSE(libraries.memberFile("nolib.affairs", false, file, message));
  EXPECT_NE(message.find("is not assigned"), std::string::npos);
}

}  // namespace
