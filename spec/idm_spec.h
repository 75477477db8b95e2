// The IDMSpec reader: turns an intermittent demand specification document into an
// IdmSpecRecord (the common header, the base value, then the inline IdmModel with one
// exponential smoothing model for each of the INTERVAL, SIZE and ADEM components). The
// components are embedded ESMSpec documents, read with the ESMSpec handler of esm_spec.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "spec/esm_spec.h"
#include "spec/spec_records.h"
#include "spec/xml_support.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

// Model codes of the IDMSpecTable.
enum : int32_t {
  kIdmSpecModelNone = 0,
  kIdmSpecModelCroston = 1,
  kIdmSpecModelAdem = 2,
  kIdmSpecModelBest = 20,
};

// Discretization codes of ESMDiscretization.
enum : int32_t {
  kIdmSpecDiscretizeNone = 0,
  kIdmSpecDiscretizeRound = 1,
  kIdmSpecDiscretizeFloor = 2,
  kIdmSpecDiscretizeCeil = 3,
};

struct IdmModel {
  int32_t specified;  // 1 when the IDMSpecTable marks the model as specified
  int32_t modelCode;
  uint8_t reserved[584];  // not set by the reader
  EsmModel interval;      // demand intervals
  EsmModel size;          // demand sizes
  EsmModel adem;          // aggregated demand
  double increment;       // discretization increment; missing when not given
  int32_t discretization;
  int32_t selectionCode;  // 0 until an IDMSpecTable gives one
  int32_t noEstimate;
};

struct IdmSpecRecord {
  SpecHeader header;  // kind 5; body points at model
  double base;        // missing when not given
  uint8_t baseGiven;
  int32_t componentCount;  // component ESMSpec elements placed
  IdmModel model;
};

TM_PIN_OFFSET(IdmModel, modelCode, 4);
TM_PIN_OFFSET(IdmModel, reserved, 8);
TM_PIN_OFFSET(IdmModel, interval, 592);
TM_PIN_OFFSET(IdmModel, size, 592 + 3112);
TM_PIN_OFFSET(IdmModel, adem, 592 + 2 * 3112);
TM_PIN_OFFSET(IdmModel, increment, 592 + 3 * 3112);
TM_PIN_OFFSET(IdmModel, discretization, 9936);
TM_PIN_OFFSET(IdmModel, selectionCode, 9940);
TM_PIN_OFFSET(IdmModel, noEstimate, 9944);
TM_PIN_SIZE(IdmModel, 9952);
TM_PIN_OFFSET(IdmSpecRecord, base, 144);
TM_PIN_OFFSET(IdmSpecRecord, baseGiven, 152);
TM_PIN_OFFSET(IdmSpecRecord, componentCount, 156);
TM_PIN_OFFSET(IdmSpecRecord, model, 160);

// Reads an IDMSpec document (`textBytes` bytes in `encoding`; 25 is UTF-16). Clears *record,
// then gives 0 and stores the record (the caller owns it; free it with specFreeIdmSpec),
// kHostStatusNoMemory when no parser can be had, or kHostStatusInvalid when the text is not a
// valid IDMSpec (also for null arguments). A keyword value outside its list fails the read;
// the refusal, and each element or attribute the reader skips, is reported through `sink` when
// one is given.
int32_t specReadIdmSpec(const XmlSupport* support, HostPool* pool, int32_t encoding,
                        const void* text, int64_t textBytes, IdmSpecRecord** record,
                        HostMessageSink* sink = nullptr);

// Gives every part of the record back to its pool, then the record. Null is ignored.
void specFreeIdmSpec(IdmSpecRecord* record);

// The defaults of the three components and of the whole model once the root has been read.
void specIdmSetComponentDefaults(EsmModel* component);
void specIdmSetDefaults(IdmModel* model);
