// The procedure step's random stream and the macro variables that make its seed reproducible.
#include "random/procedure_stream.h"

#include <cstdlib>

#include "random/stream_ops.h"
#include "runtime/messages.h"

namespace {

// Publishing is optional: without a host or its service nothing happens. The name must have
// exactly nine units, because the call passes that length as a constant.
void publish(const ProcedureStreamHost* host, const char16_t* name, long long value) {
  if (host == nullptr || host->setMacroVariable == nullptr) return;
  // Twenty characters hold the longest value, -9223372036854775808; shorter ones are padded with
  // blanks on the left.
  char16_t text[21];
  if (rtFormatWide(text, 21, u"%20lld", value) != 20) return;
  host->setMacroVariable(host->context, name, 9, text, 20, 0x46, 0);
}

}  // namespace

RandomStream* rngCreateProcedureStream(uint64_t seed, const ProcedureStreamHost* host) {
  void* memory = host != nullptr && host->allocateZeroed != nullptr
                     ? host->allocateZeroed(host->context, sizeof(RandomStream), 0x2006)
                     : std::calloc(1, sizeof(RandomStream));
  if (memory == nullptr) return nullptr;
  auto* stream = static_cast<RandomStream*>(memory);
  rngPrepareStream(stream);
  stream->fillCount = 1;
  stream->fillOut = nullptr;
  stream->seed = seed;
  stream->stream = 0;
  rngInitStream(stream);
  // Published after initialisation, which may have replaced a seed of 0. A seed of 2^63 or more
  // appears as a negative number.
  publish(host, u"SYSRANDOM", static_cast<long long>(stream->seed));
  publish(host, u"SYSRANEND", static_cast<long long>(stream->endState));
  return stream;
}
