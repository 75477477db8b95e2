// One walk over a record for both directions of "ModelInfo_S": each operation writes the
// field when writing and restores it when reading, so that the writer and the reader of a
// record are the same code and cannot drift apart. Optional arrays travel behind a presence
// word with their count taken from a field already written or read; program symbols travel by
// name and lists as counted names. The reader checks counts against the bytes that remain
// before it allocates, and allocates from the run's parse pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "procs/statespace/stored/model_info_framing.h"
#include "procs/statespace/model/run_model.h"
#include "procs/statespace/stored/scoring_stream.h"
#include "runtime/pool_array.h"

namespace ssm {

// An entry of a record's type map by member name.
#define SSP_FIELD(Type, member, kind, count) \
  ::ssm::SspFieldRun { static_cast<int32_t>(offsetof(Type, member)), ::ssm::SspField::kind, count }

class SspInfoCodec {
 public:
  SspInfoCodec(ItemStoreStream* stream, KinbexProgram* program, HostPool* pool, bool reading);

  bool reading() const { return reading_; }
  HostPool* pool() const { return pool_; }
  KinbexProgram* program() const { return program_; }

  // The record's value fields as an image of its full size.
  template <class T>
  int32_t image(T& record, std::span<const SspFieldRun> map) {
    return reading_ ? reader_.image(&record, static_cast<int32_t>(sizeof(T)), map)
                    : writer_.image(&record, static_cast<int32_t>(sizeof(T)), map);
  }
  int32_t word(int32_t& value);
  // A presence word: written from `present`, read into it.
  int32_t flag(bool& present);
  // A symbol that must be there, and one behind a presence word.
  int32_t name(SspExeSymbol*& symbol);
  int32_t optionalName(SspExeSymbol*& symbol);
  // A list of symbols as counted names; read back by appending each found symbol.
  int32_t list(SspExeList& list);
  // An optional array of `count` values (count from a field already read): a presence word,
  // then the values. Read back, a present array with a count of 0 or less is refused.
  int32_t doubles(double*& values, int64_t count);
  int32_t ints(int32_t*& values, int64_t count);
  // Reading: a zeroed array of `count` records, refused unless `count` records of at least
  // `leastBytes` each can still follow. Writing: the records must be there for a positive count.
  template <class T>
  int32_t records(T*& records, int64_t count, int64_t leastBytes) {
    if (count <= 0) {
      if (reading_) records = nullptr;
      return 0;
    }
    if (!reading_) return records != nullptr ? 0 : kSspStoreMalformed;
    records = nullptr;
    if (!sspStreamHolds(stream_, count, leastBytes)) return kSspStoreMalformed;
    records = rtPoolArray<T>(pool_, count);
    return records != nullptr ? 0 : kSspStoreMalformed;
  }
  // Reading: whether `count` values of `size` bytes can still follow.
  bool holds(int64_t count, int64_t size) const { return sspStreamHolds(stream_, count, size); }
  int64_t remaining() const { return stream_->remaining(stream_); }

 private:
  ItemStoreStream* stream_;
  KinbexProgram* program_;
  HostPool* pool_;
  bool reading_;
  SspSymbolNames names_;
  SspInfoWriter writer_;
  SspInfoReader reader_;
};

}  // namespace ssm
