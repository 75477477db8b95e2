// The framing of the stored model record "ModelInfo_S": fixed-size record images described by
// type maps (written field by field, so pointer fields and padding are stored as zeros and
// never read back), counted arrays whose counts come from fields already read, presence words,
// and program symbols stored by name and found again in the loaded program. The record field
// lists of the run model use these pieces; the executor is reached through SspSymbolNames.
// Every count is checked against the bytes that remain before anything is allocated.
#pragma once

#include <cstdint>
#include <span>

#include "tidemark/host/abi.h"
#include "tidemark/host/vxmarrow_abi.h"

namespace ssm {

// A list of symbols in the executor's layout (24 bytes): a count, a second word, the entries.
// Named apart from the compiler's SspSymbolList, which the run model's headers bring in.
struct SspNameList {
  int32_t count;
  int32_t second;
  void** entries;
  void* reserved;
};

// What the framing needs of the program executor: a symbol's name, a symbol found by name in
// the loaded program (null when it has none), and a symbol appended to a list.
struct SspSymbolNames {
  void* program = nullptr;
  int32_t (*nameOf)(void* program, const void* symbol, const char** name,
                    int32_t* length) = nullptr;
  void* (*find)(void* program, const char* name, int32_t length) = nullptr;
  int32_t (*append)(void* program, SspNameList* list, void* symbol) = nullptr;
};

// The longest stored symbol name, in bytes.
inline constexpr int32_t kSspNameLimit = 32;

// One entry of a record's type map: `count` fields of a kind from byte `offset`.
enum class SspField : uint8_t { I32, I16, F64, Pointer, Byte, List, Text, WideText };
struct SspFieldRun {
  int32_t offset;
  SspField kind;
  int32_t count;  // fields; for Text the byte capacity N (u16 length and N bytes), for WideText
                  // the UTF-16 units
};

// Bytes of one run of the map.
int64_t sspFieldRunBytes(const SspFieldRun& run);

class SspInfoWriter {
 public:
  SspInfoWriter(ItemStoreStream* stream, const SspSymbolNames& names)
      : stream_(stream), names_(names) {}
  // The record's image of `size` bytes: the fields of the map, everything else zero.
  int32_t image(const void* record, int32_t size, std::span<const SspFieldRun> map);
  int32_t name(const void* symbol);
  int32_t list(const SspNameList& list);
  int32_t guardedList(const SspNameList& list);  // i32 presence (its count), then the list
  int32_t presence(std::span<const int32_t> words);
  int32_t i32s(const int32_t* values, int64_t count);
  int32_t f64s(const double* values, int64_t count);

 private:
  ItemStoreStream* stream_;
  const SspSymbolNames& names_;
};

class SspInfoReader {
 public:
  SspInfoReader(ItemStoreStream* stream, const SspSymbolNames& names, HostPool* pool)
      : stream_(stream), names_(names), pool_(pool) {}
  // Reads an image into the record: the fields of the map are taken; the pointer fields of the
  // map become null; bytes outside the map are left as they were. An image with a non-zero
  // byte outside its value fields is refused (-1): it is not one the writer made.
  int32_t image(void* record, int32_t size, std::span<const SspFieldRun> map);
  // A stored name found in the loaded program: -1 for a length above 32 or an unknown name.
  int32_t name(void** symbol);
  // A list of stored names: cleared, then each found symbol appended in stream order.
  int32_t list(SspNameList& list);
  int32_t guardedList(SspNameList& list);
  // Presence words, each 0 or 1 (anything else: -1).
  int32_t presence(std::span<int32_t> words);
  // `count` values into a new array from the pool (null for a count of 0 or less).
  int32_t i32s(int32_t** values, int64_t count);
  int32_t f64s(double** values, int64_t count);
  // A plain value into place.
  int32_t i32(int32_t& value);

 private:
  ItemStoreStream* stream_;
  const SspSymbolNames& names_;
  HostPool* pool_;
};

}  // namespace ssm
