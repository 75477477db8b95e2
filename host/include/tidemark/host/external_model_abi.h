// Binary interface of the external-model engine `vxlattice`, a sibling extension of the host:
// forecasts made outside the system, handed in as series, are taken as they are, and their
// standard errors and limits come from the error model named in the EXTSpec. Word N at byte 8N.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

// Error models (the EXTSpec's method codes).
enum : int32_t {
  kExternalErrorNone = 0,
  kExternalErrorWhiteNoise = 1,
  kExternalErrorAuto = 2,
  kExternalErrorAutocorrelated = 3,
  kExternalErrorPerfectAuto = 4,
};

enum : int32_t {
  kExternalOk = 0,
  kExternalBadArgument = -3,
  kExternalNoPredictions = -10,  // no prediction present, or too few errors for the model
};

// The handed-in series over `length` positions; the actual values are known before `dataEnd`
// (the errors of the fit span are actual minus predicted there). Optional series may be null.
struct ExternalRequest {
  int32_t method;
  int32_t reserved;
  int64_t length;
  int64_t dataEnd;
  const double* actual;
  const double* predicted;
  const double* standardErrors;  // used by NONE (and where a model cannot be estimated)
  const double* lower;
  const double* upper;
  double alpha;  // limits 1 - alpha (0.05 when not in (0, 1))
};

// The results, into the caller's arrays of `length` values (null: not wanted); the model's
// estimates: the error standard deviation and, for the autocorrelated models, rho.
struct ExternalResult {
  double* predicted;
  double* errors;
  double* standardErrors;
  double* lower;
  double* upper;
  double sigma;  // missing when the model has none
  double rho;    // missing when the model has none
  // The least-squares inference on rho (ERRORAUTO and AUTOCORRELATED): its standard error
  // with the residual variance on (pairs - 1) degrees of freedom, t value and two-sided p
  // value; missing otherwise.
  double rhoStdErr;
  double rhoTValue;
  double rhoPValue;
};

struct ExternalModelService {
  uint64_t magic;                                  // word 0: kExtensionMagic
  const char* name;                                // word 1: "vxlattice"
  void (*release)(ExternalModelService* service);  // word 2
  ExtensionVersionQuery interfaceVersion;          // word 3
  ExtensionVersionQuery componentVersion;          // word 4
  void* reserved5[4];
  // word 9: the forecasts with the error model's standard errors and limits; a status above.
  int32_t (*forecast)(ExternalModelService* service, const ExternalRequest* request,
                      ExternalResult* result);
};

}  // extern "C"

TM_PIN_WORD(ExternalModelService, release, 2);
TM_PIN_WORD(ExternalModelService, forecast, 9);
