// The user's reference (docs/reference/) against the code it describes: every program it shows
// as runnable runs through the built `tidemark run` and exits 0, prints the lines of the listing
// block after it and writes the data sets of its columns blocks with those columns; every
// statement that a procedure's grammar accepts has its section, every option of a statement is
// named in it, and nothing is documented that the grammar does not accept (a section for a
// statement it does not have, an option row for an option the statement does not take). The
// Python scripts beside this file compute the likelihoods the reference explains. `tidemark run --help`
// names the reference and lists each procedure's statements. The keyword lists are the grammar
// tables themselves.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "procs/limdep/statements/procedure_grammar.h"
#include "procs/statespace/statements/statement_grammar.h"
#include "procs/ucm/ucm_grammar.h"

namespace {

const std::filesystem::path kSource = TM_SOURCE_DIR;
const std::filesystem::path kReference = kSource / "docs" / "reference";

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a shell command; its exit code and its output (standard output and error together).
std::pair<int, std::string> shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  std::array<char, 4096> buffer;
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The spellings of a grammar entry: "NAME|SYN|HIDDEN$" gives NAME and SYN (a trailing '$'
// marks a spelling kept for old programs or for testing, which the reference does not show).
// An entry whose main spelling is hidden is hidden whole.
std::vector<std::string> visibleSpellings(const char* names) {
  std::vector<std::string> out;
  std::stringstream in(names);
  for (std::string word; std::getline(in, word, '|');) {
    if (word.empty()) continue;
    if (word.back() == '$') {
      if (out.empty()) return {};
      continue;
    }
    out.push_back(word);
  }
  return out;
}
std::vector<std::string> allSpellings(const char* names) {
  std::vector<std::string> out;
  std::stringstream in(names);
  for (std::string word; std::getline(in, word, '|');) {
    if (!word.empty() && word.back() == '$') word.pop_back();
    if (!word.empty()) out.push_back(word);
  }
  return out;
}

struct Procedure {
  const char* file;  // in docs/reference
  const char* name;  // after PROC
  const ProcGrammar& grammar;
};
std::vector<Procedure> procedures() {
  return {{"ucm.md", "UCM", ucm::ucpGrammar()},
          {"drav.md", "DRAV", limdep::ldvGrammar()},
          {"ssm.md", "SSM", ssm::sspGrammar()}};
}

// The sections of a procedure's page: "## NAME statement" up to the next "## " heading, keyed by
// NAME ("PROC" for the PROC statement's "## PROC UCM statement").
std::map<std::string, std::string> statementSections(const std::string& page,
                                                     const std::string& procedure) {
  std::map<std::string, std::string> sections;
  std::istringstream lines(page);
  std::string line, current;
  bool inFence = false;
  const std::string suffix = " statement";
  while (std::getline(lines, line)) {
    if (line.rfind("```", 0) == 0) inFence = !inFence;
    if (!inFence && line.rfind("## ", 0) == 0) {
      current.clear();
      if (line.size() > 3 + suffix.size() &&
          line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) {
        current = line.substr(3, line.size() - 3 - suffix.size());
        if (current == "PROC " + procedure) current = "PROC";
        sections[current];
      }
      continue;
    }
    if (!current.empty()) sections[current] += line + "\n";
  }
  return sections;
}

// `WORD` written in backticks, alone or followed by '=', '(' or a blank.
bool namesInBackticks(const std::string& text, const std::string& word) {
  for (const char* after : {"`", "=", "(", " "})
    if (text.find("`" + word + after) != std::string::npos) return true;
  return false;
}

// The first backticked word of each option row ("| `NAME=...` | ...") of a section.
std::vector<std::string> optionRows(const std::string& section) {
  std::vector<std::string> rows;
  std::istringstream lines(section);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    size_t end = 3;
    while (end < line.size() &&
           (std::isalnum(static_cast<unsigned char>(line[end])) != 0 || line[end] == '_'))
      ++end;
    rows.push_back(line.substr(3, end - 3));
  }
  return rows;
}

TEST(ReferenceTest, EveryStatementAndOptionOfEachGrammarIsDocumented) {
  for (const Procedure& p : procedures()) {
    const std::string page = readFile(kReference / p.file);
    ASSERT_FALSE(page.empty()) << "docs/reference/" << p.file;
    const std::map<std::string, std::string> sections = statementSections(page, p.name);
    ASSERT_TRUE(sections.count("PROC"))
        << p.file << ": no section \"## PROC " << p.name << " statement\"";
    // The PROC statement's options.
    std::set<std::string> documentedStatements = {"PROC"};
    auto checkOptions = [&](const std::string& statement, const ProcOption* options,
                            int32_t count) {
      const std::string& section = sections.at(statement);
      std::set<std::string> accepted;
      for (int32_t i = 0; i < count; ++i) {
        const std::vector<std::string> visible = visibleSpellings(options[i].names);
        for (const std::string& s : allSpellings(options[i].names)) accepted.insert(s);
        if (visible.empty()) continue;
        EXPECT_TRUE(namesInBackticks(section, visible.front()))
            << p.file << ": the " << statement << " statement's option " << visible.front()
            << " is not documented in its section";
      }
      for (const std::string& row : optionRows(section))
        EXPECT_TRUE(accepted.count(row))
            << p.file << ": the " << statement << " section documents an option " << row
            << " that the statement does not take";
    };
    checkOptions("PROC", p.grammar.procOptions, p.grammar.procOptionCount);
    for (int32_t s = 0; s < p.grammar.statementCount; ++s) {
      const ProcStatementGrammar& g = p.grammar.statements[s];
      const std::vector<std::string> visible = visibleSpellings(g.names);
      if (visible.empty()) continue;  // a statement kept for testing only
      const std::string& name = visible.front();
      documentedStatements.insert(name);
      auto section = sections.find(name);
      if (section == sections.end()) {
        ADD_FAILURE() << p.file << ": the " << p.name << " statement " << name
                      << " has no section \"## " << name << " statement\"";
        continue;
      }
      for (size_t k = 1; k < visible.size(); ++k)
        EXPECT_TRUE(namesInBackticks(section->second, visible[k]))
            << p.file << ": the spelling " << visible[k] << " of " << name
            << " is not named in its section";
      checkOptions(name, g.options, g.optionCount);
    }
    for (const auto& [name, text] : sections)
      EXPECT_TRUE(documentedStatements.count(name))
          << p.file << ": a section documents a statement " << name << " that PROC " << p.name
          << " does not accept";
  }
}

// The words written in backticks in a text, upper case: "`RESIDUAL(ACF PACF)`" gives
// RESIDUAL, ACF and PACF.
std::set<std::string> backtickedWords(const std::string& text) {
  std::set<std::string> words;
  bool inside = false;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) words.insert(word);
    word.clear();
  };
  for (const char c : text) {
    if (c == '`') {
      flush();
      inside = !inside;
    } else if (inside && (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_')) {
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else {
      flush();
    }
  }
  return words;
}

// The visible main spellings of the choices and sub-options an option takes, at every depth.
void collectValueWords(const ProcOption& option, std::set<std::string>& words);
void collectChoiceWords(const ProcChoice* choices, int32_t count, std::set<std::string>& words) {
  for (int32_t i = 0; i < count; ++i) {
    const std::vector<std::string> visible = visibleSpellings(choices[i].names);
    if (visible.empty()) continue;
    words.insert(visible.front());
    collectChoiceWords(choices[i].subChoices, choices[i].subChoiceCount, words);
    for (int32_t k = 0; k < choices[i].subOptionCount; ++k)
      collectValueWords(choices[i].subOptions[k], words);
  }
}
void collectValueWords(const ProcOption& option, std::set<std::string>& words) {
  const std::vector<std::string> visible = visibleSpellings(option.names);
  if (visible.empty()) return;
  words.insert(visible.front());
  collectChoiceWords(option.choices, option.choiceCount, words);
  collectChoiceWords(option.preChoices, option.preChoiceCount, words);
  for (int32_t k = 0; k < option.subOptionCount; ++k)
    collectValueWords(option.subOptions[k], words);
  for (int32_t k = 0; k < option.preOptionCount; ++k)
    collectValueWords(option.preOptions[k], words);
}

// Every value an option takes (PLOTS=(RESIDUAL(ACF)), TYPE=TRIG, METHOD=HALTON(NDRAW=)) is
// named in backticks in its statement's section.
TEST(ReferenceTest, EveryValueAndSubOptionOfEachOptionIsNamed) {
  for (const Procedure& p : procedures()) {
    const std::map<std::string, std::string> sections =
        statementSections(readFile(kReference / p.file), p.name);
    auto check = [&](const std::string& statement, const ProcOption* options, int32_t count) {
      auto section = sections.find(statement);
      if (section == sections.end()) return;  // reported by the test of the statements
      const std::set<std::string> named = backtickedWords(section->second);
      for (int32_t i = 0; i < count; ++i) {
        std::set<std::string> words;
        collectValueWords(options[i], words);
        for (const std::string& w : words)
          EXPECT_TRUE(named.count(w))
              << p.file << ": the " << statement << " statement's " << w << " (of its option "
              << options[i].names << ") is not named in its section";
      }
    };
    check("PROC", p.grammar.procOptions, p.grammar.procOptionCount);
    for (int32_t s = 0; s < p.grammar.statementCount; ++s) {
      const ProcStatementGrammar& g = p.grammar.statements[s];
      const std::vector<std::string> visible = visibleSpellings(g.names);
      if (!visible.empty()) check(visible.front(), g.options, g.optionCount);
    }
  }
}

// The fenced blocks whose info string is `info` ("tm runnable" for programs, "sh runnable" for
// command lines), with the line each starts on.
std::vector<std::pair<int, std::string>> runnableBlocks(const std::string& page,
                                                        const std::string& info) {
  std::vector<std::pair<int, std::string>> programs;
  std::istringstream lines(page);
  std::string line, body;
  int number = 0, start = 0;
  bool inRunnable = false, inFence = false;
  while (std::getline(lines, line)) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      if (!inFence) {
        inFence = true;
        inRunnable = line == "```" + info;
        start = number;
        body.clear();
      } else {
        inFence = false;
        if (inRunnable) programs.emplace_back(start, body);
        inRunnable = false;
      }
      continue;
    }
    if (inRunnable) body += line + "\n";
  }
  return programs;
}

// A runnable program with the "```listing" block that follows it (blank lines between), whose
// lines the program must print, and the "```columns MEMBER" blocks after them, each the columns
// of a WORK data set the program writes, comma-separated (over several lines if long).
struct ShownProgram {
  int line = 0;
  std::string program;
  std::vector<std::string> listing;
  std::vector<std::pair<std::string, std::string>> columns;  // member, "A,B,C"
};

// The text with each run of blanks made one blank and no blanks at either end: a table row of
// the reference is matched whatever its column widths.
std::string squeezeBlanks(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ' || out.back() == '\n')) continue;
    if (c == '\n' && !out.empty() && out.back() == ' ') out.pop_back();
    out += blank ? ' ' : c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The "tm runnable" programs of a page with their listing blocks. A listing block that does not
// follow a runnable program is returned with an empty program, so that it cannot go unchecked.
std::vector<ShownProgram> shownPrograms(const std::string& page) {
  std::vector<ShownProgram> shown;
  std::istringstream lines(page);
  std::string line, body;
  int number = 0, start = 0;
  enum class Fence { kNone, kProgram, kListing, kColumns, kOther } fence = Fence::kNone;
  bool afterProgram = false;  // only blank lines, listing and columns blocks since a program
  const std::string columns = "```columns ";
  while (std::getline(lines, line)) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      if (fence == Fence::kNone) {
        start = number;
        body.clear();
        fence = line == "```tm runnable"          ? Fence::kProgram
                : line == "```listing"            ? Fence::kListing
                : line.rfind(columns, 0) == 0     ? Fence::kColumns
                                                  : Fence::kOther;
        const bool shows = fence == Fence::kListing || fence == Fence::kColumns;
        if (shows && !afterProgram) shown.push_back({start, "", {}, {}});
        if (fence == Fence::kColumns) shown.back().columns.push_back({line.substr(columns.size()), ""});
      } else {
        if (fence == Fence::kProgram) shown.push_back({start, body, {}, {}});
        afterProgram = fence != Fence::kOther && (fence == Fence::kProgram || afterProgram);
        fence = Fence::kNone;
      }
      continue;
    }
    if (fence == Fence::kProgram) body += line + "\n";
    if (fence == Fence::kListing && !line.empty()) shown.back().listing.push_back(line);
    if (fence == Fence::kColumns)
      for (const char c : line)
        if (c != ' ') shown.back().columns.back().second += c;
    if (fence == Fence::kNone && !line.empty()) afterProgram = false;
  }
  return shown;
}

TEST(ReferenceTest, ListingBlocksFollowRunnablePrograms) {
  int listings = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kReference)) {
    if (entry.path().extension() != ".md") continue;
    for (const ShownProgram& p : shownPrograms(readFile(entry.path()))) {
      if (!p.program.empty()) {
        listings += p.listing.empty() ? 0 : 1;
        continue;
      }
      ADD_FAILURE() << entry.path().filename().string() << ", line " << p.line
                    << ": a listing or columns block that does not follow a runnable program";
    }
  }
  EXPECT_GE(listings, 1);
}

TEST(ReferenceTest, EveryRunnableProgramRuns) {
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() /
      ("tidemark-reference-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(scratch);
  int run = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kReference)) {
    if (entry.path().extension() != ".md") continue;
    for (const ShownProgram& shown : shownPrograms(readFile(entry.path()))) {
      if (shown.program.empty()) continue;  // reported by ListingBlocksFollowRunnablePrograms
      std::string program = shown.program;
      const std::filesystem::path file = scratch / ("program" + std::to_string(++run) + ".tm");
      const std::filesystem::path listing = scratch / "listing.txt";
      // A program whose data sets are shown writes them to a library of the test's own instead
      // of the run's temporary WORK library, which cannot be named on the command line.
      const std::filesystem::path sets = scratch / "sets";
      std::string library;
      if (!shown.columns.empty()) {
        std::filesystem::create_directories(sets);
        for (size_t at = 0; (at = program.find("work.", at)) != std::string::npos;)
          program.replace(at, 5, "tmsets."), at += 7;
        library = " --lib 'tmsets=" + sets.string() + "'";
      }
      std::ofstream(file, std::ios::binary) << program;
      // From the repository's root, as the reference tells a user to run them.
      const auto [code, log] =
          shell("cd '" + kSource.string() + "' && '" + TM_TIDEMARK_EXE + "' run '" + file.string() +
                "' --listing '" + listing.string() + "'" + library);
      const std::string output = readFile(listing) + log;
      EXPECT_EQ(code, 0) << entry.path().filename().string() << ", the program at line "
                         << shown.line << ":\n"
                         << program << "\n"
                         << output;
      const std::string printed = squeezeBlanks(output);
      for (const std::string& expected : shown.listing)
        EXPECT_NE(printed.find(squeezeBlanks(expected)), std::string::npos)
            << entry.path().filename().string() << ", the program at line " << shown.line
            << " does not print the line its listing block shows:\n"
            << expected << "\n"
            << output;
      for (const auto& [member, names] : shown.columns) {
        std::string header;
        std::getline(std::ifstream(sets / (member + ".csv")), header);
        if (!header.empty() && header.back() == '\r') header.pop_back();
        EXPECT_EQ(header, names) << entry.path().filename().string() << ", the program at line "
                                 << shown.line << ": the columns of WORK." << member;
      }
      std::filesystem::remove_all(sets);
      std::filesystem::remove(listing);
    }
  }
  std::filesystem::remove_all(scratch);
  // Each procedure's page shows programs; an empty extraction would pass vacuously.
  EXPECT_GE(run, 3);
}

// The command lines of the reference ("build/bin/tidemark VERB ...", one per line) run from the
// repository's root and exit 0.
TEST(ReferenceTest, EveryRunnableCommandLineRuns) {
  int run = 0;
  const std::string prefix = "build/bin/tidemark ";
  for (const auto& entry : std::filesystem::directory_iterator(kReference)) {
    if (entry.path().extension() != ".md") continue;
    for (const auto& [line, block] : runnableBlocks(readFile(entry.path()), "sh runnable")) {
      std::istringstream lines(block);
      for (std::string command; std::getline(lines, command);) {
        if (command.rfind(prefix, 0) != 0) continue;
        ++run;
        const auto [code, output] = shell("cd '" + kSource.string() + "' && '" + TM_TIDEMARK_EXE +
                                          "' " + command.substr(prefix.size()));
        EXPECT_EQ(code, 0) << entry.path().filename().string() << ", the block at line " << line
                           << ": " << command << "\n"
                           << output;
      }
    }
  }
  EXPECT_GE(run, 4);
}

TEST(ReferenceTest, RunHelpNamesTheReferenceAndEachProceduresStatements) {
  const auto [code, help] = shell(std::string("'") + TM_TIDEMARK_EXE + "' run --help");
  ASSERT_EQ(code, 0) << help;
  EXPECT_NE(help.find("docs/reference/"), std::string::npos) << help;
  for (const Procedure& p : procedures()) {
    EXPECT_NE(help.find("docs/reference/" + std::string(p.file)), std::string::npos)
        << p.name << "\n"
        << help;
    // The procedure's line: "  UCM     BY ID MODEL ...".
    const size_t at = help.find(std::string("  ") + p.name + " ");
    ASSERT_NE(at, std::string::npos) << p.name << "\n" << help;
    std::string block = help.substr(at);
    for (const Procedure& q : procedures()) {
      const size_t next = block.find(std::string("\n  ") + q.name + " ");
      if (q.name != p.name && next != std::string::npos) block = block.substr(0, next);
    }
    std::set<std::string> listed;
    std::istringstream words(block);
    for (std::string w; words >> w;) listed.insert(w);
    for (int32_t s = 0; s < p.grammar.statementCount; ++s) {
      const std::vector<std::string> visible = visibleSpellings(p.grammar.statements[s].names);
      if (visible.empty()) continue;
      EXPECT_TRUE(listed.count(visible.front()))
          << "run --help does not list the " << p.name << " statement " << visible.front();
    }
  }
}

// The README links the reference.
TEST(ReferenceTest, ReadmeLinksTheReference) {
  const std::string readme = readFile(kSource / "README.md");
  EXPECT_NE(readme.find("docs/reference/README.md"), std::string::npos);
  for (const Procedure& p : procedures())
    EXPECT_TRUE(std::filesystem::exists(kReference / p.file)) << p.file;
  EXPECT_TRUE(std::filesystem::exists(kReference / "commands.md"));
}

}  // namespace
