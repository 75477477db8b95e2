// Trend-curve and transform names, the transforms' domain test and the estimate tables' name
// rows.
#include "framework/output_names.h"

#include <cstring>
#include <string_view>

#include "runtime/missing.h"
#include "runtime/wide_text.h"
#include "spec/keyword_tables.h"
#include "spec/spec_records.h"

namespace {

struct CurveName {
  uint32_t bit;
  std::u16string_view name;
};

// In the order in which the first set bit is looked for.
constexpr CurveName kCurveNames[] = {
    {0x100, u"SEASONAL"},
    {0x1, u"LINEAR"},
    {0x400, u"INVERSE"},
    {0x4, u"CUBIC"},
    {0x2, u"QUAD"},
    {0x8, u"LOGISTIC"},
    {0x10, u"LOGARATHMIC"},
    {0x20, u"EXPONENTIAL"},
    {0x40, u"HYPERBOLIC"},
    {0x80, u"POWERCURVE"},
    {0x200, u"INVERSEEXPONENTIAL"},
};

// The smallest value a logarithm or logit is taken of.
constexpr double kSmallestLogValue = 0.00010264848819015071;

void setName(MoCountedName* out, std::u16string_view name) {
  std::memcpy(out->units, name.data(), name.size() * 2);
  out->length = static_cast<int16_t>(name.size());
}

int64_t bufferBytes(const ModelPrivateState* state) {
  return moObjectIsWide(state) ? 2 * kMoNameUnits : kMoNameUnits;
}

}  // namespace

extern "C" int32_t moTrendCurveName(uint32_t curveBits, MoCountedName* out) {
  if (out == nullptr) return 0;
  rtFillWide(out->units, u' ', kMoNameUnits);
  out->length = 0;
  for (const CurveName& curve : kCurveNames) {
    if ((curveBits & curve.bit) != 0) {
      setName(out, curve.name);
      return 1;
    }
  }
  return 0;
}

extern "C" int32_t moTransformName(int32_t code, MoCountedName* out) {
  if (out == nullptr) return 0;
  // The transforms a fitted model can hold: AUTO is resolved before any fit.
  if (code < kSpecTransformNone || code > kSpecTransformBoxCox) {
    rtFillWide(out->units, u'\0', kMoNameUnits);
    out->length = 0;
    return 0;
  }
  rtFillWide(out->units, u' ', kMoNameUnits);
  setName(out, specTransformName(code));
  return out->length;
}

extern "C" int32_t moCheckTransformDomain(const double* values, int64_t count, int32_t code) {
  if (values == nullptr || count < 1) return 1;
  // Only a lower bound: the engines scale a LOGIT series into (0, 1) before they take the logit,
  // so the raw values may lie anywhere above the log's smallest value.
  double lowest = 0;
  if (code == 1 || code == 3) {
    lowest = kSmallestLogValue;
  } else if (code != 2 && code != 4) {
    return 1;
  }
  for (int64_t i = 0; i < count; ++i) {
    if (!rtIsMissing(values[i]) && values[i] < lowest) return 0;
  }
  return 1;
}

extern "C" void moInitNameRow(ModelObject* object, MoNameRow* row) {
  const ModelPrivateState* state = moState(object);
  if (state == nullptr || row == nullptr) return;
  for (MoNameField& field : row->names) {
    field.length = 0;
    if (field.buffer == nullptr) continue;
    if (moObjectIsWide(state)) {
      rtFillWide(static_cast<char16_t*>(field.buffer), u' ', kMoNameUnits);
    } else {
      std::memset(field.buffer, ' ', kMoNameUnits);
    }
  }
  row->factor = row->lag = row->shift = row->reserved = 0;
  for (double& value : row->values) value = kRtMissing;
}

extern "C" MoNameRow* moAllocNameTable(ModelObject* object, int32_t rows) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr || rows < 1) return nullptr;
  const int64_t perRow = bufferBytes(state) * kMoNameSlots;
  const int64_t bytes = int64_t{rows} * (static_cast<int64_t>(sizeof(MoNameRow)) + perRow);
  auto* table = static_cast<MoNameRow*>(state->dataPool->allocate(state->dataPool, bytes, 0));
  if (table == nullptr) return nullptr;
  auto* buffers = reinterpret_cast<uint8_t*>(table + rows);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t n = 0; n < kMoNameSlots; ++n) {
      table[r].names[n].buffer = buffers + (int64_t{r} * kMoNameSlots + n) * bufferBytes(state);
    }
    moInitNameRow(object, &table[r]);
  }
  return table;
}
