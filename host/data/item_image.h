// The byte image of an item of the item store `vxmarrow`: its named streams one after another
// (format in tidemark/host/vxmarrow_abi.h). Parsing checks every count and length against the
// bytes that remain before it copies anything, and refuses duplicate or over-long names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct ItemStream {
  std::u16string name;
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> encodeItemImage(const std::vector<ItemStream>& streams);
// False (and `streams` untouched) for an image that is short, of another magic or version,
// names a stream twice, or carries bytes after its last stream.
bool decodeItemImage(const uint8_t* bytes, int64_t length, std::vector<ItemStream>& streams);

}  // namespace host
