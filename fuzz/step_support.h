// Whole procedure steps for the step targets: the input is program text; each step of the
// target's procedure in it (at most kMostSteps) runs as the program runner runs it, through the
// procedure's main routine linked into the target, with a fresh WORK library and the library EX
// holding small copies of the example data sets (their first rows for series, rows spread over
// the whole set otherwise). Everything the run writes lives in memory (/dev/shm). Global
// statements are not run: a LIBNAME could reach any folder.
//
// The target bounds the work an input can ask for, so that most finish in milliseconds (a
// model of many parameters, whose covariance takes two gradients a parameter, in seconds under
// the sanitizers): the procedure's fit gets a small iteration (and time) limit written into its
// own statements after whatever the input gives (a later option wins), every count the text
// gives above kLargestCount is taken as kLargestCount (simulation draws past kMostDraws as
// kMostDraws), a thread count as 1 (and each target bounds its procedure's own defaults: the
// DRAV target the sampler's), and a step whose programming statements could loop without
// bound (DO WHILE, DO UNTIL, GOTO, LINK) is not run: their loops are fuzzed where the program's
// loop guard can be set (programming_statements, program_executor). What sizes past those
// counts do is the business of the size checks.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/platform/host_impl.h"
#include "host/data/library_folders.h"
#include "host/procedure/proc_host.h"
#include "host/output/listing_report.h"
#include "host/compiler/program_text.h"
#include "tidemark/host/procedure_abi.h"

namespace fuzz {

inline constexpr size_t kMostSteps = 3;
inline constexpr double kLargestCount = 32;
// Rows of the small copies: a series keeps its first rows (its dates stay regular), any other
// set rows spread evenly over it (both values of a response, most levels of a class).
inline constexpr size_t kSeriesRows = 24;
inline constexpr size_t kSpreadRows = 20;
// Simulation draws per observation (NDRAW and its kin) beyond this are taken as this.
inline constexpr double kMostDraws = 4;

struct StepTarget {
  std::vector<std::string> procedures;  // upper case: the steps run
  ProcModuleMainExport entry;           // the module's first call
  // Writes the target's iteration and time bounds into the step's tokens.
  void (*bound)(std::vector<host::Token>& tokens);
};

// A token made by the target, placed where `at` is.
inline host::Token madeToken(const host::Token& at, host::TokenKind kind, const std::string& text) {
  host::Token t = at;
  t.kind = kind;
  t.text = text;
  t.upper = text;
  for (char& c : t.upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  t.number = kind == host::TokenKind::kNumber ? std::strtod(text.c_str(), nullptr) : 0;
  return t;
}

// `NAME = value` tokens put before position `at`.
inline void insertOption(std::vector<host::Token>& tokens, size_t at, const std::string& name,
                         const std::string& value) {
  const host::Token& where = tokens[std::min(at, tokens.size() - 1)];
  const host::Token made[] = {madeToken(where, host::TokenKind::kWord, name),
                              madeToken(where, host::TokenKind::kSymbol, "="),
                              madeToken(where, host::TokenKind::kNumber, value)};
  tokens.insert(tokens.begin() + static_cast<ptrdiff_t>(at), std::begin(made), std::end(made));
}

// Whether the token is the symbol `text`.
inline bool isSymbol(const host::Token& t, const char* text) {
  return t.kind == host::TokenKind::kSymbol && t.text == text;
}

// The folder of the small data sets, made on first use, and what it holds.
class ExampleData {
 public:
  ExampleData() {
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path base =
        std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    root_ = base / ("tm-fuzz-steps-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "ex");
    std::filesystem::create_directories(root_ / "tmp");
    // WORK and the steps' utility folders go to memory too.
    ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    for (const auto& entry : std::filesystem::directory_iterator(TM_EXAMPLES_DIR "/data")) {
      if (entry.path().extension() != ".csv") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.empty()) continue;
      std::string header = lines[0];
      for (char& c : header) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const bool series = header.rfind("date,", 0) == 0 || header.rfind("t,", 0) == 0 ||
                          header.find(",date,") != std::string::npos;
      const size_t rows = lines.size() - 1;
      std::string text = lines[0] + "\n";
      if (series || rows <= kSpreadRows) {
        for (size_t r = 1; r <= std::min(rows, kSeriesRows); ++r) text += lines[r] + "\n";
      } else {
        for (size_t k = 0; k < kSpreadRows; ++k) text += lines[1 + k * rows / kSpreadRows] + "\n";
      }
      files_[entry.path().filename().string()] = text;
    }
    restore();
    std::atexit([] { std::filesystem::remove_all(instance().root_); });
  }
  static ExampleData& instance() {
    static ExampleData made;
    return made;
  }
  const std::filesystem::path& folder() const { return folder_; }
  // Puts the small data sets back when a step wrote into their library.
  void keep() {
    if (std::filesystem::last_write_time(folder_) != stamp_) restore();
  }

 private:
  void restore() {
    folder_ = root_ / "ex";
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    for (const auto& [name, text] : files_) std::ofstream(folder_ / name, std::ios::binary) << text;
    stamp_ = std::filesystem::last_write_time(folder_);
  }
  std::filesystem::path root_, folder_;
  std::map<std::string, std::string> files_;
  std::filesystem::file_time_type stamp_;
};

// Bounds the counts of one step's tokens; false when the step could loop without bound.
inline bool boundCounts(std::vector<host::Token>& tokens) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    host::Token& t = tokens[i];
    if (t.kind == host::TokenKind::kWord &&
        (t.upper == "WHILE" || t.upper == "UNTIL" || t.upper == "GOTO" || t.upper == "GO" ||
         t.upper == "LINK"))
      return false;
    if (t.kind != host::TokenKind::kNumber) continue;
    const bool threads = i >= 2 && isSymbol(tokens[i - 1], "=") &&
                         tokens[i - 2].kind == host::TokenKind::kWord &&
                         (tokens[i - 2].upper == "NTRDS" || tokens[i - 2].upper == "THREADS$" ||
                          tokens[i - 2].upper == "CPUCOUNT$");
    const bool draws = i >= 2 && isSymbol(tokens[i - 1], "=") &&
                       tokens[i - 2].kind == host::TokenKind::kWord &&
                       tokens[i - 2].upper.find("DRAW") != std::string::npos;
    if (threads) {
      t = madeToken(t, host::TokenKind::kNumber, "1");
    } else if (draws && t.number > kMostDraws) {
      t = madeToken(t, host::TokenKind::kNumber, "4");
    } else if (t.number > kLargestCount) {
      t = madeToken(t, host::TokenKind::kNumber, "32");
    }
  }
  return true;
}

inline host::HostImpl& stepHost() {
  static host::HostImpl* impl = [] {
    host::HostImpl* h = host::hostImplOf(theHost().services());
    // One thread: the fuzzer runs beside others.
    theHost().setText(u"THREADS", u"0");
    theHost().setText(u"CPUCOUNT", u"1");
    return h;
  }();
  return *impl;
}

inline int runSteps(const uint8_t* data, size_t size, const StepTarget& target) {
  ExampleData& examples = ExampleData::instance();
  host::HostImpl& host = stepHost();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<host::Token> tokens;
  std::vector<host::ProgramMessage> errors;
  if (!host::tokenizeProgram(text, tokens, errors)) return 0;
  std::vector<std::vector<host::Token>> steps;
  for (host::ProgramPart& part : host::splitProgram(tokens)) {
    if (!part.isStep || steps.size() == kMostSteps) continue;
    if (std::find(target.procedures.begin(), target.procedures.end(), part.procedure) ==
        target.procedures.end())
      continue;
    if (!boundCounts(part.tokens)) return 0;
    target.bound(part.tokens);
    steps.push_back(std::move(part.tokens));
  }
  if (steps.empty()) return 0;
  // One program: the steps share WORK, as the steps of a run do.
  host::Libraries libraries;
  std::string message;
  if (!libraries.assign("EX", examples.folder(), message)) {
    std::fprintf(stderr, "the example library could not be assigned: %s\n", message.c_str());
    std::abort();
  }
  host::Report report;
  std::ostringstream listing, log;
  for (std::vector<host::Token>& step : steps) {
    host::ProcedureStep procedureStep(
        {&host, &libraries, &report, &listing, &log, {}, false, nullptr}, std::move(step));
    const ImageInfoBlock* image = target.entry(procedureStep.table(), nullptr);
    if (image == nullptr || image->marker != kImageInfoMarker || image->descriptor == nullptr ||
        image->descriptor->main == nullptr) {
      std::fprintf(stderr, "the module gave no valid image information\n");
      std::abort();
    }
    image->descriptor->main(nullptr, nullptr, nullptr, nullptr);
    // TM_FUZZ_STEP_LOG set: each step's log and listing go to stderr (replaying one input).
    if (std::getenv("TM_FUZZ_STEP_LOG") != nullptr)
      std::fprintf(stderr, "%s\n%s\n", log.str().c_str(), listing.str().c_str());
    listing.str({});
    log.str({});
  }
  examples.keep();
  return 0;
}

}  // namespace fuzz
