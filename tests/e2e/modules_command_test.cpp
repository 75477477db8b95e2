// The `tidemark modules` verb run as a user runs it: every deliverable is listed with host
// interface 7.1, and a module that cannot be found makes the command fail in words.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

namespace {

struct RunResult {
  int exitCode = -1;
  std::string output;
};

RunResult run(const std::string& arguments) {
  const std::string command = std::string(TM_TIDEMARK_EXE) + " " + arguments + " 2>&1";
  RunResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer;
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.output.append(buffer.data(), n);
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(ModulesCommand, ListsTwelveModulesWithInterface71) {
  const RunResult result = run("modules");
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
  const RunResult result = run("--module-path /nonexistent modules");
  EXPECT_NE(result.exitCode, 0);
  EXPECT_NE(result.output.find("not found"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("12 of 12 modules could not be loaded"), std::string::npos);
}

TEST(ModulesCommand, BadSettingOrVerbIsRefused) {
  EXPECT_NE(run("--set NOEQUALS modules").exitCode, 0);
  EXPECT_NE(run("no-such-verb").exitCode, 0);
}

}  // namespace
