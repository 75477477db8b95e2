// The host's private side: the state behind the HostServices table and the factories of the
// host objects. Each object is a C operation table followed by the host's C++ state, so the
// table pointer handed to modules is also the object.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "host/host.h"
#include "tidemark/host/abi.h"

namespace host {

using NamedValue = std::variant<std::u16string, double, int64_t, void*>;

class HostImpl;

// The table handed to modules, followed by the way back to the host that made it.
struct ServicesBlock {
  HostServices table;
  HostImpl* owner;
};

class HostImpl final : public Host {
 public:
  explicit HostImpl(HostOptions options);
  ~HostImpl() override;

  HostServices* services() override { return &block_.table; }
  void setText(std::u16string_view name, std::u16string_view value) override;
  void setDouble(std::u16string_view name, double value) override;
  void setInteger(std::u16string_view name, int64_t value) override;
  void setObject(std::u16string_view name, void* object) override;
  void registerSibling(std::string_view name, SiblingFactory factory) override;
  const std::filesystem::path& moduleDir() const override { return moduleDir_; }
  HostMessageSink* consoleSink() override { return consoleSink_; }

  // Named-value lookup for host word 14; names compare without case.
  int32_t readNamedValue(std::u16string_view name, int32_t kind, void* value, int64_t* size);
  // Extension loading for host word 9.
  void* loadExtension(std::u16string_view name, HostMessageSink* sink);
  HostMessageContext** messageContextCell() { return &defaultMessageContextCell_; }
  HostLanguageService* languageService() { return languageService_; }
  // Keeps a built-in service object alive as long as the host.
  void adopt(std::shared_ptr<void> object) { adopted_.push_back(std::move(object)); }

 private:
  ServicesBlock block_{};
  HostServices& table_ = block_.table;
  std::filesystem::path moduleDir_;
  std::mutex mutex_;
  std::map<std::u16string, NamedValue> settings_;  // keys upper-cased
  std::map<std::string, SiblingFactory> siblings_;
  std::vector<void*> loadedLibraries_;  // dlopen handles, closed with the host
  HostOwnerRecord ownerRecord_{};
  HostMessageContext defaultMessageContext_{};
  HostMessageContext* defaultMessageContextCell_ = nullptr;
  HostLanguageService* languageService_ = nullptr;
  HostMessageSink* consoleSink_ = nullptr;
  std::vector<std::shared_ptr<void>> adopted_;  // built-in services, released with the host
};

HostImpl* hostImplOf(HostServices* services);

// Object factories behind the host words. Each gives null when the object cannot be made.
HostPool* createPool(const char* name);
HostLock* createLock(bool objectLock);
HostEvent* createEvent();
HostMessageSink* createJournal(std::string name, bool echoToStderr);
HostTracker* createTracker(std::string name);
HostContext* currentContext();
HostContext* defaultContext();
int32_t statusAfterTrap(int32_t query, int32_t* result, uint32_t flags);
HostLanguageService* createLanguageService();
void releaseLanguageService(HostLanguageService* service);
// Built-in services registered when a host is made (siblings and named objects).
void registerFileServices(HostImpl& host);
void registerCustomIntervalService(HostImpl& host);

// Print and report through a sink, when there is one (null sinks are skipped).
void sinkPrint(HostMessageSink* sink, int64_t level, const char16_t* format, ...);
void sinkReport(HostMessageSink* sink, int64_t severity, uint32_t status, ...);
// Sets the upper-cased form of a setting name.
std::u16string upcaseName(std::u16string_view name);

}  // namespace host
