// The ESMSpec reader: turns an exponential smoothing specification document into an
// EsmSpecRecord (the common header, then the inline EsmModel). The record layout is shared by
// every module that exchanges parsed specifications, so it is pinned below. The IDMSpec reader
// reads each of its components through this file's start-element handler and context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "spec/spec_records.h"
#include "spec/xml_support.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"
#include "tidemark/host/xml_abi.h"

// Model codes (attribute modelCode).
enum : int32_t {
  kEsmSpecModelNone = 0,  // also "UNKNOWN"
  kEsmSpecModelSimple = 1,
  kEsmSpecModelLinear = 2,
  kEsmSpecModelDampTrend = 3,
  kEsmSpecModelDouble = 4,
  kEsmSpecModelSeasonal = 5,
  kEsmSpecModelAddWinters = 6,
  kEsmSpecModelWinters = 7,
  kEsmSpecModelBest = 8,
  kEsmSpecModelBestN = 9,
  kEsmSpecModelBestS = 10,
  kEsmSpecModelMultSeasonal = 11,
};

// The smoothing parameters, in the order they are held in EsmModel::parameters.
enum : int32_t {
  kEsmSpecLevel = 0,
  kEsmSpecTrend = 1,
  kEsmSpecSeason = 2,
  kEsmSpecDamping = 3,
  kEsmSpecParameterCount = 4,
};

// Forecast-bounds codes.
enum : int32_t {
  kEsmSpecBoundsNone = 0,
  kEsmSpecBoundsPredict = 1,
  kEsmSpecBoundsAll = 2,
};

// The intermittent-demand component an ESMSpecTable names (read by the IDMSpec reader).
enum : int32_t {
  kEsmSpecComponentNone = 0,
  kEsmSpecComponentInterval = 1,
  kEsmSpecComponentSize = 2,
  kEsmSpecComponentAdem = 3,
};

struct EsmParameter {
  uint8_t reserved[584];  // not set by the reader
  double value;           // missing when not given
  double lower;
  double upper;
  int32_t noEstimate;
};

struct EsmModel {
  int32_t modelCode;
  uint8_t reserved[580];  // not set by the reader
  int32_t transformCode;
  double transformParameter;  // the Box-Cox parameter
  int32_t backTransform;
  int32_t stability;  // 1: parameters restricted to the stable region
  EsmParameter parameters[kEsmSpecParameterCount];
  double variance;
  double boundsLower;
  double boundsUpper;
  int32_t boundsCode;
  int32_t selectionCode;
  int32_t noEstimate;
};

struct EsmSpecRecord {
  SpecHeader header;  // kind 4; body points at model
  EsmModel model;
};

TM_PIN_OFFSET(EsmParameter, value, 584);
TM_PIN_OFFSET(EsmParameter, lower, 592);
TM_PIN_OFFSET(EsmParameter, upper, 600);
TM_PIN_OFFSET(EsmParameter, noEstimate, 608);
TM_PIN_SIZE(EsmParameter, 616);
TM_PIN_OFFSET(EsmModel, reserved, 4);
TM_PIN_OFFSET(EsmModel, transformCode, 584);
TM_PIN_OFFSET(EsmModel, transformParameter, 592);
TM_PIN_OFFSET(EsmModel, backTransform, 600);
TM_PIN_OFFSET(EsmModel, stability, 604);
TM_PIN_OFFSET(EsmModel, parameters, 608);
TM_PIN_OFFSET(EsmModel, variance, 608 + 4 * 616);
TM_PIN_OFFSET(EsmModel, boundsLower, 3080);
TM_PIN_OFFSET(EsmModel, boundsUpper, 3088);
TM_PIN_OFFSET(EsmModel, boundsCode, 3096);
TM_PIN_OFFSET(EsmModel, selectionCode, 3100);
TM_PIN_OFFSET(EsmModel, noEstimate, 3104);
TM_PIN_SIZE(EsmModel, 3112);
TM_PIN_SIZE(SpecHeader, 144);
TM_PIN_OFFSET(EsmSpecRecord, model, 144);

// Reads an ESMSpec document (`textBytes` bytes in `encoding`; 25 is UTF-16). Gives 0 and stores
// the record (the caller owns it; free it with specFreeEsmSpec), kHostStatusNoMemory when no
// parser can be had, or kHostStatusInvalid when the text is not a valid ESMSpec (also for null
// arguments); *record is written only on success. A keyword value outside its list fails the
// read; the refusal, and each element or attribute the reader skips, is reported through
// `sink` when one is given.
int32_t specReadEsmSpec(const XmlSupport* support, HostPool* pool, int32_t encoding,
                        const void* text, int64_t textBytes, EsmSpecRecord** record,
                        HostMessageSink* sink = nullptr);

// Gives every part of the record back to its pool, then the record. Null is ignored.
void specFreeEsmSpec(EsmSpecRecord* record);

// The model-code keywords with their codes, in table order.
std::span<const SpecKeywordCode> specEsmModelCodes();

// The defaults a record holds once its root element has been read.
EsmParameter specEsmDefaultParameter();
void specEsmSetDefaults(EsmModel* model);

// ---- For readers that embed ESMSpec documents (IDMSpec) ----

// The ESMSpec reading context. `common.record` is the EsmSpecRecord under construction;
// the two current components persist from element to element until an attribute changes them
// and start over at each ESMSpec element.
struct EsmReadContext {
  SpecReadContext common;
  int32_t parameterComponent;  // kEsmSpecLevel .. kEsmSpecDamping
  int32_t idmComponent;        // kEsmSpecComponentNone .. kEsmSpecComponentAdem
};
TM_PIN_OFFSET(EsmReadContext, common, 0);

// Zeroes the context and sets its handlers, the support record, the pool, the sink and document
// name of its messages, and starting values.
void specEsmStartContext(EsmReadContext* context, const XmlSupport* support, HostPool* pool,
                         HostMessageSink* sink = nullptr,
                         std::u16string_view document = u"ESMSpec");

// The start-element handler; `block` is the handler block of an EsmReadContext. A failure is
// kept in the context's status and ends the parse (kHostStatusStopParse).
int32_t specEsmStartElement(XmlHandlerBlock* block, void* u1, void* u2, void* u3, void* u4,
                            const char16_t* name, int64_t nameBytes, void* u5, void* u6, void* u7,
                            int64_t attributeCount, const XmlAttribute* const* attributes);
