// Our Linux host: the platform the modules expect. A Host owns one HostServices table and
// everything behind it (settings, message catalogue, language service, loader, contexts).
// The command and the tests use this C++ face; modules see only the C table of abi.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tidemark/host/abi.h"

namespace host {

struct HostOptions {
  // Where deliverables lib<name>.so are looked for; empty: TIDEMARK_MODULE_PATH, else the
  // folder of the running executable.
  std::filesystem::path moduleDir;
  // Read TIDEMARK_<NAME> environment variables as settings.
  bool readEnvironment = true;
};

// A sibling extension built into the host: gives its service object (word 2 releases it).
using SiblingFactory = void* (*)(HostServices* host, HostMessageSink* sink);

class Host {
 public:
  static std::unique_ptr<Host> create(HostOptions options = {});
  virtual ~Host() = default;

  virtual HostServices* services() = 0;

  // Settings (named values). Text settings are what the command line and the environment
  // give; numbers are read from their text when a number is asked for.
  virtual void setText(std::u16string_view name, std::u16string_view value) = 0;
  virtual void setDouble(std::u16string_view name, double value) = 0;
  virtual void setInteger(std::u16string_view name, int64_t value) = 0;
  // Object values are registered in code only (for example the custom-interval service).
  virtual void setObject(std::u16string_view name, void* object) = 0;

  // Built-in siblings are found by the loader before any file.
  virtual void registerSibling(std::string_view name, SiblingFactory factory) = 0;
  virtual const std::filesystem::path& moduleDir() const = 0;

  // An error sink that writes every message to standard error (and keeps it, as a journal).
  virtual HostMessageSink* consoleSink() = 0;
};

// The Host behind a HostServices table made by Host::create.
Host* hostOf(HostServices* services);

// One message kept by a journal or sink.
struct JournalMessage {
  int64_t level = 0;    // print level, or the severity of a reported status
  int64_t status = 0;   // the reported status; 0 for printed texts
  std::u16string text;  // the formatted text
};

// The messages a journal (or the console sink) has kept, oldest first. Null for a sink that
// is not the host's.
const std::vector<JournalMessage>* journalMessages(HostMessageSink* sink);
// Moves out the messages a journal kept, leaving it empty (nothing for a sink not the host's).
std::vector<JournalMessage> takeJournalMessages(HostMessageSink* sink);
// Stops (or resumes) a journal's echo to standard error: a grid node keeps its messages for
// the master, which prints them.
void setJournalEcho(HostMessageSink* sink, bool echo);
// The ERROR lines a journal has echoed to standard error (0 for a sink not the host's): the
// command fails when any was shown, whatever the verb's own outcome.
int64_t journalErrorsEchoed(HostMessageSink* sink);

// UTF-8 <-> UTF-16 for the host's own C++ callers.
std::u16string toUtf16(std::string_view utf8);
void appendUtf16(std::u16string& out, std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

// A module library opened from the module folder, for `tidemark modules`: its exports are
// looked up but its entry is not called.
struct ModuleInfo {
  std::string name;
  bool isExtension = false;  // exports vxextent, vxextver and its entry
  uint64_t interfaceMajor = 0;
  uint64_t interfaceMinor = 0;
  // The version stamp's texts by word, 0 to 16; word 3 holds the build time, not a text, and
  // is empty here.
  std::vector<std::string> stampTexts;
  int64_t buildTime = 0;  // stamp word 3
};
// Opens lib<name>.so of the module folder and reads its version stamp and, for an
// extension, its interface version. Gives false with a message in `error` on failure.
bool inspectModule(Host& host, std::string_view name, ModuleInfo& info, std::string& error);

}  // namespace host
