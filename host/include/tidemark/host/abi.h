// The host's binary interface: the HostServices table and the host objects it hands out,
// as plain C structs of function pointers. Modules and the host agree on it by construction:
// the field for word N of a table sits at byte offset 8N, pinned by TM_PIN_WORD below.
// Every host object's word 2 releases it; its other words are its operations.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "tidemark/host/layout_pins.h"

#if defined(__GNUC__)
#define TM_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define TM_EXPORT extern "C"
#endif

extern "C" {

struct HostServices;
struct HostPool;
struct HostLock;
struct HostEvent;
struct HostMessageSink;
struct HostTracker;
struct HostContext;
struct HostTrapFrame;
struct HostLanguageService;
struct HostLocale;
struct HostTranscoder;
struct HostMessageContext;
struct HostWaitObject;
struct HostThread;

// Host message identifiers and statuses shared by the host and the modules.
enum : uint32_t {
  kHostStatusNoMemory = 0x803fc002u,        // out of memory / service could not be had
  kHostStatusInvalid = 0x803fc009u,         // invalid request, unknown name, malformed document
  kHostStatusStopParse = 0x803fc064u,       // a handler ended a parse early (not an error)
  kHostStatusNoSetting = 0x803fc26au,       // a named value does not exist
  kHostStatusWrongType = 0x803fc264u,       // a named value holds another type
  kHostStatusNoLanguage = 0x803fc32bu,      // no language service
  kHostStatusBufferTooSmall = 0x803fc010u,  // a formatted text does not fit its buffer
};

// Trap codes raised by the overflow-trapping mathematics and host aborts.
enum : uint32_t {
  kTrapFloatOverflow = 0xC0000091u,
  kTrapUndefinedPower = 0xE0000001u,
};

// Pool allocation flag: zero-fill the block.
enum : uint32_t { kPoolZeroFill = 0x80000000u };

// Encoding codes of the language service.
enum : int32_t { kEncodingUtf16 = 25, kEncodingUtf8 = 62 };

// Kinds of named values (host word 14).
enum : int32_t {
  kNamedValueDouble = 2,
  kNamedValueInteger = 3,
  kNamedValueText = 4,
  kNamedValueObject = 5,
};

// ---------------------------------------------------------------------------------------------
// Memory pool.
struct HostPool {
  void* reserved0;
  void* reserved1;
  void (*release)(HostPool* pool);                                                 // word 2
  void* (*allocate)(HostPool* pool, int64_t size, uint32_t flags);                 // word 3
  void (*free)(HostPool* pool, void* block);                                       // word 4
  void* (*reallocate)(HostPool* pool, void* block, int64_t size, uint32_t flags);  // word 5
  void* reserved6;
  void* reserved7;
  void (*empty)(HostPool* pool);  // word 8: frees every block, keeps the pool
};

// Reader-writer lock. acquire: mode 0 shared, 1 exclusive; wait 1 blocks, 0 tries.
// Gives 0 when the lock is held.
struct HostLock {
  void* reserved0;
  void* reserved1;
  void (*release)(HostLock* lock);                                 // word 2
  int32_t (*acquire)(HostLock* lock, int32_t mode, int32_t wait);  // word 3
  void (*unlock)(HostLock* lock);                                  // word 4
};

// Event: signalled once `count` signals arrived since it was last armed.
struct HostEvent {
  void* reserved0;
  void* reserved1;
  void (*release)(HostEvent* event);  // word 2
  void* reserved3;
  void (*rearm)(HostEvent* event, int64_t count);    // word 4
  void (*signal)(HostEvent* event, int64_t unused);  // word 5
};

// A listener a caller installs on a message sink for the duration of one flush: the sink hands
// it every pending line (UTF-16, without its line feed) and any raw byte output, in order.
inline constexpr uint32_t kSinkListenerMagic = 0x6F76656Eu;
struct HostSinkListener {
  uint32_t magic;  // kSinkListenerMagic; a sink refuses a listener without it
  int32_t reserved4;
  void* context;  // the listener's own
  int32_t (*line)(HostSinkListener* listener, const char16_t* text, int64_t length);
  int32_t (*bytes)(HostSinkListener* listener, const void* bytes, int64_t length);  // may be null
};

// Line classes of a journal's messages (the level of print, the severity of reportStatus): 0 a
// plain line, 1 a note line that may begin with a host directive ("%-3z"), 2 a note, 3 a
// warning, 4 an error. Classes 2 to 4 are shown with their word ("NOTE: " and so on).
enum : int32_t {
  kJournalLinePlain = 0,
  kJournalLineDirective = 1,
  kJournalLineNote = 2,
  kJournalLineWarning = 3,
  kJournalLineError = 4,
};

// A line face a caller hands to a journal at creation (creation_records.h): the journal hands
// it every line it receives, without its line feed, as the journal shows it, with its class.
// The tag is kSinkListenerMagic; the first two operations are called when the journal starts
// and ends a message, the third is offered raw bytes.
struct HostJournalLineFace {
  uint32_t tag;
  int32_t reserved4;
  const char* name;
  int32_t (*begin)(HostJournalLineFace* face);
  int32_t (*end)(HostJournalLineFace* face);
  int32_t (*bytes)(HostJournalLineFace* face, const void* bytes, int64_t length);
  int32_t (*line)(HostJournalLineFace* face, const char16_t* text, int32_t length,
                  int32_t lineClass);
};

// Message sink: a caller's error sink or a host journal. Formats are UTF-16; a format length
// of 0 means the format is zero-terminated.
struct HostMessageSink {
  void* reserved0;
  void* reserved1;
  void (*release)(HostMessageSink* sink);  // word 2
  void (*clear)(HostMessageSink* sink);    // word 3
  // word 4: formats into a caller buffer; gives 0 or a host status.
  int32_t (*format)(HostMessageSink* sink, const char16_t* format, int64_t formatLength,
                    char16_t* buffer, int64_t capacity, int64_t* lengthOut, va_list args);
  int32_t (*print)(HostMessageSink* sink, int64_t level, const char16_t* format,
                   int64_t formatLength, va_list args);  // word 5
  int32_t (*printEx)(HostMessageSink* sink, int64_t level, const char16_t* format, int64_t value,
                     int64_t second, va_list args);  // word 6
  int32_t (*reportStatus)(HostMessageSink* sink, int64_t severity, int64_t status,
                          va_list args);  // word 7
  // word 8: hands the pending output to `listener` and clears it; 1 when the listener cannot
  // be installed (null, or not a listener), else the first non-zero status of the listener.
  // Null for a sink that cannot be listened to.
  int32_t (*flushTo)(HostMessageSink* sink, HostSinkListener* listener);
  // word 9: copies every message `from` keeps into `sink`, line by line in its class, as if
  // printed there; `from` keeps them. kHostStatusInvalid when `from` is not a host journal.
  // Null for a sink that cannot take a journal.
  int32_t (*appendJournal)(HostMessageSink* sink, HostMessageSink* from);
  int32_t (*hasMessages)(HostMessageSink* sink);  // word 10
  void* reserved11;
  // word 12: argument 0 gives the formatting context of the journal's creation record, 1 its
  // attribute word; kHostStatusInvalid for another argument. Null for a sink that is not a
  // host journal.
  int64_t (*query)(HostMessageSink* sink, int64_t argument);
};

// One tracked object. The cleanup routine receives the entry; the object is its third word.
struct HostTrackerEntry {
  HostTracker* tracker;
  int64_t handle;
  void* object;
  void* outWord;
};
typedef int64_t (*HostTrackerCleanup)(HostTrackerEntry* entry, int64_t a, int64_t b, int64_t c);

struct HostTracker {
  void* reserved0;
  void* reserved1;
  void (*release)(HostTracker* tracker);  // word 2: runs the cleanup for what is still registered
  void* reserved3;
  void* reserved4;
  void* reserved5;
  // word 6: gives a handle (> 0), or 0 when the object could not be registered.
  int64_t (*registerObject)(HostTracker* tracker, int64_t zero, int64_t one, void* object,
                            void* outWord, int64_t zero2, int64_t zero3, int32_t* status);
  int32_t (*installCleanup)(HostTracker* tracker, int64_t one,
                            HostTrackerCleanup routine);  // word 7
  void* reserved8;
  void* reserved9;
  int32_t (*unregisterObject)(HostTracker* tracker, int64_t flags, int64_t handle,
                              void* owner);  // word 10
};

// A trap handler gives 2 when it took the trap (it unwinds and does not return), 3 to decline.
typedef int32_t (*HostTrapHandler)(HostContext* context, HostTrapFrame* frame, uint32_t code,
                                   int64_t word);

// The jump buffer a guarded operation hands over with its trap frame.
struct HostJumpBuffer {
  uint32_t trapCode;  // filled by the handler before it unwinds
  uint32_t reserved;
  int64_t trapWord;
};

struct HostTrapFrame {
  HostTrapHandler handler;
  HostJumpBuffer* jumpBuffer;
};

enum : int32_t { kTrapHandlerTaken = 2, kTrapHandlerDeclined = 3 };

struct HostContext {
  void* reserved0;
  void* reserved1;
  void (*release)(HostContext* context);  // word 2: contexts are the host's; a no-op
  void* reserved3[7];
  void (*popTrapFrame)(HostContext* context, HostTrapFrame* token);  // word 10
  HostTrapFrame* (*pushTrapFrame)(HostContext* context, HostTrapHandler handler,
                                  HostJumpBuffer* jumpBuffer, int64_t zero);  // word 11
  // word 12: raises a trap on this thread: offers it to the frames from the innermost out.
  // Returns only when every frame declined; with no frame at all the process ends with a
  // fatal message that names the trap.
  void (*raiseTrap)(HostContext* context, uint32_t code, int64_t word);
  // word 13: unwinds to the frame (does not return).
  void (*unwindToFrame)(HostContext* context, HostTrapFrame* frame, uint32_t code, int64_t word);
  // word 14: waits for the events; gives 0 when they were signalled, 1 on time-out.
  int32_t (*wait)(HostContext* context, int64_t count, HostEvent** events, void* null,
                  uint8_t waitAll, int64_t timeoutMs);
  // word 15: waits until one of the wait objects is signalled or `timeoutMs` passes (-1: no
  // limit, 0: a test). Gives the index of the first signalled object in list order, or `count`
  // when none was (time-out, or a null list or object). `flags` is reserved and 0.
  int64_t (*waitAny)(HostContext* context, int64_t count, HostWaitObject* const* objects,
                     int32_t flags, int64_t timeoutMs);
};

// Wait object: clear or signalled; a signal carries a status that a test reads back. Signal,
// reset and test may come from any thread.
struct HostWaitObject {
  void* reserved0;
  void* reserved1;
  void (*release)(HostWaitObject* object);                 // word 2
  void (*signal)(HostWaitObject* object, int32_t status);  // word 3: signalled, with `status`
  void (*reset)(HostWaitObject* object);                   // word 4: clear again
  // word 5: 1 when signalled (its status into *status when given), 0 when clear.
  int32_t (*test)(HostWaitObject* object, int32_t* status);
};

// What startThread runs: `routine(argument)` on a new thread. When the routine returns (or a
// trap or failure ends it, status kHostStatusInvalid) the host signals `ended`, when given,
// with the routine's result. `flags` is reserved (callers pass 0x80000000 or 0).
struct HostThreadStart {
  int32_t (*routine)(void* argument);
  void* argument;
  HostWaitObject* ended;
  uint32_t flags;
  uint32_t reserved;
};

// A thread the host started. The routine polls endRequested to learn that it is to stop; the
// host never ends a thread by force. Release waits for the routine to return.
struct HostThread {
  void* reserved0;
  void* reserved1;
  void (*release)(HostThread* thread);          // word 2: requests the end, joins, frees
  void (*requestEnd)(HostThread* thread);       // word 3
  int32_t (*endRequested)(HostThread* thread);  // word 4: 1 once the end was requested
  // word 5: 1 once the routine returned (its result into *result when given), else 0.
  int32_t (*finished)(HostThread* thread, int32_t* result);
};

struct HostTranscoder {
  void* reserved0;
  void* reserved1;
  void (*release)(HostTranscoder* transcoder);  // word 2
  void* reserved3;
  // word 4: converts `bytes` bytes of source into at most `capacity` bytes of target.
  int32_t (*convert)(HostTranscoder* transcoder, const void* source, int64_t bytes, void* target,
                     int64_t capacity, int64_t* bytesWritten, int64_t zero);
};

struct HostLocale {
  void* reserved0;
  void* reserved1;
  void (*release)(HostLocale* locale);  // word 2
  void* reserved3[32];
  // word 35: reads a double; *end gets the first unit not used.
  int32_t (*readDouble)(HostLocale* locale, const char16_t* text, int64_t length, double* value,
                        const char16_t** end);
  void* reserved36[11];
  // word 47: writes an integer as text.
  int32_t (*writeInteger)(HostLocale* locale, int64_t value, int64_t a, int64_t b, int64_t flags,
                          char16_t* buffer, int64_t capacity, int64_t* lengthOut);
  void* reserved48;
  int32_t (*readInteger)(HostLocale* locale, const char16_t* text, int64_t length, int64_t* value,
                         const char16_t** end);  // word 49
  int32_t (*readInteger32)(HostLocale* locale, const char16_t* text, int64_t length, int32_t* value,
                           const char16_t** end);  // word 50
};

// Character-class bits for the language service's class test (word 106).
enum : uint32_t {
  kCharClassUpper = 0x1,
  kCharClassLower = 0x2,
  kCharClassDigit = 0x4,
  kCharClassSpace = 0x8,
  kCharClassPunct = 0x10,
  kCharClassAlpha = 0x20,
};

struct HostLanguageService {
  void* reserved0;
  void* reserved1;
  void (*release)(HostLanguageService* service);  // word 2: the host's; a no-op
  void* reserved3[11];
  // word 14: the encoding code of the session's text when the session names none (its
  // "VXNLS.XQV_SESSION_CEI" setting); 0 when the service cannot say.
  int32_t (*defaultEncoding)(HostLanguageService* service);
  HostTranscoder* (*transcoderToUtf16)(HostLanguageService* service, int32_t encoding,
                                       const void* record64, HostMessageSink* sink);  // 15
  HostTranscoder* (*transcoderFromUtf16)(HostLanguageService* service, int32_t encoding,
                                         const void* record64, HostMessageSink* sink);  // 16
  void* reserved17[14];
  char16_t (*upcase)(HostLanguageService* service, char16_t unit, int32_t one);  // word 31
  void* reserved32;
  HostLocale* (*localeByName)(HostLanguageService* service, const char16_t* name, int64_t length,
                              HostMessageSink* sink);  // word 33
  void* reserved34[72];
  int32_t (*hasClass)(HostLanguageService* service, char16_t unit, uint32_t mask);  // word 106
  void* reserved107[17];
  HostLocale* (*sessionLocale)(HostLanguageService* service);  // word 124
};

// A message context leads to its host: its word 3 is a record whose word 5 is the host.
struct HostOwnerRecord {
  void* reserved[5];
  HostServices* host;
};
struct HostMessageContext {
  void* reserved[3];
  HostOwnerRecord* owner;
};

struct HostServices {
  void* reserved0;
  void* reserved1;
  HostEvent* (*createEvent)(HostServices* host, const void* record32, void* zero,
                            void* zero2);  // word 2
  HostLock* (*createLock)(HostServices* host, const void* record24, HostMessageSink* sink,
                          void* zero);  // word 3
  void* reserved4;
  HostMessageSink* (*createJournal)(HostServices* host, const void* record80, void* zero,
                                    const char* name);  // word 5
  HostPool* (*createPool)(HostServices* host, const void* record24, void* zero,
                          const char* name);  // word 6
  void* reserved7;
  HostTracker* (*createTracker)(HostServices* host, const void* record56, HostMessageSink* sink,
                                const char* name);  // word 8
  void* (*loadExtension)(HostServices* host, const char16_t* name, int64_t length,
                         HostMessageSink* sink);  // word 9
  void* reserved10;
  HostContext* (*currentContext)(HostServices* host);  // word 11
  void* reserved12[2];
  int32_t (*namedValue)(HostServices* host, const char16_t* name, int64_t length, int32_t kind,
                        void* value, int64_t* size);  // word 14
  // word 15: non-zero when a named value of that name exists.
  uint8_t (*namedValueExists)(HostServices* host, const char16_t* name, int64_t length);
  // word 16: stores a named value of the given kind (`create` 1 makes it when absent); the two
  // trailing words are reserved and 0.
  int32_t (*setNamedValue)(HostServices* host, const char16_t* name, int64_t length, int32_t create,
                           int32_t kind, const void* value, int64_t size, int64_t zero,
                           int64_t zero2);
  HostMessageSink* (*errorSink)(HostServices* host);  // word 17: the session's error sink
  void* reserved18[9];
  HostLanguageService* (*languageService)(HostServices* host);  // word 27
  void* reserved28[5];
  // word 33: the host's system query (kind, result place, flags): kind 33 the status after a
  // trap (into a 32-bit word, also the result), 8 the system information and 16 the processor
  // information (records in system_info_abi.h); 0 when the place was filled.
  int32_t (*statusAfterTrap)(int32_t query, void* result, uint32_t flags);
  void* reserved34;
  HostMessageContext** (*messageContextCell)(HostServices* host);  // word 35
  // word 36: a wait object, clear unless the first byte of the 32-byte record is 1 (the record
  // may be null); null when it cannot be made.
  HostWaitObject* (*createWaitObject)(HostServices* host, const void* record32);
  // word 37: starts a thread (its own context, so its own trap frames); null when it cannot.
  HostThread* (*startThread)(HostServices* host, const HostThreadStart* start);
  double (*clock)(HostServices* host);  // word 38: wall-clock seconds, for timings
  void (*yield)(HostServices* host);    // word 39: lets other threads run
  void* reserved40[140];
  HostContext* (*defaultContext)(HostServices* host);  // word 180
  void* reserved181[50];
  int32_t (*formatText)(HostServices* host, HostMessageContext** cell, const char16_t* format,
                        int64_t formatLength, char16_t* buffer, int64_t capacity,
                        int64_t* lengthOut, int64_t zero, va_list args);  // word 231
  void* reserved232[2];
  int32_t (*catalogueText)(HostServices* host, HostMessageContext** cell, uint32_t messageId,
                           char16_t* buffer, int64_t capacity, int64_t* lengthOut,
                           va_list args);  // word 234
};

// The header every extension entry returns (and the first words of every sibling service).
enum : uint32_t { kExtensionMagic = 0x6F76656Eu };
struct ExtensionHeader;
typedef int32_t (*ExtensionVersionQuery)(ExtensionHeader* header, uint64_t* major, uint64_t* minor,
                                         uint64_t* level);
struct ExtensionHeader {
  uint64_t magic;                               // word 0: 0x6F76656E, upper half zero
  const char* name;                             // word 1
  void* reserved2;                              // word 2
  ExtensionVersionQuery interfaceVersion;       // word 3
  ExtensionVersionQuery componentVersion;       // word 4
  void* reserved5;                              // word 5
  int32_t (*destroy)(ExtensionHeader* header);  // word 6
  void* reserved7[2];                           // words 7-8
  void* interfaceBlock;                         // word 9
  void* engineData;                             // word 10
};

// Exported entry points of a module.
typedef int32_t (*ModuleVersionStampExport)(void* buffer208);
typedef int32_t (*ModuleBindExport)(HostServices* host);
typedef int32_t (*ModuleBindVersionExport)(HostServices* host, uint64_t* major, uint64_t* minor);
typedef void* (*ExtensionEntryExport)(HostServices* host, HostMessageSink* sink);

}  // extern "C"

// Word numbering is the contract: pin it.
TM_PIN_WORD(HostPool, release, 2);
TM_PIN_WORD(HostPool, allocate, 3);
TM_PIN_WORD(HostPool, free, 4);
TM_PIN_WORD(HostPool, reallocate, 5);
TM_PIN_WORD(HostPool, empty, 8);
TM_PIN_WORD(HostLock, acquire, 3);
TM_PIN_WORD(HostLock, unlock, 4);
TM_PIN_WORD(HostEvent, rearm, 4);
TM_PIN_WORD(HostEvent, signal, 5);
TM_PIN_WORD(HostMessageSink, clear, 3);
TM_PIN_WORD(HostMessageSink, format, 4);
TM_PIN_WORD(HostMessageSink, print, 5);
TM_PIN_WORD(HostMessageSink, printEx, 6);
TM_PIN_WORD(HostMessageSink, reportStatus, 7);
TM_PIN_WORD(HostMessageSink, flushTo, 8);
TM_PIN_WORD(HostMessageSink, appendJournal, 9);
TM_PIN_WORD(HostMessageSink, hasMessages, 10);
TM_PIN_WORD(HostMessageSink, query, 12);
TM_PIN_WORD(HostJournalLineFace, line, 5);
TM_PIN_WORD(HostTracker, registerObject, 6);
TM_PIN_WORD(HostTracker, installCleanup, 7);
TM_PIN_WORD(HostTracker, unregisterObject, 10);
TM_PIN_WORD(HostTrackerEntry, object, 2);
TM_PIN_WORD(HostContext, popTrapFrame, 10);
TM_PIN_WORD(HostContext, pushTrapFrame, 11);
TM_PIN_WORD(HostContext, raiseTrap, 12);
TM_PIN_WORD(HostContext, unwindToFrame, 13);
TM_PIN_WORD(HostContext, wait, 14);
TM_PIN_WORD(HostContext, waitAny, 15);
TM_PIN_WORD(HostWaitObject, release, 2);
TM_PIN_WORD(HostWaitObject, signal, 3);
TM_PIN_WORD(HostWaitObject, reset, 4);
TM_PIN_WORD(HostWaitObject, test, 5);
TM_PIN_OFFSET(HostThreadStart, ended, 16);
TM_PIN_SIZE(HostThreadStart, 32);
TM_PIN_WORD(HostThread, release, 2);
TM_PIN_WORD(HostThread, requestEnd, 3);
TM_PIN_WORD(HostThread, endRequested, 4);
TM_PIN_WORD(HostThread, finished, 5);
TM_PIN_WORD(HostTranscoder, convert, 4);
TM_PIN_WORD(HostLocale, readDouble, 35);
TM_PIN_WORD(HostLocale, writeInteger, 47);
TM_PIN_WORD(HostLocale, readInteger, 49);
TM_PIN_WORD(HostLocale, readInteger32, 50);
TM_PIN_WORD(HostLanguageService, defaultEncoding, 14);
TM_PIN_WORD(HostLanguageService, transcoderToUtf16, 15);
TM_PIN_WORD(HostLanguageService, transcoderFromUtf16, 16);
TM_PIN_WORD(HostLanguageService, upcase, 31);
TM_PIN_WORD(HostLanguageService, localeByName, 33);
TM_PIN_WORD(HostLanguageService, hasClass, 106);
TM_PIN_WORD(HostLanguageService, sessionLocale, 124);
TM_PIN_WORD(HostOwnerRecord, host, 5);
TM_PIN_WORD(HostMessageContext, owner, 3);
TM_PIN_WORD(HostServices, createEvent, 2);
TM_PIN_WORD(HostServices, createLock, 3);
TM_PIN_WORD(HostServices, createJournal, 5);
TM_PIN_WORD(HostServices, createPool, 6);
TM_PIN_WORD(HostServices, createTracker, 8);
TM_PIN_WORD(HostServices, loadExtension, 9);
TM_PIN_WORD(HostServices, currentContext, 11);
TM_PIN_WORD(HostServices, namedValue, 14);
TM_PIN_WORD(HostServices, namedValueExists, 15);
TM_PIN_WORD(HostServices, setNamedValue, 16);
TM_PIN_WORD(HostServices, errorSink, 17);
TM_PIN_WORD(HostServices, languageService, 27);
TM_PIN_WORD(HostServices, statusAfterTrap, 33);
TM_PIN_WORD(HostServices, messageContextCell, 35);
TM_PIN_WORD(HostServices, createWaitObject, 36);
TM_PIN_WORD(HostServices, startThread, 37);
TM_PIN_WORD(HostServices, clock, 38);
TM_PIN_WORD(HostServices, yield, 39);
TM_PIN_WORD(HostServices, defaultContext, 180);
TM_PIN_WORD(HostServices, formatText, 231);
TM_PIN_WORD(HostServices, catalogueText, 234);
TM_PIN_WORD(ExtensionHeader, name, 1);
TM_PIN_WORD(ExtensionHeader, interfaceVersion, 3);
TM_PIN_WORD(ExtensionHeader, componentVersion, 4);
TM_PIN_WORD(ExtensionHeader, destroy, 6);
TM_PIN_WORD(ExtensionHeader, interfaceBlock, 9);
TM_PIN_WORD(ExtensionHeader, engineData, 10);
