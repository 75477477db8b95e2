// The frame every procedure module shares: its image information and procedure descriptor
// (what mcn_main hands the host), the host object kept by mcn_main, and the step's exit
// through the host: a routine that must end the step throws ProcStepEnd, which the main
// routine catches and turns into the host's end-of-step call.
#pragma once

#include <cstdint>
#include <string>

#include "tidemark/host/procedure_abi.h"

namespace procs {

struct ProcedureIdentity {
  const char* name;  // lower case, at most 8 characters
  ProcMainRoutine main;
  uint32_t moduleWord;
  const char* imageText;  // the version stamp's image description ("IMAGE=  ...")
};

// Fills the module's static image information and descriptor (once; the same addresses on
// every call) and keeps the host object and start data.
const ImageInfoBlock* procModuleMain(ProcHost* host, void* startData,
                                     const ProcedureIdentity& identity);
ProcHost* procKeptHost();
void* procKeptStartData();

// The two hooks that only answer 1, and the one that forwards to the host: it marks host
// service group 1 as used and passes its four arguments to slot 2 of that group, answering
// what the host answers (0 when the host offers no such service).
int64_t procHookAnswerOne(void*, void*, void*, void*);
int64_t procHookForward(void* a, void* b, void* c, void* d);
inline constexpr int kSvcGroupDescriptor = 1;
inline constexpr int kSvcSlotDescriptorForward = 2;

struct ProcStepEnd {
  int32_t status;
};

// Labels and display formats of an output data set's variables: `variables` holds 1-based
// variable numbers (a negative entry stands for its absolute value), or is null for the first
// `count` variables; one attribute entry per affected variable. The host's status (0, or
// kProcStatusOutputFailed also when the host cannot keep them).
int32_t ucpSetOutputVariableAttrs(ProcHost* host, ProcOutputDataSet* out, const int32_t* variables,
                                  int32_t count, const ProcVariableAttrs* attrs);

// The log of the step: NOTE, WARNING, ERROR, with a place when line > 0.
void procNote(ProcHost* host, const std::string& text, int32_t line = 0, int32_t column = 0);
void procWarning(ProcHost* host, const std::string& text, int32_t line = 0, int32_t column = 0);
void procError(ProcHost* host, const std::string& text, int32_t line = 0, int32_t column = 0);

// x · 2^n and the split x = m · 2^e, with std::ldexp and std::frexp's behaviour for negative
// values, zeros, subnormals, infinities and NaN.
double procScaleByPowerOfTwo(double x, int32_t n);
double procSplitMantissa(double x, int32_t* exponent);

}  // namespace procs
