// The score object of `vxbrindle` and the extension that makes it: the ScoreObject's public
// layout and operation table over a ScoreEvaluator, the lock discipline (exclusive for changes,
// shared for queries, none with flag bit 0), the options, the output hand-over and the trace of
// failures; the extension header with its factory and teardown.
#include "score/score_object.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

#include "runtime/host_binding.h"
#include "runtime/messages.h"
#include "runtime/missing.h"
#include "runtime/table_word.h"
#include "score/score_evaluator.h"
#include "spec/xml_support.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/service_loading.h"

namespace {

// Given for a null object, where there is no state to lock and no sink to report to, so this
// status is returned without a trace line.
constexpr int32_t kLockFailed = static_cast<int32_t>(kHostStatusInvalid);

// The module state behind the extension header.
struct ScoreModule {
  // Must stay the first member: the factory and the teardown get a header pointer and cast it
  // straight to the module.
  ExtensionHeader header;  // its word 10 is the interface block's first word
  // Must follow the header directly. The header takes 88 bytes and its last word starts at byte
  // 80, so a caller that reads the interface block from there finds the module pointer first and
  // this factory as the second word, at byte 88.
  ScoreObject* (*create)(ExtensionHeader*, const ScoreSettings*, HostMessageSink*);
  XmlSupport xml;
  std::mutex objectsLock;
  std::list<ScoreObject*> objects;  // alive objects, destroyed with the module
  // Guarded by objectsLock. Once set, objects no longer take themselves off the list, because the
  // teardown has already taken the whole list over.
  bool closing = false;
  // The combination engine, loaded on the first combination computed (a failed load is tried
  // again by the next one) and kept until the module is destroyed.
  std::mutex combinerLock;
  // Null means not loaded yet. It is atomic so that the common case, an engine already loaded,
  // needs no mutex.
  std::atomic<ExtensionHeader*> combiner{nullptr};
};

// The combination engine of the module, loaded by name through the host's loader once.
ExtensionHeader* scLoadCombiner(void* context) {
  auto* module = static_cast<ScoreModule*>(context);
  // The acquire load pairs with the release store below, so a thread that sees the pointer also
  // sees the engine behind it fully set up.
  if (ExtensionHeader* loaded = module->combiner.load(std::memory_order_acquire)) return loaded;
  std::lock_guard hold(module->combinerLock);
  // Read again under the mutex, since another thread may have finished the load while this one
  // waited; without this the engine would be loaded twice and one copy lost.
  ExtensionHeader* loaded = module->combiner.load(std::memory_order_acquire);
  HostServices* host = rtHost();
  if (loaded == nullptr && host != nullptr) {
    loaded = hostLoadService<ExtensionHeader>(host, u"vxkestrel", nullptr);
    // A failed load stores null again, which leaves the member as it was and lets the next call
    // try afresh.
    module->combiner.store(loaded, std::memory_order_release);
  }
  return loaded;
}
// The header's word 10 and the factory after it form the interface block.
static_assert(sizeof(ExtensionHeader) == 88);

// Everything one score object owns, in a single allocation. The object's table points back into
// this state (settings, info and the table itself), so a state must stay at its address for life.
// The evaluator keeps a pointer to the module's XML support, so the module must outlive every
// state.
struct ScoreState {
  ScoreObject object;  // first: the object is the state
  ScoreModule* module;
  // A copy of the caller's settings, kept up to date by the option calls and published through the
  // operation table.
  ScoreSettings settings;
  ScoreDocInfo info;
  std::u16string name;
  std::u16string interval;  // zero-terminated copy for the info block
  HostPool* scratch;
  HostTranscoder* transcoder;  // option 0 (not owned)
  // False when the settings carry flag bit 0. Operations then run without a lock, and the caller
  // has to keep them from overlapping.
  bool locked;
  std::shared_mutex lock;
  ScoreEvaluator evaluator;
  std::vector<double> bindingScratch;

  ScoreState(ScoreModule* m, const ScoreSettings& s, HostPool* pool)
      : object{},
        module(m),
        settings(s),
        info{},
        scratch(pool),
        transcoder(nullptr),
        locked((s.flags & 1u) == 0),
        evaluator(&m->xml, pool) {
    // The combiner access below carries the module as its context, which is what scLoadCombiner
    // casts back, so all objects of a module share one combination engine.
    evaluator.setSourceResolver(s.sourceResolver, s.resolverData);
    evaluator.setCombiner(CombinerAccess{scLoadCombiner, m, s.sink});
  }
};

// Valid only because the object is the first member of the state; moving that member would break
// every operation.
ScoreState* stateOf(ScoreObject* object) { return reinterpret_cast<ScoreState*>(object); }

// Every failing operation passes through here: the status is reported to the object's sink
// (unless quiet without trace) and, with the trace flag, a trace line names the place.
int32_t trace(ScoreState* s, int32_t status, int line) {
  // Statuses of zero or more pass through silently. The score statuses start with 0x88, so as
  // signed values they are negative and get reported.
  if (status >= 0 || s->settings.sink == nullptr) return status;
  const uint32_t flags = s->settings.flags;
  // Bit value 4 asks for quiet and bit value 2 for tracing, and tracing wins. Flags 0 print the
  // message only, 4 print nothing, and 2 or 6 print the message and the trace line.
  if ((flags & 4u) == 0 || (flags & 2u) != 0)
    rtPrintMessage(s->settings.sink, 4, u"VXBRINDLE: %s (status 0x%08X)", 0, scStatusText(status),
                   static_cast<unsigned>(status));
  if ((flags & 2u) != 0)
    rtPrintMessage(s->settings.sink, 4, u"TRACE: File=%hs Line=%d\n", 0, "vxbrindleobj", line);
  return status;
}
// A macro so that __LINE__ is the line of the failing statement. It yields the status, which lets
// a caller report and return in one expression.
#define TRACE(s, status) trace((s), (status), __LINE__)

// What an operation gives when its body throws instead of returning.
constexpr RtWordStatuses kScoreWordFailures{static_cast<int32_t>(kScoreNoMemory),
                                            static_cast<int32_t>(kScoreInconsistent),
                                            static_cast<int32_t>(kScoreTrap)};

// Runs an operation under the object's lock (exclusive or shared); no exception leaves it. A
// body that returns has traced its own failures; one that threw is traced here.
template <typename Body>
int32_t guarded(ScoreObject* object, bool exclusive, Body&& body) {
  // Tested before the cast, as the lock itself lives inside the state. Bodies run with that lock
  // held and std::shared_mutex is not recursive, so a body must not call another operation of the
  // same object.
  if (object == nullptr) return kLockFailed;
  ScoreState* s = stateOf(object);
  bool returned = false;
  const int32_t status = rtNoThrow(kScoreWordFailures, [&] {
    int32_t result = 0;
    if (!s->locked) {
      result = body(s);
    } else if (exclusive) {
      std::unique_lock hold(s->lock);
      result = body(s);
    } else {
      std::shared_lock hold(s->lock);
      result = body(s);
    }
    // Reached only when the body did not throw. It separates a failure the body has already traced
    // from one made out of an exception, so that neither is reported twice or lost.
    returned = true;
    return result;
  });
  // By now unwinding has released the lock, so a failure that came from an exception is reported
  // without holding it.
  return returned ? status : TRACE(s, status);
}

// Copies the evaluator's document facts into the info block the caller reads. The block borrows
// pointers, to the state's interval string and to the evaluator's time vector, so it has to run
// again after each operation that may change them. Callers hold the exclusive lock.
void refreshInfo(ScoreState* s) {
  const ScoreEvaluator& e = s->evaluator;
  s->interval = e.intervalName();
  s->info.intervalName = s->interval.c_str();
  s->info.times = e.timeValues().empty() ? nullptr : e.timeValues().data();
  s->info.timeCount = static_cast<int64_t>(e.timeValues().size());
  s->info.startIndex = e.startIndex();
  // With stored times present, the start index must lie inside them; without times the first time
  // is missing.
  s->info.firstTime =
      e.timeValues().empty() ? kRtMissing : e.timeValues()[static_cast<size_t>(e.startIndex())];
  s->info.leadOption = e.leadOption();
  s->info.storedHorizon = e.storedHorizon();
}

// Hands `values` to the caller's descriptor: copied into its array (up to its count), or the
// object's own array handed out when the caller gives none.
void handOver(std::span<const double> values, int64_t limit, ScoreOutputArray* out) {
  // The negative cases are clamped to zero, so an empty span or a limit below 1 hands out nothing.
  // With 20 values and a limit of 12, n is 12.
  const int64_t n =
      std::max<int64_t>(0, std::min<int64_t>(static_cast<int64_t>(values.size()), limit));
  if (out->values != nullptr) {
    // The count is read as the capacity of the caller's array and then overwritten with the number
    // copied: with n at 12 and a count of 5, five values are copied and the count stays 5.
    const int64_t copied = std::min(n, std::max<int64_t>(out->count, 0));
    std::copy_n(values.begin(), copied, out->values);
    out->count = copied;
  } else {
    // The caller borrows this pointer and must not free or write through it. The lock ends with
    // the operation, so it does not protect later reads against a change to the object.
    out->values = const_cast<double*>(values.data());
    out->count = n;
  }
}

int32_t opReset(ScoreObject* object) {
  return guarded(object, true, [](ScoreState* s) {
    s->evaluator.reset();
    // The info block holds a pointer into the evaluator's times, which the reset may drop, so the
    // block is cleared in the same locked step.
    s->info = ScoreDocInfo{};
    s->info.firstTime = kRtMissing;
    return 0;
  });
}

int32_t opSetOption(ScoreObject* object, int32_t code, const void* value) {
  return guarded(object, true, [&](ScoreState* s) {
    // Only the transcoder may be null, which takes back an earlier one and makes loadText ask the
    // host for one again.
    if (value == nullptr && code != kScoreOptionTranscoder)
      return TRACE(s, scStatus(kScoreBadArgument));
    switch (code) {
      case kScoreOptionTranscoder:
        s->transcoder = static_cast<HostTranscoder*>(const_cast<void*>(value));
        return 0;
      case kScoreOptionLead: {
        int64_t lead = 0;
        // The value arrives as an untyped pointer to eight bytes; copying them avoids any demand
        // on its alignment. The settings take the new lead only after the evaluator has accepted
        // it.
        std::memcpy(&lead, value, sizeof lead);
        if (const int32_t status = s->evaluator.setLead(lead); status != 0) return TRACE(s, status);
        s->settings.lead = lead;
        return 0;
      }
      case kScoreOptionAlpha: {
        double alpha = 0;
        std::memcpy(&alpha, value, sizeof alpha);
        if (const int32_t status = s->evaluator.setAlpha(alpha); status != 0)
          return TRACE(s, status);
        // Read back from the evaluator instead of using the argument, because a missing alpha is
        // accepted and becomes 0.05.
        s->settings.alpha = s->evaluator.alpha();
        return 0;
      }
      case kScoreOptionFirstTime: {
        double time = 0;
        std::memcpy(&time, value, sizeof time);
        if (const int32_t status = s->evaluator.setFirstTime(time); status != 0)
          return TRACE(s, status);
        s->settings.firstTime = time;
        // The first output time moves the start index, so the published start index and first time
        // have to follow.
        refreshInfo(s);
        return 0;
      }
      default:
        return TRACE(s, scStatus(kScoreBadOption));
    }
  });
}

int32_t opGetOption(ScoreObject* object, int32_t code, void* value, int64_t* size) {
  return guarded(object, false, [&](ScoreState* s) {
    // Each option readable here is eight bytes wide. Either pointer may be null, so a caller can
    // ask for just the size or just the value.
    auto give = [&](const void* source) {
      if (value != nullptr) std::memcpy(value, source, 8);
      if (size != nullptr) *size = 8;
      return 0;
    };
    switch (code) {
      case kScoreOptionTranscoder:
        // Copies the pointer itself, not the transcoder behind it; ownership does not change.
        return give(&s->transcoder);
      case kScoreOptionLead: {
        const int64_t lead = s->evaluator.lead();
        return give(&lead);
      }
      case kScoreOptionAlpha: {
        const double alpha = s->evaluator.alpha();
        return give(&alpha);
      }
      default:
        return TRACE(s, scStatus(kScoreBadOption));
    }
  });
}

// The text as UTF-16: used as it is for encoding 25, else through a transcoder (option 0, or
// one of the host's for the encoding).
int32_t loadText(ScoreState* s, const void* text, int64_t bytes, std::u16string& wide) {
  if (s->settings.encoding == kEncodingUtf16) {
    // A UTF-16 unit takes two bytes, so an odd byte count cannot be whole text and is refused.
    if (bytes % 2 != 0) return scStatus(kScoreBadArgument);
    wide.assign(static_cast<const char16_t*>(text), static_cast<size_t>(bytes / 2));
    return 0;
  }
  HostTranscoder* transcoder = s->transcoder;
  HostTranscoder* owned = nullptr;
  if (transcoder == nullptr) {
    owned = transcoder = specGetTranscoder(s->settings.encoding, s->settings.sink);
    if (transcoder == nullptr) return scStatus(kScoreNoResource);
  }
  // Sizes the buffer once for the worst case. Ten source bytes give 11 units, passed to the
  // converter as 22 bytes; if it writes 20 bytes, the string is cut to 10 units below.
  wide.assign(static_cast<size_t>(bytes) + 1, u'\0');  // at most one unit per source byte
  int64_t written = 0;
  const int32_t status = transcoder->convert(transcoder, text, bytes, wide.data(),
                                             static_cast<int64_t>(wide.size()) * 2, &written, 0);
  // Released before the status is looked at, so a failed conversion does not leak it. A transcoder
  // set through the option is left alone.
  if (owned != nullptr) owned->release(owned);
  if (status != 0) return status;
  wide.resize(static_cast<size_t>(written / 2));
  return 0;
}

int32_t opLoadDocument(ScoreObject* object, const void* text, int64_t bytes) {
  return guarded(object, true, [&](ScoreState* s) {
    if (text == nullptr || bytes <= 0) return TRACE(s, scStatus(kScoreBadArgument));
    // Checked before the conversion, so a second load without a reset costs nothing and leaves the
    // loaded document as it is.
    if (s->evaluator.state() != 0) return TRACE(s, scStatus(kScoreWrongState));
    std::u16string wide;
    if (const int32_t status = loadText(s, text, bytes, wide); status != 0) return TRACE(s, status);
    const int32_t status = s->evaluator.load(wide);
    // Runs even when the load failed, since the evaluator may have changed its times by then and
    // the info block must not keep the old pointer.
    refreshInfo(s);
    return status != 0 ? TRACE(s, status) : 0;
  });
}

int32_t opBindInput(ScoreObject* object, const char16_t* name, int64_t length, int64_t count,
                    const double* values) {
  return guarded(object, true, [&](ScoreState* s) {
    if (name == nullptr || length < 1) return TRACE(s, scStatus(kScoreBadArgument));
    const int32_t status = s->evaluator.bindInput(
        std::u16string_view(name, static_cast<size_t>(length)), count, values);
    return status != 0 ? TRACE(s, status) : 0;
  });
}

int32_t opCompute(ScoreObject* object, uint32_t flags) {
  return guarded(object, true, [&](ScoreState* s) {
    const int32_t status = s->evaluator.compute(flags);
    return status != 0 ? TRACE(s, status) : 0;
  });
}

int32_t opGetOutput(ScoreObject* object, uint32_t type, ScoreOutputArray* output) {
  if (object == nullptr) return kLockFailed;
  // Rejects types with none of the four output bits, in any state. It reads only the settings, so
  // it needs no lock.
  if ((type & 15u) == 0 || output == nullptr)
    return TRACE(stateOf(object), scStatus(kScoreBadArgument));
  return guarded(object, false, [&](ScoreState* s) {
    // Asking before a compute is no error: the caller gets a count of zero and status 0.
    if (s->evaluator.state() != 3) {
      output->count = 0;
      return 0;
    }
    // Exactly one output type is allowed. A type of 3 passes the mask test above but fails here,
    // as it asks for two outputs at once.
    if (type != kScorePredicted && type != kScoreStandardError && type != kScoreUpper &&
        type != kScoreLower)
      return TRACE(s, scStatus(kScoreBadArgument));
    handOver(s->evaluator.output(type), s->evaluator.lead(), output);
    return 0;
  });
}

int32_t opGetInputBinding(ScoreObject* object, const char16_t* name, int64_t length,
                          ScoreOutputArray* output) {
  return guarded(object, false, [&](ScoreState* s) {
    if (name == nullptr || length < 1 || output == nullptr)
      return TRACE(s, scStatus(kScoreBadArgument));
    const ScoreSymbol* symbol =
        s->evaluator.symbol(std::u16string_view(name, static_cast<size_t>(length)));
    // An unknown name is answered with a count of zero and not with a failure, unlike a null or
    // empty name.
    if (symbol == nullptr) {
      output->count = 0;
      return 0;
    }
    // Limited by the stored horizon and not by the lead, since inputs are bound over the positions
    // the document covers.
    handOver(symbol->values, s->evaluator.storedHorizon(), output);
    return 0;
  });
}

int32_t opNextSymbol(ScoreObject* object, void** cursor, NamePathItem* name) {
  return guarded(object, false, [&](ScoreState* s) {
    if (cursor == nullptr || name == nullptr) return TRACE(s, scStatus(kScoreBadArgument));
    // The cursor is the index of the last symbol handed out plus one (null: none yet).
    const size_t next = reinterpret_cast<uintptr_t>(*cursor);
    const auto& symbols = s->evaluator.symbols();
    *name = NamePathItem{};
    // At the end the name stays cleared and the cursor does not move, with status 0. With two
    // symbols the cursor goes from null to 1 to 2, and the third call finds 2 and hands out
    // nothing.
    if (next >= symbols.size()) return 0;
    const std::u16string& text = symbols[next].name;
    // Longer names are cut to the fixed unit array of the item; the length tells how many units
    // count, as no terminator is written here.
    name->length = static_cast<uint16_t>(std::min<size_t>(text.size(), kRtNameUnits));
    text.copy(name->units, name->length);
    *cursor = reinterpret_cast<void*>(next + 1);
    return 0;
  });
}

int32_t opHasSymbol(ScoreObject* object, const char16_t* name, int64_t length, int32_t* found) {
  return guarded(object, false, [&](ScoreState* s) {
    if (name == nullptr || length < 1 || found == nullptr)
      return TRACE(s, scStatus(kScoreBadArgument));
    *found = s->evaluator.symbol(std::u16string_view(name, static_cast<size_t>(length))) != nullptr;
    return 0;
  });
}

// Binds all symbols from one block of rows, in the order opNextSymbol lists them. The count must
// equal the number of symbols and the stride the stored horizon: 3 symbols over a horizon of 12
// need 36 values, and the second symbol's row starts at base + 12. The loop ends at the first row
// that fails and does not undo the earlier ones.
int32_t opSetInputBuffers(ScoreObject* object, double* base, int64_t stride, int64_t count) {
  return guarded(object, true, [&](ScoreState* s) {
    const auto& symbols = s->evaluator.symbols();
    if (base == nullptr || count != static_cast<int64_t>(symbols.size()) ||
        stride != s->evaluator.storedHorizon())
      return TRACE(s, scStatus(kScoreBadArgument));
    // Each symbol takes its row; the values are copied (the caller's buffers stay the caller's).
    for (int64_t k = 0; k < count; ++k) {
      const int32_t status = s->evaluator.bindInput(symbols[k].name, stride, base + k * stride);
      if (status != 0) return TRACE(s, status);
    }
    return 0;
  });
}

void untrack(ScoreState* s) {
  ScoreModule* module = s->module;
  std::lock_guard hold(module->objectsLock);
  // During teardown the list has already been swapped out, so there is nothing to remove.
  if (!module->closing) module->objects.remove(&s->object);
}

// Takes no object lock, because the lock dies with the state; the caller must make sure that no
// other operation on the object is running or still to come.
int32_t opDestroy(ScoreObject* object) {
  if (object == nullptr) return 0;
  ScoreState* s = stateOf(object);
  untrack(s);
  // Has to come before the delete, since the pool pointer is read from the state.
  if (s->scratch != nullptr) s->scratch->release(s->scratch);
  delete s;
  return 0;
}

ScoreObject* scCreate(ExtensionHeader* header, const ScoreSettings* settings,
                      HostMessageSink* creationSink) {
  if (header == nullptr || settings == nullptr) return nullptr;
  auto* module = reinterpret_cast<ScoreModule*>(header);
  HostServices* host = rtHost();
  // A body that returns has reported its own failure; one that threw ran out of memory.
  bool returned = false;
  ScoreObject* created = rtNoThrowOr<ScoreObject*>(nullptr, nullptr, [&]() -> ScoreObject* {
    const HostPoolAttributes record = hostPoolAttributes(true);
    HostPool* scratch =
        host != nullptr ? host->createPool(host, &record, nullptr, "QMOScoreScratch") : nullptr;
    if (scratch == nullptr) {
      // Failures while creating go to the sink passed for the creation; the object's own
      // operations report to the sink in its settings.
      rtReportStatus(creationSink, 4, scStatus(kScoreNoMemory));
      returned = true;
      return nullptr;
    }
    auto* s = new ScoreState(module, *settings, scratch);
    const double alpha = settings->alpha;
    // A missing alpha or one outside the open interval from 0 to 1 falls back to 0.05 here,
    // without an error, whereas setting such a number later as an option is refused.
    s->settings.alpha = !rtIsMissing(alpha) && alpha > 0.0 && alpha < 1.0 ? alpha : 0.05;
    s->evaluator.setAlpha(s->settings.alpha);
    // A lead below 1 is passed over, which leaves the evaluator at its default of 12.
    if (settings->lead >= 1) s->evaluator.setLead(settings->lead);
    if (settings->name != nullptr && settings->nameLength > 0)
      s->name.assign(settings->name, std::min<size_t>(settings->nameLength, kRtNameUnits));
    s->info.firstTime = kRtMissing;
    ScoreObject& o = s->object;
    o.magic = kScoreObjectMagic;
    o.destroy = opDestroy;
    // Points into the same object, one more reason why the state is never moved.
    o.operations = &o.table;
    o.table.privateState = s;
    o.table.header = header;
    o.table.settings = &s->settings;
    o.table.info = &s->info;
    o.table.reset = opReset;
    o.table.setOption = opSetOption;
    o.table.getOption = opGetOption;
    o.table.loadDocument = opLoadDocument;
    o.table.bindInput = opBindInput;
    o.table.compute = opCompute;
    o.table.getOutput = opGetOutput;
    o.table.getInputBinding = opGetInputBinding;
    o.table.nextSymbol = opNextSymbol;
    o.table.hasSymbol = opHasSymbol;
    o.table.setInputBuffers = opSetInputBuffers;
    // Listed as the last step, so the teardown can only ever meet objects whose table is complete.
    std::lock_guard hold(module->objectsLock);
    module->objects.push_back(&o);
    returned = true;
    return &o;
  });
  if (!returned) rtReportStatus(creationSink, 4, scStatus(kScoreNoMemory));
  return created;
}

// Tears down in the order of dependence: first the objects, which use everything else, then the
// combination engine whose instances their nodes hold, then the XML support their evaluators point
// to, and the module last.
extern "C" int32_t scExtDestroy(ExtensionHeader* header) {
  if (header == nullptr) return 0;
  auto* module = reinterpret_cast<ScoreModule*>(header);
  std::list<ScoreObject*> alive;
  {
    std::lock_guard hold(module->objectsLock);
    module->closing = true;
    // The list is taken over in a short locked block because opDestroy locks the same mutex
    // through untrack; holding it across the loop below would deadlock.
    alive.swap(module->objects);
  }
  for (ScoreObject* object : alive) opDestroy(object);
  if (ExtensionHeader* combiner = module->combiner.load(); combiner != nullptr)
    combiner->destroy(combiner);
  specReleaseXml(&module->xml);
  delete module;
  return 0;
}

}  // namespace

const char16_t* scStatusText(int32_t status) {
  // The enumerators are unsigned values above the signed range, so the signed status is cast back
  // before it is compared. Each text is a literal that the caller need not free. Statuses from
  // elsewhere, such as a transcoder's, get the default text.
  switch (static_cast<uint32_t>(status)) {
    case kScoreNoMemory:
      return u"a memory allocation failed";
    case kScoreInconsistent:
      return u"the score document's content is inconsistent";
    case kScoreBadArgument:
      return u"an argument is out of range";
    case kScoreWrongState:
      return u"the operation does not fit the score object's state";
    case kScoreNoResource:
      return u"a resource could not be created";
    case kScoreTrap:
      return u"an arithmetic trap ended the operation";
    case kScoreUnscorable:
      return u"the document is of no kind that can be scored";
    case kScoreResolverFailed:
      return u"the source resolver failed";
    case kScoreItemStoreFailed:
      return u"a group or item of the item store could not be read";
    case kScoreBadOption:
      return u"the option code is unknown";
    case kScoreNoSymbol:
      return u"there is no symbol of that name";
    case kScoreStoredReadFailed:
      return u"the stored-forecast score cannot be read";
    case kScoreArimaReadFailed:
      return u"the ARIMAX score cannot be read or holds no usable model";
    case kScoreArimaFailed:
      return u"the ARIMA(X) forecast computation failed";
    case kScoreCombinationReadFailed:
      return u"the combination score cannot be read";
    case kScoreCombinationFailed:
      return u"the combination failed or its sources do not match";
    case kScoreUcmReadFailed:
      return u"the UCM score cannot be read";
    case kScoreUcmFailed:
      return u"the UCM forecast computation failed";
    case kScoreInputsWithoutArrays:
      return u"a model reports inputs without their names";
    default:
      return u"the operation failed";
  }
}

ExtensionHeader* scCreateExtension(HostServices* host, HostMessageSink* sink) {
  // Comes first because the score objects and the combination engine loader later fetch the host
  // through rtHost.
  if (host != nullptr) rtBindHost(host);
  ScoreModule* module = nullptr;
  try {
    module = new ScoreModule{};
  } catch (...) {
    rtReportStatus(sink, 4, static_cast<int32_t>(kHostStatusNoMemory));
    return nullptr;
  }
  // On failure the module is deleted directly and not through scExtDestroy, since there are no
  // objects, engine or XML support to give back yet.
  if (specInitXml(&module->xml, sink) != 0) {
    rtPrintMessage(sink, 4, u"VXBRINDLE: XML init failed", 0);
    delete module;
    return nullptr;
  }
  ExtensionHeader& h = module->header;
  h.magic = kScoreObjectMagic;
  h.name = "VXBRINDLE";
  h.interfaceVersion = rtInterfaceVersion;
  h.componentVersion = rtComponentVersion;
  h.destroy = scExtDestroy;
  // The block starts at the header's last word, which the next line fills with the module, and
  // runs on into the create member set after it.
  h.interfaceBlock = &h.engineData;
  h.engineData = module;
  module->create = scCreate;
  return &h;
}
