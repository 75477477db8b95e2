// The text-valued options of a model object: the interval by name, the specification's name and
// the object's name, in the object's text form.
#include "framework/model_option_texts.h"

#include <algorithm>
#include <cstring>

#include "framework/model_options.h"
#include "framework/object_text.h"
#include "framework/status_trace.h"
#include "interval/name_parser.h"
#include "runtime/wide_text.h"
#include "spec/spec_records.h"

namespace {

// Units of a zero-terminated UTF-16 text, counting no further than `limit`.
int32_t boundedLength(const char16_t* text, int32_t limit) {
  int32_t n = 0;
  while (n < limit && text[n] != u'\0') ++n;
  return n;
}

// Bytes of a zero-terminated 8-bit text, counting no further than `limit`.
int32_t boundedLength(const char* text, int32_t limit) {
  return static_cast<int32_t>(strnlen(text, static_cast<size_t>(limit)));
}

// Converts `bytes` bytes through the transcoder into at most `capacity` bytes. Gives the bytes
// written, or -1 when the conversion fails or does not fit.
int64_t convert(HostTranscoder* transcoder, const void* source, int64_t bytes, void* target,
                int64_t capacity) {
  int64_t written = 0;
  if (transcoder->convert(transcoder, source, bytes, target, capacity, &written, 0) != 0) {
    return -1;
  }
  return written;
}

}  // namespace

int32_t moSetIntervalName(ModelPrivateState* state, const void* value) {
  if (value == nullptr) return kMoBadArgument;
  char16_t units[kMoIntervalNameCapacity] = {};
  int32_t count = 0;
  if (moObjectIsWide(state)) {
    const auto* text = static_cast<const char16_t*>(value);
    count = boundedLength(text, kMoIntervalNameCapacity + 1);
    if (count > kMoIntervalNameCapacity) return kMoBadArgument;
    std::copy_n(text, count, units);
  } else {
    const auto* text = static_cast<const char*>(value);
    const int32_t bytes = boundedLength(text, kMoIntervalNameCapacity + 1);
    if (bytes > kMoIntervalNameCapacity) return kMoBadArgument;
    int32_t status = 0;
    HostTranscoder* transcoder = moObjectTranscoder(state, true, &status);
    if (transcoder == nullptr) return status;
    const int64_t written = convert(transcoder, text, bytes, units, sizeof(units));
    if (written < 0) return kMoBadArgument;
    count = static_cast<int32_t>(written / 2);
  }
  // The parser fills a copy, so that a name it refuses leaves the object's interval whole. A
  // parser context from the settings lets it look custom interval names up.
  TimeInterval parsed = state->options.interval;
  if (state->settings.intervalContext != nullptr) {
    parsed.kind = kIvlCustom;
    parsed.customService = static_cast<CustomIntervalService*>(state->settings.intervalContext);
  }
  if (ivlParseName(units, count, &parsed) != kIvlOk) return kMoBadArgument;
  state->options.interval = parsed;
  return 0;
}

int32_t moGetIntervalName(ModelPrivateState* state, void* result) {
  if (result == nullptr) return kMoBadArgument;
  const TimeInterval& interval = state->options.interval;
  const int32_t units = std::clamp<int32_t>(interval.nameLength, 0, kMoIntervalNameCapacity);
  if (moObjectIsWide(state)) {
    auto* out = static_cast<char16_t*>(result);
    std::copy_n(interval.name, units, out);
    out[units] = u'\0';
    return 0;
  }
  auto* out = static_cast<char*>(result);
  out[0] = '\0';
  int32_t status = 0;
  HostTranscoder* transcoder = moObjectTranscoder(state, false, &status);
  if (transcoder == nullptr) return status;
  const int64_t written =
      convert(transcoder, interval.name, int64_t{units} * 2, out, kMoIntervalNameCapacity);
  if (written < 0) return kMoBadArgument;
  out[written] = '\0';
  return 0;
}

int32_t moGetSpecName(ModelPrivateState* state, void* result) {
  if (result == nullptr) return kMoBadArgument;
  // Every parsed specification record starts with the shared header that holds its label.
  const auto* header = static_cast<const SpecHeader*>(state->modelSpec);
  const char16_t* label = header != nullptr ? header->label : nullptr;
  const int64_t units =
      label != nullptr ? std::clamp<int64_t>(header->labelLength, 0, kMoSpecNameCapacity) : 0;
  if (moObjectIsWide(state)) {
    auto* out = static_cast<MoSpecNameUnits*>(result);
    rtFillWide(out->units, u' ', kMoSpecNameCapacity);
    std::copy_n(label, units, out->units);
    out->length = static_cast<int16_t>(units);
    return 0;
  }
  auto* out = static_cast<MoSpecNameBytes*>(result);
  std::memset(out->bytes, ' ', sizeof(out->bytes));
  out->length = 0;
  if (units == 0) return 0;
  int32_t status = 0;
  HostTranscoder* transcoder = moObjectTranscoder(state, false, &status);
  if (transcoder == nullptr) return status;
  const int64_t written = convert(transcoder, label, units * 2, out->bytes, kMoSpecNameCapacity);
  if (written < 0) {
    std::memset(out->bytes, ' ', sizeof(out->bytes));
    return kMoBadArgument;
  }
  out->length = static_cast<int32_t>(written);
  return 0;
}

int32_t moSetObjectNameBytes(ModelPrivateState* state, const char* value) {
  if (value == nullptr) return kMoBadArgument;
  const int32_t bytes = boundedLength(value, kMoNameUnits + 1);
  if (bytes > kMoNameUnits) return kMoBadArgument;
  char16_t units[kMoNameUnits] = {};
  int64_t written = 0;
  if (bytes > 0) {
    int32_t status = 0;
    HostTranscoder* transcoder = moObjectTranscoder(state, true, &status);
    if (transcoder == nullptr) return status;
    written = convert(transcoder, value, bytes, units, sizeof(units));
    if (written < 0) return kMoBadArgument;
  }
  std::copy_n(units, kMoNameUnits, state->name);
  state->nameLength = static_cast<int32_t>(written / 2);
  return 0;
}

int32_t moSetObjectNameUnits(ModelPrivateState* state, const void* value) {
  if (value == nullptr) return kMoBadArgument;
  MoObjectName name{};
  std::memcpy(&name.length, value, sizeof(name.length));
  if (name.length < 0 || name.length > kMoNameUnits) return kMoBadArgument;
  std::memcpy(name.units, static_cast<const char*>(value) + offsetof(MoObjectName, units),
              static_cast<size_t>(name.length) * 2);
  std::copy_n(name.units, kMoNameUnits, state->name);
  state->nameLength = name.length;
  return 0;
}

int32_t moGetObjectNameUnits(const ModelPrivateState* state, void* result) {
  if (result == nullptr) return kMoBadArgument;
  auto* out = static_cast<MoObjectName*>(result);
  const int32_t units = std::clamp(state->nameLength, 0, kMoNameUnits);
  out->length = static_cast<int16_t>(units);
  std::copy_n(state->name, units, out->units);
  return 0;
}
