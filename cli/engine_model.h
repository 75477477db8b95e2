// The command's hold on a forecasting engine: the engine module loaded by name through the
// host's loader, its model objects created through the module's interface block and driven
// through their operation tables, and the journal their messages go to. Owners release what
// they hold (the model object, then the extension) when they go out of scope.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/engine_extension.h"
#include "framework/model_object.h"
#include "host/platform/host.h"

namespace cli {

// The engines the command knows: their names on the command line, their modules and the kind
// of their specification documents.
struct EngineKind {
  std::string_view name;    // arima, esm, idm, ucm
  std::string_view module;  // vxgarnet, ...
  int32_t documentKind;     // kSpecKindArimax, ...
};
const EngineKind* engineByName(std::string_view name);
// A module that could not be loaded, named with the folder it was looked for in and what to
// change: "the esm engine (module libvxsorrel.so) could not be loaded from the module folder
// F; ...".
std::string moduleNotLoaded(std::string_view what, std::string_view module,
                            const std::filesystem::path& folder);
const EngineKind* engineByDocumentKind(int32_t documentKind);

// A message of the engine or of a model object: its text (without a final period) and its
// severity (2 a note, such as the trace lines of failing steps; 3 a warning; 4 an error).
struct JournalEntry {
  std::string text;
  int64_t severity = 0;
  int64_t message = 0;  // the catalogue identifier of a reported status; 0 for printed texts
};
inline constexpr int64_t kSeverityNote = 2;
inline constexpr int64_t kSeverityWarning = 3;
inline constexpr int64_t kSeverityError = 4;

// Whether an entry is what a spec reader reports: a keyword or number value it refuses (an
// error), or an element or attribute it skips (a warning).
bool isSpecReaderMessage(const JournalEntry& entry);
// Whether an entry is a model object's general status warning ("the engine issued warning N",
// in its plain or its named form), which says only that a step ended with a warning.
bool isStatusWarning(const JournalEntry& entry);
// The warnings and errors among the entries, oldest first, less each status warning that follows
// a warning of the engine's own: the engine has then said what the warning is about.
std::vector<std::string> explainedWarnings(const std::vector<JournalEntry>& entries);

// A journal that keeps the messages of the engine and its objects.
class MessageJournal {
 public:
  explicit MessageJournal(HostServices* host);
  ~MessageJournal();
  MessageJournal(const MessageJournal&) = delete;
  MessageJournal& operator=(const MessageJournal&) = delete;

  HostMessageSink* sink() const { return sink_; }
  // The messages kept since the last call, oldest first.
  std::vector<JournalEntry> take();

 private:
  HostMessageSink* sink_ = nullptr;
  size_t taken_ = 0;
};

class EngineModule {
 public:
  // Loads the module and calls its entry; on failure `error` says why and the module is empty.
  EngineModule(HostServices* host, const EngineKind& kind, HostMessageSink* sink,
               std::string& error);
  ~EngineModule();
  EngineModule(const EngineModule&) = delete;
  EngineModule& operator=(const EngineModule&) = delete;

  explicit operator bool() const { return header_ != nullptr; }
  ExtensionHeader* header() const { return header_; }
  EngineInterfaceBlock* block() const {
    return static_cast<EngineInterfaceBlock*>(header_->interfaceBlock);
  }

 private:
  ExtensionHeader* header_ = nullptr;
};

// A model object, destroyed through its own word 2.
class ModelHandle {
 public:
  ModelHandle() = default;
  explicit ModelHandle(ModelObject* object) : object_(object) {}
  ~ModelHandle();
  ModelHandle(const ModelHandle&) = delete;
  ModelHandle& operator=(const ModelHandle&) = delete;

  explicit operator bool() const { return object_ != nullptr; }
  ModelObject* get() const { return object_; }
  ModelOperationTable& operations() const { return *object_->operations; }

 private:
  ModelObject* object_ = nullptr;
};

// The names of the model's symbols in declaration order, the dependent's first, with their
// flags (kind in the low four bits; trend curves carry 0x40).
struct SymbolInfo {
  std::string name;
  int32_t flags = 0;
};
std::vector<SymbolInfo> modelSymbols(ModelObject* object);

// Result series `type` (0 predicted, 1 error, 2 standard error, 3 upper, 4 lower) over the
// window; empty when the object has none.
std::vector<double> resultSeries(ModelObject* object, int32_t type);

}  // namespace cli
