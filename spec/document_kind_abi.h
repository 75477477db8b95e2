// The kinds of the XML documents the system exchanges, and their detection for callers outside
// the spec library (the command line), which hold no parser of their own.
#pragma once

#include <cstdint>

extern "C" {

enum SpecKind : int32_t {
  kSpecKindUnknown = 0,
  kSpecKindModelSelection = 1,
  kSpecKindArimax = 2,
  kSpecKindUcm = 3,
  kSpecKindEsm = 4,
  kSpecKindIdm = 5,
  kSpecKindExt = 6,
  kSpecKindArimaxScore = 7,
  kSpecKindUcmScore = 8,
  kSpecKindEsmScore = 9,
  kSpecKindIdmScore = 10,
  kSpecKindExtScore = 11,
  kSpecKindInactive = 19,  // set by the spec service for a member named "_INACTIVE_"
  kSpecKindModelCombination = 20,
  kSpecKindStoredArimaxScore = 21,  // the item store's XMLIS wrapper with its content
  kSpecKindStoredUcmScore = 22,
  kSpecKindStoredEsmScore = 23,
  kSpecKindStoredIdmScore = 24,
  kSpecKindStoredExtScore = 25,
  kSpecKindStoredCombinationScore = 26,
  kSpecKindStoredDiagnosisSpec = 27,
  kSpecKindStoredServiceScore = 28,
};

// The kind of a document (its text in `encoding`, `textBytes` bytes) from its first recognised
// element, as specDetectDocument gives it; opens and releases the host's parser for the call
// (the runtime must be bound to the host). 0 when nothing is recognised or no parser is had.
int32_t specDetectDocumentText(int32_t encoding, const void* text, int64_t textBytes);

}  // extern "C"
