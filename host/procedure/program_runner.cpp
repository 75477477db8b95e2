// The program runner: global statements, then each step through its procedure module.
#include "host/procedure/program_runner.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <map>
#include <span>

#include "host/platform/attention.h"
#include "host/platform/file_text.h"
#include "host/platform/host_impl.h"
#include "host/data/library_folders.h"
#include "host/output/output_file_clashes.h"
#include "host/procedure/proc_host.h"
#include "host/output/listing_report.h"
#include "host/compiler/program_text.h"
#include "host/platform/system_options.h"

namespace host {
namespace {

struct ProcedureModules {
  std::map<std::string, void*> handles;
  ~ProcedureModules() {
    for (auto& [name, handle] : handles)
      if (handle != nullptr) dlclose(handle);
  }
};

// The module's mcn_main, or null with a message.
ProcModuleMainExport loadProcedureModule(ProcedureModules& modules,
                                         const std::filesystem::path& dir,
                                         const std::string& module, std::string& message) {
  auto it = modules.handles.find(module);
  if (it == modules.handles.end()) {
    const std::filesystem::path file = dir / ("lib" + module + ".so");
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      message = "the procedure module " + module + " could not be loaded from " + file.string() +
                ": " + (why != nullptr ? why : "unknown error");
    }
    it = modules.handles.emplace(module, handle).first;
  }
  if (it->second == nullptr) {
    if (message.empty()) message = "the procedure module " + module + " could not be loaded";
    return nullptr;
  }
  auto entry = reinterpret_cast<ProcModuleMainExport>(dlsym(it->second, "mcn_main"));
  if (entry == nullptr) message = "the module " + module + " is not a procedure (no mcn_main)";
  return entry;
}

// OPTIONS NAME=value ...; sets session options the procedures read: INTERVALDS=(pairs of an
// interval name and a data set), DEBUG=text, and the system options THREADS or NOTHREADS,
// CPUCOUNT=n or ACTUAL and VALIDVARNAME=V7, UPCASE or ANY. A value is a word, a quoted text or
// a bracketed list, kept as written.
bool runOptions(Host& host, const std::string& program, const ProgramPart& part,
                std::ostream& log) {
  static const char* const kKnown[] = {"INTERVALDS", "DEBUG", "CPUCOUNT", "VALIDVARNAME"};
  const auto& t = part.tokens;
  auto fail = [&](const Token& at, const std::string& text) {
    log << "ERROR: line " << at.line << ", column " << at.column << ": " << text << "\n";
    return false;
  };
  size_t at = 1;
  if (t.size() == 1) return fail(t[0], "OPTIONS takes NAME=value pairs");
  while (at < t.size()) {
    const Token& name = t[at];
    // THREADS=value: the value must be one the switch takes.
    if (name.kind == TokenKind::kWord && name.upper == "THREADS" && at + 1 < t.size() &&
        t[at + 1].text == "=") {
      if (at + 2 >= t.size()) return fail(name, "the option THREADS needs =value");
      const Token& value = t[at + 2];
      const std::string refusal = systemOptionRefusal("THREADS", value.text);
      if (!refusal.empty()) return fail(value, refusal);
      const bool on = value.kind == TokenKind::kNumber
                          ? value.number != 0
                          : value.upper == "YES" || value.upper == "ON";
      host.setText(u"THREADS", on ? u"1" : u"0");
      log << "NOTE: the option THREADS is " << (on ? "on" : "off") << "\n";
      at += 3;
      continue;
    }
    if (name.kind == TokenKind::kWord && (name.upper == "THREADS" || name.upper == "NOTHREADS")) {
      host.setText(u"THREADS", name.upper == "THREADS" ? u"1" : u"0");
      log << "NOTE: the option THREADS is " << (name.upper == "THREADS" ? "on" : "off") << "\n";
      ++at;
      continue;
    }
    const bool known = name.kind == TokenKind::kWord &&
                       std::any_of(std::begin(kKnown), std::end(kKnown),
                                   [&](const char* k) { return name.upper == k; });
    if (!known)
      return fail(name, "unknown option " + name.text +
                            " (known: INTERVALDS, DEBUG, THREADS, NOTHREADS, CPUCOUNT, "
                            "VALIDVARNAME)");
    if (at + 2 < t.size() && t[at + 1].text == "=") {
      const Token& value = t[at + 2];
      const bool cpuCount =
          name.upper != "CPUCOUNT" || (value.kind == TokenKind::kWord && value.upper == "ACTUAL") ||
          (value.kind == TokenKind::kNumber && value.number >= 1 && value.number <= 1024 &&
           value.number == static_cast<double>(static_cast<int64_t>(value.number)));
      const bool validName =
          name.upper != "VALIDVARNAME" ||
          (value.kind == TokenKind::kWord &&
           (value.upper == "V7" || value.upper == "UPCASE" || value.upper == "ANY"));
      if (!cpuCount) return fail(value, "CPUCOUNT takes a whole number from 1 to 1024 or ACTUAL");
      if (!validName) return fail(value, "VALIDVARNAME takes V7, UPCASE or ANY");
    }
    if (at + 2 >= t.size() || t[at + 1].text != "=")
      return fail(name, "the option " + name.upper + " needs =value");
    size_t last = at + 2;
    if (t[last].kind == TokenKind::kSymbol && t[last].text == "(") {
      while (last < t.size() && !(t[last].kind == TokenKind::kSymbol && t[last].text == ")"))
        ++last;
      if (last == t.size()) return fail(t[at + 2], "the list of " + name.upper + " is not closed");
    }
    const Token& first = t[at + 2];
    std::string value = first.kind == TokenKind::kText
                            ? first.text
                            : program.substr(static_cast<size_t>(first.offset),
                                             static_cast<size_t>(t[last].end - first.offset));
    if (name.upper == "CPUCOUNT" || name.upper == "VALIDVARNAME")
      for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    host.setText(toUtf16(name.upper), toUtf16(value));
    log << "NOTE: the option " << name.upper << " is " << value << "\n";
    at = last + 1;
  }
  return true;
}

// %LET NAME = text; sets a macro variable to the text as written (blanks around it dropped;
// an empty text is allowed). It stands between steps, as the other global statements do.
bool runLet(HostImpl& host, const std::string& program, const ProgramPart& part,
            std::ostream& log) {
  const auto& t = part.tokens;
  if (t.size() < 3 || t[1].kind != TokenKind::kWord || t[2].text != "=" ||
      t[2].kind != TokenKind::kSymbol || !isMacroName(t[1].text)) {
    log << "ERROR: line " << part.line << ", column " << part.column
        << ": %LET takes a macro variable name (letters, digits and _, at most 32) and = text: "
           "%LET NAME = text;\n";
    return false;
  }
  // One quoted text is taken without its quotes; anything else as written.
  std::string value;
  if (t.size() == 4 && t[3].kind == TokenKind::kText)
    value = t[3].text;
  else if (t.size() > 3)
    value = program.substr(static_cast<size_t>(t[3].offset),
                           static_cast<size_t>(t.back().end - t[3].offset));
  setMacroVariable(host, t[1].text, value);
  return true;
}

// LIBNAME NAME 'folder'; a library that --lib assigned too takes the statement's folder from
// here on (the statement comes later), which the log says so that the run's reader knows.
bool runLibname(const ProgramPart& part, const RunOptions& options, Libraries& libraries,
                std::ostream& log) {
  const auto& t = part.tokens;
  std::string message;
  const bool wellFormed =
      t.size() == 3 && t[1].kind == TokenKind::kWord && t[2].kind == TokenKind::kText;
  const std::filesystem::path before = wellFormed ? libraries.folderOf(t[1].text) : "";
  const bool fromCommandLine =
      !before.empty() && std::filesystem::path(t[2].text) != before &&
      std::any_of(options.libraries.begin(), options.libraries.end(), [&](const auto& lib) {
        return libraries.folderOf(lib.first) == before && lib.second == before &&
               std::equal(
                   lib.first.begin(), lib.first.end(), t[1].upper.begin(), t[1].upper.end(),
                   [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
      });
  if (wellFormed && libraries.assign(t[1].text, t[2].text, message)) {
    if (fromCommandLine)
      log << "WARNING: line " << part.line << ": the LIBNAME statement assigns library "
          << t[1].upper << " to the folder " << t[2].text << ", which replaces --lib " << t[1].upper
          << "=" << before.string()
          << " from here on; drop one of them if that is not what you meant\n";
    log << "NOTE: library " << t[1].upper << " is the folder " << t[2].text << "\n";
    return true;
  }
  if (message.empty())
    message =
        "LIBNAME takes a library name and a quoted folder: LIBNAME "
        "NAME 'folder';";
  log << "ERROR: line " << part.line << ", column " << part.column << ": " << message << "\n";
  return false;
}

// The file of --listing: written to a scratch file beside it and put in place when the run ends,
// once it is known to replace none of the data sets the steps read or wrote (opened at the
// start, it would have emptied a data set before a step read it). What is not put in place is
// removed.
class ListingFile {
 public:
  ListingFile() = default;
  ListingFile(const ListingFile&) = delete;
  ListingFile& operator=(const ListingFile&) = delete;
  ~ListingFile() {
    if (scratch_.empty()) return;
    out_.close();
    std::error_code ec;
    std::filesystem::remove(scratch_, ec);
  }

  bool open(const std::filesystem::path& file, std::string& message) {
    // A file there already must take writing (opened to append, nothing is changed).
    std::error_code ec;
    bool writable = true;
    if (std::filesystem::exists(file, ec)) writable = std::ofstream(file, std::ios::app).good();
    file_ = file;
    scratch_ = file;
    scratch_ += ".partial-" + std::to_string(getpid());
    if (writable) out_.open(scratch_, std::ios::binary | std::ios::trunc);
    if (!writable || !out_) {
      message = "the listing " + file.string() + " cannot be written" + unwritableReason(file);
      return false;
    }
    return true;
  }
  std::ostream& stream() { return out_; }

  // Puts the listing in place unless it would replace one of the data sets; false with the
  // message when it cannot be.
  bool commit(std::span<const NamedFile> dataSets, std::string& message) {
    if (scratch_.empty()) return true;
    out_.close();
    const NamedFile listing[] = {{"--listing", file_}};
    message = overwriteRefusal(dataSets, listing);
    std::error_code ec;
    if (message.empty() && !out_.good())
      message = "the listing " + file_.string() + " could not be written completely";
    if (message.empty()) {
      std::filesystem::rename(scratch_, file_, ec);
      if (ec)
        message = "the listing " + file_.string() + " could not be put in place: " + ec.message();
    }
    if (!message.empty()) std::filesystem::remove(scratch_, ec);
    scratch_.clear();
    return message.empty();
  }

 private:
  std::filesystem::path file_, scratch_;
  std::ofstream out_;
};

}  // namespace

bool RunOutcome::anyFailed() const {
  if (failedStatements > 0 || interrupted) return true;
  for (const StepOutcome& step : steps)
    if (step.failed()) return true;
  return false;
}

std::string procedureModule(const std::string& procedure) {
  static const std::map<std::string, std::string> modules = {
      {"UCM", "qorwim"}, {"DRAV", "qorfend"}, {"XDRAV", "qorfend"}, {"SSM", "qorlun"}};
  const auto it = modules.find(procedure);
  return it == modules.end() ? std::string() : it->second;
}

bool runProgram(Host& host, const std::string& program, const RunOptions& options,
                RunOutcome& outcome, std::string& message) {
  std::ostream& log = options.log != nullptr ? *options.log : std::cerr;
  Libraries libraries;
  if (libraries.workFolder().empty()) {
    message = "the temporary WORK folder could not be made";
    return false;
  }
  for (const auto& [name, folder] : options.libraries)
    if (!libraries.assign(name, folder, message)) return false;
  ListingFile listingFile;
  std::ostream* listing = options.listing != nullptr ? options.listing : &std::cout;
  if (!options.listingFile.empty()) {
    if (!listingFile.open(options.listingFile, message)) return false;
    listing = &listingFile.stream();
  }

  std::vector<Token> tokens;
  std::vector<ProgramMessage> errors;
  if (!tokenizeProgram(program, tokens, errors)) {
    for (const auto& error : errors)
      log << "ERROR: line " << error.line << ", column " << error.column << ": " << error.text
          << "\n";
    ++outcome.failedStatements;
    return listingFile.commit({}, message);
  }

  Report report;
  // The data sets the steps read and wrote, which the listing and the report may not replace.
  std::vector<NamedFile> dataSets;
  ProcedureModules modules;
  HostImpl* impl = hostImplOf(host.services());
  std::string title;
  // An interrupt stops the running step at its next check; the steps after it do not run.
  InterruptScope interrupts;
  for (const ProgramPart& part : splitProgram(tokens)) {
    if (attentionRequested()) {
      log << "ERROR: the program was interrupted; the rest of it, from line " << part.line
          << ", is not run\n";
      outcome.interrupted = true;
      break;
    }
    if (!part.isStep) {
      const std::string& word = part.tokens.front().upper;
      if (word == "LIBNAME") {
        if (!runLibname(part, options, libraries, log)) ++outcome.failedStatements;
      } else if (word == "%LET") {
        if (!runLet(*impl, program, part, log)) ++outcome.failedStatements;
      } else if (word == "OPTIONS" || word == "OPTION") {
        if (!runOptions(host, program, part, log)) ++outcome.failedStatements;
      } else if (word == "TITLE" || word == "TITLE1") {
        // TITLE 'text'; sets the title of the tables that follow; TITLE; clears it.
        if (part.tokens.size() == 2 && part.tokens[1].kind == TokenKind::kText) {
          title = part.tokens[1].text;
        } else if (part.tokens.size() == 1) {
          title.clear();
        } else {
          log << "ERROR: line " << part.line << ", column " << part.column
              << ": TITLE takes one quoted text: TITLE 'text';\n";
          ++outcome.failedStatements;
        }
      } else {
        log << "ERROR: line " << part.line << ", column " << part.column << ": unknown statement "
            << part.tokens.front().text << " outside a procedure step\n";
        ++outcome.failedStatements;
      }
      continue;
    }
    StepOutcome step{part.procedure, part.line, 0};
    log << "NOTE: PROC " << part.procedure << " step at line " << part.line << "\n";
    // "... RUN;" at the end of a statement is a RUN whose ';' before it is missing: the
    // statement's error says so, and the step did not lack its RUN.
    const auto& stepTokens = part.tokens;
    const bool runAfterMissingSemicolon =
        stepTokens.size() >= 3 && stepTokens.back().kind == TokenKind::kSymbol &&
        stepTokens.back().text == ";" && stepTokens[stepTokens.size() - 2].upper == "RUN" &&
        stepTokens[stepTokens.size() - 3].text != ";";
    if (!part.ended && !runAfterMissingSemicolon)
      log << "WARNING: line " << part.line << ", column " << part.column
          << ": the step has no RUN; statement; it runs with the statements given\n";
    const std::string module = procedureModule(part.procedure);
    std::string loadMessage;
    ProcModuleMainExport entry =
        module.empty() ? nullptr
                       : loadProcedureModule(modules, host.moduleDir(), module, loadMessage);
    if (module.empty()) {
      log << "ERROR: line " << part.line << ", column " << part.column << ": unknown procedure "
          << (part.procedure.empty() ? "(no name)" : part.procedure) << "\n";
      step.status = kProcStatusStatementError;
    } else if (entry == nullptr) {
      log << "ERROR: " << loadMessage << "\n";
      step.status = kProcStatusLoadFailed;
    } else {
      report.beginStep("PROC " + part.procedure + " (line " + std::to_string(part.line) + ")");
      ProcedureStep procedureStep({impl, &libraries, &report, listing, &log, title,
                                   !options.htmlFile.empty(), options.plotData},
                                  part.tokens);
      const ImageInfoBlock* image = entry(procedureStep.table(), nullptr);
      if (image == nullptr || image->marker != kImageInfoMarker || image->descriptor == nullptr ||
          image->descriptor->main == nullptr) {
        log << "ERROR: the module " << module << " gave no valid image information\n";
        step.status = kProcStatusLoadFailed;
      } else {
        image->descriptor->main(nullptr, nullptr, nullptr, nullptr);
        step.status = procedureStep.ended() ? procedureStep.status() : kProcStatusStatementError;
        // A step that reported no group at all read a data set without observations (a
        // step that stopped at an error of its own has said why already).
        const bool noGroups = procedureStep.groupsRead() == 0 && procedureStep.errorCount() == 0;
        step.producedNothing =
            noGroups || (procedureStep.groupsRead() > 0 && procedureStep.groupsAnalysed() == 0);
        step.errorsPrinted = procedureStep.errorCount();
        const std::vector<NamedFile>& files = procedureStep.dataSetFiles();
        dataSets.insert(dataSets.end(), files.begin(), files.end());
        if (step.producedNothing)
          log << "ERROR: the PROC " << part.procedure << " step produced nothing: "
              << (noGroups ? std::string("its input data set has no observations")
                  : procedureStep.groupsRead() == 1
                      ? std::string("its data could not be analysed")
                      : "none of its " + std::to_string(procedureStep.groupsRead()) +
                            " BY groups could be analysed")
              << "\n";
      }
    }
    if (step.producedNothing) {
      // Told above, with the count of BY groups.
    } else if (step.status == kProcStatusGroupSkipped) {
      log << "WARNING: the PROC " << part.procedure << " step ended with status " << step.status
          << ": its last BY group was skipped\n";
    } else if (step.status != 0) {
      log << "NOTE: the PROC " << part.procedure << " step ended with status " << step.status
          << "\n";
    }
    outcome.steps.push_back(step);
  }
  if (attentionRequested()) outcome.interrupted = true;
  if (!listingFile.commit(dataSets, message)) return false;
  if (!options.htmlFile.empty()) {
    // The report is written last: it may replace none of the data sets the steps read or wrote.
    const NamedFile html[] = {{"--html", options.htmlFile}};
    message = overwriteRefusal(dataSets, html);
    if (!message.empty()) return false;
    if (!report.writeHtml(options.htmlFile, message)) return false;
  }
  return true;
}

}  // namespace host
