// The HostServices table and the Host behind it: object creation words, settings (named
// values), the message context, text formatting and the catalogue, and the built-in siblings.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <type_traits>

#include "host/platform/message_catalogue.h"
#include "host/platform/host_impl.h"
#include "host/platform/text_format.h"
#include "host/platform/wait_objects.h"
#include "host/platform/xml_parser.h"

// Connects the C table that modules call with the C++ Host that owns it. The constructor fills the
// table with small word functions; each checks its raw pointers and lengths where it takes them,
// then makes an object or finds its way back to the HostImpl through the table pointer. Settings
// meet in one map under upper-cased names, filled by the environment, the C++ setters and modules,
// and read back with conversion from text to number on demand. One mutex covers that map and the
// sibling registry. Code that hands out the table must keep the Host alive, since the table is
// part of it.
extern char** environ;

namespace host {
namespace {

constexpr std::string_view kEnvironmentPrefix = "TIDEMARK_";

// /proc/self/exe is a link to the running program, so the result does not depend on how it was
// started. When the link cannot be read, the current folder stands in.
std::filesystem::path executableDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

// The first source that gives something wins: the option, then the variable, then the program's
// own folder. A variable that is set but empty counts as not set. The variable is read here even
// when readEnvironment is false.
std::filesystem::path chooseModuleDir(const HostOptions& options) {
  if (!options.moduleDir.empty()) return options.moduleDir;
  if (const char* path = std::getenv("TIDEMARK_MODULE_PATH"); path != nullptr && *path != '\0')
    return path;
  return executableDir();
}

// --- Table words -------------------------------------------------------------------------

HostEvent* wordCreateEvent(HostServices*, const void*, void*, void*) { return createEvent(); }

// Object locks (byte 1 of the record is 1) and other locks work alike here.
HostLock* wordCreateLock(HostServices*, const void*, HostMessageSink* sink, void*) {
  // The lock word has no status to return, so a failure shows as null plus a report to the
  // caller's sink.
  HostLock* lock = createLock();
  if (lock == nullptr) sinkReport(sink, 4, kHostStatusNoMemory);
  return lock;
}

HostMessageSink* wordCreateJournal(HostServices*, const void* record, void*, const char* name) {
  return guardedWord<HostMessageSink*>(nullptr, [&] {
    // A null name becomes an empty one, because a std::string must not be built from null.
    // Journals made for modules do not echo; the console journal made in the constructor does.
    return createJournal(name != nullptr ? name : "", false,
                         static_cast<const HostJournalAttributes*>(record));
  });
}

HostPool* wordCreatePool(HostServices*, const void*, void*, const char* name) {
  return guardedWord<HostPool*>(nullptr, [&] { return createPool(name); });
}

HostTracker* wordCreateTracker(HostServices*, const void*, HostMessageSink* sink,
                               const char* name) {
  // An exception and a null from the factory both end as null here, so the one test below reports
  // either.
  HostTracker* tracker = guardedWord<HostTracker*>(
      nullptr, [&] { return createTracker(name != nullptr ? name : ""); });
  if (tracker == nullptr) sinkReport(sink, 4, kHostStatusNoMemory);
  return tracker;
}

void* wordLoadExtension(HostServices* services, const char16_t* name, int64_t length,
                        HostMessageSink* sink) {
  // The length counts UTF-16 units and the name needs no terminator. Zero passes this test, while
  // the setting words below refuse it.
  if (name == nullptr || length < 0 || length > 4096) {
    sinkPrint(sink, 4, u"No extension name was given.");
    return nullptr;
  }
  return guardedWord<void*>(nullptr, [&] {
    return hostImplOf(services)->loadExtension(
        std::u16string_view(name, static_cast<size_t>(length)), sink);
  });
}

HostContext* wordCurrentContext(HostServices*) { return currentContext(); }
HostContext* wordDefaultContext(HostServices*) { return defaultContext(); }

int32_t wordNamedValue(HostServices* services, const char16_t* name, int64_t length, int32_t kind,
                       void* value, int64_t* size) {
  // Setting names are 1 to 256 units long. The bounds are checked before the string_view is built,
  // as a negative length cast to size_t would become a huge one.
  if (name == nullptr || length <= 0 || length > 256)
    return static_cast<int32_t>(kHostStatusInvalid);
  return guardedWord(static_cast<int32_t>(kHostStatusNoMemory), [&] {
    return hostImplOf(services)->readNamedValue(
        std::u16string_view(name, static_cast<size_t>(length)), kind, value, size);
  });
}

uint8_t wordNamedValueExists(HostServices* services, const char16_t* name, int64_t length) {
  if (name == nullptr || length <= 0 || length > 256) return 0;
  return hostImplOf(services)->namedValueExists(
             std::u16string_view(name, static_cast<size_t>(length)))
             ? 1
             : 0;
}

int32_t wordSetNamedValue(HostServices* services, const char16_t* name, int64_t length,
                          int32_t create, int32_t kind, const void* value, int64_t size, int64_t,
                          int64_t) {
  // A null value is accepted with size 0, which stores an empty text. For a number, the same call
  // is refused later, because writeNamedValue wants exactly 8 bytes, so null is not copied from.
  if (name == nullptr || length <= 0 || length > 256 || (value == nullptr && size > 0) || size < 0)
    return static_cast<int32_t>(kHostStatusInvalid);
  return guardedWord(static_cast<int32_t>(kHostStatusNoMemory), [&] {
    return hostImplOf(services)->writeNamedValue(
        std::u16string_view(name, static_cast<size_t>(length)), create != 0, kind, value, size);
  });
}

HostWaitObject* wordCreateWaitObject(HostServices*, const void* record32) {
  // Just the first byte of the record is read, and it must be exactly 1: a null record, a 0 or a 2
  // all give an object that starts unsignalled.
  const bool signalled = record32 != nullptr && *static_cast<const uint8_t*>(record32) == 1;
  return createWaitObject(signalled);
}

HostThread* wordStartThread(HostServices*, const HostThreadStart* start) {
  return start != nullptr ? startHostThread(*start) : nullptr;
}

double wordClock(HostServices*) { return wallClockSeconds(); }

void wordYield(HostServices*) { std::this_thread::yield(); }

// Lends the one console sink made in the constructor, which the host releases in its destructor.
HostMessageSink* wordErrorSink(HostServices* services) {
  return hostImplOf(services)->consoleSink();
}

HostLanguageService* wordLanguageService(HostServices* services) {
  return hostImplOf(services)->languageService();
}

HostMessageContext** wordMessageContextCell(HostServices* services) {
  return hostImplOf(services)->messageContextCell();
}

int32_t wordFormatText(HostServices*, HostMessageContext**, const char16_t* format,
                       int64_t formatLength, char16_t* buffer, int64_t capacity, int64_t* lengthOut,
                       int64_t, va_list args) {
  return formatUtf16(format, formatLength, buffer, capacity, lengthOut, args);
}

int32_t wordCatalogueText(HostServices*, HostMessageContext**, uint32_t messageId, char16_t* buffer,
                          int64_t capacity, int64_t* lengthOut, va_list args) {
  return formatCatalogueMessage(messageId, buffer, capacity, lengthOut, args);
}

}  // namespace

// --- Host ----------------------------------------------------------------------------------

HostImpl::HostImpl(HostOptions options) : moduleDir_(chooseModuleDir(options)) {
  keepFreedMemory();
  // hostImplOf reads this field to get from a table pointer to the host, so it is set before
  // anything can call a word.
  block_.owner = this;
  table_.createEvent = wordCreateEvent;
  table_.createLock = wordCreateLock;
  table_.createJournal = wordCreateJournal;
  table_.createPool = wordCreatePool;
  table_.createTracker = wordCreateTracker;
  table_.loadExtension = wordLoadExtension;
  table_.currentContext = wordCurrentContext;
  table_.namedValue = wordNamedValue;
  table_.namedValueExists = wordNamedValueExists;
  table_.setNamedValue = wordSetNamedValue;
  table_.errorSink = wordErrorSink;
  table_.languageService = wordLanguageService;
  // The word also answers system and processor queries, so it gets the broader function rather
  // than the host's own statusAfterTrap.
  table_.statusAfterTrap = systemQuery;
  table_.messageContextCell = wordMessageContextCell;
  table_.createWaitObject = wordCreateWaitObject;
  table_.startThread = wordStartThread;
  table_.clock = wordClock;
  table_.yield = wordYield;
  table_.defaultContext = wordDefaultContext;
  table_.formatText = wordFormatText;
  table_.catalogueText = wordCatalogueText;

  // Builds the chain that a message context is followed along: cell to context, context to owner
  // record, owner record to this table. Modules are given the address of the cell, so these
  // members must stay in place as long as the host lives.
  ownerRecord_.host = &table_;
  defaultMessageContext_.owner = &ownerRecord_;
  defaultMessageContextCell_ = &defaultMessageContext_;
  languageService_ = createLanguageService();
  consoleSink_ = createJournal("console", true);
  siblings_["vxsprig"] = createXmlParserService;
  // The services receive the host while its constructor still runs, so the table, the message
  // context, the language service and the console sink are ready before the first of them.
  registerFileServices(*this);
  registerCustomIntervalService(*this);
  registerContainerService(*this);
  registerTaskServices(*this);
  registerTaskRunner(*this);
  registerOptimizerService(*this);
  registerDoltanService(*this);
  registerFormatService(*this);
  registerMessageService(*this);
  registerVariableSelectionService(*this);
  registerMixedModelService(*this);
  registerSamplerService(*this);
  registerQuantileService(*this);
  registerMonteCarloIntegrationService(*this);
  registerItemStoreService(*this);
  registerProgramExecutorService(*this);

  if (options.readEnvironment) {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      // The first '=' ends the name, so a value may hold more of them. The prefix has none, so
      // once it matches, the '=' lies at or after its end and the subtraction below cannot wrap.
      // For TIDEMARK_THREADS=4, equals is 16 and the prefix 9 long, which leaves the 7 letters of
      // THREADS and the text 4.
      const size_t equals = text.find('=');
      if (equals == std::string_view::npos || !text.starts_with(kEnvironmentPrefix)) continue;
      const std::string_view name =
          text.substr(kEnvironmentPrefix.size(), equals - kEnvironmentPrefix.size());
      // The value is kept as text even when it looks like a number; storeNumber converts it when a
      // number is asked for.
      if (!name.empty()) setText(toUtf16(name), toUtf16(text.substr(equals + 1)));
    }
  }
}

HostImpl::~HostImpl() {
  if (consoleSink_ != nullptr) consoleSink_->release(consoleSink_);
  releaseLanguageService(languageService_);
  // Modules are closed last: nothing of theirs may run after this.
  for (void* library : loadedLibraries_) dlclose(library);
}

std::u16string upcaseName(std::u16string_view name) {
  std::u16string upper(name);
  // Done by hand so that the key does not depend on the locale: "maxIter" and "MAXITER" meet at
  // one key, while a letter such as é is left as it is and still compares by case.
  for (char16_t& unit : upper)
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
  return upper;
}

// Replaces whatever was there, of whichever kind. This differs from writeNamedValue, which keeps a
// value of another kind and refuses the new one.
void HostImpl::setText(std::u16string_view name, std::u16string_view value) {
  std::lock_guard guard(mutex_);
  settings_[upcaseName(name)] = std::u16string(value);
}

void HostImpl::setDouble(std::u16string_view name, double value) {
  std::lock_guard guard(mutex_);
  settings_[upcaseName(name)] = value;
}

void HostImpl::setInteger(std::u16string_view name, int64_t value) {
  std::lock_guard guard(mutex_);
  settings_[upcaseName(name)] = value;
}

void HostImpl::setObject(std::u16string_view name, void* object) {
  std::lock_guard guard(mutex_);
  settings_[upcaseName(name)] = object;
}

bool HostImpl::namedValueExists(std::u16string_view name) {
  std::lock_guard guard(mutex_);
  return settings_.contains(upcaseName(name));
}

// The new value is built in full before the lock is taken, so a bad kind or size, or a failed
// allocation of the text, leaves the settings untouched.
int32_t HostImpl::writeNamedValue(std::u16string_view name, bool create, int32_t kind,
                                  const void* value, int64_t size) {
  NamedValue fresh;
  switch (kind) {
    case kNamedValueDouble:
    case kNamedValueInteger:
      if (size != 8) return static_cast<int32_t>(kHostStatusInvalid);
      if (kind == kNamedValueDouble) {
        double number;
        // Copied by bytes because the module's pointer carries no promise of alignment.
        std::memcpy(&number, value, 8);
        fresh = number;
      } else {
        int64_t number;
        std::memcpy(&number, value, 8);
        fresh = number;
      }
      break;
    case kNamedValueText: {
      // The size is in bytes and the text in 2-byte units, so 6 bytes give 3 units. The division
      // rounds down, and the copy uses the rounded length, so it stays within both buffers.
      std::u16string text(static_cast<size_t>(size) / sizeof(char16_t), u'\0');
      if (!text.empty()) std::memcpy(text.data(), value, text.size() * sizeof(char16_t));
      fresh = std::move(text);
      break;
    }
    default:
      return static_cast<int32_t>(kHostStatusInvalid);
  }
  std::lock_guard guard(mutex_);
  const std::u16string key = upcaseName(name);
  const auto it = settings_.find(key);
  if (it == settings_.end()) {
    if (!create) return static_cast<int32_t>(kHostStatusNoSetting);
    settings_.emplace(key, std::move(fresh));
    return 0;
  }
  // The variant's index tells the kind. A setting that came from the environment is a text, so
  // writing a double to it gives kHostStatusWrongType and the text stays.
  if (it->second.index() != fresh.index()) return static_cast<int32_t>(kHostStatusWrongType);
  it->second = std::move(fresh);
  return 0;
}

// A later registration under the same name replaces the earlier one. Unlike setting names, these
// are kept with their case.
void HostImpl::registerSibling(std::string_view name, SiblingFactory factory) {
  std::lock_guard guard(mutex_);
  siblings_[std::string(name)] = factory;
}

namespace {

// A number read from a text setting: the whole text (blanks around it allowed) must be it.
template <class Number>
bool numberFromText(const std::u16string& text, Number& number) {
  const char16_t* end = nullptr;
  if (readNumberText(text.data(), static_cast<int64_t>(text.size()), &number, &end) != 0)
    return false;
  // The reader stops at the first unit it cannot use, so what is left decides: "12 " is accepted
  // as 12, while "12x" is refused because of the x.
  return std::all_of(end, text.data() + text.size(),
                     [](char16_t unit) { return unit == u' ' || unit == u'\t'; });
}

// Gives a stored text, double or integer as the number type asked for; an object is refused. The
// output is written after the checks have passed, so a failure leaves both value and size as they
// were.
template <class Number>
int32_t storeNumber(const NamedValue& stored, void* value, int64_t* size) {
  Number number{};
  if (const auto* text = std::get_if<std::u16string>(&stored)) {
    if (!numberFromText(*text, number)) return asStatus(kHostStatusWrongType);
  } else if (const auto* d = std::get_if<double>(&stored)) {
    if constexpr (std::is_integral_v<Number>) {
      // Converting a double outside the integer's range (or NaN) is undefined: refuse it.
      constexpr double kLimit = 0x1p63;
      // The lower limit is itself a valid int64_t and the upper one, 2 to the 63rd, is one too
      // many, hence >= and <. Written as a negated test so that NaN, which fails both comparisons,
      // is refused too.
      if (!(*d >= -kLimit && *d < kLimit)) return asStatus(kHostStatusWrongType);
    }
    // For an integer this drops the fraction: 3.9 gives 3 and -3.9 gives -3.
    number = static_cast<Number>(*d);
  } else if (const auto* i = std::get_if<int64_t>(&stored)) {
    number = static_cast<Number>(*i);
  } else {
    return asStatus(kHostStatusWrongType);
  }
  // A null size means the caller vouches for 8 bytes of room. When size is given, it holds the
  // room on entry and the bytes written on return.
  if (size != nullptr && *size < static_cast<int64_t>(sizeof number))
    return asStatus(kHostStatusBufferTooSmall);
  std::memcpy(value, &number, sizeof number);
  if (size != nullptr) *size = sizeof number;
  return 0;
}

}  // namespace

int32_t HostImpl::readNamedValue(std::u16string_view name, int32_t kind, void* value,
                                 int64_t* size) {
  // Held through the copy, as a setter on another thread could otherwise replace the text while it
  // is being read.
  std::lock_guard guard(mutex_);
  const auto it = settings_.find(upcaseName(name));
  if (it == settings_.end()) return static_cast<int32_t>(kHostStatusNoSetting);
  // Tested after the lookup, so an unknown name gives kHostStatusNoSetting even with a null value.
  if (value == nullptr) return static_cast<int32_t>(kHostStatusInvalid);
  const NamedValue& stored = it->second;
  switch (kind) {
    case kNamedValueDouble:
      return storeNumber<double>(stored, value, size);
    case kNamedValueInteger:
      return storeNumber<int64_t>(stored, value, size);
    case kNamedValueText: {
      const auto* text = std::get_if<std::u16string>(&stored);
      if (text == nullptr) return static_cast<int32_t>(kHostStatusWrongType);
      const int64_t bytes = static_cast<int64_t>(text->size() * sizeof(char16_t));
      // Texts vary in length, so here the size is required, unlike for numbers and objects. It
      // counts bytes: a text of 5 units needs 10. No terminator is written, and a size that is too
      // small is left unchanged.
      if (size == nullptr || *size < bytes) return static_cast<int32_t>(kHostStatusBufferTooSmall);
      std::memcpy(value, text->data(), static_cast<size_t>(bytes));
      *size = bytes;
      return 0;
    }
    case kNamedValueObject: {
      const auto* object = std::get_if<void*>(&stored);
      if (object == nullptr) return static_cast<int32_t>(kHostStatusWrongType);
      if (size != nullptr && *size < static_cast<int64_t>(sizeof(void*)))
        return static_cast<int32_t>(kHostStatusBufferTooSmall);
      // Copies the pointer, not what it points to; the settings do not own the object.
      std::memcpy(value, object, sizeof(void*));
      if (size != nullptr) *size = sizeof(void*);
      return 0;
    }
    default:
      return static_cast<int32_t>(kHostStatusInvalid);
  }
}

std::optional<std::u16string> HostImpl::textSetting(std::u16string_view name) {
  std::lock_guard guard(mutex_);
  const auto it = settings_.find(upcaseName(name));
  if (it == settings_.end()) return std::nullopt;
  const auto* text = std::get_if<std::u16string>(&it->second);
  if (text == nullptr) return std::nullopt;
  // Returned as a copy because the stored text may be replaced as soon as the lock is released.
  return *text;
}

HostImpl* hostImplOf(HostServices* services) {
  // The cast holds because the table is the first member of ServicesBlock and so shares its
  // address. The pointer must be non-null and come from a HostImpl; a copy of the table elsewhere
  // would have no owner behind it.
  return reinterpret_cast<ServicesBlock*>(services)->owner;
}

Host* hostOf(HostServices* services) {
  return services != nullptr ? hostImplOf(services) : nullptr;
}

int32_t siblingVersion(ExtensionHeader*, uint64_t* major, uint64_t* minor, uint64_t* level) {
  if (major != nullptr) *major = 1;
  if (minor != nullptr) *minor = 0;
  if (level != nullptr) *level = 0;
  return 0;
}

std::unique_ptr<Host> Host::create(HostOptions options) {
  // The table lies inside this object, so pointers from services() are good until the returned
  // Host is destroyed.
  return std::make_unique<HostImpl>(std::move(options));
}

}  // namespace host
