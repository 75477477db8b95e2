// The smoothing model object's attributes (words 3 and 4) and its reset (word 2). Ids below 100
// other than the three statistics of fit are the framework's options.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "engines/esm/esm_object.h"
#include "framework/model_guard.h"
#include "framework/model_options.h"
#include "framework/status_trace.h"
#include "runtime/messages.h"
#include "runtime/missing.h"

namespace {

constexpr int32_t kFamilyLogTransform = 4;

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kEsmSourceObject, line);
}

// Attribute 104: the family of the spec's model (17 SIMPLE, 1 the trend models, 2 the seasonal
// ones, 3 BEST), plus 4 for a LOG transform.
int32_t familyWord(const EsmModel& spec) {
  int32_t family = 0;
  switch (spec.modelCode) {
    case kEsmSimple:
      family = 17;
      break;
    case kEsmLinear:
    case kEsmDampTrend:
    case kEsmDouble:
    case kEsmBestN:
      family = 1;
      break;
    case kEsmSeasonal:
    case kEsmAddWinters:
    case kEsmWinters:
    case kEsmBestS:
    case kEsmMultSeasonal:
      family = 2;
      break;
    case kEsmBest:
      family = 3;
      break;
    default:
      break;
  }
  return spec.transformCode == kArmTransformLog ? family + kFamilyLogTransform : family;
}

// Catalogue labels of attribute 105; 0 where a code has none.
uint32_t transformLabel(int32_t code) {
  switch (code) {
    case kArmTransformLog:
      return 0x833FE818u;
    case kArmTransformSqrt:
      return 0x833FE819u;
    case kArmTransformLogit:
      return 0x833FE81Au;
    case kArmTransformBoxCox:
      return 0x833FE81Bu;
    default:
      return 0;
  }
}

// Model labels follow the model codes 1 to 10 but MULTSEASONAL, which takes the eighth place.
constexpr uint32_t kModelLabelIds[] = {0x833FE80Cu, 0x833FE80Du, 0x833FE80Eu, 0x833FE80Fu,
                                       0x833FE810u, 0x833FE811u, 0x833FE812u, 0x833FE814u,
                                       0x833FE815u, 0x833FE816u};

// Appends the catalogue text of a message to the counted text; a text that cannot be had
// leaves it as it was.
void appendCatalogueText(uint32_t messageId, EsmCountedText& text) {
  const int64_t room = kMoSpecNameCapacity - text.length;
  if (room <= 0) return;
  char16_t buffer[kMoSpecNameCapacity + 1] = {};
  int64_t length = 0;
  if (rtFormatMessage(nullptr, messageId, buffer, room + 1, &length) != 0) return;
  length = std::clamp<int64_t>(length, 0, room);
  std::copy_n(buffer, length, text.units + text.length);
  text.length = static_cast<int16_t>(text.length + length);
}

// Attribute 105: the transform's label, a blank, the model's label.
void fillLabel(const EsmState& state, EsmCountedText& text) {
  text = EsmCountedText{};
  const uint32_t transform = transformLabel(state.transformCode);
  if (transform != 0) appendCatalogueText(transform, text);
  const int32_t code = state.modelCode;
  uint32_t model = 0;
  if (code >= kEsmSimple && code <= kEsmBestS) model = kModelLabelIds[code - kEsmSimple];
  if (code == kEsmMultSeasonal) model = 0x833FE813u;
  if (model == 0) return;
  if (transform != 0 && text.length < kMoSpecNameCapacity) text.units[text.length++] = u' ';
  appendCatalogueText(model, text);
}

// Attribute 106: the chosen model's name, or 32 blanks of length 0 for a model without one.
void fillModelName(const EsmState& state, EsmCountedText& text) {
  text = EsmCountedText{};
  const std::u16string_view name = esmModelName(state.modelCode);
  std::fill_n(text.units, kMoNameUnits, u' ');
  std::copy(name.begin(), name.end(), text.units);
  text.length = static_cast<int16_t>(name.size());
}

// The attributes of the engine's own, from id 100 up.
int32_t getEngineAttribute(ModelObject* object, EsmObjectData& data, int32_t id, void* result) {
  switch (id) {
    case kEsmAttributeFitStatistic:
    case kEsmAttributeHoldoutStatistic:
    case kEsmAttributeForecastStatistic: {
      double value = kRtMissing;
      const int32_t status = esmAttributeStatistic(object, id, &value);
      moSaveValue(result, value);
      return status;
    }
    case kEsmAttributeState:
      moSaveValue(result, data.state);
      return 0;
    case kEsmAttributeSelection:
      moSaveValue(result, data.spec->model.selectionCode);
      return 0;
    case kEsmAttributeResult:
      moSaveValue(result, &data.result);
      return 0;
    case kEsmAttributeFamily:
      moSaveValue(result, familyWord(data.spec->model));
      return 0;
    case kEsmAttributeLabel:
      if (data.state == nullptr) return trace(object, kMoNotAllowed, __LINE__);
      fillLabel(*data.state, *static_cast<EsmCountedText*>(result));
      return 0;
    case kEsmAttributeModelName:
      if (data.state == nullptr) return trace(object, kMoNotAllowed, __LINE__);
      fillModelName(*data.state, *static_cast<EsmCountedText*>(result));
      return 0;
    default:
      return trace(object, kMoBadArgument, __LINE__);
  }
}

}  // namespace

extern "C" int32_t esmSetAttribute(ModelObject* object, int32_t id, const void* value) {
  if (id < kMoFirstEngineOption) return moSetOption(object, id, value);
  return moEngineWord(esmObjectData(object), MoLockMode::kExclusive, [&](EsmObjectData& data) {
    if (id != kEsmAttributeSelection || value == nullptr) {
      return trace(object, kMoBadArgument, __LINE__);
    }
    const auto code = moLoadValue<int32_t>(value);
    // The spec as created takes it too: every prepare starts from that.
    data.spec->model.selectionCode = data.createdModel.selectionCode = code;
    return 0;
  });
}

extern "C" int32_t esmGetAttribute(ModelObject* object, int32_t id, void* result) {
  const bool statistic = id >= kEsmAttributeFitStatistic && id <= kEsmAttributeForecastStatistic;
  if (id < kMoFirstEngineOption && !statistic) return moGetOption(object, id, result);
  return moEngineWord(esmObjectData(object), MoLockMode::kShared, [&](EsmObjectData& data) {
    if (result == nullptr) return trace(object, kMoBadArgument, __LINE__);
    return getEngineAttribute(object, data, id, result);
  });
}

extern "C" int32_t esmReset(ModelObject* object) {
  return moEngineWord(esmObjectData(object), MoLockMode::kExclusive, [&](EsmObjectData& data) {
    // The framework's reset refuses while an iterator is open; only then is the engine data
    // cleared.
    const int32_t status = moReset(object);
    if (status != 0) return status;
    data.rows = MoEstimateTable{};  // the rows went with the data pool
    esmDropResults(object, EsmStage::kPrepare);
    data.spec->model = data.createdModel;
    data.estimatesStored = 0;
    return esmDeclareDependent(object);
  });
}
