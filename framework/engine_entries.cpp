// The shared extension and interface-block entries of the forecasting engines.
#include "framework/engine_entries.h"

#include <atomic>
#include <string_view>

#include "framework/status_trace.h"
#include "runtime/messages.h"
#include "runtime/pool_array.h"

namespace {

const MoEngineDescription* descriptionOf(ExtensionHeader* header) {
  const MoEngineModule* module = moEngineModule(header);
  return module != nullptr ? module->description : nullptr;
}

// Where the reader reports what it refuses or skips: the caller's sink when it asked for
// reports.
HostMessageSink* readerSink(const CreateSettings* settings) {
  return settings != nullptr && settings->reportStatuses != 0 ? settings->sink : nullptr;
}

// Reads spec text and checks its kind: 0 with the record, -17 (does not parse) or -14.
int32_t readRecord(const MoEngineDescription& engine, const XmlSupport* parser, HostPool* pool,
                   int32_t encoding, const void* text, int64_t bytes, int32_t seasonLength,
                   SpecHeader** record, HostMessageSink* sink) {
  *record = nullptr;
  if (engine.readSpec(parser, pool, encoding, text, bytes, seasonLength, record, sink) != 0 ||
      *record == nullptr) {
    *record = nullptr;
    return kMoSpecParseFailed;
  }
  if ((*record)->kind != engine.specKind) {
    engine.freeSpec(*record);
    *record = nullptr;
    return kMoWrongSpecKind;
  }
  return 0;
}

// A new object given the record's specification; null after a traced failure.
ModelObject* objectOf(ExtensionHeader* header, const MoEngineDescription& engine,
                      const SpecHeader& record, const CreateSettings* settings) {
  ModelObject* object = engine.createObject(header, settings);
  if (object == nullptr) return nullptr;
  const int32_t status = engine.adoptSpec(object, &record);
  if (status != 0) {
    engine.destroyObject(object, 0, 0, 0);
    moTraceStatusExt(header, settings, status, engine.objectSource, __LINE__);
    return nullptr;
  }
  return object;
}

// A new object of spec text in the encoding (`bytes` bytes); null after a traced failure.
ModelObject* objectOfText(ExtensionHeader* header, const MoEngineDescription& engine,
                          const XmlSupport* parser, int32_t encoding, const void* text,
                          int64_t bytes, const CreateSettings* settings) {
  SpecHeader* record = nullptr;
  const int32_t status = readRecord(engine, parser, moExtFramework(header)->pool, encoding, text,
                                    bytes, settings->seasonLength, &record, readerSink(settings));
  if (status != 0) {
    moTraceStatusExt(header, settings, status, engine.objectSource, __LINE__);
    return nullptr;
  }
  ModelObject* object = objectOf(header, engine, *record, settings);
  engine.freeSpec(record);  // the object keeps its own copy
  return object;
}

constexpr int32_t kLockExclusive = 1;
constexpr int32_t kLockWait = 1;
// Season lengths whose built-in record is kept; others are read for every object.
constexpr int32_t kKeptDefaultSpecs = 16;

// The kept record of the season length, if any, and whether no more lengths may be kept.
struct KeptLookup {
  const SpecHeader* record = nullptr;
  bool full = false;
};

KeptLookup lookUpKept(MoEngineModule& module, int32_t seasonLength) {
  int32_t count = 0;
  for (const MoDefaultSpec* kept = std::atomic_ref(module.defaultSpecs).load(); kept != nullptr;
       kept = kept->next, ++count)
    if (kept->seasonLength == seasonLength) return {kept->record, false};
  return {nullptr, count >= kKeptDefaultSpecs};
}

// The built-in specification for the season length, read once per extension and kept with it:
// every object of the default then starts from the same record instead of parsing the text
// again. Null when it cannot be read (the caller then reads it and reports why) or when no more
// season lengths are kept.
const SpecHeader* keptDefaultSpec(ExtensionHeader* header, const MoEngineDescription& engine,
                                  const XmlSupport* parser, int32_t seasonLength) {
  auto* module = const_cast<MoEngineModule*>(moEngineModule(header));
  EngineFrameworkData* fw = moExtFramework(header);
  if (module == nullptr || fw == nullptr) return nullptr;
  if (const KeptLookup first = lookUpKept(*module, seasonLength); first.record || first.full)
    return first.record;
  if (fw->lock == nullptr || fw->lock->acquire(fw->lock, kLockExclusive, kLockWait) != 0)
    return nullptr;
  const KeptLookup again = lookUpKept(*module, seasonLength);
  const SpecHeader* found = again.record;
  if (found == nullptr && !again.full) {
    const std::string_view text(engine.defaultSpecText);
    SpecHeader* record = nullptr;
    auto* kept = rtPoolArray<MoDefaultSpec>(fw->pool, 1);
    if (kept != nullptr &&
        readRecord(engine, parser, fw->pool, kEncodingUtf8, text.data(),
                   static_cast<int64_t>(text.size()), seasonLength, &record, nullptr) == 0) {
      *kept = {seasonLength, record, module->defaultSpecs};
      std::atomic_ref(module->defaultSpecs).store(kept);
      found = record;
    } else if (kept != nullptr) {
      fw->pool->free(fw->pool, kept);
    }
  }
  fw->lock->unlock(fw->lock);
  return found;
}

}  // namespace

const MoEngineModule* moEngineModule(ExtensionHeader* header) {
  if (moExtFramework(header) == nullptr) return nullptr;
  return static_cast<const MoEngineModule*>(header->engineData);
}

extern "C" ExtensionHeader* moCreateEngineExtension(HostServices* host, HostMessageSink* sink,
                                                    const MoEngineDescription* description) {
  ExtensionHeader* header = nullptr;
  if (moExtCreate(host, sink, sizeof(ExtensionHeader), description->version,
                  description->moduleName, &header) != 0) {
    return nullptr;
  }
  HostPool* pool = moExtFramework(header)->pool;
  auto* module = rtPoolArray<MoEngineModule>(pool, 1);
  double* weights = rtPoolArray<double>(pool, description->normalWeightCount);
  if (module == nullptr || weights == nullptr) {
    if (sink != nullptr) {
      rtReportStatus(sink, kMoSeverityError, static_cast<int32_t>(kHostStatusNoMemory));
    }
    moExtDestroy(header);
    return nullptr;
  }
  description->fillNormalWeights(weights);
  module->description = description;
  module->normalWeights = weights;
  header->engineData = module;
  auto* block = static_cast<EngineInterfaceBlock*>(header->interfaceBlock);
  block->createFromText = moEngineCreateFromText;
  block->createFromSpec = moEngineCreateFromSpec;
  block->parseSpec = moEngineParseSpec;
  header->destroy = moExtDestroy;
  return header;
}

extern "C" int32_t moEngineParseSpec(ExtensionHeader* header, int32_t encoding, const void* text,
                                     int64_t length, const CreateSettings* settings, void** out) {
  try {
    if (out != nullptr) *out = nullptr;
    const MoEngineDescription* engine = descriptionOf(header);
    if (engine == nullptr) return kMoBadArgument;
    const XmlSupport* parser = moExtGetParser(header);
    if (parser == nullptr) {
      return moTraceStatusExt(header, settings, kMoNoService, engine->parseSource, __LINE__);
    }
    if (out == nullptr) {
      return moTraceStatusExt(header, settings, kMoBadArgument, engine->parseSource, __LINE__);
    }
    if (encoding < 0) encoding = moDefaultEncoding();
    const int32_t seasonLength = settings != nullptr ? settings->seasonLength : 0;
    SpecHeader* record = nullptr;
    const int32_t status = readRecord(*engine, parser, moExtFramework(header)->pool, encoding, text,
                                      length, seasonLength, &record, readerSink(settings));
    if (status != 0) {
      return moTraceStatusExt(header, settings, status, engine->parseSource, __LINE__);
    }
    *out = record;
    return 0;
  } catch (...) {
    return kMoNoMemory;
  }
}

extern "C" ModelObject* moEngineCreateFromText(ExtensionHeader* header, int32_t encoding,
                                               const void* text, int64_t length,
                                               const CreateSettings* settings) {
  try {
    const MoEngineDescription* engine = descriptionOf(header);
    const XmlSupport* parser = moExtGetParser(header);
    if (engine == nullptr || parser == nullptr || text == nullptr || length < 0) return nullptr;
    if (encoding < 0) encoding = moDefaultEncoding();
    CreateSettings copied{};
    moCopyCreateSettings(&copied, settings, encoding);
    const int64_t bytes = encoding == kEncodingUtf16 ? 2 * length : length;
    return objectOfText(header, *engine, parser, encoding, text, bytes, &copied);
  } catch (...) {
    return nullptr;
  }
}

extern "C" ModelObject* moEngineCreateFromSpec(ExtensionHeader* header, const void* spec,
                                               const CreateSettings* settings) {
  try {
    const MoEngineDescription* engine = descriptionOf(header);
    if (engine == nullptr) return nullptr;
    const auto* record = static_cast<const SpecHeader*>(spec);
    if (record != nullptr && record->kind != engine->specKind) {
      moTraceStatusExt(header, settings, kMoBadArgument, engine->objectSource, __LINE__);
      return nullptr;
    }
    CreateSettings copied{};
    moCopyCreateSettings(&copied, settings, moDefaultEncoding());
    if (record != nullptr) return objectOf(header, *engine, *record, &copied);
    const XmlSupport* parser = moExtGetParser(header);
    if (parser == nullptr) return nullptr;
    // Without reports of what the reader skips, the kept record serves; with them, the text is
    // read for this object so that its reports go to this caller.
    if (copied.reportStatuses == 0) {
      if (const SpecHeader* kept = keptDefaultSpec(header, *engine, parser, copied.seasonLength))
        return objectOf(header, *engine, *kept, &copied);
    }
    const std::string_view text(engine->defaultSpecText);
    return objectOfText(header, *engine, parser, kEncodingUtf8, text.data(),
                        static_cast<int64_t>(text.size()), &copied);
  } catch (...) {
    return nullptr;
  }
}
