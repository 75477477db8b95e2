// The EXTSpec reader: a forecast supplied from outside the system (predictions with optional
// errors, standard errors and limits in the user's variables), how its errors are modelled,
// weighted and transformed. The document becomes an ExtSpecRecord: the common header (kind 6,
// no symbols), then the inline ExtSpecBody. The layout is shared between deliverables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "spec/fixed_name.h"
#include "spec/spec_records.h"
#include "spec/xml_support.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

// Error models (attribute "method").
enum : int32_t {
  kExtSpecMethodUnknown = -1,
  kExtSpecMethodNone = 0,
  kExtSpecMethodWhiteNoise = 1,
  kExtSpecMethodErrorAuto = 2,
  kExtSpecMethodAutocorrelated = 3,
  kExtSpecMethodPerfectAuto = 4,
};

// specInitExtSpec's answer for a null body.
inline constexpr int32_t kExtSpecNoBody = -99;

struct ExtSpecBody {
  int32_t format;  // 1
  int32_t method;  // error model, kExtSpecMethodPerfectAuto before the document is read
  double numLagPct;
  uint8_t reserved[580];  // not set by the reader
  int32_t transform;      // transform code
  double transformParameter;
  int32_t backTransform;  // back-transform code
  int32_t fixedOne;       // always 1
  int32_t numParameters;
  double sigma;  // missing when not given
  int32_t noEstimate;
  double weight;
  double bias;            // missing when not given
  SpecFixedName predict;  // variable names of the roles, empty when not given
  SpecFixedName error;
  SpecFixedName stdName;
  SpecFixedName upper;
  SpecFixedName lower;
};

struct ExtSpecRecord {
  SpecHeader header;  // kind 6; body points at `body`
  ExtSpecBody body;
};

TM_PIN_OFFSET(ExtSpecBody, method, 4);
TM_PIN_OFFSET(ExtSpecBody, numLagPct, 8);
TM_PIN_OFFSET(ExtSpecBody, reserved, 16);
TM_PIN_OFFSET(ExtSpecBody, transform, 596);
TM_PIN_OFFSET(ExtSpecBody, transformParameter, 600);
TM_PIN_OFFSET(ExtSpecBody, backTransform, 608);
TM_PIN_OFFSET(ExtSpecBody, fixedOne, 612);
TM_PIN_OFFSET(ExtSpecBody, numParameters, 616);
TM_PIN_OFFSET(ExtSpecBody, sigma, 624);
TM_PIN_OFFSET(ExtSpecBody, noEstimate, 632);
TM_PIN_OFFSET(ExtSpecBody, weight, 640);
TM_PIN_OFFSET(ExtSpecBody, bias, 648);
TM_PIN_OFFSET(ExtSpecBody, predict, 656);
TM_PIN_OFFSET(ExtSpecBody, error, 722);
TM_PIN_OFFSET(ExtSpecBody, stdName, 788);
TM_PIN_OFFSET(ExtSpecBody, upper, 854);
TM_PIN_OFFSET(ExtSpecBody, lower, 920);
TM_PIN_SIZE(ExtSpecBody, 992);
TM_PIN_OFFSET(ExtSpecRecord, body, 144);

// Sets the body to its values before a document is read (reserved area and role names empty);
// 0, or kExtSpecNoBody for null.
int32_t specInitExtSpec(ExtSpecBody* body);

// Reads an EXTSpec document (`textBytes` bytes in `encoding`; 25 is UTF-16) into a record from
// `pool`. Gives 0 and stores the record (the caller owns it; free it with specFreeExtSpec),
// kHostStatusNoMemory when no parser can be had, or kHostStatusInvalid when a handler failed,
// there was no EXTSpec element, the text is not well-formed XML or an argument is null.
// *record is written only on success. A keyword value outside its list fails the read; the
// refusal, and each element or attribute the reader skips, is reported through `sink` when one
// is given.
int32_t specReadExtSpec(const XmlSupport* support, HostPool* pool, int32_t encoding,
                        const void* text, int64_t textBytes, ExtSpecRecord** record,
                        HostMessageSink* sink = nullptr);

// Gives every part of the record back to its pool, then the record. Null is ignored.
void specFreeExtSpec(ExtSpecRecord* record);
