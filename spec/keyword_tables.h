// The system's keyword and code tables, each read both ways: statistics of fit, transforms and
// their back-transform options, document kinds by root element (and an item store's content),
// and the type codes a document loader hands with a document. The readers, the spec writers,
// the model manager, the score evaluator and the command line all look words up here.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// A row of a keyword table: the keyword and its code.
struct SpecKeywordCode {
  std::u16string_view keyword;
  int32_t code;
};

// The statistic-of-fit keywords (codes as the fit statistics number them), in the order the
// diagnosis lists them; the name of a code (empty when unknown); the code of a name (compared
// exactly; `other` when no row has it).
std::span<const SpecKeywordCode> specStatisticKeywords();
std::u16string_view specStatisticName(int32_t code);
int32_t specStatisticCode(std::u16string_view name, int32_t other);

// Transform names ("NONE", "LOG", "SQRT", "LOGIT", "BOXCOX", "AUTO") and back-transform option
// names ("NONE", "INVERSE", "MEAN", "MEDIAN"); the name of a code (empty when unknown); the
// code of a transform name compared exactly (`other` when no row has it).
std::span<const SpecKeywordCode> specTransformKeywords();
std::span<const SpecKeywordCode> specBackTransformKeywords();
std::u16string_view specTransformName(int32_t code);
std::u16string_view specBackTransformName(int32_t code);
int32_t specTransformCode(std::u16string_view name, int32_t other);

// The root elements that decide a document's kind, the contents of an item store's wrapper by
// the kind they give, and the root element of a kind (empty for a kind without one).
std::span<const SpecKeywordCode> specDocumentRoots();
std::span<const SpecKeywordCode> specStoredContents();
std::u16string_view specDocumentRootName(int32_t kind);

// A loader's type code: eight bytes "SP", the kind's character, then zeros. The code a loader
// gives a document of a kind (0 for a kind a loader does not serve), and the kind the third
// byte of a code names (0 when it names none).
uint64_t specLoaderTypeCode(int32_t kind);
int32_t specKindOfTypeCode(uint64_t typeCode);
