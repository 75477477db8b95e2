// Tests of the shared keyword and code tables: every table reads back the same way in both
// directions, and a loader's type code has the byte layout the spec node and the model manager
// read (the manager decodes the same eight bytes as the start of a model code).
#include "spec/keyword_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "spec/spec_records.h"

namespace {

std::string narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

TEST(KeywordTables, EveryRowReadsBackBothWays) {
  const struct {
    const char* table;
    std::span<const SpecKeywordCode> rows;
    std::u16string_view (*name)(int32_t);
  } tables[] = {
      {"statistics", specStatisticKeywords(), specStatisticName},
      {"transforms", specTransformKeywords(), specTransformName},
      {"back-transforms", specBackTransformKeywords(), specBackTransformName},
      {"document roots", specDocumentRoots(), specDocumentRootName},
  };
  for (const auto& table : tables) {
    for (const SpecKeywordCode& row : table.rows) {
      SCOPED_TRACE(std::string(table.table) + " " + narrow(row.keyword));
      EXPECT_EQ(table.name(row.code), row.keyword);
    }
    EXPECT_TRUE(table.name(-7).empty()) << table.table;
  }
  for (const SpecKeywordCode& row : specStatisticKeywords())
    EXPECT_EQ(specStatisticCode(row.keyword, -1), row.code) << narrow(row.keyword);
  for (const SpecKeywordCode& row : specTransformKeywords())
    EXPECT_EQ(specTransformCode(row.keyword, -1), row.code) << narrow(row.keyword);
  // One spelling each: the other forms are not keywords, and the exact lookups see case.
  const std::u16string_view notStatistics[] = {u"ADJRSQ", u"AdJ_RSQ", u"RMSE ", u""};
  for (std::u16string_view text : notStatistics)
    EXPECT_EQ(specStatisticCode(text, -1), -1) << narrow(text);
  EXPECT_EQ(specTransformCode(u"log", -1), -1);
  EXPECT_EQ(specStatisticName(11), u"ADJ_RSQ");
}

uint64_t typeCode(char character) {
  const unsigned char bytes[8] = {'S', 'P', static_cast<unsigned char>(character)};
  uint64_t code = 0;
  std::memcpy(&code, bytes, sizeof bytes);
  return code;
}

TEST(KeywordTables, LoaderTypeCodesNameTheirKinds) {
  // What a loader gives each kind it serves; every other kind has no code.
  const std::pair<int32_t, char> given[] = {
      {kSpecKindModelSelection, '1'},
      {kSpecKindArimax, 'D'},
      {kSpecKindUcm, 'H'},
      {kSpecKindEsm, '4'},
      {kSpecKindIdm, 'C'},
      {kSpecKindExt, '6'},
      {kSpecKindModelCombination, 'I'},
  };
  for (const auto& [kind, character] : given) {
    EXPECT_EQ(specLoaderTypeCode(kind), typeCode(character)) << kind;
    EXPECT_EQ(specKindOfTypeCode(typeCode(character)), kind) << character;
  }
  for (int32_t kind : {0, int32_t{kSpecKindArimaxScore}, int32_t{kSpecKindStoredUcmScore}, 99})
    EXPECT_EQ(specLoaderTypeCode(kind), 0u) << kind;
  // The characters that also name a kind, and some that name none.
  const std::pair<char, int32_t> read[] = {
      {'2', kSpecKindArimax},  {'3', kSpecKindUcm},     {'5', kSpecKindIdm},
      {'E', kSpecKindArimax},  {'F', kSpecKindArimax},  {'G', kSpecKindArimax},
      {'0', kSpecKindUnknown}, {'7', kSpecKindUnknown}, {'B', kSpecKindUnknown},
      {'J', kSpecKindUnknown}, {'d', kSpecKindUnknown}, {'\0', kSpecKindUnknown},
  };
  for (const auto& [character, kind] : read)
    EXPECT_EQ(specKindOfTypeCode(typeCode(character)), kind) << int(character);
}

}  // namespace
