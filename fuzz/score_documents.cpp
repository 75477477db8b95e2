// Score documents of every kind through the score evaluator: the input as UTF-8 converted to
// UTF-16, and as raw UTF-16, loaded, bound (every symbol with a short series) and computed
// with a few leads. Nothing may crash or read outside a buffer; every output stays within the
// lead.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "score/score_evaluator.h"
#include "spec/xml_support.h"

namespace {

const XmlSupport& support() {
  static XmlSupport made = [] {
    fuzz::theHost();
    XmlSupport s{};
    if (specInitXml(&s, nullptr) != 0) std::abort();
    return s;
  }();
  return made;
}

void score(std::u16string_view text) {
  HostServices* services = fuzz::theHost().services();
  const unsigned char record[24] = {};
  HostPool* scratch = services->createPool(services, record, nullptr, nullptr);
  ScoreEvaluator evaluator(&support(), scratch);
  if (evaluator.load(text) == 0) {
    const double values[] = {1.0, 2.0, 0.5, -1.0};
    const std::vector<ScoreSymbol> symbols = evaluator.symbols();
    for (const ScoreSymbol& s : symbols) evaluator.bindInput(s.name, 4, values);
    for (int64_t lead : {1, 7}) {
      evaluator.setLead(lead);
      evaluator.compute(15);
      for (uint32_t type : {1u, 2u, 4u, 8u})
        if (evaluator.output(type).size() > static_cast<size_t>(lead)) std::abort();
    }
  }
  scratch->release(scratch);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string utf8(reinterpret_cast<const char*>(data), size);
  score(host::toUtf16(utf8));
  std::u16string raw(size / 2, u'\0');
  std::memcpy(raw.data(), data, raw.size() * 2);
  score(raw);
  return 0;
}
