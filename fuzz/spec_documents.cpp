// Document-kind detection followed by the reader of the kind it found, for text in UTF-8, in
// UTF-16 converted from the input, and in UTF-16 as the raw input bytes. Every record read must
// go back to the pool whole.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "spec/arimax_spec.h"
#include "spec/esm_spec.h"
#include "spec/ext_spec.h"
#include "spec/idm_spec.h"
#include "spec/model_selection.h"
#include "spec/spec_records.h"
#include "spec/ucm_spec.h"
#include "spec/xml_support.h"

namespace {

constexpr int32_t kUtf16 = 25;
constexpr int32_t kUtf8 = 62;

const XmlSupport& support() {
  static XmlSupport made = [] {
    fuzz::theHost();
    XmlSupport s{};
    if (specInitXml(&s, nullptr) != 0) std::abort();
    return s;
  }();
  return made;
}

template <typename Record>
void readAndFree(int32_t (*reader)(const XmlSupport*, HostPool*, int32_t, const void*, int64_t,
                                   Record**, HostMessageSink*),
                 void (*release)(Record*), HostPool* pool, int32_t encoding, const void* text,
                 int64_t bytes) {
  Record* record = nullptr;
  if (reader(&support(), pool, encoding, text, bytes, &record, nullptr) == 0) {
    if (record == nullptr) std::abort();  // success must hand out a record
    release(record);
  } else if (record != nullptr) {
    std::abort();  // a failed read must store nothing
  }
}

void readDocument(int32_t encoding, const void* text, int64_t bytes, int32_t seasonLength) {
  fuzz::CountingPool counting;
  HostPool* pool = counting.pool();
  const int32_t kind = specDetectDocument(&support(), encoding, text, bytes);
  switch (kind) {
    case kSpecKindModelSelection:
    case kSpecKindModelCombination: {
      ModelSelection list{};
      if (specReadSelectionList(&support(), pool, encoding, text, bytes, &list) == 0)
        specFreeSelectionList(&list);
      break;
    }
    case kSpecKindArimax: {
      ArimaxSpecRecord* record = nullptr;
      if (specReadArimaxSpec(&support(), pool, encoding, text, bytes, seasonLength, &record) == 0)
        specFreeArimaxSpec(record);
      break;
    }
    case kSpecKindUcm:
      readAndFree(specReadUcmSpec, specFreeUcmSpec, pool, encoding, text, bytes);
      break;
    case kSpecKindEsm:
      readAndFree(specReadEsmSpec, specFreeEsmSpec, pool, encoding, text, bytes);
      break;
    case kSpecKindIdm:
      readAndFree(specReadIdmSpec, specFreeIdmSpec, pool, encoding, text, bytes);
      break;
    case kSpecKindExt:
      readAndFree(specReadExtSpec, specFreeExtSpec, pool, encoding, text, bytes);
      break;
    default:
      break;  // score documents and the item store's wrapper: detection only
  }
  counting.finish("spec document");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t selector = 0;
  if (!fuzz::takeSelector(data, size, selector)) return 0;
  const int32_t seasonLength = (selector >> 2) % 53;  // 0 to 52, as the callers pass them
  switch (selector & 3) {
    case 0:
    case 3:
      readDocument(kUtf8, data, static_cast<int64_t>(size), seasonLength);
      break;
    case 1: {
      const std::u16string units =
          host::toUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
      readDocument(kUtf16, units.data(), static_cast<int64_t>(units.size() * 2), seasonLength);
      break;
    }
    default: {
      const std::u16string units = fuzz::unitsOf(data, size);
      readDocument(kUtf16, units.data(), static_cast<int64_t>(units.size() * 2), seasonLength);
      break;
    }
  }
  return 0;
}
