// What the UCMSpec reader's entry (ucm_spec.cpp) and its component element readers
// (ucm_components.cpp) share: the reading context of one parse, exact-name attribute lookup,
// the number rules of the reader and the element readers themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "spec/spec_records.h"
#include "spec/ucm_spec.h"

// The largest count or size a document may declare for a table the reader allocates. Larger
// values cannot describe a real model and would only ask the pool for absurd blocks.
inline constexpr int32_t kUcmMaxDeclaredCount = 1 << 20;

// The state of one read. Starts with the common part, so the handler block the parser passes
// to the handlers is this context. Zero-initialised before each read.
struct UcmReadContext {
  SpecReadContext common;
  int32_t inDependent;  // 1 after a Dependent element, 0 after an Input
  int32_t inInput;      // 1 after an Input element, 0 after a Dependent
  int32_t inputIndex;   // the current input, counted from 1 (0 for the dependent)
  int32_t filterIndex;  // the last Filter's index, -1 before any
};

// The attributes of one element. UCMSpec attribute names match exactly (same length, same
// units); when a name occurs twice the later one wins.
class UcmAttributes {
 public:
  UcmAttributes(int64_t count, const XmlAttribute* const* items) : count_(count), items_(items) {}
  std::optional<std::u16string_view> find(std::u16string_view name) const;

 private:
  int64_t count_;
  const XmlAttribute* const* items_;
};

// The parts of the record under construction (the root element creates them all at once).
inline UcmModel* ucmModelOf(UcmReadContext& context) {
  SpecHeader* header = context.common.record;
  return header == nullptr ? nullptr : static_cast<UcmModel*>(header->body);
}
inline UcmComponents* ucmComponentsOf(UcmReadContext& context) {
  UcmModel* model = ucmModelOf(context);
  return model == nullptr ? nullptr : model->components;
}

// A numeric attribute as a double: the ordinary missing value when absent or unreadable.
double ucmNumber(const UcmReadContext& context, const UcmAttributes& attributes,
                 std::u16string_view name);
// A flag attribute: true only for exactly the one unit "1".
bool ucmFlag(const UcmAttributes& attributes, std::u16string_view name);
// A double truncated toward zero into *out; false for a missing value or one outside int32.
bool ucmTruncate(double value, int32_t* out);

// How a count or index attribute was written.
enum class UcmCount { kAbsent, kValid, kInvalid };
// Reads a count or index: kValid with *out in 0..kUcmMaxDeclaredCount; kInvalid when the
// value is unreadable, negative or larger; kAbsent (nothing written) when it is not there.
UcmCount ucmReadCount(const UcmReadContext& context, const UcmAttributes& attributes,
                      std::u16string_view name, int32_t* out);

// Gives a lag-factor table with each factor's arrays back to the pool.
void ucmFreeLagFactors(HostPool* pool, UcmLagFactor* factors, int32_t count);

// Component element readers: each gives 0 or a handler status. The record exists when they
// are called.
int32_t ucmReadVarianceComponent(UcmReadContext& context, std::u16string_view element,
                                 const UcmAttributes& attributes);  // Irregular, Level, Slope
int32_t ucmReadSeason(UcmReadContext& context, const UcmAttributes& attributes);
int32_t ucmReadBlockSeason(UcmReadContext& context, const UcmAttributes& attributes);
int32_t ucmReadAutoregression(UcmReadContext& context, const UcmAttributes& attributes);
int32_t ucmReadCycle(UcmReadContext& context, const UcmAttributes& attributes);
int32_t ucmReadCycleTerm(UcmReadContext& context, const UcmAttributes& attributes);
int32_t ucmReadDependentLags(UcmReadContext& context, const UcmAttributes& attributes);
int32_t ucmReadFilter(UcmReadContext& context, const UcmAttributes& attributes);
int32_t ucmReadFilterTerm(UcmReadContext& context, const UcmAttributes& attributes);

// After the parse: every declared lag factor has a Filter with at least one term (else
// kHostStatusInvalid); lagOrder becomes the sum of the factors' last degrees. 0 when fine.
int32_t ucmFinishLags(UcmComponents* components);
