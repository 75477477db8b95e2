// The `tidemark modules` verb run as a user runs it: every deliverable the build makes is listed
// once by name with its kind (extension or procedure) and host interface 7.1, and a module that
// cannot be found makes the command fail in words.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "support/run_command.h"

namespace {

// The deliverables and their kinds: ten extensions and three procedures.
const std::map<std::string, std::string> kDeliverables = {
    {"vxmorel", "extension"},   {"vxpelt", "extension"},    {"vxhollin", "extension"},
    {"vxgarnet", "extension"},  {"vxsorrel", "extension"},  {"vxtamber", "extension"},
    {"vxkestrel", "extension"}, {"vxbrindle", "extension"}, {"vxcalder", "extension"},
    {"vxlumen", "extension"},   {"qorlun", "procedure"},    {"qorfend", "procedure"},
    {"qorwim", "procedure"},
};

// The modules the build made, from the build's own list (tests/e2e/CMakeLists.txt).
std::set<std::string> builtModules() {
  std::set<std::string> names;
  std::istringstream list(TM_BUILT_MODULES);
  std::string name;
  while (std::getline(list, name, ',')) names.insert(name);
  return names;
}

TEST(ModulesCommand, ListsEveryDeliverableOnceWithItsKindAndInterface71) {
  std::set<std::string> expectedNames;
  for (const auto& [name, kind] : kDeliverables) expectedNames.insert(name);
  ASSERT_EQ(builtModules(), expectedNames) << "the build and the deliverables disagree";

  const RunResult result = runTidemark("modules");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  std::istringstream lines(result.output);
  std::string line;
  std::getline(lines, line);
  std::istringstream header(line);
  std::string first, second, third;
  header >> first >> second >> third;
  EXPECT_EQ(first + " " + second + " " + third, "module kind interface") << line;
  std::map<std::string, std::string> listed;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, kind, interface;
    fields >> name >> kind >> interface;
    EXPECT_TRUE(listed.emplace(name, kind).second) << "listed twice: " << line;
    EXPECT_EQ(interface, "7.1") << line;
  }
  EXPECT_EQ(listed, kDeliverables) << result.output;
}

TEST(ModulesCommand, FailsInWordsWhenTheModulesAreNotThere) {
  const RunResult result = runTidemark("--module-path /nonexistent modules");
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("not found"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("13 of 13 modules could not be loaded"), std::string::npos);
}

// Usage errors exit with 2 (failures of a verb with 1), and --help is no error.
TEST(ModulesCommand, UsageErrorsExitWithTwo) {
  const std::pair<const char*, int> cases[] = {
      {"--set NOEQUALS modules", 2},  // a malformed setting
      {"no-such-verb", 2},            // an unknown verb
      {"", 2},                        // no verb
      {"modules extra", 2},           // an argument the verb does not take
      {"--no-such-option modules", 2},
      {"--help", 0},
  };
  for (const auto& [arguments, code] : cases) {
    const RunResult result = runTidemark(arguments);
    EXPECT_EQ(result.exitCode, code) << arguments << "\n" << result.output;
  }
}

}  // namespace
