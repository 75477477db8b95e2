// The keyword and code tables of spec/keyword_tables.h and their lookups in both directions.
// Each table is written once here; readers, writers and the command line share it, so a word
// can only be spelt one way.
#include "spec/keyword_tables.h"

#include <cstring>
#include <iterator>

#include "spec/spec_records.h"

namespace {

// Selection-statistic keywords in the order the diagnosis lists them (not the order of codes).
constexpr SpecKeywordCode kStatistics[] = {
    {u"SSE", 1},      {u"MSE", 2},      {u"RMSE", 3},       {u"UMSE", 4},     {u"URMSE", 5},
    {u"RSQUARE", 10}, {u"ADJ_RSQ", 11}, {u"A_ADJ_RSQ", 12}, {u"RW_RSQ", 13},  {u"AIC", 20},
    {u"AICC", 23},    {u"SBC", 21},     {u"APC", 22},       {u"MINERR", 30},  {u"MAXERR", 31},
    {u"ME", 32},      {u"MAE", 33},     {u"MINPE", 40},     {u"MAXPE", 41},   {u"MPE", 42},
    {u"MAPE", 43},    {u"MDAPE", 44},   {u"GMAPE", 45},     {u"MINSPE", 50},  {u"MAXSPE", 51},
    {u"MSPE", 52},    {u"SMAPE", 53},   {u"MDASPE", 54},    {u"MINRE", 60},   {u"MAXRE", 61},
    {u"MRE", 62},     {u"MRAE", 63},    {u"MDRAE", 64},     {u"GMRAE", 65},   {u"MINPPE", 70},
    {u"MAXPPE", 71},  {u"MPPE", 72},    {u"MAPPE", 73},     {u"MDAPPE", 74},  {u"GMAPPE", 75},
    {u"GMASPE", 55},  {u"MASE", 85},    {u"MINAPES", 80},   {u"MAXAPES", 81}, {u"MAPES", 82},
    {u"MDAPES", 83},  {u"GMAPES", 84},
};
// The build stops when a row is lost or added by accident; a deliberate change to the list has to
// change this count too.
static_assert(std::size(kStatistics) == 47);

constexpr SpecKeywordCode kTransforms[] = {
    {u"NONE", kSpecTransformNone},     {u"LOG", kSpecTransformLog},
    {u"SQRT", kSpecTransformSqrt},     {u"LOGIT", kSpecTransformLogit},
    {u"BOXCOX", kSpecTransformBoxCox}, {u"AUTO", kSpecTransformAuto},
};

constexpr SpecKeywordCode kBackTransforms[] = {
    {u"NONE", kSpecBackNone},
    {u"INVERSE", kSpecBackInverse},
    {u"MEAN", kSpecBackMean},
    {u"MEDIAN", kSpecBackMedian},
};

constexpr SpecKeywordCode kDocumentRoots[] = {
    {u"ModelSelection", kSpecKindModelSelection},
    {u"ARIMAXSpec", kSpecKindArimax},
    {u"UCMSpec", kSpecKindUcm},
    {u"ESMSpec", kSpecKindEsm},
    {u"IDMSpec", kSpecKindIdm},
    {u"EXTSpec", kSpecKindExt},
    {u"ARIMAXScore", kSpecKindArimaxScore},
    {u"UCMScore", kSpecKindUcmScore},
    {u"ESMScore", kSpecKindEsmScore},
    {u"IDMScore", kSpecKindIdmScore},
    {u"EXTScore", kSpecKindExtScore},
    {u"ModelCombination", kSpecKindModelCombination},
};

// Five score names here also stand in kDocumentRoots under other kinds: `ARIMAXScore` is
// kSpecKindArimaxScore there and kSpecKindStoredArimaxScore here. A name alone therefore does not
// settle the kind, and the two tables cannot be merged.
constexpr SpecKeywordCode kStoredContents[] = {
    {u"ARIMAXScore", kSpecKindStoredArimaxScore},   {u"UCMScore", kSpecKindStoredUcmScore},
    {u"ESMScore", kSpecKindStoredEsmScore},         {u"IDMScore", kSpecKindStoredIdmScore},
    {u"EXTScore", kSpecKindStoredExtScore},         {u"CSLScore", kSpecKindStoredCombinationScore},
    {u"MRLDiagSpec", kSpecKindStoredDiagnosisSpec}, {u"ZOLMScore", kSpecKindStoredServiceScore},
};

// The loader's kind characters. The first row of a kind is the character a loader gives it;
// the later rows are further characters that name the same kind.
struct TypeCharacter {
  unsigned char character;
  int32_t kind;
};
// Both lookups take the first match, so a new alias belongs below the existing row of its kind,
// and a character may appear only once or its later row is never reached.
constexpr TypeCharacter kTypeCharacters[] = {
    {'1', kSpecKindModelSelection},
    {'D', kSpecKindArimax},
    {'H', kSpecKindUcm},
    {'4', kSpecKindEsm},
    {'C', kSpecKindIdm},
    {'6', kSpecKindExt},
    {'I', kSpecKindModelCombination},
    {'2', kSpecKindArimax},
    {'E', kSpecKindArimax},
    {'F', kSpecKindArimax},
    {'G', kSpecKindArimax},
    {'3', kSpecKindUcm},
    {'5', kSpecKindIdm},
};

// An unlisted code gives an empty view. A found keyword views a string literal, so it stays valid
// for the whole run.
std::u16string_view nameOf(std::span<const SpecKeywordCode> table, int32_t code) {
  for (const SpecKeywordCode& row : table)
    if (row.code == code) return row.keyword;
  return {};
}

// The comparison is exact, in case and in blanks: with kStatistics, `RMSE` gives 3, while `rmse`
// or `RMSE` with a trailing blank gives `other`.
int32_t exactCodeOf(std::span<const SpecKeywordCode> table, std::u16string_view name,
                    int32_t other) {
  for (const SpecKeywordCode& row : table)
    if (row.keyword == name) return row.code;
  return other;
}

}  // namespace

// A row's position is not its code: AICC (23) stands before SBC (21). Search by the code field
// instead of indexing with it.
std::span<const SpecKeywordCode> specStatisticKeywords() { return kStatistics; }
std::u16string_view specStatisticName(int32_t code) { return nameOf(kStatistics, code); }
int32_t specStatisticCode(std::u16string_view name, int32_t other) {
  return exactCodeOf(kStatistics, name, other);
}

std::span<const SpecKeywordCode> specTransformKeywords() { return kTransforms; }
std::span<const SpecKeywordCode> specBackTransformKeywords() { return kBackTransforms; }
std::u16string_view specTransformName(int32_t code) { return nameOf(kTransforms, code); }
std::u16string_view specBackTransformName(int32_t code) { return nameOf(kBackTransforms, code); }
// NONE is a listed word with a code of its own, so a caller that must tell it from an unknown word
// needs an `other` that no row uses.
int32_t specTransformCode(std::u16string_view name, int32_t other) {
  return exactCodeOf(kTransforms, name, other);
}

std::span<const SpecKeywordCode> specDocumentRoots() { return kDocumentRoots; }
std::span<const SpecKeywordCode> specStoredContents() { return kStoredContents; }
std::u16string_view specDocumentRootName(int32_t kind) { return nameOf(kDocumentRoots, kind); }

// Kinds without a loader character, such as the score kinds, give 0. No real code can be 0, since
// its first bytes are always `S` and `P`.
uint64_t specLoaderTypeCode(int32_t kind) {
  for (const TypeCharacter& row : kTypeCharacters) {
    if (row.kind != kind) continue;
    // The initializer leaves the last five bytes zero, so equal kinds give equal integers.
    const unsigned char bytes[8] = {'S', 'P', row.character};
    uint64_t code = 0;
    // Copying keeps the characters in memory order, so the integer depends on byte order:
    // kSpecKindModelSelection, `SP1`, is 0x315053 on a little-endian machine.
    std::memcpy(&code, bytes, sizeof bytes);
    return code;
  }
  return 0;
}

// Several characters share a kind, so going there and back may change the code: `SPE` reads as
// kSpecKindArimax, for which specLoaderTypeCode gives `SPD`.
int32_t specKindOfTypeCode(uint64_t typeCode) {
  unsigned char bytes[8];
  std::memcpy(bytes, &typeCode, sizeof bytes);
  // The third byte alone decides; the others are not compared. A code of 0 has a zero byte there,
  // matches no row and gives kSpecKindUnknown.
  for (const TypeCharacter& row : kTypeCharacters)
    if (row.character == bytes[2]) return row.kind;
  return kSpecKindUnknown;
}
