// The grammar descriptor of a procedure: the 328-byte record through which a procedure hands
// its grammar tables to a host statement parser that is driven by binary tables. It is built
// from the procedure's readable grammar: the sorted keyword list with its offsets, token
// numbers and token classes (tables 9 to 12) and the header's counts. The parse tables of a
// table-driven parser (tables 1 to 8 and 13 to 15) have no source here: this host parses by
// recursive descent over the readable grammar, so their pointers are null and their counts 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tidemark/host/layout_pins.h"
#include "tidemark/host/procedure_abi.h"

namespace procs {

struct GrammarDescriptor {
  uint16_t one;              // 1
  uint16_t keywordsPlusOne;  // keyword entries (end mark included) plus one
  uint16_t keywords;         // keyword entries, end mark included
  uint16_t table4Count;      // 16-bit entries of table 4
  const void* tables[15];    // table k at offset 8k
  uint16_t word127;          // 127
  uint16_t word63;           // 63
  uint16_t table15Count;     // 16-bit entries of table 15
  uint16_t reserved134;
  void* firstCallback;   // filled by the grammar hand-off when null
  void* secondCallback;  // filled by the grammar hand-off when null
  uint8_t reserved152[40];
  uint32_t word19;  // 19
  uint8_t reserved196[52];
  void* grammarContext;  // filled by the grammar hand-off when null
  uint8_t reserved256[64];
  uint64_t zero;
};
TM_PIN_OFFSET(GrammarDescriptor, tables, 8);
TM_PIN_OFFSET(GrammarDescriptor, word127, 128);
TM_PIN_OFFSET(GrammarDescriptor, table15Count, 132);
TM_PIN_OFFSET(GrammarDescriptor, firstCallback, 136);
TM_PIN_OFFSET(GrammarDescriptor, secondCallback, 144);
TM_PIN_OFFSET(GrammarDescriptor, word19, 192);
TM_PIN_OFFSET(GrammarDescriptor, grammarContext, 248);
TM_PIN_OFFSET(GrammarDescriptor, zero, 320);
TM_PIN_SIZE(GrammarDescriptor, 328);

// The keyword tables: the token classes and punctuation (tokens 1 to 26), then every keyword
// of the grammar in byte order, then the end mark "$$$" (table 9: length byte and characters,
// a zero byte after the end mark, padded with zeros to a multiple of 32 bytes).
struct GrammarImage {
  GrammarDescriptor descriptor{};
  std::vector<uint8_t> keywordList;      // table 9
  std::vector<uint16_t> keywordOffsets;  // table 10: byte offset of entry i in table 9
  std::vector<uint16_t> tokenNumbers;    // table 11: entry i has token i + 1
  std::vector<uint8_t> tokenClasses;     // table 12: 50 value classes, 127 end mark, else 10
  std::vector<std::string> keywords;     // the entries as text, in table order
};

inline constexpr int kGrammarFixedTokens = 26;

// Builds the descriptor and its keyword tables from the grammar into `image` (which owns them;
// the descriptor points into it, so the image must not move afterwards).
void procBuildGrammarDescriptor(const ProcGrammar& grammar, GrammarImage& image);

}  // namespace procs
