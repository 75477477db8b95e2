// The CSV data-set reader, and the round trip through the writer: a text that reads must give
// the same data set (names, kinds, texts, and values bit for bit) when written and read again.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "host/data/data_set.h"

namespace {

bool sameDataSet(const host::DataSet& a, const host::DataSet& b) {
  if (a.rowCount != b.rowCount || a.columns.size() != b.columns.size()) return false;
  for (size_t c = 0; c < a.columns.size(); ++c) {
    const host::DataColumn& x = a.columns[c];
    const host::DataColumn& y = b.columns[c];
    if (x.name != y.name || x.kind != y.kind || x.texts != y.texts ||
        x.values.size() != y.values.size())
      return false;
    for (size_t r = 0; r < x.values.size(); ++r) {
      if (std::bit_cast<uint64_t>(x.values[r]) != std::bit_cast<uint64_t>(y.values[r])) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::DataSet first;
  const host::DataSetResult read =
      host::readDataSet(std::string_view(reinterpret_cast<const char*>(data), size), first);
  if (!read.ok) {
    if (read.message.empty()) std::abort();  // a refusal says why
    return 0;
  }
  std::ostringstream written;
  host::writeDataSet(first, written);
  host::DataSet second;
  const host::DataSetResult reread = host::readDataSet(written.str(), second);
  if (!reread.ok || !sameDataSet(first, second)) {
    std::fprintf(stderr, "the data set written does not read back the same: %s\n%s\n",
                 reread.message.c_str(), written.str().c_str());
    std::abort();
  }
  return 0;
}
