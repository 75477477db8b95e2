// Both directions of the stored model record's fields (see model_info_codec.h).
#include "procs/statespace/stored/model_info_codec.h"

namespace ssm {
namespace {

// Carries words, symbols, lists and optional arrays in the direction chosen at construction,
// passing them to the writer or the reader of the framing layer. Symbols cross the stream as
// names: symbolName supplies the text when writing, and findSymbol looks it up in the loaded
// program when reading. Optional values share one pattern, a presence word followed by the value
// if there is one.
int32_t symbolName(void*, const void* symbol, const char** name, int32_t* length) {
  const auto* s = static_cast<const SspExeSymbol*>(symbol);
  // A nameless symbol could not be found again.
  if (s->name == nullptr || s->length == 0) return -1;
  *name = s->name;
  *length = s->length;
  return 0;
}

// Returns null for a missing program or an empty name as well as for an unknown one; the reader
// turns each of these into a malformed stream.
void* findSymbol(void* program, const char* name, int32_t length) {
  auto* p = static_cast<KinbexProgram*>(program);
  if (p == nullptr || p->ops == nullptr || length <= 0) return nullptr;
  return p->ops->findSymbol(p, name, static_cast<uint16_t>(length), 0);
}

// No append routine is set here, because SspInfoCodec::list appends through the program's own
// operations.
SspSymbolNames namesOf(KinbexProgram* program) {
  SspSymbolNames names;
  names.program = program;
  names.nameOf = symbolName;
  names.find = findSymbol;
  return names;
}

}  // namespace

// The writer and the reader are built from names_, so names_ must stay declared ahead of them in
// the class.
SspInfoCodec::SspInfoCodec(ItemStoreStream* stream, KinbexProgram* program, HostPool* pool,
                           bool reading)
    : stream_(stream),
      program_(program),
      pool_(pool),
      reading_(reading),
      names_(namesOf(program)),
      writer_(stream, names_),
      reader_(stream, names_, pool) {}

int32_t SspInfoCodec::word(int32_t& value) {
  return reading_ ? reader_.i32(value) : sspStreamWrite(stream_, &value, 4);
}

int32_t SspInfoCodec::flag(bool& present) {
  int32_t w = present ? 1 : 0;
  if (!reading_) return writer_.presence(std::span<const int32_t>(&w, 1));
  const int32_t st = reader_.presence(std::span<int32_t>(&w, 1));
  present = w != 0;
  return st;
}

int32_t SspInfoCodec::name(SspExeSymbol*& symbol) {
  if (!reading_) return writer_.name(symbol);
  void* found = nullptr;
  const int32_t st = reader_.name(&found);
  symbol = static_cast<SspExeSymbol*>(found);
  return st;
}

int32_t SspInfoCodec::optionalName(SspExeSymbol*& symbol) {
  bool present = symbol != nullptr;
  if (const int32_t st = flag(present)) return st;
  if (!present) {
    symbol = nullptr;
    return 0;
  }
  return name(symbol);
}

// A negative count is written as 0. When reading, the count taken from the old list is overwritten
// by the stored one.
int32_t SspInfoCodec::list(SspExeList& list) {
  int32_t count = list.count > 0 ? list.count : 0;
  if (!reading_) {
    if (count > 0 && list.entries == nullptr) return kSspStoreMalformed;
    if (const int32_t st = word(count)) return st;
    for (int32_t i = 0; i < count; ++i)
      if (const int32_t st = writer_.name(list.entries[i])) return st;
    return 0;
  }
  list = SspExeList{};
  if (const int32_t st = word(count)) return st;
  if (count < 0) return kSspStoreMalformed;
  if (count == 0) return 0;
  // Every stored name takes at least its length word.
  if (!holds(count, 2) || program_ == nullptr || program_->ops == nullptr)
    return kSspStoreMalformed;
  for (int32_t i = 0; i < count; ++i) {
    SspExeSymbol* symbol = nullptr;
    if (const int32_t st = name(symbol)) return st;
    program_->ops->listAppend(program_, &list, symbol);
    // The append is judged by its effect: unless it added exactly one entry, the list would no
    // longer match its stored count.
    if (list.count != i + 1) return kSspStoreMalformed;
  }
  return 0;
}

// The word is written as 1 only for a positive count, so a present array under a count of 0 cannot
// come from this writer. An absent array reads back as null with status 0, and a caller that needs
// the values must test the pointer.
int32_t SspInfoCodec::doubles(double*& values, int64_t count) {
  bool present = values != nullptr && count > 0;
  if (const int32_t st = flag(present)) return st;
  if (!reading_) return present ? writer_.f64s(values, count) : 0;
  values = nullptr;
  if (!present) return 0;
  if (count <= 0) return kSspStoreMalformed;
  return reader_.f64s(&values, count);
}

// Same pattern as doubles, with 4-byte integers.
int32_t SspInfoCodec::ints(int32_t*& values, int64_t count) {
  bool present = values != nullptr && count > 0;
  if (const int32_t st = flag(present)) return st;
  if (!reading_) return present ? writer_.i32s(values, count) : 0;
  values = nullptr;
  if (!present) return 0;
  if (count <= 0) return kSspStoreMalformed;
  return reader_.i32s(&values, count);
}

}  // namespace ssm
