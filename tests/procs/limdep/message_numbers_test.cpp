// The procedure's one header of message numbers against the host's catalogue: every name of
// frame/message_numbers.h stands for a text of its set, and no number of a set has two names.
// The header is read as text from the source tree, so a name added later is checked as well; a
// number mistyped there into one the catalogue lacks, or one that another name already has,
// fails here. The Bayesian analysis (bayes/) issues and shows its numbered texts by these names:
// none of its sources holds a local name for one of them or one of their numbers bare.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../kept_catalogue.h"
#include "procs/common/output_protocol.h"

namespace {

struct NamedNumber {
  std::string name;
  int32_t set;
  int32_t number;
};

// The set a name's prefix carries (kMsg, the procedure's own set, is tried last).
int32_t setOfName(const std::string& name) {
  static const std::vector<std::pair<std::string, int32_t>> kPrefixes = {
      {"kRestrictMsg", 720}, {"kEffectMsg", 174}, {"kLevelMsg", 172}, {"kMlePlotMsg", 887},
      {"kCommonMsg", 235},   {"kDataMsg", 757},   {"kBayesMsg", 943}, {"kMsg", 688}};
  for (const auto& [prefix, set] : kPrefixes)
    if (name.rfind(prefix, 0) == 0) return set;
  return -1;
}

std::vector<NamedNumber> headerNames() {
  std::ifstream in(std::filesystem::path(TM_SOURCE_DIR) / "procs/limdep/frame/message_numbers.h");
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  const std::regex definition(R"(inline constexpr int32_t (k\w+) = (\d+);)");
  std::vector<NamedNumber> names;
  for (std::sregex_iterator it(source.begin(), source.end(), definition), end; it != end; ++it)
    names.push_back({(*it)[1].str(), setOfName((*it)[1].str()), std::stoi((*it)[2].str())});
  return names;
}

class LdvMessageNumbersTest : public ::testing::Test {
  testing_output::KeptCatalogue catalogue_;
};

TEST_F(LdvMessageNumbersTest, EveryNameIsATextOfItsSetAndNoNumberHasTwoNames) {
  const std::vector<NamedNumber> names = headerNames();
  ASSERT_GT(names.size(), 300u) << "the header was not found or not read";
  std::map<std::pair<int32_t, int32_t>, std::string> named;
  for (const NamedNumber& n : names) {
    SCOPED_TRACE(n.name);
    ASSERT_NE(n.set, -1) << "the name carries no set";
    const auto [at, fresh] = named.emplace(std::make_pair(n.set, n.number), n.name);
    EXPECT_TRUE(fresh) << "number " << n.number << " of set " << n.set << " is also " << at->second;
    EXPECT_NE(hostGetMessage(n.set, n.number), nullptr)
        << "set " << n.set << " has no text " << n.number;
  }
}

// The text of a source with its comments and string literals blanked (newlines kept).
std::string codeOnly(const std::string& source) {
  std::string out = source;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 2, "//") == 0) {
      while (i < out.size() && out[i] != '\n') out[i++] = ' ';
    } else if (out[i] == '"') {
      for (++i; i < out.size() && out[i] != '"'; ++i) {
        if (out[i] == '\\') out[i++] = ' ';
        out[i] = ' ';
      }
    }
  }
  return out;
}

TEST_F(LdvMessageNumbersTest, TheBayesianAnalysisUsesTheHeadersNames) {
  // The numbers of four digits the header names in the sets the Bayesian analysis uses.
  std::set<int32_t> numbers;
  for (const NamedNumber& n : headerNames())
    if ((n.set == 688 || n.set == 943 || n.set == 757) && n.number >= 1000)
      numbers.insert(n.number);
  ASSERT_GT(numbers.size(), 100u);
  const std::regex alias(R"(constexpr\s+int32_t\s+k\w+\s*=\s*k(Msg|BayesMsg|DataMsg)\w+\s*[;,])");
  const std::regex literal(R"(\b\d{4}\b)");
  const auto folder = std::filesystem::path(TM_SOURCE_DIR) / "procs/limdep/bayes";
  int32_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".cpp" && extension != ".h") continue;
    ++files;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string code = codeOnly(text.str());
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_FALSE(std::regex_search(code, alias)) << "a local name for a message number";
    for (std::sregex_iterator it(code.begin(), code.end(), literal), end; it != end; ++it) {
      const auto line = std::count(code.begin(), code.begin() + it->position(), '\n') + 1;
      EXPECT_EQ(numbers.count(std::stoi(it->str())), 0u)
          << "line " << line << ": the message number " << it->str() << " written bare";
    }
  }
  EXPECT_GT(files, 40);
}

}  // namespace
