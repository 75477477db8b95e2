// The `tidemark modules` verb run as a user runs it: every deliverable is listed with host
// interface 7.1, and a module that cannot be found makes the command fail in words.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/run_command.h"

namespace {

TEST(ModulesCommand, ListsTwelveModulesWithInterface71) {
  const RunResult result = runTidemark("modules");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  std::istringstream lines(result.output);
  std::string line;
  std::getline(lines, line);  // header
  int listed = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, kind, interface;
    fields >> name >> kind >> interface;
    EXPECT_EQ(interface, "7.1") << line;
    EXPECT_TRUE(kind == "extension" || kind == "procedure") << line;
    ++listed;
  }
  EXPECT_EQ(listed, 12) << result.output;
}

TEST(ModulesCommand, FailsInWordsWhenTheModulesAreNotThere) {
  const RunResult result = runTidemark("--module-path /nonexistent modules");
  EXPECT_NE(result.exitCode, 0);
  EXPECT_NE(result.output.find("not found"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("12 of 12 modules could not be loaded"), std::string::npos);
}

TEST(ModulesCommand, BadSettingOrVerbIsRefused) {
  EXPECT_NE(runTidemark("--set NOEQUALS modules").exitCode, 0);
  EXPECT_NE(runTidemark("no-such-verb").exitCode, 0);
}

}  // namespace
