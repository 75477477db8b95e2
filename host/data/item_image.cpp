// Encoding and checked decoding of item images (little-endian words, see vxmarrow_abi.h).
#include "host/data/item_image.h"

#include <cstring>

#include "tidemark/host/vxmarrow_abi.h"

namespace host {
namespace {

void putWord(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// Reads little-endian words from a bounded span; every take checks the bytes left first.
struct Cursor {
  const uint8_t* at;
  uint64_t left;
  bool take(uint64_t& value, int bytes) {
    if (left < static_cast<uint64_t>(bytes)) return false;
    value = 0;
    for (int k = 0; k < bytes; ++k) value |= static_cast<uint64_t>(at[k]) << (8 * k);
    at += bytes;
    left -= static_cast<uint64_t>(bytes);
    return true;
  }
};

}  // namespace

std::vector<uint8_t> encodeItemImage(const std::vector<ItemStream>& streams) {
  std::vector<uint8_t> out;
  putWord(out, kItemImageMagic, 4);
  putWord(out, kItemImageVersion, 4);
  putWord(out, streams.size(), 4);
  for (const ItemStream& s : streams) {
    putWord(out, s.name.size(), 2);
    for (char16_t unit : s.name) putWord(out, unit, 2);
    putWord(out, s.bytes.size(), 8);
    out.insert(out.end(), s.bytes.begin(), s.bytes.end());
  }
  return out;
}

bool decodeItemImage(const uint8_t* bytes, int64_t length, std::vector<ItemStream>& streams) {
  if (bytes == nullptr || length < 12) return false;
  Cursor in{bytes, static_cast<uint64_t>(length)};
  uint64_t magic = 0, version = 0, count = 0;
  if (!in.take(magic, 4) || !in.take(version, 4) || !in.take(count, 4)) return false;
  if (magic != kItemImageMagic || version != kItemImageVersion) return false;
  // Every stream takes at least its two length words: a count the bytes cannot hold is refused
  // before anything is reserved.
  if (count > in.left / 10) return false;
  std::vector<ItemStream> parsed;
  parsed.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t nameLength = 0;
    if (!in.take(nameLength, 2)) return false;
    if (nameLength == 0 || nameLength > static_cast<uint64_t>(kItemNameLimit)) return false;
    ItemStream s;
    for (uint64_t k = 0; k < nameLength; ++k) {
      uint64_t unit = 0;
      if (!in.take(unit, 2)) return false;
      s.name.push_back(static_cast<char16_t>(unit));
    }
    uint64_t size = 0;
    if (!in.take(size, 8) || size > in.left) return false;
    s.bytes.assign(in.at, in.at + size);
    in.at += size;
    in.left -= size;
    for (const ItemStream& earlier : parsed)
      if (earlier.name == s.name) return false;
    parsed.push_back(std::move(s));
  }
  if (in.left != 0) return false;
  streams = std::move(parsed);
  return true;
}

}  // namespace host
